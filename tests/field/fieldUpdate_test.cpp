// The update of a strewn field from finds and searched ground: the field's search made again
// from weighted worlds, less what the searches would have found; and kestro-field update, which
// reads a finished field's folder and writes the updated one.
#include "field/engine/fieldUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "field/engine/compensatedSum.h"
#include "field/formats/updateFiles.h"
#include "searchFixtures.h"
#include "smallEvent.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

constexpr int worldCount = 200;
const LatLon launch{49.0, 15.0};  // UTM 33N, near its central meridian

// A field of three classes (10 g, 100 g, 1 kg) whose worlds share a start offset and a wind
// factor across the classes, each class adding 20 m of scatter of its own; lighter stones drift
// further east.
FlownField syntheticFlown() {
    FlownField field;
    field.launch = launch;
    field.masses = {0.01, 0.1, 1.0};
    field.samples = worldCount;
    const UtmZone zone = utmZoneOf(launch);
    const UtmPoint origin = toUtm(zone, launch);
    SplitMix random{7};
    for (int k = 1; k <= worldCount; ++k) {
        const double east = 300.0 * random.normal();
        const double north = 300.0 * random.normal();
        const double wind = 1.0 + 0.15 * random.normal();
        for (int c = 0; c < 3; ++c) {
            const UtmPoint at{
                origin.easting + 1500.0 * (3 - c) * wind + east + 20.0 * random.normal(),
                origin.northing + 2000.0 * c + north + 20.0 * random.normal()};
            const LatLon place = fromUtm(zone, at);
            field.landings.push_back({c, k, place.latitude, place.longitude});
        }
    }
    return field;
}

const FlownLanding& landingOf(const FlownField& field, int massClass, int sample) {
    return *std::find_if(field.landings.begin(), field.landings.end(), [&](const FlownLanding& l) {
        return l.massClass == massClass && l.sample == sample;
    });
}

double tileSum(const FieldSearch& search) {
    CompensatedSum sum;
    for (const SearchTile& tile : search.tiles.tiles) sum.add(tile.probability);
    return sum.value();
}

// Even-odd crossings over every ring: outer rings and their holes alike.
bool insideRegion(const HighestDensityRegion& region, const UtmPoint& p) {
    bool inside = false;
    for (const Ring& ring : region.rings) {
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const UtmPoint& a = ring[i];
            const UtmPoint& b = ring[j];
            if ((a.northing > p.northing) != (b.northing > p.northing) &&
                p.easting < a.easting + (p.northing - a.northing) * (b.easting - a.easting) /
                                            (b.northing - a.northing))
                inside = !inside;
        }
    }
    return inside;
}

// The ground of the tile's square, searched as an area.
SearchedGround tileSearched(const SearchTile& tile, double detection) {
    SearchedArea area;
    area.ring = {{tile.west, tile.south},
                 {tile.west + tile.side, tile.south},
                 {tile.west + tile.side, tile.south + tile.side},
                 {tile.west, tile.south + tile.side}};
    area.detection = {detection};
    SearchedGround ground;
    ground.areas.push_back(area);
    return ground;
}

TEST(FieldUpdate, KeepsProbabilityAndChangesNothingWithoutEvidence) {
    const FlownField field = syntheticFlown();
    const FieldUpdate flown = updateField(field, {}, {}, FindModel{});
    ASSERT_TRUE(flown.error.empty()) << flown.error;
    ASSERT_TRUE(flown.before.made());
    const LatLon found = {landingOf(field, 1, 5).latitude, landingOf(field, 1, 5).longitude};
    const std::vector<FieldFind> oneFind = {{found.latitude, found.longitude, 0.12, "A", 0}};
    const SearchedGround bestTile = tileSearched(flown.before.tiles.tiles.front(), 0.8);
    struct Case {
        const char* name;
        std::vector<FieldFind> finds;
        SearchedGround ground;
    };
    const Case cases[] = {{"nothing", {}, {}},
                          {"a find", oneFind, {}},
                          {"searched ground", {}, bestTile},
                          {"both", oneFind, bestTile}};
    for (const Case& c : cases) {
        const FieldUpdate update = updateField(field, c.finds, c.ground, FindModel{});
        ASSERT_TRUE(update.error.empty()) << c.name << ": " << update.error;
        EXPECT_NEAR(tileSum(update.after), 1.0, 1e-9) << c.name;
        CompensatedSum weights;
        for (const double w : update.worlds.weight) weights.add(w);
        EXPECT_NEAR(weights.value(), c.finds.empty() ? worldCount : 1.0, 1e-9) << c.name;
    }
    // Without evidence the updated search is the field's own, tile for tile and bit for bit.
    ASSERT_EQ(flown.after.tiles.tiles.size(), flown.before.tiles.tiles.size());
    for (std::size_t i = 0; i < flown.after.tiles.tiles.size(); ++i) {
        EXPECT_EQ(flown.after.tiles.tiles[i].id, flown.before.tiles.tiles[i].id);
        EXPECT_EQ(flown.after.tiles.tiles[i].probability, flown.before.tiles.tiles[i].probability);
    }
    EXPECT_EQ(flown.after.all.regions[1].area, flown.before.all.regions[1].area);
    EXPECT_EQ(flown.worlds.effectiveWorlds, worldCount);
}

TEST(FieldUpdate, GroundSearchedWithCertaintyLeavesItsTilesEmpty) {
    const FlownField field = syntheticFlown();
    const FieldSearch before = updateField(field, {}, {}, FindModel{}).before;
    const SearchTile best = before.tiles.tiles.front();
    const FieldUpdate update = updateField(field, {}, tileSearched(best, 1.0), FindModel{});
    ASSERT_TRUE(update.error.empty()) << update.error;
    for (const SearchTile& tile : update.after.tiles.tiles)
        EXPECT_NE(tile.id, best.id) << "searched with certainty, yet p = " << tile.probability;
    EXPECT_NEAR(tileSum(update.after), 1.0, 1e-9);
    // The rest of the field rose by what the tile held.
    EXPECT_GT(update.after.tiles.tiles.front().probability,
              before.tiles.tiles[1].probability * (1.0 + 0.5 * best.probability));
}

TEST(FieldUpdate, FindsOfOneWorldSingleItOutAndNarrowTheField) {
    const FlownField field = syntheticFlown();
    const int world = 37;
    std::vector<FieldFind> finds;
    for (const int c : {0, 2}) {
        const FlownLanding& l = landingOf(field, c, world);
        // Masses off their class's, nearer to it than to any other in log mass.
        finds.push_back(
            {l.latitude, l.longitude, field.masses[static_cast<std::size_t>(c)] * 1.3, "", 0});
    }
    const FieldUpdate update = updateField(field, finds, {}, FindModel{});
    ASSERT_TRUE(update.error.empty()) << update.error;
    EXPECT_EQ(update.findClasses, (std::vector<int>{0, 2}));
    const std::vector<double>& w = update.worlds.weight;
    EXPECT_EQ(std::max_element(w.begin(), w.end()) - w.begin(), world - 1);
    EXPECT_LT(update.worlds.effectiveWorlds, 0.1 * worldCount);

    const UtmZone zone = utmZoneOf(launch);
    const FlownLanding& third = landingOf(field, 1, world);
    const UtmPoint truth = toUtm(zone, {third.latitude, third.longitude});
    const auto classRegion = [](const FieldSearch& s) { return s.classes[1].regions[1]; };
    EXPECT_TRUE(insideRegion(classRegion(update.after), truth));
    EXPECT_TRUE(insideRegion(update.after.all.regions[1], truth));
    const double before = update.before.all.regions[1].area;
    const double after = update.after.all.regions[1].area;
    EXPECT_LT(after, 0.5 * before);
    std::printf(
        "90 %% region of the whole event: %.2f km2 -> %.2f km2 (%.1f %%); of the 100 g "
        "class: %.2f km2 -> %.2f km2; effective worlds %.1f of %d\n",
        before / 1e6, after / 1e6, 100.0 * (after - before) / before,
        classRegion(update.before).area / 1e6, classRegion(update.after).area / 1e6,
        update.worlds.effectiveWorlds, worldCount);
}

// The landings the updated maps draw: the worlds holding the share, heaviest first, all of
// them when the weights are equal (an update from searched ground alone), none of weight 0.
TEST(FieldUpdate, TheMapsDrawTheWorldsHoldingTheShare) {
    struct Case {
        const char* name;
        std::vector<double> weight;
        double share;
        std::vector<int> worlds;
    };
    const Case cases[] = {
        {"equal weights", {0.25, 0.25, 0.25, 0.25}, 0.99, {0, 1, 2, 3}},
        {"a find's weights", {0.05, 0.5, 0.15, 0.3}, 0.9, {1, 2, 3}},
        {"ties at the edge", {0.1, 0.6, 0.1, 0.2}, 0.85, {0, 1, 2, 3}},
        {"worlds that cannot explain a find", {0.0, 0.7, 0.3, 0.0}, 0.99, {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(worldsHolding(c.weight, c.share), c.worlds) << c.name;
}

// The report says what the update took, in words: "1 find", "2 searched files".
TEST(FieldUpdate, TheReportCountsTheEvidenceInWords) {
    const FlownField field = syntheticFlown();
    const FieldUpdate flown = updateField(field, {}, {}, FindModel{});
    const FlownLanding& l = landingOf(field, 1, 5);
    const std::vector<FieldFind> oneFind = {{l.latitude, l.longitude, 0.12, "A", 0}};
    const FieldUpdate update = updateField(
        field, oneFind, tileSearched(flown.before.tiles.tiles.front(), 0.8), FindModel{});
    ASSERT_TRUE(update.error.empty()) << update.error;
    UpdateRecord record;
    record.finds = oneFind;
    record.searched.resize(1);
    record.newFinds = 1;
    record.newSearched = 1;
    const std::string one = updateReportText("out", update, worldCount, record);
    EXPECT_NE(one.find("(1 find, 1 searched file)"), std::string::npos) << one;
    EXPECT_NE(one.find("tiles that rose most in rank"), std::string::npos) << one;
    record.finds.push_back(oneFind[0]);
    record.searched.resize(2);
    const std::string more = updateReportText("out", update, worldCount, record);
    EXPECT_NE(more.find("(2 finds, 2 searched files; 2 of them from earlier updates)"),
              std::string::npos)
        << more;
    // An update of an update is told against its input's field (here the same as the new one:
    // nothing changed since, nothing rose), the field as flown named beside.
    const std::string chained = updateReportText("out", update, worldCount, record, &update.after);
    EXPECT_NE(chained.find("since the input's own update"), std::string::npos) << chained;
    const auto km2 = [](double area) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f km2", area / 1.0e6);
        return std::string(text);
    };
    const std::string flown90 = km2(flown.before.all.regions[1].area);
    const std::string after90 = km2(update.after.all.regions[1].area);
    EXPECT_NE(chained.find("90 % region: " + after90 + " -> " + after90 + " (0.0 %; " + flown90 +
                           " as flown)"),
              std::string::npos)
        << chained;
    EXPECT_NE(chained.find("no tile rose in rank"), std::string::npos) << chained;
}

// kestro-field update on a small field flown from the example event.
class FieldUpdateProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (const char* name : {"strewn-field.txt", "fragment-wind.txt"})
            writeFile(dir_->file(name), readFile(projectSourceDir() + "/examples/" + name));
        const ProgramResult flown = runExecutable(fieldExecutable(), dir_->path(),
                                                  {"strewn-field.txt", "-o", "field", "-q"});
        ASSERT_EQ(flown.status, 0) << flown.errorOutput;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static ProgramResult update(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "update");
        return runExecutable(fieldExecutable(), dir_->path(), arguments);
    }
    static TempDir* dir_;
};
TempDir* FieldUpdateProgram::dir_ = nullptr;

TEST_F(FieldUpdateProgram, WithoutEvidenceWritesTheFieldsOwnTiles) {
    const ProgramResult result = update({"field", "-o", "same"});
    ASSERT_EQ(result.status, 0) << result.errorOutput;
    EXPECT_EQ(readFile(dir_->file("same/tiles.csv")), readFile(dir_->file("field/tiles.csv")));
    for (const char* name : {"field.gpx", "field.geojson", "run.json", "field.kml", "field.html",
                             "field.png", "field.svg", "finds.txt"})
        EXPECT_TRUE(fileExists(dir_->file(std::string("same/") + name))) << name;
    // The flown worlds go with the update, byte for byte, so that it can be updated in turn.
    EXPECT_EQ(readFile(dir_->file("same/impacts.csv")), readFile(dir_->file("field/impacts.csv")));
}

// tiles.csv as id -> probability.
std::map<std::string, double> tileProbabilities(const std::string& csv) {
    std::map<std::string, double> tiles;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (fields.size() == 13) tiles[fields[1]] = std::stod(fields[10]);
    }
    return tiles;
}

// The README's walk through the bundled example: its first tile walked north-south in lines
// 25 m apart, as wide as the sweep (examples/searched-day1.gpx), at detection 0.5. The tile is
// covered whole and keeps half its probability; the walk's turns and line ends reach 12.5 m
// into the tiles north and south of it, which lose a little; no other tile is touched. Against
// a tile out of the walk's reach, each untouched tile keeps its ratio (whatever the
// renormalisation), the walked one halves it, the two neighbours lose under a tenth of it.
TEST_F(FieldUpdateProgram, TheBundledWalkOfTheFirstTileTakesHalfOfIt) {
    writeFile(dir_->file("searched-day1.gpx"),
              readFile(projectSourceDir() + "/examples/searched-day1.gpx"));
    const ProgramResult day1 = update({"field", "-o", "day1", "--searched", "searched-day1.gpx",
                                       "--sweep", "25", "--detection", "0.5"});
    ASSERT_EQ(day1.status, 0) << day1.errorOutput;
    const auto before = tileProbabilities(readFile(dir_->file("field/tiles.csv")));
    const auto after = tileProbabilities(readFile(dir_->file("day1/tiles.csv")));
    const std::string walked = "53S E746 N6760", reference = "53S E747 N6760";
    const std::string neighbours[] = {"53S E746 N6761", "53S E746 N6759"};
    ASSERT_EQ(before.count(walked) + before.count(reference), 2u);
    for (const auto& [id, q] : before) {
        if (q < 1e-3) continue;  // tiles.csv's six digits are relative to the tile's own size
        ASSERT_EQ(after.count(id), 1u) << id;
        const double ratio = (after.at(id) / after.at(reference)) / (q / before.at(reference));
        if (id == walked) {
            EXPECT_NEAR(ratio, 0.5, 3e-5) << id;
        } else if (id == neighbours[0] || id == neighbours[1]) {
            EXPECT_LT(ratio, 1.0) << id;
            EXPECT_GT(ratio, 0.9) << id;
        } else {
            EXPECT_NEAR(ratio, 1.0, 3e-5) << id;
        }
    }
    const ProgramResult day2 =
        update({"day1", "-o", "day2", "--find", "-29.25684 137.54108 0.021 first stone, 20 g"});
    ASSERT_EQ(day2.status, 0) << day2.errorOutput;
    EXPECT_NE(readFile(dir_->file("day2/finds.txt")).find("first stone, 20 g"), std::string::npos);
    EXPECT_NE(day2.output.find("since the input's own update"), std::string::npos) << day2.output;
}

TEST_F(FieldUpdateProgram, FindsAndSearchedGroundNarrowTheField) {
    // The example event's own find, and a walk across the field's centre.
    writeFile(dir_->file("walk.gpx"),
              "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
              "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
              "<trkpt lat=\"-29.2530\" lon=\"137.5300\"/><trkpt lat=\"-29.2530\" "
              "lon=\"137.5600\"/>\n</trkseg></trk></gpx>\n");
    const ProgramResult result =
        update({"field", "-o", "narrowed", "--find", "-29.25684 137.54108 0.021 example find",
                "--searched", "walk.gpx", "--sweep", "150", "--detection", "0.7"});
    ASSERT_EQ(result.status, 0) << result.errorOutput;
    EXPECT_NE(result.output.find("90 % region:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("rose"), std::string::npos) << result.output;
    const std::string record = readFile(dir_->file("narrowed/run.json"));
    for (const char* key : {"\"effective_worlds\"", "\"region_90_area_m2\"", "\"sweep_m\": 150.0"})
        EXPECT_NE(record.find(key), std::string::npos) << key;
    std::printf("%s", result.output.c_str());
}

// An update of an update weighs the flown worlds by all the evidence once: the same tiles, bit
// for bit, as one update with all of it (multiplying the first update's posterior by the
// second's would count the first find twice).
TEST_F(FieldUpdateProgram, AnUpdateOfAnUpdateEqualsOneUpdateWithAllTheEvidence) {
    const std::string gpx =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n"
        "<trkpt lat=\"LAT\" lon=\"137.5300\"/><trkpt lat=\"LAT\" lon=\"137.5600\"/>\n"
        "</trkseg></trk></gpx>\n";
    for (const char* lat : {"-29.2530", "-29.2560"}) {
        std::string text = gpx;
        for (std::size_t at; (at = text.find("LAT")) != std::string::npos;)
            text.replace(at, 3, lat);
        writeFile(dir_->file(std::string("walk") + lat + ".gpx"), text);
    }
    const std::vector<std::string> findA = {"--find", "-29.25684 137.54108 0.021 A"};
    const std::vector<std::string> findB = {"--find", "-29.2563 137.5451 1.1 B"};
    const std::vector<std::string> walk1 = {"--searched", "walk-29.2530.gpx", "--sweep",
                                            "150",        "--detection",      "0.7"};
    const std::vector<std::string> walk2 = {"--searched", "walk-29.2560.gpx", "--sweep",
                                            "40",         "--detection",      "0.9"};
    const auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {"finds", findA, findB},
        {"searched ground", walk1, walk2},
        {"a find, then searched ground", findA, walk1},
        {"both, then both", joined(findA, walk1), joined(findB, walk2)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(++n);
        const auto run = [&](const std::string& from, const std::string& to,
                             std::vector<std::string> evidence) {
            evidence.insert(evidence.begin(), {from, "-o", to, "-q"});
            const ProgramResult result = update(evidence);
            EXPECT_EQ(result.status, 0) << result.errorOutput;
        };
        run("field", "first" + tag, c.first);
        run("first" + tag, "second" + tag, c.second);
        run("field", "once" + tag, joined(c.first, c.second));
        const std::string chained = readFile(dir_->file("second" + tag + "/tiles.csv"));
        EXPECT_EQ(chained, readFile(dir_->file("once" + tag + "/tiles.csv")));
        EXPECT_NE(chained, readFile(dir_->file("first" + tag + "/tiles.csv")));
        EXPECT_EQ(readFile(dir_->file("second" + tag + "/finds.txt")),
                  readFile(dir_->file("once" + tag + "/finds.txt")));
    }
}

TEST_F(FieldUpdateProgram, RefusesBadInputsWithOneLineAndWritesNothing) {
    writeFile(dir_->file("broken.gpx"), "<gpx><trk>\n");
    std::filesystem::create_directories(dir_->file("hollow"));
    writeFile(dir_->file("hollow/run.json"),
              "{\"program\": \"kestro-field\", \"scenario\": {}, \"ensemble\": {}, "
              "\"mass_classes\": [], \"search\": {}}\n");
    // Folders of another event's results: a copy of the field with the small event's
    // impacts.csv, and an update whose impacts.csv, finds.txt or searched file were changed
    // after it was written.
    namespace fs = std::filesystem;
    writeFile(dir_->file("far.txt"), "# a stone of another fall\n-29.0 137.0 0.02 far\n");
    fs::create_directories(dir_->file("small"));
    writeFile(dir_->file("small/event.txt"), smallEvent);
    writeFile(dir_->file("small/wind.txt"), smallWind);
    ASSERT_EQ(
        runExecutable(fieldExecutable(), dir_->file("small"), {"event.txt", "-o", "flown", "-q"})
            .status,
        0);
    writeFile(dir_->file("walk-bad.gpx"),
              "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
              "<trkpt lat=\"-29.253\" lon=\"137.53\"/>"
              "<trkpt lat=\"-29.253\" lon=\"137.56\"/></trkseg></trk></gpx>\n");
    ASSERT_EQ(update({"field", "-o", "earlier", "-q", "--find", "-29.25684 137.54108 0.021 A",
                      "--searched", "walk-bad.gpx", "--sweep", "50", "--detection", "0.5"})
                  .status,
              0);
    const auto copyOf = [&](const std::string& from, const std::string& to) {
        fs::remove_all(dir_->file(to));
        fs::copy(dir_->file(from), dir_->file(to), fs::copy_options::recursive);
        return dir_->file(to);
    };
    fs::copy_file(dir_->file("small/flown/impacts.csv"), copyOf("field", "mixed") + "/impacts.csv",
                  fs::copy_options::overwrite_existing);
    // The example event flown again with another seed: the same shape of impacts.csv.
    fs::create_directories(dir_->file("reseeded"));
    std::string event = readFile(dir_->file("strewn-field.txt"));
    event.replace(event.find("seed=2026"), 9, "seed=2027");
    writeFile(dir_->file("reseeded/strewn-field.txt"), event);
    writeFile(dir_->file("reseeded/fragment-wind.txt"), readFile(dir_->file("fragment-wind.txt")));
    ASSERT_EQ(runExecutable(fieldExecutable(), dir_->file("reseeded"),
                            {"strewn-field.txt", "-o", "flown", "-q"})
                  .status,
              0);
    fs::copy_file(dir_->file("reseeded/flown/impacts.csv"),
                  copyOf("earlier", "reflown") + "/impacts.csv",
                  fs::copy_options::overwrite_existing);
    std::string impacts = readFile(dir_->file("earlier/impacts.csv"));
    impacts[impacts.rfind("landed") - 3] ^= 1;  // a digit of the last landing's flight data
    writeFile(copyOf("earlier", "edited") + "/impacts.csv", impacts);
    writeFile(copyOf("earlier", "badfinds") + "/finds.txt", "# finds\n-29.25 137.54 heavy\n");
    fs::remove(copyOf("earlier", "lostwalk") + "/searched-1.gpx");
    writeFile(dir_->file("area.gpx"),
              "<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"-29.25\" lon=\"137.54\"/>"
              "</trkseg></trk></gpx>\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"not a result folder", {"strewn-field.txt"}, 1},
        {"a folder without run.json", {"."}, 1},
        {"a run record without its values", {"hollow"}, 1},
        {"a find outside every world", {"field", "--find", "-29.0 137.0 0.02"}, 1},
        {"a find beyond the zone", {"field", "--find", "10 10 0.02"}, 1},
        {"a finds file's find outside every world", {"field", "--finds", "far.txt"}, 1},
        {"a find that is no number", {"field", "--find", "north 137.5 0.02"}, 2},
        {"a GPX that does not parse",
         {"field", "--searched", "broken.gpx", "--sweep", "10", "--detection", "0.5"},
         1},
        {"detection above 1",
         {"field", "--searched", "area.gpx", "--sweep", "10", "--detection", "1.5"},
         2},
        {"detection below 0",
         {"field", "--searched", "area.gpx", "--sweep", "10", "--detection", "-0.1"},
         2},
        {"searched ground without its detection", {"field", "--searched", "area.gpx"}, 2},
        {"a track without its sweep width",
         {"field", "--searched", "area.gpx", "--detection", "0.5"},
         2},
        {"impacts.csv of another event", {"mixed"}, 1},
        {"an update's impacts.csv of another seed", {"reflown"}, 1},
        {"an update's impacts.csv edited", {"edited"}, 1},
        {"an update's finds.txt with a bad line", {"badfinds"}, 1},
        {"an update's searched file gone", {"lostwalk"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, {"-o", "refused"});
        const ProgramResult result = update(arguments);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.errorOutput;
        EXPECT_EQ(std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'), 1)
            << c.name << ": " << result.errorOutput;
        EXPECT_FALSE(fileExists(dir_->file("refused"))) << c.name;
        std::printf("%-45s %s", c.name, result.errorOutput.c_str());
    }
}

}  // namespace
}  // namespace kestro::test
