// kestro-field against the mistakes people make: a raw sounding given as the wind profile, a
// profile that ends below the start, and values in the wrong unit. Each case runs the built
// program on a small event and expects its status and its message: a profile that reads badly is
// refused (no results), a unit slip flies with a warning that run.json keeps, and --strict makes
// the warning an error.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/testSupport.h"

namespace kestro {
namespace {

// 1 kg from 3 km at 300 m/s under a four-row profile up to 4 km: a few seconds of flight.
const std::string event =
    "lat=51.5\nlon=-1.2\nalt=3000\nvel=300\ninc=50\nazi=250\nmass=1\ndia=82\n"
    "wdata=true\natmfile=wind.txt\nsamples=2\nseed=5\n";
const std::string profile = "0 250 3\n1000 260 6\n2000 270 9\n4000 275 12\n";

std::string fixture(const std::string& name) {
    return test::readFile(test::testDataDir() + "/wind/data/" + name);
}

// `text` with the line of `key` replaced by `line` (appended when the key is not there).
std::string withLine(const std::string& text, const std::string& key, const std::string& line) {
    const std::size_t at = text.find(key + "=");
    if (at == std::string::npos) return text + line + "\n";
    const std::size_t end = text.find('\n', at);
    return text.substr(0, at) + line + text.substr(end);
}

struct Misuse {
    const char* name;
    std::string event;
    std::string wind;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // in standard error; for status 0 also a warning in run.json
};

const std::vector<Misuse>& misuses() {
    static const std::vector<Misuse> table = {
        // A wind profile must read as rows of numbers.
        {"wyomingPage",
         event,
         fixture("wyoming-sterling.txt"),
         {},
         1,
         "wind.txt: 25 lines do not read as profile rows: this looks like a University of Wyoming "
         "sounding, not a wind profile: convert it first with kestro-wind"},
        {"igraFile",
         event,
         fixture("igra2-sterling.txt"),
         {},
         1,
         "this looks like an IGRA 2 sounding, not a wind profile"},
        {"titleLine",
         event,
         "altitude azimuth speed\n" + profile,
         {},
         1,
         "wind.txt:1: the first row \"altitude azimuth speed\" holds no number"},
        {"textInARow",
         event,
         "0 250 3\n1000 260 6\n2000 270deg 9\n4000 275 12\n",
         {},
         1,
         "wind.txt:3: not a plain number: azimuth \"270deg\" read as 270"},
        // Fields beyond the fourth are not read: a warning, kept, since a profile of one's own
        // may carry more columns; a raw sounding's rows are caught by their text or descent.
        {"fiveFields",
         event,
         "0 250 3 288 1\n4000 275 12 260 1\n",
         {},
         0,
         "wind.txt:1: the row has more than 4 fields"},
        {"soundingRowsWithoutHeader",
         event,
         " 1000.0    110   12.2\n  925.0    790    6.4\n  850.0   1510    1.0\n",
         {},
         1,
         "wind.txt:2: altitude 925 m is below the previous row's 1000 m"},
        {"descending",
         event,
         "4000 275 12\n2000 270 9\n0 250 3\n",
         {},
         1,
         "wind.txt:2: altitude 2000 m is below the previous row's 4000 m"},
        // A profile that ends below the start, unless the event says how to fly on above it.
        {"endsBelowStart",
         event,
         "0 250 3\n1000 260 6\n",
         {},
         1,
         "wind.txt: the profile ends at 1000 m, below the start at alt 3000 m: above it the top "
         "row's wind (azimuth 260, speed 6 m/s) is used; add windabovetop=hold"},
        {"endsBelowStartHeld", event + "windabovetop=hold\n", "0 250 3\n1000 260 6\n", {}, 0, ""},
        {"windAboveTopUnknown",
         event + "windabovetop=yes\n",
         profile,
         {},
         1,
         "event.txt:13: 'windabovetop' takes only hold"},
        // Unit slips fly, with a warning kept in run.json; --strict refuses them.
        {"altitudeInKm",
         withLine(event, "alt", "alt=3.0"),
         profile,
         {},
         0,
         "event.txt:3: alt 3 m is below 1 km, where bright flight hardly ever ends"},
        {"altitudeInKmStrict",
         withLine(event, "alt", "alt=3.0"),
         profile,
         {"--strict"},
         1,
         "event.txt:3: alt 3 m is below 1 km"},
        {"speedInKmPerS",
         withLine(event, "vel", "vel=0.3"),
         profile,
         {},
         0,
         "event.txt:4: vel 0.3 m/s is below 100 m/s"},
        {"massInGrams",
         withLine(event, "mass", "mass=1000"),
         profile,
         {},
         0,
         "(mass written in grams, or dia in cm? They are in kg and mm)"},
        {"diameterInMetres",
         withLine(event, "dia", "dia=0.082"),
         profile,
         {},
         0,
         "(dia written in metres? It is in mm)"},
        {"findInGrams",
         event + "massmin=0.005\nmassmax=5\nmasscount=3\nfind=51.5 -1.25 550 a stone\n",
         profile,
         {},
         0,
         "event.txt:16: the find of 550 kg lies more than a factor 2 outside the mass classes "
         "(0.005 to 5 kg): it is measured against the nearest class; written in grams?"},
        {"densityOfIron",
         event + "density=20000\n",
         profile,
         {},
         0,
         "event.txt:13: density 20000 kg/m^3 is outside about 300 to 8000"},
        {"altitudeSigmaInMetresForKm",
         event + "sigalt=2000\n",
         profile,
         {},
         0,
         "event.txt:13: sigalt 2000 m is more than half of alt (1500 m)"},
        // Messages that name the line and the cause.
        {"decimalComma",
         withLine(event, "mass", "mass=0,6"),
         profile,
         {},
         1,
         "event.txt:7: decimal comma in \"0,6\""},
        {"negativeSamples",
         withLine(event, "samples", "samples=-5"),
         profile,
         {},
         1,
         "event.txt:11: 'samples' is -5, out of range (0 to 10000000)"},
    };
    return table;
}

TEST(FieldMisuse, RefusedOrWarnedWithTheCauseAtItsLine) {
    for (const Misuse& c : misuses()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::writeFile(dir.file("event.txt"), c.event);
        test::writeFile(dir.file("wind.txt"), c.wind);
        std::vector<std::string> arguments = {"event.txt", "-q", "-o", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const test::ProgramResult result =
            test::runExecutable(test::fieldExecutable(), dir.path(), arguments);
        EXPECT_EQ(result.status, c.status) << result.errorOutput;
        EXPECT_NE(result.errorOutput.find(c.message), std::string::npos) << result.errorOutput;
        if (c.status != 0) {
            EXPECT_NE(result.errorOutput.find("kestro-field: ERROR: "), std::string::npos);
            EXPECT_FALSE(test::fileExists(dir.file("out/run.json"))) << "a refused run wrote";
            continue;
        }
        const auto record = nlohmann::json::parse(test::readFile(dir.file("out/run.json")));
        const auto& warnings = record.at("warnings");
        if (*c.message == '\0') {
            EXPECT_TRUE(warnings.empty()) << warnings.dump();
            EXPECT_EQ(result.errorOutput, "");
            continue;
        }
        EXPECT_NE(result.errorOutput.find("kestro-field: warning: "), std::string::npos);
        // The message without its "file:line: " is one warning's text, at that line.
        const std::string message = c.message;
        bool kept = false;
        for (const auto& warning : warnings) {
            const std::string text = warning.at("text").get<std::string>();
            const std::string place = warning.at("file").get<std::string>() + ":" +
                                      std::to_string(warning.at("line").get<int>()) + ": ";
            kept = kept || (place + text).find(message) != std::string::npos ||
                   text.find(message) != std::string::npos;
        }
        EXPECT_TRUE(kept) << warnings.dump(1);
    }
}

// kestro-check warns of the same profile faults for kestro RUN, which flies them as it always
// has, and refuses them for an event it checks as kestro-field would.
TEST(FieldMisuse, KestroCheckWarnsForRunAndRefusesForTheField) {
    const std::string scenario =
        "lat=51.5\nlon=-1.2\nalt=3000\nvel=300\ninc=50\nazi=250\n"
        "mass=1\ndia=82\nwdata=true\natmfile=wind.txt\n";
    test::TempDir dir;
    test::writeFile(dir.file("wind.txt"), fixture("wyoming-sterling.txt"));
    test::writeFile(dir.file("scenario.txt"), scenario);
    test::writeFile(dir.file("event.txt"), scenario + "samples=2\n");

    const test::ProgramResult run = test::runCheckProgram(dir.path(), {"scenario.txt"});
    EXPECT_EQ(run.status, 1) << run.output;  // warnings only
    EXPECT_NE(run.output.find("wind.txt:2: warning: the row has more than 4 fields"),
              std::string::npos)
        << run.output;

    const test::ProgramResult field = test::runCheckProgram(dir.path(), {"event.txt"});
    EXPECT_EQ(field.status, 2) << field.output;
    EXPECT_NE(field.output.find("looks like a University of Wyoming sounding"), std::string::npos)
        << field.output;
    EXPECT_NE(field.output.find("event     INVALID: kestro-field refuses this event"),
              std::string::npos)
        << field.output;

    test::writeFile(dir.file("wind.txt"), "0 250 3\n1000 260 6\n");
    const test::ProgramResult low = test::runCheckProgram(dir.path(), {"scenario.txt"});
    EXPECT_NE(low.output.find("wind.txt: warning: the profile ends at 1000 m, below the start at "
                              "alt 3000 m"),
              std::string::npos)
        << low.output;
}

}  // namespace
}  // namespace kestro
