// Falls that end on a digital elevation model: the ground event located where the path meets the
// raster's surface (a plane, a slope, a cone made here through GDAL), and the event's elevation
// taken into the standard atmosphere's heights.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"
#include "flight/flownScenario.h"
#include "physics/earthFrame.h"
#include "physics/terrain.h"
#include "support/demRaster.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

// A 1 kg stone from 20 km, 3 km/s at 45 degrees, travelling east from 45 N 10 E: it lands some
// 9 km east of the start.
const std::string stone =
    "lat=45\nlon=10\nmass=1\ndia=82\nalt=20000\nvel=3000\ninc=45\nazi=270\nloss=0\nwvel=12\n"
    "wazi=200\n";

AdaptiveSettings fullModelOn(const GroundModel& ground, double tolerance = 1e-6) {
    AdaptiveSettings settings;
    settings.relativeTolerance = tolerance;
    settings.physics = fullPhysics();
    settings.ground = ground;
    return settings;
}

GroundModel groundAt(double elevation, const TerrainGrid* terrain) {
    GroundModel ground;
    ground.elevation = elevation;
    ground.terrain = terrain;
    ground.originLatitude = 45.0;
    ground.originLongitude = 10.0;
    return ground;
}

// Each surface lands the stone where its path meets it: the landed altitude plus the elevation is
// the formula's height at the landing's latitude and longitude, and the same fall flown without a
// terrain up to the landing's time is there too (so the event was located on the path, not only
// the landed altitude put on the raster's height). The cone stands east of the plain landing, so
// that the stone meets its western flank; its cells are 0.0005 degrees, small enough that the
// bilinear raster stays within centimetres of the cone away from the summit.
TEST(TerrainFall, LandsWhereThePathMeetsTheSurface) {
    auto plain = test::fallOf(stone);
    const FallResult flat =
        flyFallAdaptive(plain->in, plain->state, fullModelOn(groundAt(0, nullptr)));
    ASSERT_EQ(flat.ending, FallEnding::landed);
    const GeodeticPosition landing = placeAlongGeodesic(45.0, 10.0, flat.north, flat.east);
    const double coneLatitude = landing.latitude;
    const double coneLongitude = landing.longitude + 0.025;  // about 2 km east
    const double metresPerDegreeEast = 111320.0 * std::cos(45.0 * 3.141592653589793 / 180.0);

    struct Surface {
        const char* name;
        double elevation;                              // m above sea level of the zero
        std::function<double(double, double)> height;  // m above sea level at (lat, lon)
    };
    const Surface surfaces[] = {
        {"plane 300 m", 0.0, [](double, double) { return 300.0; }},
        {"slope", 120.0,
         [&](double lat, double lon) {
             return 400.0 + 3000.0 * (lon - landing.longitude) - 2000.0 * (lat - landing.latitude);
         }},
        {"cone", 50.0,
         [&](double lat, double lon) {
             const double east = (lon - coneLongitude) * metresPerDegreeEast;
             const double north = (lat - coneLatitude) * 111132.0;
             return std::fmax(50.0, 1200.0 - 0.3 * std::hypot(north, east));
         }},
    };
    test::TempDir dir;
    for (const Surface& s : surfaces) {
        test::RasterLayout layout;
        layout.columns = 400;
        layout.rows = 400;
        const double cell = 0.0005;
        const double west = landing.longitude - 0.1;
        const double north = landing.latitude + 0.1;
        const double transform[6] = {west, cell, 0.0, north, 0.0, -cell};
        std::copy(transform, transform + 6, layout.transform);
        const std::string path = dir.file(std::string(s.name) + ".tif");
        test::writeRaster(path, layout, [&](int i, int j) {
            return s.height(north - (j + 0.5) * cell, west + (i + 0.5) * cell);
        });
        const TerrainLoad load = loadTerrain(path);
        ASSERT_TRUE(load.ok) << load.error;

        auto fall = test::fallOf(stone);
        const FallResult end =
            flyFallAdaptive(fall->in, fall->state, fullModelOn(groundAt(s.elevation, &load.grid)));
        ASSERT_EQ(end.ending, FallEnding::landed) << s.name;
        const GeodeticPosition at = placeAlongGeodesic(45.0, 10.0, end.north, end.east);
        const double surface = s.height(at.latitude, at.longitude);
        EXPECT_NEAR(end.altitude + s.elevation, surface, 1.0) << s.name;
        EXPECT_GT(end.altitude, 200.0) << s.name << ": on the terrain, not on the zero";

        auto free = test::fallOf(stone);
        free->in.scenario.stopflag = 2;
        free->in.scenario.stopval = end.time;
        const FallResult path_ =
            flyFallAdaptive(free->in, free->state, fullModelOn(groundAt(s.elevation, nullptr)));
        EXPECT_NEAR(path_.altitude + s.elevation, surface, 1.0) << s.name;
        EXPECT_NEAR(path_.east, end.east, 1.0) << s.name;
        EXPECT_NEAR(path_.north, end.north, 1.0) << s.name;
    }
}

// The standard atmosphere and normal gravity are taken at altitude + elevation: a fall from alt A
// over a zero E metres above sea level flies the same path as one from A + E over a zero at sea
// level stopped at altitude E (both tightly integrated, so that their different steps agree to
// well under a centimetre).
TEST(TerrainFall, ElevationRaisesTheAirOfTheFullModel) {
    auto raised = test::fallOf(stone);
    const FallResult onZero =
        flyFallAdaptive(raised->in, raised->state, fullModelOn(groundAt(700.0, nullptr), 1e-10));
    auto high = test::fallOf(stone);
    high->in.scenario.alt += 700.0;
    high->in.scenario.stopflag = 1;
    high->in.scenario.stopval = 700.0;
    const FallResult stopped =
        flyFallAdaptive(high->in, high->state, fullModelOn(groundAt(0.0, nullptr), 1e-10));
    ASSERT_EQ(onZero.ending, FallEnding::landed);
    ASSERT_EQ(stopped.ending, FallEnding::stopCondition);
    EXPECT_NEAR(onZero.east, stopped.east, 0.01);
    EXPECT_NEAR(onZero.north, stopped.north, 0.01);
    EXPECT_NEAR(onZero.time, stopped.time, 1e-4);
    // And the air is not the sea-level air: without the elevation it lands elsewhere.
    auto low = test::fallOf(stone);
    const FallResult atSea =
        flyFallAdaptive(low->in, low->state, fullModelOn(groundAt(0, nullptr)));
    EXPECT_GT(std::fabs(atSea.east - onZero.east), 1.0);
}

}  // namespace
}  // namespace kestro
