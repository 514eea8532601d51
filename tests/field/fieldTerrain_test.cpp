// kestro-field over a digital elevation model (--dem): the falls end on the raster's surface and
// the files name the DEM; a raster that cannot be used, a path over a void or off the raster, a
// start under the terrain and the wrong integrator are each refused with one line and nothing
// written. The rasters are made here through GDAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "smallEvent.h"
#include "support/demRaster.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const std::string event = test::smallEvent + "sigwazi=10\n";
const std::string& wind = test::smallWind;

// A raster of 0.002 degree cells from 1.6 W and 51.8 N, `columns` of them (600: to 0.4 W, the
// start in the middle) by 300 rows (to 51.2 N), whose cell (column, row) holds
// height(column, row).
void writeDem(const std::string& path, const std::function<double(int, int)>& height,
              test::RasterLayout layout = test::RasterLayout{}, int columns = 600) {
    layout.columns = columns;
    layout.rows = 300;
    const double transform[6] = {-1.6, 0.002, 0.0, 51.8, 0.0, -0.002};
    if (layout.georeferenced && layout.epsg == 4326) {
        std::copy(transform, transform + 6, layout.transform);
    }
    test::writeRaster(path, layout, height);
}

test::ProgramResult field(const test::TempDir& dir, std::vector<std::string> arguments) {
    return test::fieldIn(dir, std::move(arguments));
}

TEST(FieldTerrain, FallsEndOnTheDemAndTheFilesNameIt) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event + "elevation=40\n");
    test::writeFile(dir.file("wind.txt"), wind);
    writeDem(dir.file("hills.tif"), [](int, int) { return 340.0; });
    ASSERT_EQ(field(dir, {"-o", "plain", "--physics", "full"}).status, 0);
    const test::ProgramResult run =
        field(dir, {"-o", "dem", "--physics", "full", "--dem", "hills.tif"});
    ASSERT_EQ(run.status, 0) << run.errorOutput;
    // 300 m above the zero: the stones land short of those on the zero.
    EXPECT_FALSE(test::readFile(dir.file("dem/impacts.csv")) ==
                 test::readFile(dir.file("plain/impacts.csv")));
    const auto record = nlohmann::json::parse(test::readFile(dir.file("dem/run.json")));
    EXPECT_EQ(record.at("ground").at("dem").get<std::string>(),
              fs::path(dir.file("hills.tif")).lexically_normal().string());
    EXPECT_EQ(record.at("ground").at("elevation_m"), 40.0);
    EXPECT_TRUE(record.at("ground").at("geoid_undulation_m").is_null());
    const auto map = nlohmann::json::parse(test::readFile(dir.file("dem/field.geojson")));
    EXPECT_EQ(map.at("features").at(0).at("properties").at("dem"), "hills.tif");
    EXPECT_NE(test::readFile(dir.file("dem/field.kml"))
                  .find("DEM hills.tif, alt zero at 40 m above sea level"),
              std::string::npos);

    // Any model flies over it, and an ellipsoidal DEM's undulation is taken off its heights; a
    // shard records the DEM and its merge names it.
    const test::ProgramResult shard = field(
        dir, {"-o", "part", "--shard", "1/1", "--dem", "hills.tif", "--geoid-undulation", "47.5"});
    ASSERT_EQ(shard.status, 0) << shard.errorOutput;
    ASSERT_EQ(test::runExecutable(test::fieldExecutable(), dir.path(),
                                  {"merge", "-q", "-o", "merged", "part"})
                  .status,
              0);
    const auto merged = nlohmann::json::parse(test::readFile(dir.file("merged/run.json")));
    EXPECT_EQ(merged.at("ground").at("geoid_undulation_m"), 47.5);
    EXPECT_FALSE(merged.contains("physics"));

    // Without a DEM or an elevation the run record has no ground, as before.
    test::writeFile(dir.file("event.txt"), event);
    ASSERT_EQ(field(dir, {"-o", "none"}).status, 0);
    EXPECT_FALSE(
        nlohmann::json::parse(test::readFile(dir.file("none/run.json"))).contains("ground"));
}

TEST(FieldTerrain, RefusesWhatGivesNoGroundWithOneLineAndWritesNothing) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), event);
    test::writeFile(dir.file("wind.txt"), wind);
    test::writeFile(dir.file("notes.tif"), "not a raster\n");
    test::RasterLayout bare;
    bare.georeferenced = false;
    bare.epsg = 0;
    writeDem(
        dir.file("bare.tif"), [](int, int) { return 100.0; }, bare);
    test::RasterLayout utm;
    utm.epsg = 32630;
    const double utmTransform[6] = {600000.0, 30.0, 0.0, 5710000.0, 0.0, -30.0};
    std::copy(utmTransform, utmTransform + 6, utm.transform);
    writeDem(
        dir.file("utm.tif"), [](int, int) { return 100.0; }, utm);
    // East of 1.18 W (column 210) a void, where the stones come down.
    test::RasterLayout holed;
    holed.hasNoData = true;
    writeDem(
        dir.file("holed.tif"), [](int i, int) { return i < 210 ? 300.0 : -32768.0; }, holed);
    // Only the western part, without voids: the paths leave it.
    writeDem(
        dir.file("west.tif"), [](int, int) { return 300.0; }, test::RasterLayout{}, 210);
    writeDem(dir.file("alps.tif"), [](int, int) { return 9000.0; });

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string cause;
        std::string detail;  // a second part of the line, "" for none
    };
    const Case cases[] = {
        {{"--dem", "notes.tif"}, 1, "notes.tif: not a raster GDAL can open", ""},
        {{"--dem", "bare.tif"}, 1, "bare.tif: the raster has no georeference", ""},
        {{"--dem", "utm.tif"}, 1, "utm.tif: projected coordinate reference system", ""},
        {{"--dem", "holed.tif"},
         1,
         "holed.tif: no height at latitude 51.",
         "(a void of the raster"},
        {{"--dem", "west.tif"}, 1, "west.tif: no height at latitude 51.", "(outside the raster)"},
        {{"--dem", "alps.tif"}, 1, "alps.tif: the terrain under the start", "9000 m"},
        {{"--dem", "west.tif", "--integrator", "euler"},
         2,
         "--dem needs the adaptive integrator",
         ""},
        {{"--geoid-undulation", "30"}, 2, "--geoid-undulation refers the heights of a --dem", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", "out"});
        const test::ProgramResult run = field(dir, arguments);
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.errorOutput.find(c.cause), std::string::npos) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.detail), std::string::npos) << run.errorOutput;
        EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
            << run.errorOutput;
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
}

}  // namespace
}  // namespace kestro
