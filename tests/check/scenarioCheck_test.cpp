// kestro-check end to end on a table of scenarios: each mistake a new user makes, and clean
// files, with the finding it must name (file, line, severity, words) and the exit status. Every
// case is also flown by kestro RUN in the same folder: the checker calls a scenario invalid
// exactly when kestro RUN refuses it (status 65).
#include "check/scenarioCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/testSupport.h"

namespace kestro {
namespace {

using test::ProgramResult;
using test::TempDir;
using test::writeFile;
using namespace std::string_literals;

constexpr int clean = 0;
constexpr int warnings = 1;
constexpr int invalid = 2;
constexpr int kestroInvalid = 65;

// A 1 kg stone of 82 mm (3464 kg/m^3) from 25 km: valid, nothing to warn about. Eight lines.
const std::string stone =
    "lat=48.1\nlon=11.6\nalt=25000\nvel=3000\ninc=45\nazi=270\nmass=1\ndia=82\n";
const std::string withProfile = stone + "wdata=true\natmfile=wind.txt\n";  // lines 9, 10
const std::string goodProfile = "0 270 5\n1000 280 10\n30000 300 20\n";

using Files = std::vector<std::pair<std::string, std::string>>;

struct Case {
    Files files;          // written into the working directory; scenario.txt is checked
    int status;           // of kestro-check
    std::string finding;  // a line of the output must start with this ("" for a clean file)
    std::string words;    // and hold these words
};

const Case cases[] = {
    // Clean files.
    {{{"scenario.txt", stone}}, clean, "", ""},
    {{{"scenario.txt", withProfile}, {"wind.txt", goodProfile}}, clean, "", ""},
    {{{"scenario.txt", stone + "stopflag=2\nstopval=100\n"}, {"Kestro.ini", "hpdt=false\n"}},
     clean,
     "",
     ""},
    {{{"scenario.txt", "LAT=48.1\r\n" + stone.substr(9) + "CWX=TRUE\r\n"}}, clean, "", ""},
    // Keys.
    {{{"scenario.txt", stone + "azimuth=250\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "unknown key \"azimuth\": the line is ignored; did you mean \"azi\"?"},
    {{{"scenario.txt", stone + "diameter=82\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "did you mean \"dia\""},
    {{{"scenario.txt", stone + "stopflg=2\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "did you mean \"stopflag\""},
    {{{"scenario.txt", stone + "colour=grey\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "unknown key \"colour\": the line is ignored\n"},
    {{{"scenario.txt", stone + "mass =2\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "blank around the key \"mass \""},
    {{{"scenario.txt", stone + "lat=47\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "lat given again (also on line 1): the last line wins"},
    {{{"scenario.txt", stone + "hpdt=false\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "hpdt belongs in Kestro.ini"},
    {{{"scenario.txt", stone + "tgrad=0.0065\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "recognised and ignored"},
    {{{"scenario.txt", stone + "mass 2\n"}}, warnings, "scenario.txt:9: warning:", "no '='"},
    {{{"scenario.txt", stone}, {"Kestro.ini", "hpdt=true\nlat=5\n"}},
     warnings,
     "Kestro.ini:2: warning:",
     "lat belongs in the scenario"},
    // Values.
    {{{"scenario.txt", stone + "wdata=yes\natmfile=wind.txt\n"}, {"wind.txt", goodProfile}},
     warnings,
     "scenario.txt:9: warning:",
     "wdata=\"yes\": only \"true\""},
    {{{"scenario.txt", stone + "cwx=1\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "kestro takes this as false"},
    {{{"scenario.txt", stone + "cwx=true \n"}},
     warnings,
     "scenario.txt:9: warning:",
     "cwx=\"true \""},
    {{{"scenario.txt", stone + "loss=1,5\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "decimal comma in \"1,5\": kestro reads up to the comma, 1"},
    {{{"scenario.txt", stone + "vel=3km/s\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "text after the number in \"3km/s\" is ignored: read as 3"},
    {{{"scenario.txt", stone + "tnn=warm\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "does not start with a number: read as 0"},
    {{{"scenario.txt", stone + "oform=pdq\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "\"q\", which is no layout letter"},
    {{{"scenario.txt", stone}, {"Kestro.ini", "tmax=-5\n"}},
     warnings,
     "Kestro.ini:1: warning:",
     "the time limit is 1800 s"},
    // Bytes.
    {{{"scenario.txt", "\xEF\xBB\xBF" + stone}},
     warnings,
     "scenario.txt:1: warning:",
     "UTF-8 byte-order mark: kestro skips it"},
    {{{"scenario.txt", stone}, {"Kestro.ini", "\xEF\xBB\xBFhpg=true\n"}},
     warnings,
     "Kestro.ini:1: warning:",
     "byte-order mark"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "\xEF\xBB\xBF" + goodProfile}},
     warnings,
     "wind.txt:1: warning:",
     "byte-order mark"},
    {{{"scenario.txt", stone + "tnn=15\a\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "control character \"\\x07\""},
    {{{"scenario.txt", stone + "tnn=15\0junk\n"s}},
     warnings,
     "scenario.txt:9: warning:",
     "a NUL byte ends the line's text"},
    {{{"scenario.txt", stone + "\x1a" + "tnn=30\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "Ctrl-Z"},
    {{{"scenario.txt", stone + "oform=" + std::string(1200, 'p') + "\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "in pieces of 999"},
    // Units and ranges.
    {{{"scenario.txt", stone + "dia=0.082\n"}},
     warnings,
     "scenario.txt:7: warning:",
     "3.464e+12 kg/m^3"},  // 1/(4/3 pi 0.000041^3) (bc -l: 3463855931252)
    {{{"scenario.txt", stone + "dia=0.082\n"}},
     warnings,
     "scenario.txt:7: warning:",
     "dia written in metres"},
    {{{"scenario.txt", stone + "mass=1000\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "mass written in grams"},
    {{{"scenario.txt", stone + "lat=95\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "beyond the poles"},
    {{{"scenario.txt", stone + "inc=120\n"}}, warnings, "scenario.txt:9: warning:", "beyond +-90"},
    {{{"scenario.txt",
       "lat=0.84\nlon=0.2\nalt=25000\nvel=3000\ninc=0.78\nazi=4.71\nmass=1\n"
       "dia=82\n"}},
     warnings,
     "scenario.txt: warning:",
     "radians"},
    {{{"scenario.txt", stone + "vel=80000\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "above 75 km/s"},
    // Stop conditions that can never be reached, or hold at once.
    {{{"scenario.txt", stone + "stopflag=1\nstopval=-5\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "never reached: the ground (0 m) ends the run first"},
    {{{"scenario.txt", stone + "stopflag=1\nstopval=30000\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "holds at the start"},
    {{{"scenario.txt", stone + "stopflag=2\nstopval=5000\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "never reached: the time limit 1800 s ends the run first"},
    {{{"scenario.txt", stone + "stopflag=2\nstopval=500\n"}, {"Kestro.ini", "tmax=300\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "the time limit 300 s"},
    {{{"scenario.txt", stone + "stopflag=3\nstopval=-1\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "an air speed is never negative"},
    {{{"scenario.txt", stone + "stopflag=7\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "stopflag 7 is not 1, 2 or 3: it acts as 1"},
    {{{"scenario.txt", stone + "alt=0\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "starts on the ground"},
    // The wind profile.
    {{{"scenario.txt", withProfile}},
     warnings,
     "scenario.txt:10: warning:",
     "cannot be read (No such file or directory): kestro RUN silently uses the constant wind"},
    {{{"scenario.txt", stone + "wdata=true\natmfile= wind.txt\n"}, {"wind.txt", goodProfile}},
     warnings,
     "scenario.txt:10: warning:",
     "blank at the start or end of the path"},
    {{{"scenario.txt", stone + "wdata=true\n"}},
     warnings,
     "scenario.txt:9: warning:",
     "no atmfile is given"},
    {{{"scenario.txt", stone + "atmfile=wind.txt\n"}, {"wind.txt", goodProfile}},
     warnings,
     "scenario.txt:9: warning:",
     "wdata is not true"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "alt azi speed\n" + goodProfile}},
     warnings,
     "wind.txt:1: warning:",
     "a row of zeros"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5\n2000 280 10\n1000 300 20\n"}},
     warnings,
     "wind.txt:3: warning:",
     "below the previous row's 2000 m"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5\n1000 280 10\n1000 300 20\n"}},
     warnings,
     "wind.txt:3: warning:",
     "repeats the previous row's"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 350 5\n1000 10 10\n"}},
     warnings,
     "wind.txt:2: warning:",
     "azimuth steps from 350 to 10 degrees"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5\n1000 280 10\n"}},
     warnings,
     "wind.txt: warning:",
     "the profile ends at 1000 m, below the start at alt 25000 m: above it the top row's wind "
     "(azimuth 280, speed 10 m/s) is used"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5 288 1\n30000 280 10\n"}},
     warnings,
     "wind.txt:1: warning:",
     "more than 4 fields"},
    // Unit slips: each value is legal and flies, and each is most likely in another unit.
    {{{"scenario.txt",
       "lat=48.1\nlon=11.6\nalt=24.31\nvel=3000\ninc=45\nazi=270\nmass=1\n"
       "dia=82\n"}},
     warnings,
     "scenario.txt:3: warning:",
     "alt 24.31 m is below 1 km"},
    {{{"scenario.txt",
       "lat=48.1\nlon=11.6\nalt=25000\nvel=3.8\ninc=45\nazi=270\nmass=1\n"
       "dia=82\n"}},
     warnings,
     "scenario.txt:4: warning:",
     "written in km/s?"},
    {{{"scenario.txt",
       "lat=48.1\nlon=11.6\nalt=250000\nvel=3000\ninc=45\nazi=270\nmass=1\n"
       "dia=82\n"}},
     warnings,
     "scenario.txt:3: warning:",
     "above 100 km"},
    {{{"scenario.txt",
       "lat=48.1\nlon=11.6\nalt=25000\nvel=3000\ninc=45\nazi=270\n"
       "mass=400000\ndia=6000\n"}},
     warnings,
     "scenario.txt:7: warning:",
     "above 60 t"},
    {{{"scenario.txt",
       "lat=48.1\nlon=11.6\nalt=25000\nvel=3000\ninc=45\nazi=4500\nmass=1\n"
       "dia=82\n"}},
     warnings,
     "scenario.txt:6: warning:",
     "azi 4500 degrees is more than a full turn"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270\n1000 280 10\n"}},
     warnings,
     "wind.txt:1: warning:",
     "the missing ones are 0"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5\n1000 280m 10\n"}},
     warnings,
     "wind.txt:2: warning:",
     "azimuth \"280m\" read as 280"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "500 270 5\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "a single row: it becomes the constant wind, azimuth 270"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "\n\n"}},
     warnings,
     "scenario.txt:10: warning:",
     "holds no row"},
    // Invalid scenarios, with the rule that fails.
    {{{"scenario.txt", "alt=100\ndia=82\n"}}, invalid, "scenario.txt: error:", "mass is not given"},
    {{{"scenario.txt", stone + "dia=0\n"}},
     invalid,
     "scenario.txt:9: error:",
     "dia 0 mm is not above 0"},
    {{{"scenario.txt", stone + "mass=-1\n"}},
     invalid,
     "scenario.txt:9: error:",
     "mass -1 kg is not above 0"},
    {{{"scenario.txt", stone + "wvel=1e999\n"}},
     invalid,
     "scenario.txt:9: error:",
     "wvel is beyond the range of a double"},
    {{{"scenario.txt", stone + "vel=0\nloss=5\n"}},
     invalid,
     "scenario.txt:10: error:",
     "a loss of 5 % needs a speed"},
    {{{"scenario.txt", withProfile}, {"wind.txt", "0 270 5\n1000 1e999 10\n"}},
     invalid,
     "wind.txt:2: error:",
     "azimuth \"1e999\" is beyond the range of a double"},
    {{{"scenario.txt", ""}}, invalid, "scenario.txt: error:", "dia is not given"},
};

TEST(KestroCheck, TableOfScenarios) {
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [name, content] : c.files) writeFile(dir.file(name), content);
        const std::string shown =
            c.files[0].second.substr(stone.size() < c.files[0].second.size() ? stone.size() : 0) +
            " / " + c.finding + " " + c.words;
        const ProgramResult checked = test::runCheckProgram(dir.path(), {"scenario.txt"});
        EXPECT_EQ(checked.status, c.status) << shown << "\n" << checked.output;
        EXPECT_EQ(checked.errorOutput, "") << shown;
        if (c.finding.empty()) {
            EXPECT_EQ(checked.output.find(": warning:"), std::string::npos) << checked.output;
            EXPECT_EQ(checked.output.find(": error:"), std::string::npos) << checked.output;
        } else {
            bool found = false;
            std::size_t start = 0;
            while (start < checked.output.size() && !found) {
                const std::size_t end = checked.output.find('\n', start);
                const std::string line = checked.output.substr(start, end - start + 1);
                found = line.rfind(c.finding, 0) == 0 && line.find(c.words) != std::string::npos;
                start = end + 1;
            }
            EXPECT_TRUE(found) << shown << "\n" << checked.output;
        }
        // The same files flown: refused exactly when the checker calls them invalid.
        const ProgramResult flown =
            test::runKestroProgram(dir.path(), {"RUN", "scenario.txt", "track.txt"});
        EXPECT_EQ(flown.status == kestroInvalid, c.status == invalid)
            << shown << ": kestro RUN ended with " << flown.status;
    }
}

TEST(KestroCheck, ValuesAsUnderstoodWithUnitsAndOrigin) {
    TempDir dir;
    writeFile(dir.file("scenario.txt"), stone + "loss=5\n");
    writeFile(dir.file("Kestro.ini"), "tmax=600\n");
    const ProgramResult checked = test::runCheckProgram(dir.path(), {"scenario.txt"});
    EXPECT_EQ(checked.status, clean) << checked.output;
    for (const char* line : {
             "lat            48.100000 deg             (file line 1)\n",
             "lon            11.600000 deg             (file line 2)\n",
             "dia            82.000000 mm = 0.082 m    (file line 8)\n",
             "loss            5.000000 % = 0.05        (file line 9)\n",
             // 1 / (4/3 pi 0.041^3) = 3463.856 (bc -l: 3463.8559312523)
             "density         3463.856 kg/m^3",
             "tnn            15.000000 degC            (default)",
             "tmax          600.000000 s               (Kestro.ini line 1)   time limit 600 s\n",
             "wind      constant: from 0 deg at 0 m/s (wdata is not true)\n",
         }) {
        EXPECT_NE(checked.output.find(line), std::string::npos) << line << checked.output;
    }
}

TEST(KestroCheck, CommandLine) {
    TempDir dir;
    ProgramResult result = test::runCheckProgram(dir.path(), {"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "kestro-check " KESTRO_VERSION "\n");
    result = test::runCheckProgram(dir.path(), {"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("kestro-check [OPTIONS] SCENARIO"), std::string::npos);
    EXPECT_NE(result.output.find("man kestro-check"), std::string::npos);
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"a.txt", "b.txt"}, {"--frobnicate", "a.txt"}}) {
        result = test::runCheckProgram(dir.path(), wrong);
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errorOutput.rfind("kestro-check: ERROR: ", 0), 0u) << result.errorOutput;
    }
    result = test::runCheckProgram(dir.path(), {"missing.txt"});
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errorOutput,
              "kestro-check: ERROR: missing.txt: cannot be opened: No such file or directory\n");
}

// A scenario with kestro-field's ensemble keys is an event: those keys are known (no "unknown
// key"), and what kestro-field's reader refuses is an error with its line, as kestro-field says
// it. A plain scenario's report has no event line.
TEST(KestroCheck, EventOfKestroFieldIsJudgedByItsRules) {
    const std::string ensemble =
        "massmin=0.1\nmassmax=2\nmasscount=3\nsamples=20\nsigvel=50\n";  // lines 9 to 13
    struct EventCase {
        const char* why;
        std::string text;
        int status;
        const char* says;  // in the output
    };
    const EventCase events[] = {
        {"a clean event", stone + ensemble, clean,
         "event     kestro-field flies this event: 3 mass classes, 20 samples each\n"},
        {"upper-case ensemble keys", stone + "MASSMIN=0.1\nMassMax=2\nmasscount=3\n", clean,
         "kestro-field flies this event: 3 mass classes"},
        {"a negative sigma", stone + ensemble + "sigalt=-5\n", invalid,
         "event.txt:14: error: 'sigalt' is -5, out of range (0 to"},
        {"a tnn sigma", stone + ensemble + "sigtnn=3.8\n", clean,
         "event     kestro-field flies this event: 3 mass classes, 20 samples each\n"},
        {"a tnn sigma past 50 K", stone + ensemble + "sigtnn=80\n", invalid,
         "event.txt:14: error: 'sigtnn' is 80, out of range (0 to 50 K)"},
        {"a misspelt ensemble key", stone + ensemble + "sample=10\n", invalid,
         "event.txt:14: error: unknown key 'sample'; did you mean 'samples'?"},
        {"massmin above massmax", stone + "massmin=3\nmassmax=2\nmasscount=2\n", invalid,
         "event     INVALID: kestro-field refuses this event; 1 error\n"},
    };
    for (const EventCase& c : events) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        writeFile(dir.file("event.txt"), c.text);
        const ProgramResult result = test::runCheckProgram(dir.path(), {"event.txt"});
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("unknown key 'mass"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("unknown key \"mass"), std::string::npos) << result.output;
    }
    TempDir dir;
    writeFile(dir.file("stone.txt"), stone);
    const ProgramResult plain = test::runCheckProgram(dir.path(), {"stone.txt"});
    EXPECT_EQ(plain.status, clean);
    EXPECT_EQ(plain.output.find("event "), std::string::npos) << plain.output;
}

TEST(KestroCheck, WindProfileBesideTheScenarioButNotInTheWorkingDirectory) {
    // Run from another folder than the scenario's: the profile path is taken from the working
    // directory, so the profile beside the scenario is not read.
    TempDir dir;
    std::filesystem::create_directory(dir.file("event"));
    writeFile(dir.file("event/scenario.txt"), withProfile);
    writeFile(dir.file("event/wind.txt"), goodProfile);
    const ProgramResult result = test::runCheckProgram(dir.path(), {"event/scenario.txt"});
    EXPECT_EQ(result.status, warnings);
    EXPECT_NE(result.output.find("event/scenario.txt:10: warning: wind profile \"" +
                                 dir.file("wind.txt") + "\" cannot be read"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("lies beside the scenario"), std::string::npos);
    // From the scenario's folder it is read.
    const ProgramResult inFolder = test::runCheckProgram(dir.file("event"), {"scenario.txt"});
    EXPECT_EQ(inFolder.status, clean) << inFolder.output;
    EXPECT_NE(inFolder.output.find("3 rows, altitude 0 to 30000 m, interpolated"),
              std::string::npos)
        << inFolder.output;
}

TEST(KestroCheck, ManPageExamplesAreTheProgramsOutput) {
    const std::string manPage = test::readFile(test::projectSourceDir() + "/man/kestro-check.1");
    TempDir dir;
    writeFile(dir.file("scenario.txt"),
              "lat=48.1\nlon=11.6\nalt=25000\nvel=3000\ninc=45\nazimuth=250\nmass=1\ndia=82\n");
    const ProgramResult result = test::runCheckProgram(dir.path(), {"scenario.txt"});
    EXPECT_EQ(result.status, warnings);
    for (const std::string line :
         {"scenario.txt:6: warning: unknown key \"azimuth\": the line is ignored; did you mean "
          "\"azi\"?\n",
          "result    kestro RUN flies this scenario; 0 errors, 1 warning\n"}) {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
        EXPECT_NE(manPage.find(line), std::string::npos) << "not in the man page: " << line;
    }

    std::filesystem::copy(test::projectSourceDir() + "/examples", dir.file("examples"));
    const ProgramResult fragment = test::runCheckProgram(dir.file("examples"), {"fragment.txt"});
    EXPECT_EQ(fragment.status, clean) << fragment.output;
    const std::string wind = "wind      profile \"" + dir.file("examples") +
                             "/fragment-wind.txt\": 31 rows, altitude 0 to 30000 m, interpolated\n";
    EXPECT_NE(fragment.output.find(wind), std::string::npos) << fragment.output;
    EXPECT_NE(manPage.find("wind      profile \"/.../examples/fragment-wind.txt\": 31 rows, "
                           "altitude 0 to 30000 m, interpolated\n"),
              std::string::npos);
}

TEST(KestroCheck, DevicesAndFoldersWhereFilesBelongEndAndSayWhy) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    ProgramResult result = test::runCheckProgram(dir.path(), {"folder"});
    EXPECT_EQ(result.status, invalid) << "nothing read: no mass, no diameter";
    EXPECT_NE(result.output.find("folder: warning: reading stopped at a read error"),
              std::string::npos)
        << result.output;

    // Not a regular file, so read into memory for the two passes: bounded at 64 MiB.
    result = test::runCheckProgram(dir.path(), {"/dev/zero"});
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.errorOutput.rfind("kestro-check: ERROR: /dev/zero: ", 0), 0u)
        << result.errorOutput;

    writeFile(dir.file("scenario.txt"), stone + "wdata=true\natmfile=/dev/zero\n");
    std::filesystem::create_symlink("/dev/zero", dir.file("Kestro.ini"));
    result = test::runCheckProgram(dir.path(), {"scenario.txt"});
    EXPECT_EQ(result.status, warnings);
    for (const char* line :
         {"scenario.txt:10: warning: wind profile \"/dev/zero\" cannot be read (not a regular "
          "file)",
          "Kestro.ini: warning: not a regular file: kestro ignores it"}) {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;
    }
}

// The library's findings as data, and the extra keys of another program's file format.
TEST(CheckScenario, FindingsAsDataAndExtraKnownKeys) {
    TempDir dir;
    writeFile(dir.file("event.txt"), stone + "samples=1000\nSEED=7\nazimuth=250\n");
    const std::string path = dir.file("event.txt");
    const std::string settings = dir.file("Kestro.ini");  // does not exist: the defaults

    CheckReport plain = checkScenario(path.c_str(), settings.c_str());
    ASSERT_TRUE(plain.scenarioOpened);
    EXPECT_TRUE(plain.valid);
    EXPECT_FALSE(plain.precisionRead);
    EXPECT_EQ(plain.count(Severity::warning), 3);  // samples, SEED and azimuth are unknown

    CheckOptions options;
    options.extraKeys = {"samples", "seed"};
    const CheckReport event = checkScenario(path.c_str(), settings.c_str(), options);
    ASSERT_EQ(event.findings.size(), 1u);
    const Finding& f = event.findings[0];
    EXPECT_EQ(f.file, CheckedFile::scenario);
    EXPECT_EQ(f.line, 11);
    EXPECT_EQ(f.severity, Severity::warning);
    EXPECT_NE(f.text.find("\"azimuth\""), std::string::npos) << f.text;
    // The values are the reader's own: lat in radians, dia in m.
    EXPECT_EQ(event.inputs->scenario.dia, 82 * 0.001);
    EXPECT_EQ(event.scenarioLine[kwDia], 8);
    EXPECT_EQ(event.scenarioLine[kwLoss], 0);

    // A file of many junk lines gives at most 1000 warnings and a note that the rest are left
    // out, not one finding per line.
    std::string junk = stone;
    for (int i = 0; i < 20000; ++i) junk += "azimuth=1\n";
    writeFile(dir.file("junk.txt"), junk);
    const std::string junkPath = dir.file("junk.txt");
    const CheckReport flooded = checkScenario(junkPath.c_str(), settings.c_str());
    EXPECT_TRUE(flooded.valid);
    ASSERT_EQ(flooded.count(Severity::warning), 1001);
    EXPECT_EQ(flooded.findings.back().line, 1009);
    EXPECT_NE(flooded.findings.back().text.find("the rest are left out"), std::string::npos);

    writeFile(dir.file("bad.txt"), "mass=1\n");
    const std::string bad = dir.file("bad.txt");
    const CheckReport refused = checkScenario(bad.c_str(), settings.c_str());
    EXPECT_FALSE(refused.valid);
    ASSERT_EQ(refused.count(Severity::error), 1);
    EXPECT_EQ(refused.findings[0].key, "dia");
}

// The wind profile the scenario names is taken from the options' folder (the working directory
// when it is empty), an absolute path from nowhere else; and the scenario's bytes given in memory
// are checked as its file would be.
TEST(CheckScenario, WindProfileTakenFromTheFolderGiven) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    writeFile(dir.file("sub/wind.txt"), goodProfile);
    const std::string absolute = dir.file("sub/wind.txt");
    struct Resolution {
        std::string folder, atmfile;
        std::string resolved;  // the absolute path the check names
        bool readable;
    };
    const Resolution resolutions[] = {
        {dir.path(), "sub/wind.txt", absolute, true},
        {dir.file("sub/"), "wind.txt", absolute, true},
        {dir.file("sub"), "wind.txt", absolute, true},
        {dir.file("elsewhere"), absolute, absolute, true},
        {dir.path(), "wind.txt", dir.file("wind.txt"), false},
        {"", absolute, absolute, true},
    };
    for (const Resolution& c : resolutions) {
        SCOPED_TRACE(c.folder + " | " + c.atmfile);
        const std::string scenario = stone + "wdata=true\natmfile=" + c.atmfile + "\n";
        writeFile(dir.file("scenario.txt"), scenario);
        CheckOptions options;
        options.folder = c.folder;
        const std::string path = dir.file("scenario.txt");
        const std::string settings = dir.file("Kestro.ini");
        const CheckReport fromFile = checkScenario(path.c_str(), settings.c_str(), options);
        const CheckReport fromBytes =
            checkScenario(path.c_str(), scenario, settings.c_str(), options);
        for (const CheckReport* report : {&fromFile, &fromBytes}) {
            EXPECT_EQ(report->wind.resolvedPath, c.resolved);
            EXPECT_EQ(report->wind.readable, c.readable);
            EXPECT_EQ(report->wind.rows, c.readable ? 3 : 0);
            EXPECT_EQ(report->count(Severity::warning), c.readable ? 0 : 1);
        }
    }
}

}  // namespace
}  // namespace kestro
