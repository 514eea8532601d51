// The GeoJSON and KML maps of a strewn field: RFC 7946's rules that GDAL does not check
// (longitude first, closed counter-clockwise rings, no foreign CRS), the content and its digits,
// text escaping, and the same bytes for the same report.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "field/formats/geoJsonWriter.h"
#include "field/formats/kmlWriter.h"
#include "fieldFileWriting.h"
#include "fieldFixtures.h"
#include "fieldMapChecks.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

TEST(FieldGeoJson, SmallFieldHasEveryKindAndFollowsTheRfc) {
    const FieldReport report = smallFieldReport();
    const json field = json::parse(fieldGeoJsonText(report));
    expectRfc7946(field);
    // 12 samples with a place (the burnt-up one too), 1 + 1 lines, 2 classes x 2 ellipses (the
    // 10 g class has two landed draws: they lie on a line, no area), one find, the start.
    const std::map<std::string, int> want{{"start", 1},   {"ground-track", 1}, {"fall-line", 1},
                                          {"ellipse", 4}, {"impact", 12},      {"find", 1}};
    EXPECT_EQ(kindCounts(field), want);

    // Longitude before latitude, to the digits of the CSV results: the written text of each
    // impact is the sample's longitude and latitude with 7 decimals.
    std::size_t sample = 0;
    for (const json& feature : field.at("features")) {
        if (feature["properties"]["kind"] != "impact") continue;
        const SampleOutcome& expected = report.samples.at(sample++);
        const json& position = feature["geometry"]["coordinates"];
        expectDigits(position[0], expected.longitude);
        expectDigits(position[1], expected.latitude);
        EXPECT_EQ(feature["properties"]["mass_class"], expected.massClass);
        EXPECT_EQ(feature["properties"]["sample"], expected.sample);
    }
    // The flight goes east from 11 E: longitudes grow past 11, latitudes stay near 48.
    EXPECT_GT(report.samples[4].longitude, 11.05);
    EXPECT_NEAR(report.samples[4].latitude, 48.0, 0.01);

    const json& start = field["features"][0];
    EXPECT_EQ(start["properties"]["kind"], "start");
    const std::string text = fieldGeoJsonText(report);
    EXPECT_NE(text.find("\"coordinates\":[11.0000000,48.0000000]"), std::string::npos);
    EXPECT_NE(text.find("\"coordinates\":[" + seven(report.samples[5].longitude) + "," +
                        seven(report.samples[5].latitude) + "]"),
              std::string::npos);
    EXPECT_EQ(start["properties"]["event"], report.eventName) << "quotes and <> escaped";
    EXPECT_EQ(start["properties"]["seed"], "18446744073709551557");

    for (const json& feature : field.at("features")) {
        const json& properties = feature["properties"];
        if (properties["kind"] == "find") {
            EXPECT_TRUE(properties["sigma_distance"].is_null()) << "NaN is written as null";
            EXPECT_EQ(properties["mass_class"], 2);
            EXPECT_EQ(properties["class_mass_kg"], 1.0);
        }
        if (properties["kind"] == "impact" && properties["ending"] != "landed") {
            EXPECT_EQ(properties["ending"], "burnt-up");
        }
        if (properties["kind"] == "fall-line") {
            EXPECT_EQ(properties["masses_kg"], json::parse("[0.01,0.1,1]"));
            EXPECT_EQ(feature["geometry"]["coordinates"].size(), 3u);
        }
    }
}

TEST(FieldGeoJson, EllipseRingsLieOnTheEllipseAroundTheMean) {
    // A class with a mean 2000 m north, 3000 m east, axes 400 m and 100 m, the major axis at
    // azimuth 30 degrees: vertex 0 is the major axis's end, 400 m from the mean at azimuth 30;
    // vertex 18 (a quarter turn on) is the minor axis's end at azimuth 30 - 90 = -60 (the ring
    // runs counter-clockwise seen from above).
    FieldReport report;
    report.launchLatitude = -33.5;
    report.launchLongitude = 151.0;
    MassClassSummary summary;
    summary.mass = 0.1;
    summary.landed = 10;
    summary.meanNorth = 2000.0;
    summary.meanEast = 3000.0;
    summary.semiMajor = 400.0;
    summary.semiMinor = 100.0;
    summary.orientation = 30.0;
    report.classes.push_back(summary);
    const std::vector<Offset> ring = ellipseOffsets(summary, 1.0);
    ASSERT_EQ(ring.size(), 72u);
    constexpr double rad = 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(ring[0].north, 2000.0 + 400.0 * std::cos(30 * rad), 1e-9);
    EXPECT_NEAR(ring[0].east, 3000.0 + 400.0 * std::sin(30 * rad), 1e-9);
    EXPECT_NEAR(ring[18].north, 2000.0 + 100.0 * std::cos(-60 * rad), 1e-9);
    EXPECT_NEAR(ring[18].east, 3000.0 + 100.0 * std::sin(-60 * rad), 1e-9);

    const json field = json::parse(fieldGeoJsonText(report));
    expectRfc7946(field);
    int ellipses = 0;
    for (const json& feature : field["features"]) {
        if (feature["properties"]["kind"] != "ellipse") continue;
        ++ellipses;
        const int sigma = feature["properties"]["sigma"];
        const json& first = feature["geometry"]["coordinates"][0][0];
        // The k-sigma ring's vertex 0, placed by the geodesic from the launch point.
        const GeoPoint expected =
            placeOffset(-33.5, 151.0, 2000.0 + sigma * 400.0 * std::cos(30 * rad),
                        3000.0 + sigma * 400.0 * std::sin(30 * rad));
        expectDigits(first[0], expected.longitude);
        expectDigits(first[1], expected.latitude);
        EXPECT_EQ(feature["geometry"]["coordinates"][0].size(), 73u) << "72 vertices, closed";
    }
    EXPECT_EQ(ellipses, 2);
}

TEST(FieldGeoJson, GridCellsShareTheLandedDrawsAndFollowTheRfc) {
    const FieldReport report = previewFieldReport("grid", PreviewShape{});
    const json grid = json::parse(gridGeoJsonText(report, MapOptions{500.0}));
    expectRfc7946(grid);
    int landedDraws = 0;
    for (const SampleOutcome& sample : report.samples)
        if (sample.sample > 0 && sampleLanded(sample)) ++landedDraws;
    int counted = 0;
    double shares = 0.0;
    for (const json& cell : grid["features"]) {
        EXPECT_EQ(cell["properties"]["kind"], "grid-cell");
        counted += cell["properties"]["count"].get<int>();
        shares += cell["properties"]["share"].get<double>();
        // The ring's south-west corner is the cell's, from its indices.
        const double south = cell["properties"]["row"].get<double>() * 500.0;
        const double west = cell["properties"]["column"].get<double>() * 500.0;
        const GeoPoint corner =
            placeOffset(report.launchLatitude, report.launchLongitude, south, west);
        expectDigits(cell["geometry"]["coordinates"][0][0][0], corner.longitude);
        expectDigits(cell["geometry"]["coordinates"][0][0][1], corner.latitude);
    }
    EXPECT_EQ(counted, landedDraws) << "every landed draw in one cell, the nominal falls not";
    EXPECT_NEAR(shares, 1.0, 1e-4) << "shares are written with 6 significant digits";
}

// The search's layers: the tiles holding 99 % in rank order with their corners and
// probabilities as the search has them, and a multipolygon per region of the whole event and of
// each class, with its share; degenerate fields (every landing at one point) too.
TEST(FieldGeoJson, SearchTilesAndRegionsAreTheReportsSearch) {
    for (const FieldReport& report :
         {withSearch(smallFieldReport()), withSearch(allAtOnePointReport()),
          withSearch(previewFieldReport("Preview", PreviewShape{}))}) {
        SCOPED_TRACE(report.eventName);
        const FieldSearch& search = report.search;
        ASSERT_TRUE(search.made()) << search.skipped;
        const json field = json::parse(fieldGeoJsonText(report));
        expectRfc7946(field);
        const std::map<std::string, int> kinds = kindCounts(field);
        EXPECT_EQ(kinds.at("search-tile"), search.mappedTiles);
        EXPECT_EQ(kinds.at("region"), 3 * (1 + static_cast<int>(search.classes.size())));
        int rank = 0;
        std::size_t region = 0;  // the whole event's three, then each class's
        for (const json& feature : field.at("features")) {
            const json& properties = feature["properties"];
            if (properties["kind"] == "search-tile") {
                const SearchTile& tile = search.tiles.tiles.at(static_cast<std::size_t>(rank));
                EXPECT_EQ(properties["rank"], ++rank);
                EXPECT_EQ(properties["id"], tile.id);
                EXPECT_NEAR(properties["probability"].get<double>(), tile.probability,
                            5e-6 * tile.probability);
                EXPECT_EQ(properties["area_m2"], tile.area);
                const json& ring = feature["geometry"]["coordinates"][0];
                ASSERT_EQ(ring.size(), 5u);
                for (std::size_t k = 0; k < 4; ++k) {
                    expectDigits(ring[k][0], tile.corners[k].longitude);
                    expectDigits(ring[k][1], tile.corners[k].latitude);
                }
            } else if (properties["kind"] == "region") {
                const std::size_t group = region / 3, index = region % 3;
                ++region;
                const ClassRegions& of = group == 0 ? search.all : search.classes.at(group - 1);
                EXPECT_EQ(properties["mass_class"], of.massClass);
                EXPECT_EQ(
                    properties["class"],
                    group == 0
                        ? "all"
                        : massLabel(
                              report.classes.at(static_cast<std::size_t>(of.massClass)).mass));
                EXPECT_EQ(properties["share"], regionShares[index]);
                EXPECT_EQ(properties["area_m2"], of.regions[index].area);
                EXPECT_EQ(feature["geometry"]["coordinates"].size(),
                          ringPolygons(of.regions[index].rings).size());
            }
        }
    }
}

TEST(FieldGeoJson, DegenerateEnsemblesGiveValidDocuments) {
    const struct {
        const char* name;
        FieldReport report;
        std::map<std::string, int> kinds;
        std::size_t gridCells;
    } cases[] = {
        // Every sample at one point: no spread, no ellipse; all 44 in one cell but the 4
        // nominal falls are not draws.
        {"all at one point",
         allAtOnePointReport(),
         {{"start", 1}, {"ground-track", 1}, {"fall-line", 1}, {"impact", 44}},
         1},
        // One class, no Monte Carlo draw: one impact, no line of landings, no grid.
        {"one sample", oneSampleReport(), {{"start", 1}, {"ground-track", 1}, {"impact", 1}}, 0},
        // Nothing landed: the impacts are where the flights ended, in the air.
        {"none landed", noneLandedReport(), {{"start", 1}, {"ground-track", 1}, {"impact", 18}}, 0},
        // A find typed with a longitude of 190 degrees is no RFC 7946 position: left out.
        {"find out of range",
         [] {
             FieldReport report = smallFieldReport();
             report.finds[0].find.longitude = 190.0;
             return report;
         }(),
         {{"start", 1}, {"ground-track", 1}, {"fall-line", 1}, {"ellipse", 4}, {"impact", 12}},
         8},
        // No classes, no samples, no track: just the start.
        {"empty", FieldReport{}, {{"start", 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json field = json::parse(fieldGeoJsonText(c.report));
        expectRfc7946(field);
        EXPECT_EQ(kindCounts(field), c.kinds);
        const json grid = json::parse(gridGeoJsonText(c.report, MapOptions{}));
        expectRfc7946(grid);
        EXPECT_EQ(grid["features"].size(), c.gridCells);
    }
}

TEST(FieldMaps, NamesFromEventFilesAreEscapedAndCleaned) {
    FieldReport report = smallFieldReport();
    report.eventName = "Quote \" backslash \\ tab\t bell\x07 <b>&amp; bad\xff\xfe end";
    report.finds[0].find.label = "Find <1> & \"2\"";
    const json field = json::parse(fieldGeoJsonText(report));
    EXPECT_EQ(field["features"][0]["properties"]["event"],
              "Quote \" backslash \\ tab\t bell  <b>&amp; bad\xEF\xBF\xBD\xEF\xBF\xBD end");

    const std::string kml = fieldKmlText(report, MapOptions{});
    EXPECT_NE(kml.find("<name>Quote &quot; backslash \\ tab\t bell  &lt;b&gt;&amp;amp; "
                       "bad\xEF\xBF\xBD\xEF\xBF\xBD end</name>"),
              std::string::npos);
    EXPECT_NE(kml.find("<name>Find &lt;1&gt; &amp; &quot;2&quot; 850 g</name>"), std::string::npos);
    EXPECT_EQ(kml.find('\x07'), std::string::npos);
    EXPECT_EQ(kml.find("\xff"), std::string::npos);
}

TEST(FieldKml, TrajectoryIsA3DLineAboveTheGroundAndClassesAreColouredFolders) {
    const FieldReport report = smallFieldReport();
    const std::string kml = fieldKmlText(report, MapOptions{});
    EXPECT_EQ(kml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
                        "xmlns=\"http://www.opengis.net/kml/2.2\">",
                        0),
              0u);
    // Altitudes of the model are above the ground; the first coordinate is the start, 20 km up.
    const std::string start = seven(report.nominalTrack[0].longitude) + "," +
                              seven(report.nominalTrack[0].latitude) + ",20000.00";
    const std::size_t line =
        kml.find("<altitudeMode>relativeToGround</altitudeMode><coordinates>" + start);
    EXPECT_NE(line, std::string::npos);
    EXPECT_NE(kml.find("<extrude>1</extrude>"), std::string::npos);
    for (const char* folder :
         {"<Folder><name>Start and trajectory</name>", "<Folder><name>Fall line</name>",
          "<Folder><name>10 g</name>", "<Folder><name>100 g</name>", "<Folder><name>1 kg</name>",
          "<Folder><name>Not landed</name>", "<Folder><name>Finds</name>",
          "<Folder><name>Probability grid</name>"}) {
        EXPECT_NE(kml.find(folder), std::string::npos) << folder;
    }
    // Lightest and heaviest class in the colours at the ends of the scale (aabbggrr):
    // 0.267, 0.005, 0.329 -> 44 01 54 and 0.647, 0.855, 0.208 -> a5 da 35.
    EXPECT_NE(kml.find("<Style id=\"landing-0\"><IconStyle><color>ff540144</color>"),
              std::string::npos);
    EXPECT_NE(kml.find("<Style id=\"landing-2\"><IconStyle><color>ff35daa5</color>"),
              std::string::npos);
}

TEST(FieldMaps, WritersGiveTheSameBytesAndLeaveNoTemporaryFile) {
    const FieldReport report = previewFieldReport("Preview fall 2026-12-01", PreviewShape{});
    TempDir first, second;
    std::string error;
    for (const TempDir* dir : {&first, &second}) {
        ASSERT_TRUE(writeFieldGeoJson(report, MapOptions{}, dir->path(), error)) << error;
        ASSERT_TRUE(writeFieldKml(report, MapOptions{}, dir->path(), error)) << error;
    }
    for (const char* name : {"field.geojson", "grid.geojson", "field.kml"})
        EXPECT_TRUE(readFile(first.file(name)) == readFile(second.file(name))) << name;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(first.path())) {
        ++files;
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
    }
    EXPECT_EQ(files, 3u);

    // Kept beside the preview pictures, to open in a GIS or Google Earth.
    const std::string preview = std::string(KESTRO_FIELD_PREVIEW_DIR) + "/example";
    std::filesystem::create_directories(preview);
    ASSERT_TRUE(writeFieldGeoJson(report, MapOptions{}, preview, error)) << error;
    ASSERT_TRUE(writeFieldKml(report, MapOptions{}, preview, error)) << error;
}

}  // namespace
}  // namespace kestro::test
