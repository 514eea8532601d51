// The maps opened by a real client: GDAL's ogrinfo (Debian gdal-bin) reads field.geojson,
// grid.geojson and field.kml without a warning, with the layers, geometry types and feature
// counts of the report (the search's tiles and regions among them), and reads back coordinates
// equal to the printed digits; gpsbabel reads field.gpx with the waypoints, routes and tracks of
// the report.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "field/formats/geoJsonWriter.h"
#include "field/formats/kmlWriter.h"
#include "fieldFileWriting.h"
#include "fieldFixtures.h"
#include "fieldMapChecks.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

class FieldMapsGdal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ogrinfoPresent())
            GTEST_SKIP() << "ogrinfo missing: scripts/install-deps.sh installs gdal-bin";
    }
    std::string write(const FieldReport& report) {
        std::string error;
        EXPECT_TRUE(writeFieldGeoJson(report, MapOptions{}, dir.path(), error)) << error;
        EXPECT_TRUE(writeFieldKml(report, MapOptions{}, dir.path(), error)) << error;
        return dir.path();
    }
    TempDir dir;
};

TEST_F(FieldMapsGdal, GeoJsonOpensWithItsLayersCountsAndDigits) {
    const FieldReport report = withSearch(smallFieldReport());
    const int tiles = report.search.mappedTiles;
    ASSERT_GT(tiles, 0);
    const std::string path = write(report);
    const std::string field = ogrinfo("-ro -al -so '" + path + "/field.geojson'");
    expectClean(field);
    EXPECT_NE(field.find("using driver `GeoJSON' successful"), std::string::npos) << field;
    EXPECT_NE(field.find("Layer name: field\n"), std::string::npos) << field;
    // Points, lines and polygons in one collection.
    EXPECT_NE(field.find("Geometry: Unknown (any)"), std::string::npos) << field;
    // start 1, ground track 1, fall line 1, ellipses 2 x 2, impacts 12, find 1; the tiles
    // holding 99 %, the 3 regions of the whole event and of each of the 3 classes.
    EXPECT_NE(field.find("Feature Count: " + std::to_string(20 + tiles + 12) + "\n"),
              std::string::npos)
        << field;
    EXPECT_NE(field.find("mass_kg: Real"), std::string::npos) << field;

    // By hand, the landed draws of the small field in cells of 250 m (row = floor(north/250),
    // column = floor(east/250)): (-1,11) (-1,12) | (-1,18) (-1,21) (-1,20) | (0,30) (-1,34)
    // (0,31): eight cells of one draw each.
    const std::string grid = ogrinfo("-ro -al -so '" + path + "/grid.geojson'");
    expectClean(grid);
    EXPECT_NE(grid.find("Layer name: grid\n"), std::string::npos) << grid;
    EXPECT_NE(grid.find("Geometry: Polygon\n"), std::string::npos) << grid;
    EXPECT_NE(grid.find("Feature Count: 8\n"), std::string::npos) << grid;

    // Read back one impact: GDAL's longitude and latitude are those printed with 7 decimals.
    const SampleOutcome& sample = report.samples[6];  // class 1, draw 2
    const std::string impact =
        ogrinfo("-ro -al -where \"kind='impact' AND mass_class=1 AND sample=2\" '" + path +
                "/field.geojson'");
    expectClean(impact);
    EXPECT_EQ(count(impact, "OGRFeature(field)"), 1) << impact;
    double longitude = 0.0, latitude = 0.0;
    ASSERT_TRUE(firstPoint(impact, longitude, latitude)) << impact;
    EXPECT_EQ(longitude, printed(sample.longitude));
    EXPECT_EQ(latitude, printed(sample.latitude));
    EXPECT_NE(impact.find("ending (String) = landed"), std::string::npos) << impact;

    const std::string ellipses =
        ogrinfo("-ro -al -where \"kind='ellipse'\" '" + path + "/field.geojson'");
    EXPECT_EQ(count(ellipses, "  POLYGON (("), 4) << ellipses;
    const std::string lines = ogrinfo("-ro -al -where \"kind IN ('fall-line','ground-track')\" '" +
                                      path + "/field.geojson'");
    EXPECT_EQ(count(lines, "  LINESTRING ("), 2) << lines;

    const std::string squares =
        ogrinfo("-ro -al -where \"kind='search-tile'\" '" + path + "/field.geojson'");
    expectClean(squares);
    EXPECT_EQ(count(squares, "  POLYGON (("), tiles) << squares;
    EXPECT_NE(squares.find("id (String) = " + report.search.tiles.tiles[0].id), std::string::npos);
    const std::string regions =
        ogrinfo("-ro -al -where \"kind='region' AND class='all'\" '" + path + "/field.geojson'");
    expectClean(regions);
    EXPECT_EQ(count(regions, "  MULTIPOLYGON ((("), 3) << regions;
}

TEST_F(FieldMapsGdal, KmlOpensWithAFolderPerClassAndTheFindWhereItWas) {
    const FieldReport report = withSearch(smallFieldReport());
    const std::string path = write(report);
    const std::string layers = ogrinfo("-ro '" + path + "/field.kml'");
    expectClean(layers);
    EXPECT_NE(layers.find("1: Start and trajectory\n2: Fall line\n3: 10 g\n4: 100 g\n5: 1 kg\n"
                          "6: Not landed\n7: Finds\n8: Probability grid\n9: Search tiles\n"
                          "10: Regions, all classes\n11: Regions, 10 g\n12: Regions, 100 g\n"
                          "13: Regions, 1 kg\n"),
              std::string::npos)
        << layers;

    // Per folder: start and trajectory; the fall line; landed samples (+2 ellipses where the
    // class has a spread: 10 g lost one draw to burning up, its two others lie on a line); the
    // burnt-up draw; the find; eight grid cells as above; the tiles holding 99 %; a placemark
    // per region (50, 90, 99 %) of the whole event and of each class.
    const std::string summary = ogrinfo("-ro -al -so '" + path + "/field.kml'");
    expectClean(summary);
    const std::vector<std::pair<std::string, int>> found = layerCounts(summary);
    const std::vector<std::pair<std::string, int>> want{{"Start and trajectory", 2},
                                                        {"Fall line", 1},
                                                        {"10 g", 3},
                                                        {"100 g", 6},
                                                        {"1 kg", 6},
                                                        {"Not landed", 1},
                                                        {"Finds", 1},
                                                        {"Probability grid", 8},
                                                        {"Search tiles", report.search.mappedTiles},
                                                        {"Regions, all classes", 3},
                                                        {"Regions, 10 g", 3},
                                                        {"Regions, 100 g", 3},
                                                        {"Regions, 1 kg", 3}};
    EXPECT_EQ(found, want) << summary;

    const std::string start = ogrinfo("-ro '" + path + "/field.kml' 'Start and trajectory'");
    expectClean(start);
    EXPECT_NE(start.find("  POINT (11 48)"), std::string::npos) << start;
    EXPECT_NE(start.find("  LINESTRING Z ("), std::string::npos) << start;
    EXPECT_NE(start.find("altitudeMode (String) = relativeToGround"), std::string::npos) << start;

    const std::string heavy = ogrinfo("-ro '" + path + "/field.kml' '1 kg'");
    EXPECT_EQ(count(heavy, "  POINT ("), 4) << heavy;
    EXPECT_EQ(count(heavy, "  POLYGON (("), 2) << heavy;

    const std::string finds = ogrinfo("-ro '" + path + "/field.kml' Finds");
    expectClean(finds);
    double longitude = 0.0, latitude = 0.0;
    ASSERT_TRUE(firstPoint(finds, longitude, latitude)) << finds;
    EXPECT_EQ(longitude, printed(report.finds[0].find.longitude));
    EXPECT_EQ(latitude, printed(report.finds[0].find.latitude));
    EXPECT_NE(finds.find("Name (String) = Stone A 850 g"), std::string::npos) << finds;
}

TEST_F(FieldMapsGdal, RealisticAndDegenerateEnsemblesOpenWithoutWarnings) {
    const FieldReport reports[] = {previewFieldReport("Preview", PreviewShape{}),
                                   withSearch(previewFieldReport("Preview", PreviewShape{})),
                                   allAtOnePointReport(),
                                   withSearch(allAtOnePointReport()),
                                   oneSampleReport(),
                                   noneLandedReport(),
                                   FieldReport{}};
    for (const FieldReport& report : reports) {
        SCOPED_TRACE(report.eventName);
        TempDir folder;
        std::string error;
        ASSERT_TRUE(writeFieldGeoJson(report, MapOptions{}, folder.path(), error)) << error;
        ASSERT_TRUE(writeFieldKml(report, MapOptions{}, folder.path(), error)) << error;
        for (const char* name : {"field.geojson", "grid.geojson", "field.kml"})
            expectClean(ogrinfo("-ro -al -so '" + folder.file(name) + "'"));
    }
}

// An updated field's maps open in the tools: field.kml with the search, the fall line and the
// finds; field.gpx in gpsbabel (below); the pictures whole.
TEST_F(FieldMapsGdal, AnUpdatedFieldsMapsOpenWithItsSearchAndFinds) {
    for (const char* name : {"strewn-field.txt", "fragment-wind.txt"})
        writeFile(dir.file(name), readFile(projectSourceDir() + "/examples/" + name));
    writeFile(dir.file("walk.gpx"),
              "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
              "<trkpt lat=\"-29.2530\" lon=\"137.5300\"/><trkpt lat=\"-29.2530\" "
              "lon=\"137.5600\"/></trkseg></trk></gpx>\n");
    ASSERT_EQ(
        runExecutable(fieldExecutable(), dir.path(), {"strewn-field.txt", "-o", "field", "-q"})
            .status,
        0);
    const ProgramResult updated = runExecutable(
        fieldExecutable(), dir.path(),
        {"update", "field", "-o", "updated", "-q", "--find", "-29.25684 137.54108 0.021 Stone A",
         "--searched", "walk.gpx", "--sweep", "30", "--detection", "0.8"});
    ASSERT_EQ(updated.status, 0) << updated.errorOutput;
    const std::string kml = "'" + dir.file("updated/field.kml") + "'";
    const std::string layers = ogrinfo("-ro " + kml);
    for (const char* layer :
         {"Start and trajectory", "Fall line", "Finds", "Search tiles", "Regions, all classes"})
        EXPECT_NE(layers.find(layer), std::string::npos) << layer << "\n" << layers;
    expectClean(ogrinfo("-ro -al -so " + kml));
    expectClean(ogrinfo("-ro -al -so '" + dir.file("updated/field.geojson") + "'"));
    EXPECT_NE(ogrinfo("-ro " + kml + " Finds").find("Stone A"), std::string::npos);
    if (std::system("command -v gpsbabel >/dev/null 2>&1") == 0) {
        const std::string points = toolOutput(
            "gpsbabel", "-i gpx -f '" + dir.file("updated/field.gpx") + "' -o unicsv -F -");
        EXPECT_EQ(points.find("ERROR"), std::string::npos) << points;
        EXPECT_NE(points.find("Stone A"), std::string::npos) << points;
    }
    expectPictures(dir.file("updated"), "field");
}

bool gpsbabelPresent() {
    return std::system("command -v gpsbabel >/dev/null 2>&1") == 0;
}

std::string gpsbabel(const std::string& arguments) {
    return toolOutput("gpsbabel", arguments);
}

// gpsbabel reads field.gpx without a word: a waypoint per nominal landing, per find and per tile
// holding 99 % (in that order), a route per such tile and one track, the 90 % region; without a
// search the landings and finds alone.
TEST(FieldGpxGpsbabel, ReadsTheWaypointsRoutesAndTrackOfTheReport) {
    if (!gpsbabelPresent()) GTEST_SKIP() << "gpsbabel missing: scripts/install-deps.sh installs it";
    const struct {
        const char* name;
        FieldReport report;
    } cases[] = {{"small", withSearch(smallFieldReport())},
                 {"preview", withSearch(previewFieldReport("Preview", PreviewShape{}))},
                 {"no search", smallFieldReport()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(writeFieldGpx(c.report, dir.path(), error)) << error;
        const std::string file = "'" + dir.file("field.gpx") + "'";
        int landings = 0;
        for (const MassClassSummary& summary : c.report.classes) landings += summary.nominalLanded;
        const int finds = static_cast<int>(c.report.finds.size());
        const int tiles = c.report.search.made() ? c.report.search.mappedTiles : 0;

        const std::string points = gpsbabel("-i gpx -f " + file + " -o unicsv -F -");
        EXPECT_EQ(points.find("ERROR"), std::string::npos) << points;
        EXPECT_EQ(points.rfind("No,Latitude,Longitude,Name,Description,Symbol\r\n", 0), 0u)
            << points;
        EXPECT_EQ(count(points, "\n"), 1 + landings + finds + tiles) << points;
        EXPECT_EQ(count(points, "\"Flag, Red\""), landings);
        EXPECT_EQ(count(points, "\"Flag, Green\""), finds);
        EXPECT_EQ(count(points, "\"Flag, Blue\""), tiles);
        if (tiles > 0) {
            EXPECT_NE(points.find("\"T01 " + c.report.search.tiles.tiles[0].id + "\""),
                      std::string::npos);
        }

        const std::string all = gpsbabel("-w -r -t -i gpx -f " + file + " -o gpx -F -");
        EXPECT_EQ(all.find("ERROR"), std::string::npos) << all;
        EXPECT_EQ(count(all, "<wpt "), landings + finds + tiles);
        EXPECT_EQ(count(all, "<rte>"), tiles);
        EXPECT_EQ(count(all, "<trk>"), tiles > 0 ? 1 : 0);
        if (tiles > 0) {
            const std::size_t rings = c.report.search.all.regions[1].rings.size();
            EXPECT_EQ(count(all, "<trkseg>"), static_cast<int>(rings));
        }
    }
}

// --kml-samples: the nominal landings always, then no draw, every k-th draw of each class
// (at most thinKmlDraws) or every draw; GDAL opens each file and counts its sample placemarks.
TEST_F(FieldMapsGdal, KmlShowsNoneThinOrAllDrawsAndOpens) {
    PreviewShape shape;
    shape.classes = 7;
    shape.samples = 999;  // 6993 draws: thin keeps every 4th, ceil(999 / 4) = 250 a class
    const FieldReport report = previewFieldReport("thin", shape);
    const struct {
        KmlSamples which;
        int placemarks;  // sample placemarks: 7 nominal landings and the draws shown
    } cases[] = {{KmlSamples::none, 7}, {KmlSamples::thin, 7 + 7 * 250}, {KmlSamples::all, 7000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.which));
        MapOptions options;
        options.kmlSamples = c.which;
        std::string error;
        ASSERT_TRUE(writeFieldKml(report, options, dir.path(), error)) << error;
        const std::string kml = ogrinfo("-ro -al '" + dir.path() + "/field.kml'");
        expectClean(kml);
        // A sample's placemark is described "class C, sample S: ...".
        EXPECT_EQ(count(kml, "escription (String) = class "), c.placemarks);
        const bool thin = c.which == KmlSamples::thin;
        EXPECT_EQ(count(kml, ", sample 5: ") > 0, c.which != KmlSamples::none);
        EXPECT_EQ(count(kml, ", sample 2: ") > 0, c.which == KmlSamples::all);
        // The class folders say that draws are left out.
        const std::string text = readFile(dir.path() + "/field.kml");
        EXPECT_EQ(count(text, "one draw in every 4 is shown"), thin ? 7 : 0);
    }
    EXPECT_EQ(kmlDrawStride(report, KmlSamples::thin), 4);
}

}  // namespace
}  // namespace kestro::test
