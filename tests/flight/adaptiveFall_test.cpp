// The adaptive integrator against closed forms (a fall in vacuum, a vertical fall with quadratic
// drag in air of one density), against its own tight solutions and fine Euler runs on the study's
// cases, and against the Euler loop's endings; its located ground contact, its steps ended at
// the kinks, its rows, and the same bits from any thread.
#include "flight/adaptiveFall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "environment/windProfile.h"
#include "flight/fallRecords.h"
#include "flight/flownScenario.h"
#include "support/doubleCheck.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

constexpr double g = 9.808;  // m/s^2, gravity with hpg off
constexpr double pi = 3.141592653589793;

// The study's 200-row profile (bench/convergence/wind-200.txt): every 250 m from 0 m, the
// azimuth turning by half a degree and the speed growing by 0.17 m/s per row.
std::vector<WindProfileRow> studyProfile() {
    std::vector<WindProfileRow> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({250.0 * i, 200.0 + 0.5 * i, 3.0 + 0.17 * i, 0});
    return rows;
}

// The study's cases (bench/convergence/*.txt).
const std::string typicalFall =
    "lat=48\nlon=11\nalt=30000\nvel=3000\ninc=45\nazi=90\nmass=1\ndia=81.7\nwazi=270\nwvel=12\n";
const std::string ablatingStone =
    "lat=48\nlon=11\nalt=40000\nvel=3000\ninc=45\nazi=90\nmass=0.01\ndia=17.6\nloss=50\n"
    "wdata=true\n";
const std::string lightStone =
    "lat=48\nlon=11\nalt=30000\nvel=300\ninc=45\nazi=90\nmass=0.00004\ndia=2.79\nwazi=270\n"
    "wvel=10\n";

AdaptiveSettings withTolerance(double tolerance) {
    AdaptiveSettings settings;
    settings.relativeTolerance = tolerance;
    return settings;
}

// In vacuum (tnn -273.14 makes the air density 0 everywhere) under constant gravity the path is
// a parabola, which the fifth-order pair follows exactly: thrown 30 degrees upward at 100 m/s
// toward the south-west from 1000 m, the stone climbs, turns and lands at
// t = (vy + sqrt(vy^2 + 2 g h)) / g with vy = 50 m/s.
TEST(AdaptiveFall, FallInVacuumIsAParabolaLandingOnTheGround) {
    auto fall = test::fallOf("mass=1\ndia=100\nalt=1000\nvel=100\ninc=-30\nazi=45\ntnn=-273.14\n",
                             "hpg=false\n");
    const double vy = 100.0 * std::sin(30.0 * pi / 180.0);
    const double horizontal = 100.0 * std::cos(30.0 * pi / 180.0);
    const double landing = (vy + std::sqrt(vy * vy + 2.0 * g * 1000.0)) / g;
    for (const double tolerance : {1e-4, 1e-6, 1e-10}) {
        const FallResult result = flyFallAdaptive(fall->in, fall->state, withTolerance(tolerance));
        ASSERT_EQ(result.ending, FallEnding::landed) << tolerance;
        // Where the parabola is at the located time: within 1 mm of the ground.
        const double t = result.time;
        EXPECT_NEAR(1000.0 + vy * t - 0.5 * g * t * t, 0.0, 0.001) << tolerance;
        EXPECT_NEAR(t, landing, 1e-9) << tolerance;
        const double along = horizontal * landing / std::sqrt(2.0);
        EXPECT_NEAR(result.north, -along, 1e-6) << tolerance;
        EXPECT_NEAR(result.east, -along, 1e-6) << tolerance;
        EXPECT_TRUE(test::sameDouble(result.altitude, 0.0)) << "put on the ground";
        EXPECT_NEAR(fall->state.flight.velocity.y, vy - g * landing, 1e-8) << tolerance;
    }
}

// tnn = 1e300 makes the air density exactly 1.204 at every altitude (the lapse term vanishes
// beside 1). A 1 kg sphere of 100 mm with cw 0.5 dropped from rest falls as
// y(t) = h - (vt^2/g) ln cosh(g t / vt), vt = sqrt(2 m g / (rho A cw)), and lands at
// t = (vt/g) acosh(exp(g h / vt^2)) with speed vt tanh(g t / vt) (about 35.6 s, 64.4 m/s).
TEST(AdaptiveFall, VerticalFallWithQuadraticDragFollowsItsClosedForm) {
    auto fall = test::fallOf(
        "mass=1\ndia=100\nalt=2000\nvel=0\ninc=90\ncwx=false\ncw=0.5\ntnn=1e300\n", "hpg=false\n");
    const double area = pi * 0.05 * 0.05;
    const double vt = std::sqrt(2.0 * 1.0 * g / (1.204 * area * 0.5));
    const double landing = vt / g * std::acosh(std::exp(g * 2000.0 / (vt * vt)));
    const double speed = vt * std::tanh(g * landing / vt);
    struct Case {
        double tolerance, timeWithin, speedWithin;
    };
    // The landing time moves with the local error allowed per step, a little over the
    // tolerance times the time itself.
    for (const Case& c :
         {Case{1e-6, 1e-4, 1e-5}, Case{1e-9, 1e-7, 1e-8}, Case{1e-12, 1e-9, 1e-9}}) {
        const FallResult result =
            flyFallAdaptive(fall->in, fall->state, withTolerance(c.tolerance));
        ASSERT_EQ(result.ending, FallEnding::landed);
        EXPECT_NEAR(result.time, landing, c.timeWithin) << c.tolerance;
        EXPECT_NEAR(-fall->state.flight.velocity.y, speed, c.speedWithin) << c.tolerance;
    }
}

// Every case of the convergence study, and the Winchcombe fall, lands at the default tolerance
// within 0.1 m of its landing at 1e-11.
TEST(AdaptiveFall, DefaultToleranceLandsWithinATenthOfAMetreOnTheStudysCases) {
    struct Case {
        const char* name;
        std::string scenario;
        bool profile;
    };
    const Case cases[] = {
        {"1 kg from 30 km at 3 km/s", typicalFall, false},
        {"10 g, 50 % loss, 200-row profile", ablatingStone, true},
        {"0.04 g near its terminal speed for 905 s", lightStone, false},
    };
    std::vector<std::pair<std::string, std::unique_ptr<Fall>>> runs;
    for (const Case& c : cases) {
        runs.emplace_back(c.name,
                          test::fallOf(c.scenario, "",
                                       c.profile ? studyProfile() : std::vector<WindProfileRow>{}));
    }
    runs.emplace_back("Murrili", test::validationFall("murrili"));
    runs.emplace_back("Winchcombe", test::validationFall("winchcombe"));
    for (auto& [name, fall] : runs) {
        const FallResult reference = flyFallAdaptive(fall->in, fall->state, withTolerance(1e-11));
        const FallResult landing = flyFallAdaptive(fall->in, fall->state, AdaptiveSettings{});
        ASSERT_EQ(reference.ending, FallEnding::landed) << name;
        ASSERT_EQ(landing.ending, FallEnding::landed) << name;
        EXPECT_LT(std::hypot(landing.north - reference.north, landing.east - reference.east), 0.1)
            << name;
    }
}

// A sounding-like profile of 175 rows up to 35 km at uneven spacing (100 to 300 m), its wind
// swinging in direction and speed from row to row, so that every row is a kink a step must end
// at.
std::vector<WindProfileRow> unevenProfile() {
    std::vector<WindProfileRow> rows;
    double altitude = 0.0;
    for (int i = 0; i < 175; ++i) {
        rows.push_back({altitude, 200.0 + 60.0 * std::sin(0.17 * i),
                        5.0 + 25.0 * std::fabs(std::sin(0.3 * i)), 0});
        altitude += 200.0 + 100.0 * std::sin(1.3 * i);
    }
    return rows;
}

// Under a dense profile the steps end at every row crossed, and the landing still meets the
// tolerance: at the default 1e-6 within 1 cm of the landing at 1e-11, whatever the number of
// rows.
TEST(AdaptiveFall, DenseProfileLandsWithinACentimetreAtTheDefaultTolerance) {
    struct Case {
        const char* name;
        std::string scenario;
        std::vector<WindProfileRow> profile;
    };
    const Case cases[] = {
        {"4.3 kg from 30 km at 3.5 km/s, 175 uneven rows",
         "lat=48\nlon=11\nalt=30000\nvel=3500\ninc=50\nazi=120\nmass=4.3\ndia=135\n"
         "wdata=true\n",
         unevenProfile()},
        {"10 g, 50 % loss, 200 rows", ablatingStone, studyProfile()},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.profile.size(), 150u) << c.name;
        auto fall = test::fallOf(c.scenario, "", c.profile);
        const FallResult reference = flyFallAdaptive(fall->in, fall->state, withTolerance(1e-11));
        AdaptiveStatistics statistics;
        const FallResult landing =
            flyFallAdaptive(fall->in, fall->state, withTolerance(1e-6), &statistics);
        ASSERT_EQ(reference.ending, FallEnding::landed) << c.name;
        ASSERT_EQ(landing.ending, FallEnding::landed) << c.name;
        EXPECT_GT(statistics.kinkStops, 100) << c.name;
        EXPECT_LT(std::hypot(landing.north - reference.north, landing.east - reference.east), 0.01)
            << c.name;
    }
}

// Each step of a fine Euler run, read from the fall's state as the row of the step is handed
// out, to find where its polygon crosses altitude 0.
struct EulerSteps {
    const FallState* state = nullptr;
    Vector3 previous{}, previousVelocity{}, current{}, currentVelocity{};
};

void recordEulerStep(void* target, const TrackColumns&) {
    auto* steps = static_cast<EulerSteps*>(target);
    steps->previous = steps->current;
    steps->previousVelocity = steps->currentVelocity;
    steps->current = steps->state->flight.position;
    steps->currentVelocity = steps->state->flight.velocity;
}

// The Euler loop at `timeStep` (set after the set-up: a row interval of 0 hands every step to
// the sink); its ground crossing, interpolated on the last update, as north and east.
std::pair<double, double> eulerCrossing(Fall& fall, double timeStep) {
    EulerSteps steps;
    steps.state = &fall.state;
    setUpFall(fall.in, fall.state);
    fall.state.loop.timeStep = timeStep;
    fall.state.loop.rowInterval = 0.0;
    runIntegrationLoop(fall.in, fall.state, TrackRowSink{recordEulerStep, &steps});
    EXPECT_EQ(fall.state.loop.ending, FallEnding::landed);
    const Vector3& before = steps.previous;
    const double below = before.y + steps.previousVelocity.y * timeStep;
    const double f = before.y / (before.y - below);
    return {before.x + f * (fall.state.flight.position.x - before.x),
            before.z + f * (fall.state.flight.position.z - before.z)};
}

// Euler's error is first order in the time step, so 2 L(dt/2) - L(dt) cancels it; the result is
// an independent reference for the adaptive integrator's landing at a tight tolerance.
TEST(AdaptiveFall, TightToleranceAgreesWithExtrapolatedEuler) {
    auto fall = test::fallOf(typicalFall);
    const auto [northHalf, eastHalf] = eulerCrossing(*fall, 0.0005);
    const auto [northQuarter, eastQuarter] = eulerCrossing(*fall, 0.00025);
    const double north = 2.0 * northQuarter - northHalf;
    const double east = 2.0 * eastQuarter - eastHalf;
    const FallResult result = flyFallAdaptive(fall->in, fall->state, withTolerance(1e-10));
    EXPECT_LT(std::hypot(result.north - north, result.east - east), 0.001)
        << result.east << " " << east;
    // And the 1 ms Euler landing is measurably off it (0.12 m in the study).
    const FallResult euler = flyFall(fall->in, fall->state);
    EXPECT_GT(std::hypot(euler.north - north, euler.east - east), 0.05);
}

// The adaptive integrator ends each fall as the Euler loop does, at nearly the same time, and
// meets the ending's condition on its located state.
TEST(AdaptiveFall, EndingsAgreeWithTheEulerLoop) {
    struct Case {
        const char* name;
        std::string scenario, precision;
        bool profile;
        FallEnding ending;
        double timeWithin;  // s, the two end times; Euler ends up to a step late
    };
    const Case cases[] = {
        {"typical fall lands", typicalFall, "", false, FallEnding::landed, 0.002},
        {"ablating stone lands", ablatingStone, "", true, FallEnding::landed, 0.01},
        {"light stone lands", lightStone, "", false, FallEnding::landed, 0.002},
        {"profile without interpolation (jumps at the rows)", ablatingStone, "hpwnd=false\n", true,
         FallEnding::landed, 0.05},
        {"time limit", lightStone, "tmax=100\n", false, FallEnding::timeLimit, 0.002},
        {"stop altitude 5000 m", typicalFall + "stopflag=1\nstopval=5000\n", "", false,
         FallEnding::stopCondition, 0.002},
        {"stop time 20 s", typicalFall + "stopflag=2\nstopval=20\n", "", false,
         FallEnding::stopCondition, 0.002},
        {"stop air speed 200 m/s", typicalFall + "stopflag=3\nstopval=200\n", "", false,
         FallEnding::stopCondition, 0.002},
        {"stop flag 7 acts as 1", typicalFall + "stopflag=7\nstopval=5000\n", "", false,
         FallEnding::stopCondition, 0.002},
        {"mass eaten away high up", "mass=1\ndia=100\nalt=10000\nvel=1\ninc=90\nloss=100\n", "",
         false, FallEnding::burntUp, 0.01},
        {"thrown up, ablated to a millionth of a millionth, and landing",
         "mass=1\ndia=100\n"
         "alt=1000\nvel=100\ninc=-89\nloss=99.99\nwdata=true\n",
         "", true, FallEnding::landed, 2.0},
        {"on the ground at the start", "mass=1\ndia=100\nalt=0\nvel=100\ninc=45\n", "", false,
         FallEnding::landed, 0.0},
        {"below the stop altitude at the start", "mass=1\ndia=100\nalt=100\nstopval=200\n", "",
         false, FallEnding::stopCondition, 0.0},
    };
    for (const Case& c : cases) {
        auto fall = test::fallOf(c.scenario, c.precision,
                                 c.profile ? studyProfile() : std::vector<WindProfileRow>{});
        const FallResult euler = flyFall(fall->in, fall->state);
        const FallResult adaptive = flyFallAdaptive(fall->in, fall->state, AdaptiveSettings{});
        EXPECT_EQ(euler.ending, c.ending) << c.name;
        EXPECT_EQ(adaptive.ending, c.ending) << c.name;
        EXPECT_NEAR(adaptive.time, euler.time, c.timeWithin) << c.name;
        switch (c.ending) {
            case FallEnding::landed: EXPECT_EQ(adaptive.altitude, 0.0) << c.name; break;
            case FallEnding::timeLimit: EXPECT_EQ(adaptive.time, 100.0) << c.name; break;
            case FallEnding::burntUp:
                // Ablation at its located rate takes what is left within 1 ms.
                EXPECT_GE(fall->state.body.ablationCoefficient * fall->state.flight.dragForce *
                              fall->state.flight.relativeSpeed * 0.001,
                          adaptive.mass * (1.0 - 1e-6))
                    << c.name;
                break;
            default: break;
        }
    }
    auto murrili = test::validationFall("murrili");
    const FallResult euler = flyFall(murrili->in, murrili->state);
    const FallResult adaptive = flyFallAdaptive(murrili->in, murrili->state, AdaptiveSettings{});
    EXPECT_EQ(euler.ending, FallEnding::landed);
    EXPECT_EQ(adaptive.ending, FallEnding::landed);
    // Euler lands on the first step at or below the ground, up to a step late, and carries its
    // own error besides: its 1 ms polygon meets the ground at 110.0078 s, the converged fall
    // (and the extrapolated fine Euler runs) at 110.0058 s, in the convergence study.
    EXPECT_NEAR(adaptive.time, euler.time, 0.004);
}

// A body far too light for its size is braked to its terminal speed within microseconds, and an
// explicit method follows it only in steps that short: such a fall ends as stalled once it has
// taken the steps it may, or at once when even its first step is below the resolution of the
// time. A wind beyond the finite numbers still ends as notFinite.
TEST(AdaptiveFall, AFallTooStiffToFollowStalls) {
    struct Case {
        const char* name;
        std::string scenario;
        FallEnding ending;
        long steps;  // accepted and rejected: exactly the limit, or at most this few
    };
    const Case cases[] = {
        {"1e-12 kg of 25 mm (steps of about 30 us)",
         "alt=500\nvel=50\ninc=-30\nmass=1e-12\ndia=25\ncwx=false\n", FallEnding::stalled, 5000},
        {"1e-14 kg of 25 mm (steps under a picosecond at once)",
         "alt=500\nvel=50\ninc=-30\nmass=1e-14\ndia=25\ncwx=false\n", FallEnding::stalled, 10},
        {"wind of 1e300 m/s", "alt=5000\nvel=300\nmass=1\ndia=82\nwvel=1e300\n",
         FallEnding::notFinite, 10},
    };
    AdaptiveSettings settings;
    settings.stepLimit = 5000;
    for (const Case& c : cases) {
        auto fall = test::fallOf(c.scenario);
        AdaptiveStatistics statistics;
        const FallResult result = flyFallAdaptive(fall->in, fall->state, settings, &statistics);
        EXPECT_EQ(result.ending, c.ending) << c.name;
        const long steps = statistics.acceptedSteps + statistics.rejectedSteps;
        if (c.steps == settings.stepLimit) {
            EXPECT_EQ(steps, c.steps) << c.name;
        } else {
            EXPECT_LE(steps, c.steps) << c.name;
        }
        if (c.ending == FallEnding::stalled) {
            // Where the last accepted step left it, in the air and finite.
            EXPECT_GT(result.altitude, 0.0) << c.name;
            EXPECT_TRUE(std::isfinite(result.north) && std::isfinite(result.speed)) << c.name;
        }
    }
}

// Located stops hold on the located state to well within a millimetre (or a micrometre per
// second), and a time stop ends on the stop time itself.
TEST(AdaptiveFall, StopsAreLocatedOnTheirThresholds) {
    auto altitude = test::fallOf(typicalFall + "stopflag=1\nstopval=5000\n");
    const FallResult stopAltitude =
        flyFallAdaptive(altitude->in, altitude->state, AdaptiveSettings{});
    EXPECT_LE(stopAltitude.altitude, 5000.0);
    EXPECT_GT(stopAltitude.altitude, 5000.0 - 0.001);

    auto airSpeed = test::fallOf(typicalFall + "stopflag=3\nstopval=200\n");
    flyFallAdaptive(airSpeed->in, airSpeed->state, AdaptiveSettings{});
    EXPECT_LE(airSpeed->state.flight.relativeSpeed, 200.0);
    EXPECT_GT(airSpeed->state.flight.relativeSpeed, 200.0 - 1e-6);

    auto time = test::fallOf(typicalFall + "stopflag=2\nstopval=20\n");
    EXPECT_TRUE(
        test::sameDouble(flyFallAdaptive(time->in, time->state, AdaptiveSettings{}).time, 20.0));
}

// A descent from 40 km through the study's profile crosses the rows at 250, 500, ... 39750 m
// (159 of them; the row at 0 m is the ground) and slows through the Mach kink once: 160 steps
// end at a kink. Through the kinks, the same landing costs rejected steps instead.
TEST(AdaptiveFall, StepsEndAtEveryRowCrossedAndAtTheMachKink) {
    auto fall = test::fallOf(ablatingStone, "", studyProfile());
    AdaptiveStatistics statistics;
    flyFallAdaptive(fall->in, fall->state, AdaptiveSettings{}, &statistics);
    EXPECT_EQ(statistics.kinkStops, 160);

    AdaptiveSettings through;
    through.stepsEndAtWindRows = false;
    through.stepsEndAtMachKink = false;
    AdaptiveStatistics plain;
    flyFallAdaptive(fall->in, fall->state, through, &plain);
    EXPECT_EQ(plain.kinkStops, 0);
}

// The Mach kink constant is where the two candidates cross: equal there to the last bits,
// the first the smaller just below, the second just above.
TEST(AdaptiveFall, MachKinkIsWhereTheCandidatesCross) {
    auto first = [](double m) { return (m * m + 1.0) * 0.46; };
    auto second = [](double m) { return (std::exp(-2.0 * m) + 1.0) * 0.92; };
    EXPECT_NEAR(first(machKinkNumber), second(machKinkNumber), 1e-15);
    EXPECT_LT(first(machKinkNumber - 1e-9), second(machKinkNumber - 1e-9));
    EXPECT_GT(first(machKinkNumber + 1e-9), second(machKinkNumber + 1e-9));
    EXPECT_NEAR(machKinkSpeed, machKinkNumber * 343.0, 1e-12);
}

struct RowTimes {
    std::vector<double> times;
    std::vector<double> altitudes;
};

void recordRow(void* target, const TrackColumns& row) {
    auto* rows = static_cast<RowTimes*>(target);
    rows->times.push_back(row.time);
    rows->altitudes.push_back(row.altitude);
}

// Rows at 0, every whole second and the end, as the track table has them; their states come
// from the continuous extension and agree with the Euler loop's rows to its own error.
TEST(AdaptiveFall, RowsAtTheStartEveryWholeSecondAndTheEnd) {
    auto fall = test::fallOf(lightStone + "stopflag=2\nstopval=10.5\n");
    RowTimes adaptive;
    flyFallAdaptive(fall->in, fall->state, AdaptiveSettings{}, nullptr,
                    TrackRowSink{recordRow, &adaptive});
    RowTimes euler;
    flyFall(fall->in, fall->state, TrackRowSink{recordRow, &euler});
    const std::vector<double> want = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10.5};
    ASSERT_EQ(adaptive.times, want);
    ASSERT_EQ(euler.times.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Euler at 1 ms: its rows lag up to a step, about 0.3 m at the start's 212 m/s down.
        EXPECT_NEAR(adaptive.altitudes[i], euler.altitudes[i], 0.5) << want[i];
    }
}

// Two threads, each with its own context, fly the same fall to the same bits as one thread.
TEST(AdaptiveFall, SameBitsOnEveryThread) {
    auto alone = test::fallOf(ablatingStone, "", studyProfile());
    const FallResult want = flyFallAdaptive(alone->in, alone->state, AdaptiveSettings{});
    FallResult got[2];
    std::vector<std::thread> threads;
    for (FallResult& result : got) {
        threads.emplace_back([&result] {
            auto fall = test::fallOf(ablatingStone, "", studyProfile());
            for (int i = 0; i < 3; ++i)
                result = flyFallAdaptive(fall->in, fall->state, AdaptiveSettings{});
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const FallResult& result : got) {
        EXPECT_TRUE(test::sameDouble(result.north, want.north));
        EXPECT_TRUE(test::sameDouble(result.east, want.east));
        EXPECT_TRUE(test::sameDouble(result.time, want.time));
        EXPECT_TRUE(test::sameDouble(result.mass, want.mass));
    }
}

}  // namespace
}  // namespace kestro
