// The sounder terms of the physics library as the adaptive integrator flies them: each against a
// closed form or a case whose sign alone tells the models apart, and the full model against its
// own tight-tolerance landing on the validation falls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "environment/windProfile.h"
#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"
#include "flight/flownScenario.h"
#include "physics/earthFrame.h"
#include "physics/soundingAir.h"
#include "physics/standardAtmosphere.h"
#include "physics/wgs84Gravity.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

AdaptiveSettings with(const PhysicsChoice& physics, double tolerance = 1e-6) {
    AdaptiveSettings settings;
    settings.relativeTolerance = tolerance;
    settings.physics = physics;
    return settings;
}

// Dropped at rest in vacuum (the seed air at tnn -273.14 has no density) under constant gravity
// at 45 degrees north, a stone is deflected east by the Coriolis term by (1/3) omega g t^3 cos phi
// to first order in omega (about 15.6 m from 10 km); the second-order terms are below 0.1 %.
TEST(FullPhysics, ADropInVacuumIsDeflectedEastAsTheClosedFormSays) {
    auto fall = test::fallOf(
        "lat=45\nmass=1\ndia=100\nalt=10000\nvel=0\ninc=90\nloss=0\ntnn=-273.14\n", "hpg=false\n");
    PhysicsChoice coriolis;
    coriolis.coriolis = true;
    const FallResult result = flyFallAdaptive(fall->in, fall->state, with(coriolis, 1e-10));
    ASSERT_EQ(result.ending, FallEnding::landed);
    const double g = 9.808;  // m/s^2, gravity with hpg off
    const double t = std::sqrt(2.0 * 10000.0 / g);
    const double expected =
        earthRotationRate * g * t * t * t * std::cos(45.0 * 3.141592653589793 / 180.0) / 3.0;
    EXPECT_NEAR(result.east, expected, 0.01 * expected);
    EXPECT_GT(expected, 15.0);
    // Without the term the drop lands where it started.
    auto plain = test::fallOf(
        "lat=45\nmass=1\ndia=100\nalt=10000\nvel=0\ninc=90\nloss=0\ntnn=-273.14\n", "hpg=false\n");
    EXPECT_NEAR(flyFallAdaptive(plain->in, plain->state, with(PhysicsChoice{}, 1e-10)).east, 0.0,
                1e-9);
}

// A wind that turns through north between two rows, from 350 to 10 degrees: as a vector it blows
// from the north all the way (a stone drifts south); taken as an azimuth it swings the long way
// round through 180 degrees (from the south at mid-height, a drift north).
TEST(FullPhysics, WindInterpolatedAsAVectorTurnsTheShortWayThroughNorth) {
    const std::vector<WindProfileRow> turning = {{0.0, 350.0, 15.0, 0.0},
                                                 {3000.0, 10.0, 15.0, 0.0}};
    const std::string light = "mass=0.01\ndia=30\nalt=2000\nvel=150\ninc=90\nloss=0\n";
    auto seed = test::fallOf(light + "wdata=true\n", "", turning);
    auto vector = test::fallOf(light + "wdata=true\n", "", turning);
    PhysicsChoice vectorWind;
    vectorWind.vectorWind = true;
    const FallResult bySeed = flyFallAdaptive(seed->in, seed->state, with(PhysicsChoice{}));
    const FallResult byVector = flyFallAdaptive(vector->in, vector->state, with(vectorWind));
    ASSERT_EQ(bySeed.ending, FallEnding::landed);
    ASSERT_EQ(byVector.ending, FallEnding::landed);
    EXPECT_GT(bySeed.north, 0.0);
    EXPECT_LT(byVector.north, -100.0);
}

// A cube has the larger drag area at every Mach number: thrown east from 20 km, it lands short of
// the sphere of the same mass and density, and a half-way shape in between.
TEST(FullPhysics, ACubeLandsShortOfTheSphereAndAHalfwayShapeBetween) {
    auto fall =
        test::fallOf("lat=45\nmass=1\ndia=82\nalt=20000\nvel=3000\ninc=30\nazi=270\nloss=0\n");
    double east[3] = {};
    for (int i = 0; i < 3; ++i) {
        fall->in.factors.cubicity = 0.5 * i;
        const FallResult result = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
        ASSERT_EQ(result.ending, FallEnding::landed);
        east[i] = result.east;
    }
    EXPECT_GT(east[0], east[1] + 100.0);
    EXPECT_GT(east[1], east[2] + 100.0);
}

// Thrown due north in vacuum at 90 % of the circular speed under a constant gravity, a stone
// stays in the plane of a meridian, where the curvature term's coordinates (the arc on the
// ground and the height) are exactly polar coordinates about the Earth's centre: it must land
// where a Cartesian integration of x'' = -g x / |x| lands it, some 700 km downrange. The flat
// frame lands it after a third of that way.
TEST(FullPhysics, ACurvedEarthThrowMatchesTheCentralForceOrbit) {
    const double g = defaultGravity, height = 10000.0;  // hpg off: constant gravity
    const double radius = meanRadiusOfCurvature(0.0);
    const double speed = 0.9 * std::sqrt(g * (radius + height));
    auto fall = test::fallOf("lat=0\nmass=1\ndia=100\nalt=10000\nvel=" + std::to_string(speed) +
                                 "\ninc=0\nazi=180\nloss=0\ntnn=-273.14\n",
                             "hpg=false\n");
    PhysicsChoice curved;
    curved.curvedEarth = true;
    const FallResult result = flyFallAdaptive(fall->in, fall->state, with(curved, 1e-11));
    ASSERT_EQ(result.ending, FallEnding::landed);
    // The reference: classical Runge-Kutta in the plane (x along the throw, y up from the
    // centre) at 1 ms, then the crossing of |x| = radius by linear interpolation in time.
    using P = std::array<double, 4>;  // x, y, vx, vy
    auto rate = [g](const P& p) {
        const double r = std::hypot(p[0], p[1]);
        return P{p[2], p[3], -g * p[0] / r, -g * p[1] / r};
    };
    P p{0.0, radius + height, speed, 0.0};
    const double dt = 1e-3;
    double t = 0.0;
    for (;;) {
        const P k1 = rate(p);
        P q;
        for (int i = 0; i < 4; ++i) q[i] = p[i] + 0.5 * dt * k1[i];
        const P k2 = rate(q);
        for (int i = 0; i < 4; ++i) q[i] = p[i] + 0.5 * dt * k2[i];
        const P k3 = rate(q);
        for (int i = 0; i < 4; ++i) q[i] = p[i] + dt * k3[i];
        const P k4 = rate(q);
        P next;
        for (int i = 0; i < 4; ++i)
            next[i] = p[i] + dt / 6.0 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
        const double above = std::hypot(p[0], p[1]) - radius;
        const double nextAbove = std::hypot(next[0], next[1]) - radius;
        if (nextAbove <= 0.0) {
            const double f = above / (above - nextAbove);
            const double x = p[0] + f * (next[0] - p[0]), y = p[1] + f * (next[1] - p[1]);
            t += f * dt;
            const double arc = radius * std::atan2(x, y);
            EXPECT_NEAR(result.north, arc, 1.0);
            EXPECT_NEAR(result.time, t, 1e-3);
            EXPECT_GT(arc, 600000.0);
            break;
        }
        p = next;
        t += dt;
    }
    EXPECT_NEAR(result.east, 0.0, 1e-6);
    auto flat = test::fallOf("lat=0\nmass=1\ndia=100\nalt=10000\nvel=" + std::to_string(speed) +
                                 "\ninc=0\nazi=180\nloss=0\ntnn=-273.14\n",
                             "hpg=false\n");
    EXPECT_LT(flyFallAdaptive(flat->in, flat->state, with(PhysicsChoice{}, 1e-11)).north,
              result.north / 2.0);
}

// The tumbling factor multiplies the frontal area and leaves the Reynolds number's length alone,
// so it is the drag factor by another name: a stone that shows 1.5 times its cross-section lands
// where 1.5 times the drag coefficient lands it (within rounding), short of the plain stone, and a
// factor below 1 carries it beyond.
TEST(FullPhysics, TheTumblingFactorScalesTheDragAreaAsTheDragFactorDoes) {
    auto fall =
        test::fallOf("lat=45\nmass=1\ndia=82\nalt=20000\nvel=3000\ninc=30\nazi=270\nloss=0.2\n");
    auto flyWith = [&](double tumble, double drag) {
        fall->in.factors.tumble = tumble;
        fall->in.factors.drag = drag;
        const FallResult result = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
        EXPECT_EQ(result.ending, FallEnding::landed);
        return result;
    };
    const FallResult plain = flyWith(1.0, 1.0);
    const FallResult tumbling = flyWith(1.5, 1.0);
    const FallResult dragged = flyWith(1.0, 1.5);
    const FallResult stable = flyWith(0.7, 1.0);
    EXPECT_LT(std::hypot(tumbling.north - dragged.north, tumbling.east - dragged.east), 1e-3);
    EXPECT_NEAR(tumbling.mass, dragged.mass, 1e-9 * dragged.mass);
    EXPECT_GT(plain.east, tumbling.east + 100.0);
    EXPECT_GT(stable.east, plain.east + 100.0);
}

// A sounding that is the standard atmosphere itself, every 500 m up to 15 km, flies as the
// standard atmosphere does (the join above its top starts at the same height, so a fall from
// 20 km crosses it too); the same sounding 20 K warmer at the same pressures is thinner air, in
// which the stone thrown east flies farther east.
TEST(FullPhysics, ASoundingOfTheStandardAirFliesAsTheStandardAtmosphere) {
    auto fall =
        test::fallOf("lat=45\nmass=1\ndia=82\nalt=20000\nvel=3000\ninc=30\nazi=270\nloss=0.2\n");
    auto soundingOf = [](double warmer) {
        std::string text = "# altitude temperature pressure humidity\n";
        for (int h = 0; h <= 15000; h += 500) {
            const StandardAtmosphereSample s = standardAtmosphere(h);
            text += std::to_string(h) + " " + std::to_string(s.temperature + warmer) + " " +
                    std::to_string(s.pressure) + " 0\n";
        }
        SoundingAir air;
        long line = 0;
        std::string fault;
        EXPECT_TRUE(readSoundingAir(text, air, line, fault)) << line << ": " << fault;
        return air;
    };
    const FallResult standard = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
    const SoundingAir same = soundingOf(0.0);
    fall->in.air = &same;
    const FallResult sounded = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
    const SoundingAir warm = soundingOf(20.0);
    fall->in.air = &warm;
    const FallResult warmer = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
    ASSERT_EQ(sounded.ending, FallEnding::landed);
    ASSERT_EQ(warmer.ending, FallEnding::landed);
    EXPECT_LT(std::hypot(sounded.north - standard.north, sounded.east - standard.east), 2.0);
    EXPECT_GT(warmer.east, sounded.east + 50.0);
}

// The full model converges like the seed model: at the default tolerance each validation fall
// lands within 0.1 m of its landing at 1e-11.
TEST(FullPhysics, FullModelLandsWithinATenthOfAMetreOfItsTightSolution) {
    for (const char* event : {"murrili", "winchcombe"}) {
        SCOPED_TRACE(event);
        auto fall = test::validationFall(event);
        const FallResult tight = flyFallAdaptive(fall->in, fall->state, with(fullPhysics(), 1e-11));
        const FallResult usual = flyFallAdaptive(fall->in, fall->state, with(fullPhysics()));
        const FallResult seed = flyFallAdaptive(fall->in, fall->state, with(PhysicsChoice{}));
        ASSERT_EQ(tight.ending, FallEnding::landed);
        ASSERT_EQ(usual.ending, FallEnding::landed);
        EXPECT_LT(std::hypot(usual.north - tight.north, usual.east - tight.east), 0.1);
        // A model of its own: the landing moves by metres at least.
        EXPECT_GT(std::hypot(seed.north - tight.north, seed.east - tight.east), 1.0);
    }
}

// A start at 38.7 km crosses the standard atmosphere's layer bases at 32.2 and 20.1 km, where the
// temperature's gradient changes and with it the density's and the Mach number's: steps end on
// them as on a wind row. Flown through them, this fall (the random convergence study's worst)
// landed 0.15 m off at the default tolerance; ending there, it lands within 0.05 m.
TEST(FullPhysics, StepsEndAtTheLayersOfTheAir) {
    auto fall = test::fallOf(
        "lat=-34.5923\nlon=125.7495\nalt=38731.1\nvel=3413.67\ninc=30.1764\nazi=339.335\n"
        "mass=0.583195\ndia=69.2706\nloss=0\ncwx=true\nwazi=199.5\nwvel=31.95\n");
    const FallResult tight = flyFallAdaptive(fall->in, fall->state, with(fullPhysics(), 1e-11));
    AdaptiveSettings usual = with(fullPhysics());
    AdaptiveStatistics counts;
    const FallResult result = flyFallAdaptive(fall->in, fall->state, usual, &counts);
    ASSERT_EQ(tight.ending, FallEnding::landed);
    ASSERT_EQ(result.ending, FallEnding::landed);
    EXPECT_LT(std::hypot(result.north - tight.north, result.east - tight.east), 0.05);
    EXPECT_GE(counts.kinkStops, 2);
}

}  // namespace
}  // namespace kestro
