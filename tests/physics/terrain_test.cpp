// Terrain from a digital elevation model: rasters made here with GDAL's C API (a plane, a slope, a
// cone, an SRTM tile), sampled bilinearly, and the rasters and points that must be refused.
//
// Expected values: the formulas the rasters were filled from. A plane is reproduced exactly by
// bilinear interpolation anywhere; the cone only at cell centres, so between them it is checked
// against the bilinear interpolation of the formula's values at the four surrounding centres,
// worked out here.
#include "physics/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/demRaster.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

using test::RasterLayout;
using test::writeRaster;

// Centre of cell (i, j) of the default grid.
double centreLongitude(double i) {
    return 10.0 + (i + 0.5) * 0.01;
}
double centreLatitude(double j) {
    return 47.0 - (j + 0.5) * 0.01;
}

// The slope: 2000 m per degree of longitude eastwards, 1500 m per degree of latitude northwards.
double slope(double lon, double lat) {
    return 1000.0 + 2000.0 * (lon - 10.0) + 1500.0 * (lat - 46.6);
}

// A cone 800 m high around 10.25 E, 46.8 N, falling 40 m per 0.01 degree (distance in degrees of
// latitude, longitude scaled by cos 46.8).
double cone(double lon, double lat) {
    const double east = (lon - 10.25) * std::cos(46.8 * 3.141592653589793 / 180.0);
    const double north = lat - 46.8;
    return std::fmax(0.0, 800.0 - 4000.0 * std::sqrt(east * east + north * north));
}

TerrainGrid loadOrFail(const std::string& path, const TerrainOptions& options = TerrainOptions{}) {
    TerrainLoad load = loadTerrain(path, options);
    EXPECT_TRUE(load.ok) << load.error;
    return load.grid;
}

TEST(Terrain, PlaneAndSlopeAreExactEverywhere) {
    test::TempDir dir;
    struct Surface {
        const char* name;
        std::function<double(double, double)> height;
    };
    const Surface surfaces[] = {
        {"flat.tif", [](double, double) { return 432.125; }},
        {"slope.tif", slope},
    };
    for (const Surface& s : surfaces) {
        const std::string path = dir.file(s.name);
        writeRaster(path, RasterLayout{},
                    [&](int i, int j) { return s.height(centreLongitude(i), centreLatitude(j)); });
        const TerrainGrid grid = loadOrFail(path);
        ASSERT_EQ(grid.columns, 50);
        ASSERT_EQ(grid.rows, 40);
        // Cell centres, points between them, and the outer half cell (edge values there).
        for (const double i : {0.0, 7.0, 20.25, 33.5, 48.9, 49.0}) {
            for (const double j : {0.0, 3.75, 19.5, 38.1, 39.0}) {
                const double lon = centreLongitude(i);
                const double lat = centreLatitude(j);
                const TerrainHeight h = terrainHeight(grid, lat, lon);
                ASSERT_EQ(h.status, TerrainStatus::ok) << s.name << " " << lat << " " << lon;
                EXPECT_NEAR(h.height, s.height(lon, lat), 1e-3)
                    << s.name << " " << lat << " " << lon;
            }
        }
        // Within half a cell of the western edge the edge column's centre value is used.
        const TerrainHeight edge = terrainHeight(grid, centreLatitude(5), 10.001);
        ASSERT_EQ(edge.status, TerrainStatus::ok);
        EXPECT_NEAR(edge.height, s.height(centreLongitude(0), centreLatitude(5)), 1e-3) << s.name;
    }
}

TEST(Terrain, ConeAtCellCentresAndBilinearBetweenThem) {
    test::TempDir dir;
    const std::string path = dir.file("cone.tif");
    writeRaster(path, RasterLayout{},
                [](int i, int j) { return cone(centreLongitude(i), centreLatitude(j)); });
    const TerrainGrid grid = loadOrFail(path);
    for (int i = 10; i < 40; i += 3) {
        for (int j = 5; j < 35; j += 4) {
            const TerrainHeight h = terrainHeight(grid, centreLatitude(j), centreLongitude(i));
            ASSERT_EQ(h.status, TerrainStatus::ok);
            EXPECT_NEAR(h.height, cone(centreLongitude(i), centreLatitude(j)), 1e-3);
            for (const double fx : {0.25, 0.5, 0.8}) {
                const double fy = 1.0 - fx / 2;
                const double h00 = cone(centreLongitude(i), centreLatitude(j));
                const double h10 = cone(centreLongitude(i + 1), centreLatitude(j));
                const double h01 = cone(centreLongitude(i), centreLatitude(j + 1));
                const double h11 = cone(centreLongitude(i + 1), centreLatitude(j + 1));
                const double want = h00 * (1 - fx) * (1 - fy) + h10 * fx * (1 - fy) +
                                    h01 * (1 - fx) * fy + h11 * fx * fy;
                const TerrainHeight between =
                    terrainHeight(grid, centreLatitude(j + fy), centreLongitude(i + fx));
                ASSERT_EQ(between.status, TerrainStatus::ok);
                EXPECT_NEAR(between.height, want, 1e-3) << i + fx << ", " << j + fy;
            }
        }
    }
    // The summit (cell centres straddle it) is below the formula's 800 m but within 40 m.
    const TerrainHeight top = terrainHeight(grid, 46.8, 10.25);
    ASSERT_EQ(top.status, TerrainStatus::ok);
    EXPECT_LT(top.height, 800.0);
    EXPECT_GT(top.height, 760.0);
}

TEST(Terrain, ReadsAnSrtmTile) {
    test::TempDir dir;
    const std::string path = dir.file("N46E010.hgt");
    // SRTM 3": 1201 x 1201 posts from 46 N to 47 N and 10 E to 11 E, each post the centre of a
    // cell of 1/1200 degree; integer heights of a plane.
    RasterLayout layout;
    layout.driver = "SRTMHGT";
    layout.columns = 1201;
    layout.rows = 1201;
    layout.type = GDT_Int16;
    const double cell = 1.0 / 1200.0;
    const double transform[6] = {10.0 - cell / 2, cell, 0.0, 47.0 + cell / 2, 0.0, -cell};
    std::copy(transform, transform + 6, layout.transform);
    writeRaster(path, layout, [](int i, int j) { return 100.0 + i + 2.0 * j; });
    const TerrainGrid grid = loadOrFail(path);
    EXPECT_EQ(grid.columns, 1201);
    EXPECT_EQ(grid.rows, 1201);
    const auto plane = [](double lat, double lon) {
        return 100.0 + (lon - 10.0) * 1200.0 + 2.0 * (47.0 - lat) * 1200.0;
    };
    for (const double lat : {46.0, 46.31234, 46.5, 46.99999}) {
        for (const double lon : {10.0, 10.0004, 10.77777, 11.0}) {
            const TerrainHeight h = terrainHeight(grid, lat, lon);
            ASSERT_EQ(h.status, TerrainStatus::ok) << lat << " " << lon;
            EXPECT_NEAR(h.height, plane(lat, lon), 1e-3) << lat << " " << lon;
        }
    }
}

TEST(Terrain, UndulationAndLongitudeTurns) {
    test::TempDir dir;
    const std::string path = dir.file("dateline.tif");
    RasterLayout layout;
    layout.transform[0] = 179.8;  // 179.8 E to 180.3 E: across the antimeridian
    writeRaster(path, layout, [](int i, int) { return 10.0 * i; });
    TerrainOptions options;
    options.geoidUndulation = 45.5;
    const TerrainGrid grid = loadOrFail(path, options);
    const TerrainHeight east = terrainHeight(grid, 46.8, 180.205);
    const TerrainHeight west = terrainHeight(grid, 46.8, -179.795);
    ASSERT_EQ(east.status, TerrainStatus::ok);
    ASSERT_EQ(west.status, TerrainStatus::ok);
    EXPECT_NEAR(east.height, 400.0 + 45.5, 1e-3) << "column 40's centre plus the undulation";
    EXPECT_NEAR(west.height, east.height, 1e-9) << "-179.795 is 180.205";
    EXPECT_EQ(grid.highestHeight, 490.0 + 45.5) << "column 49 plus the undulation";
}

TEST(Terrain, VoidsAndPointsOffTheRasterAreFaultsThatNameThemselves) {
    test::TempDir dir;
    const std::string path = dir.file("holed.tif");
    RasterLayout layout;
    layout.type = GDT_Int16;
    layout.hasNoData = true;
    writeRaster(path, layout, [](int i, int j) { return (i == 20 && j == 10) ? -32768.0 : 500.0; });
    const TerrainGrid grid = loadOrFail(path);
    EXPECT_EQ(grid.highestHeight, 500.0) << "the void is no height";
    struct Case {
        double lat, lon;
        TerrainStatus want;
        const char* why;
    };
    const Case cases[] = {
        {centreLatitude(10), centreLongitude(20), TerrainStatus::noData, "on the void"},
        {centreLatitude(10.5), centreLongitude(19.5), TerrainStatus::noData,
         "between it and others"},
        {centreLatitude(9.2), centreLongitude(20.9), TerrainStatus::noData, "a neighbour's square"},
        {centreLatitude(12), centreLongitude(20), TerrainStatus::ok, "two cells away"},
        {47.5, 10.2, TerrainStatus::outside, "north of the raster"},
        {46.8, 9.999, TerrainStatus::outside, "just west of it"},
        {46.8, 10.5001, TerrainStatus::outside, "just east of it"},
        {std::nan(""), 10.2, TerrainStatus::outside, "no latitude"},
    };
    for (const Case& c : cases) {
        const TerrainHeight h = terrainHeight(grid, c.lat, c.lon);
        EXPECT_EQ(h.status, c.want) << c.why;
        if (c.want == TerrainStatus::ok) {
            EXPECT_NEAR(h.height, 500.0, 1e-9) << c.why;
        }
    }
    const std::string voidText = describeTerrainFault(grid, TerrainStatus::noData, 46.895, 10.205);
    EXPECT_EQ(voidText, path +
                            ": latitude 46.895, longitude 10.205 is next to a void (a cell "
                            "without data)");
    const std::string outsideText = describeTerrainFault(grid, TerrainStatus::outside, 47.5, 10.2);
    EXPECT_EQ(outsideText, path + ": latitude 47.5, longitude 10.2 is outside the raster");
}

TEST(Terrain, RefusesRastersItCannotUseWithOneLineNamingTheFile) {
    test::TempDir dir;
    const std::string text = dir.file("notes.tif");
    test::writeFile(text, "not a raster\n");
    const std::string bare = dir.file("bare.tif");
    RasterLayout bareLayout;
    bareLayout.georeferenced = false;
    bareLayout.epsg = 0;
    writeRaster(bare, bareLayout, [](int, int) { return 1.0; });
    const std::string utm = dir.file("utm.tif");
    RasterLayout utmLayout;
    utmLayout.epsg = 32633;
    const double utmTransform[6] = {500000.0, 30.0, 0.0, 5200000.0, 0.0, -30.0};
    std::copy(utmTransform, utmTransform + 6, utmLayout.transform);
    writeRaster(utm, utmLayout, [](int, int) { return 1.0; });
    const std::string nad83 = dir.file("nad83.tif");
    RasterLayout nadLayout;
    nadLayout.epsg = 4269;
    writeRaster(nad83, nadLayout, [](int, int) { return 1.0; });
    const std::string good = dir.file("good.tif");
    writeRaster(good, RasterLayout{}, [](int, int) { return 1.0; });

    struct Case {
        std::string path;
        long long maxCells;
        std::string want;
    };
    const Case cases[] = {
        {text, 1000000, text + ": not a raster GDAL can open ("},
        {dir.file("missing.tif"), 1000000,
         dir.file("missing.tif") + ": not a raster GDAL can open ("},
        {bare, 1000000, bare + ": the raster has no georeference (no geotransform)"},
        {utm, 1000000,
         utm + ": projected coordinate reference system 'WGS 84 / UTM zone 33N'; a geographic "
               "WGS84 raster is needed (gdalwarp -t_srs EPSG:4326)"},
        {nad83, 1000000,
         nad83 + ": geographic coordinate reference system 'NAD83' is not on the WGS84 ellipsoid "
                 "and the Greenwich meridian"},
        {good, 1999, good + ": 50 x 40 = 2000 cells, more than the limit of 1999"},
    };
    for (const Case& c : cases) {
        TerrainOptions options;
        options.maxCells = c.maxCells;
        const TerrainLoad load = loadTerrain(c.path, options);
        EXPECT_FALSE(load.ok) << c.path;
        EXPECT_EQ(load.error.substr(0, c.want.size()), c.want) << load.error;
        EXPECT_EQ(load.error.find('\n'), std::string::npos) << load.error;
    }
    TerrainOptions exact;
    exact.maxCells = 2000;
    EXPECT_TRUE(loadTerrain(good, exact).ok) << "the limit itself is allowed";
}

}  // namespace
}  // namespace kestro
