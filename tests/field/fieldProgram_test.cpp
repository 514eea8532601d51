// kestro-field as its users run it: the nominal fall of every mass class is kestro RUN's, the
// results are the same bytes on any number of threads, bad input is one clear line and a
// nonzero status with no results left behind, and the validation falls land near their finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "field/engine/fieldEvent.h"
#include "support/testSupport.h"

namespace kestro {
namespace {

const char* const resultFiles[] = {"impacts.csv", "fallline.csv", "finds.csv",
                                   "run.json",    "tiles.csv",    "field.gpx"};

// A short fall (about 20 s of flight) with every uncertainty and a wind profile drawn row by row.
const std::string smallEvent =
    "lat=51.5\nlon=-1.2\nalt=3000\nvel=300\ninc=50\nazi=250\nmass=0.4\ndia=60\nloss=5\n"
    "wdata=true\natmfile=wind.txt\n"
    "name=Small event\nmassmin=0.01\nmassmax=1\nmasscount=3\nsamples=20\nseed=99\n"
    "sigpos=30\nsigalt=50\nsigvel=20\nsiginc=0.5\nsigazi=0.5\nsigcw=0.1\nsigdens=0.1\n"
    "sigwvel=0.2\nsigwazi=8\nwindperrow=true\nfind=51.5 -1.15 0.35 test stone\n";
const std::string smallWind = "0 250 3\n1000 260 6\n2000 270 9\n3000 275 12\n";

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
}

test::ProgramResult runField(const test::TempDir& dir, std::vector<std::string> arguments,
                             long fileSizeLimit = -1) {
    arguments.push_back("-q");
    return test::runExecutable(test::fieldExecutable(), dir.path(), arguments, {}, fileSizeLimit);
}

std::string withoutKeys(const std::string& event, const std::vector<std::string>& keys) {
    std::string kept;
    for (const std::string& line : split(event, '\n')) {
        bool drop = false;
        for (const std::string& key : keys) drop = drop || line.rfind(key + "=", 0) == 0;
        if (!drop) kept += line + "\n";
    }
    return kept;
}

// With --integrator euler, the loop of kestro RUN.
TEST(FieldProgram, EulerNominalFallOfEveryClassLandsWhereKestroRunLands) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    const test::ProgramResult field =
        runField(dir, {"event.txt", "--integrator", "euler", "-o", "out"});
    ASSERT_EQ(field.status, 0) << field.errorOutput;

    // The classes as the program forms them, to state each as a scenario of its own.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    FieldInputs inputs;
    std::vector<Fault> errors;
    const bool read = readFieldInputs("event.txt", "", inputs, errors);
    std::filesystem::current_path(previous);  // before the folder goes
    ASSERT_TRUE(read);
    const std::vector<MassClass> classes = massClassesOf(inputs);
    const std::vector<std::string> rows = split(test::readFile(dir.file("out/impacts.csv")), '\n');
    int checked = 0;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "mass=%.17g\ndia=%.17g\n", classes[c].mass,
                      classes[c].diameter);
        const std::string scenario =
            withoutKeys(smallEvent, {"mass", "dia", "massmin", "massmax", "masscount"}) + numbers;
        test::writeFile(dir.file("class.txt"), scenario);
        const test::ProgramResult single =
            test::runKestroProgram(dir.path(), {"RUN", "class.txt", "track.txt"});
        ASSERT_EQ(single.status, 0);
        const std::vector<std::string> summary =
            split(single.output.substr(0, single.output.size() - 1), '\t');
        for (const std::string& row : rows) {
            const std::vector<std::string> f = split(row, ',');
            if (f.size() < 22 || f[0] != std::to_string(c) || f[1] != "0") continue;
            // Time, north and east offsets: the summary's 2 decimals, digit for digit.
            EXPECT_EQ(f[19], summary[1]) << "class " << c;
            EXPECT_EQ(f[15], summary[5]) << "class " << c;
            EXPECT_EQ(f[16], summary[6]) << "class " << c;
            EXPECT_EQ(f[21], "landed");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3);
}

TEST(FieldProgram, SameBytesOnOneTwoAndSevenThreadsWithEitherIntegrator) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    for (const std::string integrator : {"adaptive", "euler"}) {
        for (const char* threads : {"1", "2", "7"}) {
            const test::ProgramResult result =
                runField(dir, {"event.txt", "--integrator", integrator, "--threads", threads, "-o",
                               integrator + threads});
            ASSERT_EQ(result.status, 0) << result.errorOutput;
        }
        for (const char* name : resultFiles) {
            const std::string one = test::readFile(dir.file(integrator + "1/" + name));
            EXPECT_FALSE(one.empty()) << name;
            EXPECT_EQ(test::readFile(dir.file(integrator + "2/" + name)), one) << name;
            EXPECT_EQ(test::readFile(dir.file(integrator + "7/" + name)), one) << name;
        }
    }
    // The run record says which integrator made the results.
    EXPECT_NE(test::readFile(dir.file("adaptive1/run.json")).find("\"method\": \"adaptive\""),
              std::string::npos);
    EXPECT_NE(test::readFile(dir.file("euler1/run.json")).find("\"method\": \"euler\""),
              std::string::npos);
}

// The search's choices reach the files: --class-weights sets the classes' shares (run.json),
// --tile-side the tiles' area (tiles.csv); a field without Monte Carlo samples has no search
// (the summary says why, tiles.csv is its header alone, field.gpx the nominal landings and
// the find); a weighting that is not one is refused before anything flies.
TEST(FieldProgram, SearchOptionsReachTheFilesAndAFieldWithoutSamplesHasNoSearch) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), smallWind);
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("none.txt"), withoutKeys(smallEvent, {"samples"}) + "samples=0\n");
    // bc -l: s = 1 + e(-0.5*l(10)) + 0.1; 1/s, e(-0.5*l(10))/s, 0.1/s (m^-0.5 over 10 g,
    // 100 g, 1 kg).
    const std::vector<double> powerLaw{0.70610111169654240252, 0.22328877713380335722,
                                       0.07061011116965424025};
    const std::vector<double> equal{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<double> shares;  // run.json's class_shares
        const char* area;            // tiles.csv's area of a tile; empty: no tile
    } cases[] = {
        {"default", {"event.txt"}, powerLaw, "1000000"},
        {"equal", {"event.txt", "--class-weights", "equal", "--tile-side", "500"}, equal, "250000"},
        {"none", {"none.txt"}, powerLaw, ""},
    };
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", c.name});
        const test::ProgramResult run =
            test::runExecutable(test::fieldExecutable(), dir.path(), arguments);
        ASSERT_EQ(run.status, 0) << run.errorOutput;
        const auto record = nlohmann::json::parse(
            test::readFile(dir.file(std::string(c.name) + "/run.json")))["search"];
        const std::vector<double> shares = record["class_shares"];
        ASSERT_EQ(shares.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(shares[k], c.shares[k], 2e-16) << k;
        const std::vector<std::string> rows =
            split(test::readFile(dir.file(std::string(c.name) + "/tiles.csv")), '\n');
        const std::string gpx = test::readFile(dir.file(std::string(c.name) + "/field.gpx"));
        if (*c.area == '\0') {
            EXPECT_EQ(rows.size(), 1u);
            EXPECT_NE(run.output.find("\nsearch: no regions or tiles, the field has no Monte "
                                      "Carlo samples (samples = 0)\n"),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(record["made"], false);
            EXPECT_TRUE(record["tiles_holding_90"].is_null());
            // The three nominal landings and the find, no tile or region.
            EXPECT_EQ(count(gpx, "<wpt "), 4);
            EXPECT_EQ(count(gpx, "<rte>"), 0);
            EXPECT_EQ(count(gpx, "<trk>"), 0);
        } else {
            ASSERT_GT(rows.size(), 1u);
            for (std::size_t r = 1; r < rows.size(); ++r)
                EXPECT_EQ(split(rows[r], ',')[12], c.area) << rows[r];
            EXPECT_NE(run.output.find("\nsearch: tiles of "), std::string::npos);
            EXPECT_EQ(record["made"], true);
            EXPECT_EQ(record["tile_side_m"], std::stod(c.area) == 1e6 ? 1000.0 : 500.0);
        }
    }
    const test::ProgramResult refused =
        test::runExecutable(test::fieldExecutable(), dir.path(),
                            {"event.txt", "-o", "refused", "--class-weights", "powerlaw:-1"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errorOutput,
              "kestro-field: ERROR: --class-weights needs equal, powerlaw or powerlaw:S with 0 <= "
              "S <= 5, not 'powerlaw:-1'\n");
    EXPECT_FALSE(test::fileExists(dir.file("refused/run.json")));
}

// Each sample's random numbers depend only on the seed, the sample's number and the quantity:
// raising samples from 20 to 35 keeps the rows of samples 0 to 20 of every class byte for byte
// and adds the new ones.
TEST(FieldProgram, RaisingSamplesKeepsTheEarlierSamples) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), smallWind);
    std::map<std::string, std::string> fewer;  // "class,sample" -> row
    for (const char* samples : {"20", "35"}) {
        test::writeFile(dir.file("event.txt"),
                        withoutKeys(smallEvent, {"samples"}) + "samples=" + samples + "\n");
        const test::ProgramResult result =
            runField(dir, {"event.txt", "-o", std::string("out") + samples});
        ASSERT_EQ(result.status, 0) << result.errorOutput;
    }
    auto rowsOf = [&](const std::string& folder) {
        std::map<std::string, std::string> rows;
        for (const std::string& row :
             split(test::readFile(dir.file(folder + "/impacts.csv")), '\n')) {
            const std::vector<std::string> f = split(row, ',');
            if (f.size() > 2 && f[0] != "mass_class") rows[f[0] + "," + f[1]] = row;
        }
        return rows;
    };
    const auto before = rowsOf("out20");
    const auto after = rowsOf("out35");
    ASSERT_EQ(before.size(), 3u * 21u);
    ASSERT_EQ(after.size(), 3u * 36u);
    for (const auto& [key, row] : before) {
        ASSERT_EQ(after.count(key), 1u) << key;
        EXPECT_EQ(after.at(key), row) << key;
    }
}

// sigtnn draws a quantity of its own after the others: at 0 or absent the field is the field
// of before, every other draw of every sample is kept (the inputs columns of impacts.csv), and
// the samples' landings spread with tnn alone; --sensitivity lists it.
TEST(FieldProgram, TnnSigmaSpreadsTheLandingsAndKeepsEveryOtherDraw) {
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), smallWind);
    // Only tnn uncertain, so that a spread of the landings can come from nothing else.
    const std::string event =
        withoutKeys(smallEvent, {"sigpos", "sigalt", "sigvel", "siginc", "sigazi", "sigcw",
                                 "sigdens", "sigwvel", "sigwazi", "windperrow"});
    const std::pair<const char*, std::string> runs[] = {
        {"every", smallEvent},
        {"every0", smallEvent + "sigtnn=0\n"},
        {"every10", smallEvent + "sigtnn=10\n"},
        {"none", event},
        {"only10", event + "sigtnn=10\n"},
    };
    std::map<std::string, std::string> printed;
    for (const auto& [name, text] : runs) {
        test::writeFile(dir.file(std::string(name) + ".txt"), text);
        const test::ProgramResult result =
            runField(dir, {std::string(name) + ".txt", "-o", name, "--sensitivity"});
        ASSERT_EQ(result.status, 0) << name << result.errorOutput;
        printed[name] = result.output;
    }
    auto file = [&](const std::string& folder, const char* name) {
        return test::readFile(dir.file(folder + "/" + name));
    };
    // A 0 is the key left out: the same files (the run record's fingerprint covers the event's
    // bytes, so it alone differs) and the same budget, without a tnn row.
    for (const char* name : {"impacts.csv", "fallline.csv", "finds.csv"}) {
        EXPECT_EQ(file("every0", name), file("every", name)) << name;
    }
    EXPECT_EQ(printed["every0"], printed["every"]);
    EXPECT_EQ(printed["every"].find("sea-level tnn"), std::string::npos);
    EXPECT_EQ(file("every", "run.json").find("tnn_K"), std::string::npos);
    EXPECT_NE(file("every10", "run.json").find("\"tnn_K\": 10.0"), std::string::npos);
    EXPECT_NE(printed["every10"].find("\nsea-level tnn     10 K "), std::string::npos)
        << printed["every10"];

    // Row by row: the inputs drawn (every column before final_mass_kg) are those of the field
    // without sigtnn; the nominal falls land where they did, and the drawn samples elsewhere (all
    // but those whose deviate is so near 0 that the landing moves by less than the 1 cm
    // printed).
    auto rows = [&](const std::string& folder) {
        std::vector<std::vector<std::string>> fields;
        for (const std::string& row : split(file(folder, "impacts.csv"), '\n')) {
            if (row.rfind("mass_class", 0) != 0) fields.push_back(split(row, ','));
        }
        return fields;
    };
    for (const auto& [before, after] :
         {std::pair<std::string, std::string>{"every", "every10"}, {"none", "only10"}}) {
        const auto old = rows(before);
        const auto drawn = rows(after);
        ASSERT_EQ(old.size(), 3u * 21u);
        ASSERT_EQ(drawn.size(), old.size());
        int moved = 0;
        for (std::size_t i = 0; i < old.size(); ++i) {
            ASSERT_EQ(old[i].size(), 22u);
            EXPECT_TRUE(std::equal(old[i].begin(), old[i].begin() + 14, drawn[i].begin()))
                << after << " row " << i;
            const bool landingMoved = old[i][15] != drawn[i][15] || old[i][16] != drawn[i][16];
            if (old[i][1] == "0") {
                EXPECT_FALSE(landingMoved) << after << " nominal row " << i;
            } else {
                moved += landingMoved ? 1 : 0;
            }
        }
        EXPECT_GE(moved, 3 * 18) << after << ": of 3 x 20 drawn samples";
    }
    // Without sigtnn the tnn-only event's samples all land on the nominal landing; with it they
    // spread: 10 K is about 1 % of the density at 3 km, a metre or more of this short fall.
    const std::vector<std::string> lines = split(file("only10", "fallline.csv"), '\n');
    const std::vector<std::string> still = split(file("none", "fallline.csv"), '\n');
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t c = 1; c < lines.size(); ++c) {
        const std::vector<std::string> with = split(lines[c], ',');
        const std::vector<std::string> without = split(still[c], ',');
        EXPECT_LT(std::stod(without[16]), 0.01) << still[c];
        EXPECT_GT(std::stod(with[16]), 0.5) << lines[c];
    }
}

struct BadCase {
    const char* name;
    std::string event;  // replaces the small event
    std::vector<std::string> arguments;
    int status;
    const char* message;  // in the one error line
};

const BadCase badCases[] = {
    {"misspeltKey",
     smallEvent + "azimuth=250\n",
     {},
     1,
     "event.txt:29: unknown key 'azimuth'; did you mean 'azi'?"},
    {"misspeltEnsembleKey",
     smallEvent + "sample=10\n",
     {},
     1,
     "event.txt:29: unknown key 'sample'; did you mean 'samples'?"},
    {"negativeSigma",
     withoutKeys(smallEvent, {"sigvel"}) + "sigvel=-5\n",
     {},
     1,
     "'sigvel' is -5, out of range (0 to 10000 m/s)"},
    // Physical bounds: values that can only be a slip of unit.
    {"absurdMass",
     withoutKeys(smallEvent, {"massmax"}) + "massmax=1e300\n",
     {},
     1,
     "'massmax' is 1e300, out of range (1e-6 to 1e7 kg)"},
    {"absurdPositionSigma",
     withoutKeys(smallEvent, {"sigpos"}) + "sigpos=1e9\n",
     {},
     1,
     "'sigpos' is 1e9, out of range (0 to 100000 m)"},
    {"inclinationSigmaPastAQuarterTurn",
     withoutKeys(smallEvent, {"siginc"}) + "siginc=100\n",
     {},
     1,
     "'siginc' is 100, out of range (0 to 90 degrees)"},
    {"infiniteSigma",
     withoutKeys(smallEvent, {"sigalt"}) + "sigalt=1e999\n",
     {},
     1,
     "'sigalt' needs a number, not '1e999'"},
    {"fractionAboveOne",
     withoutKeys(smallEvent, {"sigcw"}) + "sigcw=1.5\n",
     {},
     1,
     "'sigcw' is 1.5, out of range (0 to 1)"},
    // tnn's sigma in K: 50 K is already no fit at all, and a negative sigma is no sigma.
    {"tnnSigmaPastFiftyKelvin",
     smallEvent + "sigtnn=60\n",
     {},
     1,
     "'sigtnn' is 60, out of range (0 to 50 K)"},
    {"negativeTnnSigma", smallEvent + "sigtnn=-1\n", {}, 1, "'sigtnn' is -1, out of range"},
    {"tnnSigmaNotANumber", smallEvent + "sigtnn=3K\n", {}, 1, "'sigtnn' needs a number, not '3K'"},
    {"massCountZero",
     withoutKeys(smallEvent, {"masscount"}) + "masscount=0\n",
     {},
     1,
     "'masscount' is 0, out of range (1 to 1000)"},
    {"lowestAboveHighest",
     withoutKeys(smallEvent, {"massmin"}) + "massmin=2\n",
     {},
     1,
     "massmin is above massmax"},
    {"keyTwice", smallEvent + "seed=5\n", {}, 1, "event.txt:29: 'seed' given twice"},
    // kestro RUN reads these as 0 with a warning; a field would be flown from a 0 nobody wrote.
    {"scenarioKeyNotANumber",
     withoutKeys(smallEvent, {"alt"}) + "alt=abc\n",
     {},
     1,
     "alt=\"abc\" is not a number"},
    {"latitudeNan", withoutKeys(smallEvent, {"lat"}) + "lat=nan\n", {}, 1, "lat=\"nan\" is not"},
    {"precisionKeyInEvent",
     smallEvent + "hpdt=false\n",
     {},
     1,
     "'hpdt' belongs in Kestro.ini, not in the event"},
    {"unreadableWindProfile",
     withoutKeys(smallEvent, {"atmfile"}) + "atmfile=missing.txt\n",
     {},
     1,
     "missing.txt: cannot read the wind profile"},
    {"noMass", withoutKeys(smallEvent, {"mass"}), {}, 1, "mass is not given: a mass above 0"},
    {"badFind", smallEvent + "find=51.5 north 1\n", {}, 1, "'find' needs latitude, longitude"},
    {"precisionFileMissing",
     smallEvent,
     {"--precision", "none.ini"},
     1,
     "none.ini: cannot read the precision settings"},
    // Refused before anything is flown: not even the sensitivity budget is printed.
    {"outputUnderAFile",
     smallEvent,
     {"-o", "event.txt/out", "--sensitivity"},
     3,
     "event.txt/out: cannot be created"},
    {"badShard", smallEvent, {"--shard", "4/3"}, 2, "--shard needs K/N"},
    // Memory: a field larger than any that runs, and one beyond the limit given, are refused
    // before anything is flown, with the estimate and the limit named.
    {"moreFallsThanAnyField",
     withoutKeys(smallEvent, {"samples"}) + "samples=9999999\n",
     {},
     1,
     "masscount x (samples + 1) is 30000000 falls, more than the 10000000 a field may have"},
    {"estimateAboveMaxMemory",
     withoutKeys(smallEvent, {"samples"}) + "samples=999999\n",
     {"--max-memory", "1M", "--sensitivity"},
     1,
     "needs about 1.9 GB of memory (3000000 samples x 664 bytes + 60.0 MB), more than the "
     "limit of 1.0 MB (--max-memory)"},
    {"shardEstimateAboveMaxMemory",
     withoutKeys(smallEvent, {"samples"}) + "samples=999999\n",
     {"--max-memory", "0.5g", "--shard", "1/2"},
     1,
     "(1500000 samples x 1888 bytes + 60.0 MB), more than the limit of 512.0 MB"},
    {"maxMemoryNoSize", smallEvent, {"--max-memory", "2X"}, 2, "--max-memory needs a size"},
    // nan and the infinities pass any range comparison: refused as the option is read.
    {"toleranceNan", smallEvent, {"--tolerance", "nan"}, 2, "--tolerance: 'nan' is not a finite"},
    {"gridNan", smallEvent, {"--grid", "NaN"}, 2, "--grid: 'NaN' is not a finite number"},
    {"gridInfinite", smallEvent, {"--grid", "-inf"}, 2, "--grid: '-inf' is not a finite number"},
    {"toleranceBeyondDouble", smallEvent, {"--tolerance", "1e400"}, 2, "'1e400' is not a finite"},
    {"threadsNan", smallEvent, {"--threads", "nan"}, 2, "--threads: 'nan' is not a finite"},
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

class FieldBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(FieldBadInput, OneLineNonzeroStatusNoResults) {
    const BadCase& c = GetParam();
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), c.event);
    test::writeFile(dir.file("wind.txt"), smallWind);
    std::vector<std::string> arguments = {"event.txt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    if (std::find(c.arguments.begin(), c.arguments.end(), "-o") == c.arguments.end()) {
        arguments.insert(arguments.end(), {"-o", "out"});
    }
    const test::ProgramResult result = runField(dir, arguments);
    EXPECT_EQ(result.status, c.status) << result.errorOutput;
    EXPECT_NE(result.errorOutput.find(c.message), std::string::npos) << result.errorOutput;
    EXPECT_EQ(result.errorOutput.rfind("kestro-field: ERROR: ", 0), 0u) << result.errorOutput;
    EXPECT_EQ(std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'), 1)
        << result.errorOutput;
    EXPECT_TRUE(result.output.empty());
    EXPECT_FALSE(test::fileExists(dir.file("out/impacts.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldBadInput, ::testing::ValuesIn(badCases),
                         [](const auto& param) { return std::string(param.param.name); });

std::vector<std::pair<std::string, std::string>> folderContent(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(), test::readFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> hiddenEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

TEST(FieldProgram, FailedWriteLeavesTheEarlierResultsWholeAndNothingBeside) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    ASSERT_EQ(runField(dir, {"event.txt", "-o", "out"}).status, 0);
    const auto earlier = folderContent(dir.file("out"));
    ASSERT_FALSE(earlier.empty());
    // Another seed, so that every new file would differ; no file may grow past 4 KiB, so
    // impacts.csv (some 12 KiB) cannot be written completely.
    test::writeFile(dir.file("event.txt"), withoutKeys(smallEvent, {"seed"}) + "seed=7\n");
    const test::ProgramResult result = runField(dir, {"event.txt", "-o", "out"}, 4096);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.errorOutput.find("out/impacts.csv: cannot write"), std::string::npos)
        << result.errorOutput;
    EXPECT_TRUE(folderContent(dir.file("out")) == earlier) << "the earlier results changed";
    EXPECT_EQ(hiddenEntries(dir.path()), std::vector<std::string>{});
    // Without the limit the same run replaces them all together.
    ASSERT_EQ(runField(dir, {"event.txt", "-o", "out"}).status, 0);
    const auto replaced = folderContent(dir.file("out"));
    ASSERT_EQ(replaced.size(), earlier.size());
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        EXPECT_EQ(replaced[i].first, earlier[i].first);
        if (replaced[i].first == "impacts.csv") {
            EXPECT_TRUE(replaced[i].second != earlier[i].second) << "impacts.csv not replaced";
        }
    }
}

TEST(FieldProgram, FolderWithOtherFilesIsRefusedBeforeFlying) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    std::filesystem::create_directories(dir.file("out"));
    test::writeFile(dir.file("out/notes.txt"), "mine");
    const test::ProgramResult result = runField(dir, {"event.txt", "-o", "out", "--sensitivity"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errorOutput.rfind("kestro-field: ERROR: out: holds 'notes.txt'", 0), 0u)
        << result.errorOutput;
    EXPECT_EQ(result.output, "");  // refused before the sensitivity budget, so before flying
    EXPECT_EQ(test::readFile(dir.file("out/notes.txt")), "mine");
    EXPECT_FALSE(test::fileExists(dir.file("out/impacts.csv")));
    // Into a new folder the same command flies, and prints the budget first.
    const test::ProgramResult flown = runField(dir, {"event.txt", "-o", "new", "--sensitivity"});
    EXPECT_EQ(flown.status, 0) << flown.errorOutput;
    EXPECT_EQ(flown.output.rfind("# landing shift of the ", 0), 0u) << flown.output;
}

// Every entry under `folder`, recursively, with a regular file's bytes: what "left as it was"
// compares.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        entries[name] = entry.is_regular_file() ? "file: " + test::readFile(entry.path().string())
                                                : std::string("folder");
    }
    return entries;
}

// -o into a folder that is not an earlier result (a user's files, even of the names kestro-field
// writes, with no run record of its) is refused before flying, for a run and for a merge, and
// the folder stays byte for byte; --force replaces its whole content.
TEST(FieldProgram, FolderThatIsNoEarlierResultIsKeptUnlessForced) {
    struct Foreign {
        const char* why;
        std::vector<std::pair<std::string, std::string>> files;  // empty content: a folder
        const char* named;                                       // the entry the message names
    };
    const Foreign cases[] = {
        {"a file of another name", {{"notes.txt", "mine"}}, "'notes.txt'"},
        {"a hunter's own finds.csv", {{"finds.csv", "label,lat\nA,51.5\n"}}, "'finds.csv'"},
        {"a run.json of another program beside a picture",
         {{"run.json", "{\"program\": \"other\"}\n"}, {"field.png", "png"}},
         "no run record of kestro-field"},
        {"a subfolder", {{"photos", ""}}, "'photos'"},
    };
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    ASSERT_EQ(runField(dir, {"event.txt", "-o", "parts/1", "--shard", "1/1"}).status, 0);
    for (const Foreign& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(dir.file("out"));
        std::filesystem::create_directories(dir.file("out"));
        for (const auto& [name, content] : c.files) {
            if (content.empty()) {
                std::filesystem::create_directories(dir.file("out/" + name));
                test::writeFile(dir.file("out/" + name + "/a.jpg"), "jpg");
            } else {
                test::writeFile(dir.file("out/" + name), content);
            }
        }
        const auto before = snapshot(dir.file("out"));
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"event.txt", "-o", "out", "--sensitivity"},
              std::vector<std::string>{"merge", "-o", "out", "parts/1"}}) {
            const test::ProgramResult refused = runField(dir, command);
            EXPECT_EQ(refused.status, 3) << command[0];
            EXPECT_EQ(refused.output, "") << "refused before the sensitivity budget";
            // The merge names the folder by its absolute path.
            EXPECT_EQ(refused.errorOutput.rfind("kestro-field: ERROR: ", 0), 0u)
                << refused.errorOutput;
            EXPECT_NE(refused.errorOutput.find("out: holds "), std::string::npos)
                << refused.errorOutput;
            EXPECT_NE(refused.errorOutput.find(c.named), std::string::npos) << refused.errorOutput;
            EXPECT_NE(refused.errorOutput.find("--force"), std::string::npos)
                << refused.errorOutput;
            EXPECT_TRUE(snapshot(dir.file("out")) == before) << "the folder changed";
        }
        const bool merge = c.files.size() > 1;  // one case through each program
        const test::ProgramResult forced =
            merge ? runField(dir, {"merge", "-o", "out", "parts/1", "--force"})
                  : runField(dir, {"event.txt", "-o", "out", "--force"});
        ASSERT_EQ(forced.status, 0) << forced.errorOutput;
        EXPECT_TRUE(test::fileExists(dir.file("out/impacts.csv")));
        for (const auto& [name, content] : c.files) {
            if (name == "finds.csv" || name == "run.json" || name == "field.png") {
                EXPECT_NE(test::readFile(dir.file("out/" + name)), content) << name;
            } else {
                EXPECT_FALSE(std::filesystem::exists(dir.file("out/" + name))) << name;
            }
        }
    }
}

// An earlier result, a shard's or a field's, is replaced whole: nothing of it stays beside the
// new one.
TEST(FieldProgram, EarlierResultIsReplacedWhole) {
    test::TempDir dir;
    test::writeFile(dir.file("event.txt"), smallEvent);
    test::writeFile(dir.file("wind.txt"), smallWind);
    ASSERT_EQ(runField(dir, {"event.txt", "-o", "out", "--shard", "1/2"}).status, 0);
    ASSERT_TRUE(test::fileExists(dir.file("out/shard.json")));
    const test::ProgramResult field = runField(dir, {"event.txt", "-o", "out"});
    ASSERT_EQ(field.status, 0) << field.errorOutput;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/shard.json")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/samples.csv")));
    const auto fieldFiles = snapshot(dir.file("out"));
    EXPECT_EQ(fieldFiles.count("run.json"), 1u);
    // And a field by a shard: only the shard's two files remain.
    ASSERT_EQ(runField(dir, {"event.txt", "-o", "out", "--shard", "2/2"}).status, 0);
    std::vector<std::string> names;
    for (const auto& [name, content] : snapshot(dir.file("out"))) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"samples.csv", "shard.json"}));
}

// The summary on standard output states what the files hold: each class's nominal landing
// (impacts.csv's sample 0), the mean and 1-sigma semi-axes of its landed samples (recomputed from
// impacts.csv), each find's sigmas (finds.csv), how many search tiles hold 50 and 90 %
// (tiles.csv's cumulative probability), the warnings the run printed and the folder.
// -q prints nothing.
TEST(FieldProgram, SummaryAgreesWithTheFilesOfTheSameRunAndQuietPrintsNothing) {
    test::TempDir dir;
    // dia in metres draws a warning; the run still flies.
    test::writeFile(dir.file("event.txt"), withoutKeys(smallEvent, {"dia"}) + "dia=0.06\n");
    test::writeFile(dir.file("wind.txt"), smallWind);
    const test::ProgramResult run =
        test::runExecutable(test::fieldExecutable(), dir.path(), {"event.txt", "-o", "out"});
    ASSERT_EQ(run.status, 0) << run.errorOutput;
    const long warnings = std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n');
    ASSERT_GT(warnings, 0) << "the event was meant to draw a warning";

    struct Landings {
        double nominalLat = 0, nominalLon = 0;
        std::vector<double> north, east, lat, lon;
    };
    std::map<int, Landings> classes;
    for (const std::string& row : split(test::readFile(dir.file("out/impacts.csv")), '\n')) {
        const std::vector<std::string> f = split(row, ',');
        if (f.size() < 22 || f[0] == "mass_class" || f[21] != "landed") continue;
        Landings& c = classes[std::stoi(f[0])];
        if (f[1] == "0") {
            c.nominalLat = std::stod(f[17]);
            c.nominalLon = std::stod(f[18]);
            continue;
        }
        c.north.push_back(std::stod(f[15]));
        c.east.push_back(std::stod(f[16]));
        c.lat.push_back(std::stod(f[17]));
        c.lon.push_back(std::stod(f[18]));
    }
    ASSERT_EQ(classes.size(), 3u);
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (const double x : v) sum += x;
        return sum / static_cast<double>(v.size());
    };

    const std::vector<std::string> lines = split(run.output, '\n');
    ASSERT_EQ(lines.size(), 1u + 3u + 1u + 1u + 2u) << run.output;
    EXPECT_EQ(lines[0], "Small event: 3 mass classes, 20 samples each");
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(lines[static_cast<std::size_t>(1 + k)]);
        const Landings& c = classes[k];
        int index = -1, landed = -1, samples = -1;
        double mass, lat, lon, meanLat, meanLon, major, minor, axis;
        ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(1 + k)].c_str(),
                              "class %d (%lf kg): nominal %lf %lf, mean %lf %lf, 1 sigma %lf x "
                              "%lf m along %lf deg, %d of %d landed",
                              &index, &mass, &lat, &lon, &meanLat, &meanLon, &major, &minor, &axis,
                              &landed, &samples),
                  11);
        EXPECT_EQ(index, k);
        // 6 decimals against the file's 7.
        EXPECT_NEAR(lat, c.nominalLat, 0.51e-6);
        EXPECT_NEAR(lon, c.nominalLon, 0.51e-6);
        // The mean is placed from the mean offset; over a few hundred metres that is the mean of
        // the coordinates to far below the printed digit.
        EXPECT_NEAR(meanLat, mean(c.lat), 0.6e-6);
        EXPECT_NEAR(meanLon, mean(c.lon), 0.6e-6);
        EXPECT_EQ(landed, static_cast<int>(c.north.size()));
        EXPECT_EQ(samples, 20);
        // Eigenvalues of the sample covariance of the offsets (2 decimals in the file).
        const double mn = mean(c.north), me = mean(c.east);
        double a = 0, b = 0, d = 0;
        for (std::size_t i = 0; i < c.north.size(); ++i) {
            a += (c.north[i] - mn) * (c.north[i] - mn);
            b += (c.north[i] - mn) * (c.east[i] - me);
            d += (c.east[i] - me) * (c.east[i] - me);
        }
        const double n = static_cast<double>(c.north.size() - 1);
        a /= n, b /= n, d /= n;
        const double root = std::hypot(0.5 * (a - d), b);
        EXPECT_NEAR(major, std::sqrt(0.5 * (a + d) + root), 0.51);
        EXPECT_NEAR(minor, std::sqrt(0.5 * (a + d) - root), 0.51);
    }
    const std::vector<std::string> finds = split(test::readFile(dir.file("out/finds.csv")), '\n');
    ASSERT_EQ(finds.size(), 2u);
    const std::vector<std::string> find = split(finds[1], ',');
    double findMass, sigmas;
    int findClass = -1;
    ASSERT_EQ(std::sscanf(lines[4].c_str(), "find test stone (%lf kg, class %d): %lf sigma",
                          &findMass, &findClass, &sigmas),
              3)
        << lines[4];
    EXPECT_EQ(std::to_string(findClass), find[4]);
    EXPECT_NEAR(sigmas, std::stod(find[12]), 0.0051);
    // The best-ranked tiles up to the first whose cumulative probability reaches the share.
    int holding[2] = {0, 0};
    for (const std::string& row : split(test::readFile(dir.file("out/tiles.csv")), '\n')) {
        const std::vector<std::string> f = split(row, ',');
        if (f.size() != 13 || f[0] == "rank") continue;
        EXPECT_EQ(f[12], "1000000");
        const double cumulative = std::stod(f[11]);
        if (holding[0] == 0 && cumulative >= 0.5) holding[0] = std::stoi(f[0]);
        if (holding[1] == 0 && cumulative >= 0.9) holding[1] = std::stoi(f[0]);
    }
    ASSERT_GT(holding[0], 0);
    auto tiles = [](int n) {
        return std::to_string(n) + (n == 1 ? " tile (" : " tiles (") + std::to_string(n) +
               ".00 km2)";
    };
    EXPECT_EQ(lines[5], "search: tiles of 1000 m holding 50 %: " + tiles(holding[0]) +
                            ", 90 %: " + tiles(holding[1]) + "; classes weighted powerlaw:0.5");
    EXPECT_EQ(lines[6], std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                            " about the event, on standard error");
    EXPECT_EQ(lines[7], "results in " + std::filesystem::canonical(dir.file("out")).string());

    const test::ProgramResult quiet =
        test::runExecutable(test::fieldExecutable(), dir.path(), {"event.txt", "-o", "out", "-q"});
    ASSERT_EQ(quiet.status, 0) << quiet.errorOutput;
    EXPECT_EQ(quiet.output, "");
}

// The recovered falls shipped with the project: flown as the event's own mass alone, the
// nominal landing lies within the distance of the find that their sources allow.
TEST(FieldProgram, ValidationFallsLandNearTheirFinds) {
    struct Fall {
        const char* folder;
        double allowed;  // m
    };
    for (const Fall fall : {Fall{"murrili", 500.0}, Fall{"winchcombe", 3000.0}}) {
        const std::string source = test::projectSourceDir() + "/validation/" + fall.folder;
        test::TempDir dir;
        const std::string event = test::readFile(source + "/event.txt");
        ASSERT_FALSE(event.empty()) << source;
        test::writeFile(dir.file("event.txt"),
                        withoutKeys(event, {"massmin", "massmax", "masscount", "samples"}));
        test::writeFile(dir.file("wind.txt"), test::readFile(source + "/wind.txt"));
        const test::ProgramResult result = runField(dir, {"event.txt", "-o", "out"});
        ASSERT_EQ(result.status, 0) << result.errorOutput;
        const std::vector<std::string> lines =
            split(test::readFile(dir.file("out/finds.csv")), '\n');
        ASSERT_EQ(lines.size(), 2u) << fall.folder;
        const std::vector<std::string> f = split(lines[1], ',');
        const double toNominal = std::stod(f[8]);
        EXPECT_LT(toNominal, fall.allowed) << fall.folder;
    }
}

}  // namespace
}  // namespace kestro
