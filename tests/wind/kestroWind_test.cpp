// The kestro-wind program: command line, statuses and messages of bad input, the output file
// (a regular file, a link, a pipe, a device) and its rows as kestro reads them, a GRIB profile
// flown by kestro against the same profile written by hand, the tnn fit's lines and its warning,
// and the worked example of the man page (a sounding to a landing).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "environment/windProfile.h"
#include "physics/soundingAir.h"
#include "support/doubleCheck.h"
#include "wind/namedColumnCsv.h"
#include "wind/profileAssembly.h"
#include "windTestSupport.h"

namespace kestro::test {
namespace {

std::string lastLine(const std::string& text) {
    if (text.empty()) return text;
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

std::vector<std::string> tabFields(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// A GRIB file of fields on the standard 4 x 3 grid that are the same at every grid point: at
// 1000, 850 and 500 hPa a wind from the west at 10 m/s, from 323.13 degrees at 5 m/s (u = 3,
// v = -4) and from the west at 20 m/s, at 110, 1500 and 5800 m, 300, 290 and 260 K.
void writeUniformGrib(const std::string& path) {
    std::vector<GribField> fields;
    const double levels[][5] = {
        {1000, 10, 0, 110, 300}, {850, 3, -4, 1500, 290}, {500, 20, 0, 5800, 260}};
    for (const auto& l : levels) {
        const long level = static_cast<long>(l[0]);
        fields.push_back({"u", level, 20151127, 0, constant(l[1])});
        fields.push_back({"v", level, 20151127, 0, constant(l[2])});
        fields.push_back({"gh", level, 20151127, 0, constant(l[3])});
        fields.push_back({"t", level, 20151127, 0, constant(l[4])});
    }
    writeGribFile(path, GribGrid{}, fields);
}

TEST(KestroWind, HelpAndVersion) {
    TempDir folder;
    const ProgramResult help = runWindProgram(folder.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: kestro-wind"), std::string::npos);
    EXPECT_NE(help.output.find("man kestro-wind"), std::string::npos);
    const ProgramResult version = runWindProgram(folder.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kestro-wind ", 0), 0u);
}

TEST(KestroWind, BadInputAndUsage) {
    TempDir folder;
    const std::string igraHeader =
        "#USM00072403 2020 01 01 00 0002    3 ncdc-gts ncdc-gts  389833  -774817\n";
    writeFile(folder.file("empty.txt"), "");
    writeFile(folder.file("truncated.txt"),
              igraHeader + "21     0 100100B   93B   10B  800    30   200    15\n");
    writeFile(folder.file("all-missing.csv"), "height,speed,direction\n100,,\n200,NA,NA\n");
    writeFile(folder.file("junk.txt"), std::string("\x7f"
                                                   "ELF\x01\x02 binary junk\n",
                                                   18));
    writeGribFile(folder.file("t-only.grib2"), GribGrid{},
                  {{"t", 850, 20151127, 0, constant(280.0)}});
    writeUniformGrib(folder.file("fields.grib2"));
    std::filesystem::create_directory(folder.file("folder"));
    const std::string grib = "fields.grib2";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;  // the last line of standard error
    } cases[] = {
        {{"empty.txt"}, 1, "kestro-wind: ERROR: empty.txt: empty"},
        {{"--format", "csv", "empty.txt"},
         1,
         "kestro-wind: ERROR: empty.txt: empty: no header line"},
        {{"truncated.txt"},
         1,
         "kestro-wind: ERROR: truncated.txt:2: truncated: the header on line 1 announces 2 "
         "more data records"},
        {{"all-missing.csv"},
         1,
         "kestro-wind: ERROR: all-missing.csv: nothing usable remains (2 levels read, none with "
         "height and wind at or above the ground)"},
        {{"junk.txt"},
         1,
         "kestro-wind: ERROR: junk.txt: cannot tell the format (Wyoming text, IGRA 2, GRIB, "
         "named-column table); give --format"},
        {{"t-only.grib2", "--lat", "-29.5", "--lon", "137.5"},
         1,
         "kestro-wind: ERROR: t-only.grib2: no wind (u and v) on pressure levels in 1 messages"},
        {{grib, "--lat", "40", "--lon", "137.5"},
         1,
         "kestro-wind: ERROR: fields.grib2: message 1 (u): latitude 40 outside the grid (-29 to "
         "-31)"},
        {{grib, "--lat=-29.5", "--lon=137.5", "--time", "2015-11-27T07:00"},
         1,
         "kestro-wind: ERROR: fields.grib2: time 2015-11-27 07:00 outside the file's validity "
         "times (2015-11-27 00:00 to 2015-11-27 00:00)"},
        {{"no-such-file"},
         1,
         "kestro-wind: ERROR: no-such-file: cannot open: No such file or directory"},
        {{"folder"}, 1, "kestro-wind: ERROR: folder: not a regular file"},
        {{grib, "--lat", "-29.5"},
         2,
         "kestro-wind: ERROR: a GRIB input needs --lat and --lon (see kestro-wind --help)"},
        {{grib, "--time", "2015-13-01"},
         2,
         "kestro-wind: ERROR: --time 2015-13-01: not a time such as 2015-11-27T12:00 or "
         "2015112712 (see kestro-wind --help)"},
        {{"--format", "netcdf", grib}, 2, ""},
        {{grib, "--bogus"}, 2, ""},
        {{}, 2, "kestro-wind: ERROR: INPUT is required (see kestro-wind --help)"},
        {{grib, "--lat", "nan", "--lon", "137.5"},
         2,
         "kestro-wind: ERROR: --lat: 'nan' is not a finite number (see kestro-wind --help)"},
        {{grib, "--lat=-29.5", "--lon=137.5", "--top", "inf"},
         2,
         "kestro-wind: ERROR: --top: 'inf' is not a finite number (see kestro-wind --help)"},
        {{"all-missing.csv", "-o", "./all-missing.csv"},
         2,
         "kestro-wind: ERROR: --output names the input file all-missing.csv (see kestro-wind "
         "--help)"},
    };
    for (const auto& c : cases) {
        std::string call;
        for (const std::string& a : c.arguments) call += a + " ";
        const ProgramResult result = runWindProgram(folder.path(), c.arguments);
        EXPECT_EQ(result.status, c.status) << call << result.errorOutput;
        EXPECT_EQ(result.output, "") << call;
        if (!c.error.empty()) {
            EXPECT_EQ(lastLine(result.errorOutput), c.error) << call;
        } else {
            EXPECT_EQ(lastLine(result.errorOutput).rfind("kestro-wind: ERROR: ", 0), 0u) << call;
        }
    }
}

TEST(KestroWind, NotesOnStandardErrorProfileAloneOnStandardOutput) {
    TempDir folder;
    const ProgramResult r =
        runWindProgram(windDataDir(), {"wyoming-sterling.txt", "--ground", "90"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.substr(0, 26), "3.00 225.00 2.0578 275.35\n") << "ground 90: 93 - 90";
    EXPECT_NE(r.errorOutput.find("kestro-wind: note: wyoming-sterling.txt:15: dropped: no wind\n"),
              std::string::npos);
    EXPECT_NE(r.errorOutput.find("kestro-wind: fit: tnn="), std::string::npos);
}

// Two soundings of heights, temperatures and pressures every 1000 m from the ground: a polytrope
// that is kestro's density model itself for tnn = 10 (T = 283.14 - 0.0065 h, density 1.204
// (T / 283.14)^4.255, pressure = density 287.05 T), up to 12 km; and the standard atmosphere
// (288.15 K and 101325 Pa at the ground, 6.5 K/km to 11 km, isothermal 216.65 K above), up to
// 30 km, whose stratosphere no polytrope follows. Expected numbers from the same least-squares
// search written apart in Python over the rows as written.
std::string soundingCsv(bool polytrope) {
    std::string text = "height,tempk,press,wind,wdir\n";
    const double g = 9.80665;
    const double r = 287.05;
    for (int h = 0; h <= (polytrope ? 12000 : 30000); h += 1000) {
        double t = 0.0;
        double p = 0.0;
        if (polytrope) {
            t = 283.14 - 0.0065 * h;
            p = 1.204 * std::pow(t / 283.14, 4.255) * r * t;
        } else if (h <= 11000) {
            t = 288.15 - 0.0065 * h;
            p = 101325.0 * std::pow(t / 288.15, g / (r * 0.0065));
        } else {
            t = 216.65;
            p = 101325.0 * std::pow(t / 288.15, g / (r * 0.0065)) *
                std::exp(-g * (h - 11000) / (r * t));
        }
        char row[80];
        std::snprintf(row, sizeof row, "%d,%.3f,%.2f,10,270\n", h, t, p);
        text += row;
    }
    return text;
}

TEST(KestroWind, FitNamesItsTopAndSpreadAndWarnsWhenTheDensityFitsPoorly) {
    TempDir folder;
    writeFile(folder.file("polytrope.csv"), soundingCsv(true));
    writeFile(folder.file("standard.csv"), soundingCsv(false));
    writeFile(folder.file("sterling.txt"), readFile(windDataDir() + "/wyoming-sterling.txt"));
    struct Case {
        std::vector<std::string> arguments;
        const char* fit;      // the fit's lines, as printed
        const char* warning;  // the warning line, or empty for none
    };
    const Case cases[] = {
        {{"polytrope.csv"},
         "kestro-wind: fit: tnn=10.0 (density rms 0.00 %, worst 0.00 % at 8000.00 m; 13 levels "
         "from 0 to 12000.00 m; --top 30000.00 m, the default)\n"
         "kestro-wind: fit: sigtnn=0.0 (tnn 10.0 on the lowest 7 levels, 10.0 on the highest 7)\n",
         ""},
        // Through the stratosphere the fitted tnn and the halves' part by 13 K.
        {{"standard.csv"},
         "kestro-wind: fit: tnn=24.8 (density rms 12.20 %, worst -28.06 % at 30000.00 m; 31 "
         "levels from 0 to 30000.00 m; --top 30000.00 m, the default)\n"
         "kestro-wind: fit: sigtnn=6.5 (tnn 12.3 on the lowest 16 levels, 25.2 on the highest "
         "16)\n",
         "kestro-wind: warning: standard.csv: tnn=24.8 explains the density poorly: rms 12.20 % "
         "above 5 % from 0 to --top 30000.00 m; the fitted tnn moves with --top (give the start "
         "altitude)\n"},
        // The troposphere alone fits within 1 %, though the model's ground density (1.204
        // kg/m^3 against 1.225) still parts the halves.
        {{"standard.csv", "--top", "11000"},
         "kestro-wind: fit: tnn=20.4 (density rms 0.97 %, worst -1.72 % at 0.00 m; 12 levels "
         "from 0 to 11000.00 m; --top 11000.00 m)\n"
         "kestro-wind: fit: sigtnn=4.4 (tnn 28.3 on the lowest 6 levels, 19.6 on the highest "
         "6)\n",
         ""},
        // Dense air at a warm ground: both halves at the top of the range, no spread to give.
        {{"sterling.txt"},
         "kestro-wind: note: sterling.txt: no sigtnn: tnn 60.0 on the lowest 3 levels and 60.0 on "
         "the highest 3, one at an end of the range searched\n",
         ""},
    };
    for (const Case& c : cases) {
        const ProgramResult r = runWindProgram(folder.path(), c.arguments);
        const std::string call = c.arguments[0] + (c.arguments.size() > 1 ? " --top" : "");
        ASSERT_EQ(r.status, 0) << call << r.errorOutput;
        EXPECT_NE(r.errorOutput.find(c.fit), std::string::npos) << call << "\n" << r.errorOutput;
        EXPECT_EQ(r.errorOutput.find("fit: sigtnn=") == std::string::npos,
                  std::string(c.fit).find("fit: sigtnn=") == std::string::npos)
            << call << "\n"
            << r.errorOutput;
        const bool warned = r.errorOutput.find("kestro-wind: warning: ") != std::string::npos;
        EXPECT_EQ(warned, *c.warning != '\0') << call << "\n" << r.errorOutput;
        if (*c.warning != '\0') {
            EXPECT_NE(r.errorOutput.find(c.warning), std::string::npos) << call << r.errorOutput;
        }
    }
}

TEST(KestroWind, OutputFileAppearsWhole) {
    TempDir folder;
    const std::string out = folder.file("wind.txt");
    const ProgramResult r =
        runWindProgram(windDataDir(), {"igra2-sterling.txt", "--time", "2020010112", "-o", out});
    EXPECT_EQ(r.status, 0) << r.errorOutput;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(readFile(out).substr(0, 26), "0.00 225.00 2.1000 275.35\n");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file left";
    struct stat info {};
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IROTH, 0u) << "readable like any new file, not 0600";

    // A symbolic link stays a link; the file it names gets the profile.
    const std::string profile = readFile(out);
    writeFile(folder.file("real.txt"), "old\n");
    ASSERT_EQ(symlink("real.txt", folder.file("link.txt").c_str()), 0);
    const ProgramResult linked = runWindProgram(
        windDataDir(),
        {"igra2-sterling.txt", "--time", "2020010112", "-o", folder.file("link.txt")});
    EXPECT_EQ(linked.status, 0) << linked.errorOutput;
    ASSERT_EQ(lstat(folder.file("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(folder.file("real.txt")), profile);

    const ProgramResult failed = runWindProgram(
        windDataDir(), {"igra2-sterling.txt", "--time", "2020010112", "-o", "/nonexistent/w.txt"});
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(lastLine(failed.errorOutput).rfind("kestro-wind: ERROR: /nonexistent/w.txt: ", 0),
              0u);
}

// What kestro-wind writes is read back by kestro's own reader: every row as the assembly made
// it, to the decimals written, the temperature as the fourth number, and no more rows than
// kestro keeps, with a note of where it stops.
TEST(KestroWind, WrittenProfileIsWhatKestroReads) {
    TempDir folder;
    std::string table = "height,wind,wdir,tempk\n";
    const int levels = windProfileCapacity + 3;
    for (int i = 0; i < levels; ++i) {
        table += std::to_string(i * 10) + "," + std::to_string(1 + (i % 7) * 0.125) + "," +
                 std::to_string((i * 37) % 360) + "," + std::to_string(290 - i * 0.01) + "\n";
    }
    writeFile(folder.file("levels.csv"), table);
    const ProgramResult r = runWindProgram(folder.path(), {"levels.csv", "-o", "wind.txt"});
    ASSERT_EQ(r.status, 0) << r.errorOutput;
    EXPECT_NE(r.errorOutput.find("kestro-wind: note: levels.csv: 5003 rows; kestro reads the "
                                 "first 5000 (up to 49990.00 m)\n"),
              std::string::npos)
        << r.errorOutput;

    const AssembledProfile assembled =
        assembleProfile(readFromText(table, readNamedColumnCsv), std::nullopt);
    ASSERT_EQ(assembled.rows.size(), static_cast<std::size_t>(levels));
    auto run = freshRun();
    FallInputs& in = run->fall.in;
    std::snprintf(in.scenario.atmfile, sizeof in.scenario.atmfile, "%s",
                  folder.file("wind.txt").c_str());
    in.scenario.wdata = true;
    loadWindProfile(in.windProfile, in.scenario, run->lineBuffer);
    ASSERT_EQ(in.windProfile.count, windProfileCapacity);
    EXPECT_TRUE(in.scenario.wdata);
    for (int i = 0; i < windProfileCapacity; ++i) {
        const ProfileRow& want = assembled.rows[static_cast<std::size_t>(i)];
        const WindProfileRow& got = in.windProfile.rows[i];
        ASSERT_TRUE(sameDouble(got.altitude, want.altitude, 0.005)) << "row " << i;
        ASSERT_TRUE(sameDouble(got.azimuth, want.azimuth, 0.005)) << "row " << i;
        ASSERT_TRUE(sameDouble(got.speed, want.speed, 0.00005)) << "row " << i;
        ASSERT_TRUE(sameDouble(got.extra, want.temperature, 0.005)) << "row " << i;
    }
}

// --air writes the sounding's air beside a profile that is byte for byte the one written without
// it: each reader's humidity in percent or tenths of a percent, or from the dew point where the
// level gives no humidity (e_w(Td) / e_w(T)), nan where it gives neither; kestro-field reads it.
TEST(KestroWind, AirBesideTheSameProfileWithEachReadersHumidity) {
    TempDir folder;
    const struct {
        const char* input;
        std::vector<std::string> options;
        const char* firstRows;
    } cases[] = {
        // Wyoming: RELH 81 %.
        {"wyoming-sterling.txt", {}, "0.00 275.35 99700.0 0.8100\n607.00 272.05 92500.0 0.8500\n"},
        // IGRA 2: RH 800 (tenths of a percent); then RH missing, dew point 4.0 K below 271.15 K.
        {"igra2-sterling.txt",
         {"--time", "2020-01-01T00"},
         "0.00 274.15 100100.0 0.8000\n617.00 271.15 92500.0 0.7410\n"},
        // A named-column table with RHum in percent.
        {"murrili-profile.csv", {}, "0.00 301.25 101446.1 0.1400\n75.01 300.91 100588.3 0.1417\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> plain = {windDataDir() + "/" + c.input, "-o", "plain.txt"};
        plain.insert(plain.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runWindProgram(folder.path(), plain).status, 0);
        std::vector<std::string> withAir = {windDataDir() + "/" + c.input, "-o", "wind.txt",
                                            "--air", "air.txt"};
        withAir.insert(withAir.end(), c.options.begin(), c.options.end());
        const ProgramResult r = runWindProgram(folder.path(), withAir);
        ASSERT_EQ(r.status, 0) << r.errorOutput;
        EXPECT_TRUE(readFile(folder.file("plain.txt")) == readFile(folder.file("wind.txt")));
        const std::string air = readFile(folder.file("air.txt"));
        EXPECT_EQ(air.rfind("# altitude temperature pressure humidity\n# m above the ground, K, "
                            "Pa, relative humidity 0 to 1 (nan: none in the source)\n" +
                                std::string(c.firstRows),
                            0),
                  0u)
            << air.substr(0, 300);
        SoundingAir table;
        long line = 0;
        std::string fault;
        EXPECT_TRUE(readSoundingAir(air, table, line, fault)) << line << ": " << fault;
    }
    // A table without humidity writes nan, which reads back as none.
    writeFile(folder.file("levels.csv"),
              "height,wind,wdir,tempk,press\n0,5,270,288,101325\n1000,8,275,281,89876\n");
    ASSERT_EQ(
        runWindProgram(folder.path(), {"levels.csv", "-o", "w.txt", "--air", "dry.txt"}).status, 0);
    EXPECT_NE(readFile(folder.file("dry.txt")).find("\n0.00 288.00 101325.0 nan\n"),
              std::string::npos);
    // Without pressures there is no air to write: one line, status 1.
    writeFile(folder.file("nopress.csv"), "height,wind,wdir,tempk\n0,5,270,288\n1000,8,275,281\n");
    const ProgramResult none =
        runWindProgram(folder.path(), {"nopress.csv", "-o", "w2.txt", "--air", "none.txt"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.errorOutput.find("--air: fewer than two levels with height, temperature and "
                                    "pressure"),
              std::string::npos)
        << none.errorOutput;
}

// A named pipe or a character device given as the output is written to, never renamed over (a
// regular file in place of /dev/null would take every program's output on the machine).
TEST(KestroWind, OutputToAPipeOrADeviceIsWrittenNotReplaced) {
    TempDir folder;
    const std::vector<std::string> arguments = {"igra2-sterling.txt", "--time", "2020010112"};
    const ProgramResult plain = runWindProgram(windDataDir(), arguments);
    ASSERT_EQ(plain.status, 0) << plain.errorOutput;

    // The test holds the pipe open for reading and writing, so that the program's open does not
    // wait for a reader; the profile is far below a pipe's capacity.
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::string> toPipe = arguments;
    toPipe.insert(toPipe.end(), {"-o", pipe});
    const ProgramResult piped = runWindProgram(windDataDir(), toPipe);
    std::string received;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(reader, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(reader);
    EXPECT_EQ(piped.status, 0) << piped.errorOutput;
    EXPECT_EQ(received, plain.output);
    struct stat info {};
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    ASSERT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced by a regular file";

    std::vector<std::string> toNull = arguments;
    toNull.insert(toNull.end(), {"-o", "/dev/null"});
    const ProgramResult nulled = runWindProgram(windDataDir(), toNull);
    EXPECT_EQ(nulled.status, 0) << nulled.errorOutput;
    EXPECT_EQ(nulled.errorOutput, plain.errorOutput);
    ASSERT_EQ(lstat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced by a regular file";
}

TEST(KestroWind, GribProfileFliesLikeTheSameProfileWrittenByHand) {
    TempDir folder;
    writeUniformGrib(folder.file("fields.grib2"));
    const ProgramResult converted = runWindProgram(
        folder.path(),
        {"fields.grib2", "--lat", "-29.3", "--lon", "137.7", "--ground", "10", "-o", "grib.txt"});
    ASSERT_EQ(converted.status, 0) << converted.errorOutput;
    // By hand: heights 110, 1500, 5800 less the ground's 10 m; a west wind comes from 270;
    // u = 3, v = -4 comes from 360 - atan(3/4) = 323.13 degrees at 5 m/s.
    writeFile(folder.file("hand.txt"),
              "100 270 10 300\n"
              "1490 323.13 5 290\n"
              "5790 270 20 260\n");
    const std::string scenario =
        "lat=-29.3\nlon=137.7\nalt=6000\nvel=300\ninc=45\nazi=270\nmass=1\ndia=80\n"
        "wdata=true\n";
    writeFile(folder.file("grib-scenario.txt"), scenario + "atmfile=grib.txt\n");
    writeFile(folder.file("hand-scenario.txt"), scenario + "atmfile=hand.txt\n");
    const ProgramResult fromGrib =
        runKestroProgram(folder.path(), {"RUN", "grib-scenario.txt", "grib-track.txt"});
    const ProgramResult byHand =
        runKestroProgram(folder.path(), {"RUN", "hand-scenario.txt", "hand-track.txt"});
    ASSERT_EQ(fromGrib.status, 0);
    ASSERT_EQ(byHand.status, 0);
    EXPECT_EQ(fromGrib.output, byHand.output);
    EXPECT_EQ(readFile(folder.file("grib-track.txt")), readFile(folder.file("hand-track.txt")));
    // Without wind the stone lands elsewhere: the profile is really used.
    writeFile(folder.file("calm.txt"), scenario + "wdata=false\n");
    EXPECT_NE(runKestroProgram(folder.path(), {"RUN", "calm.txt", "calm-track.txt"}).output,
              fromGrib.output);
}

TEST(KestroWind, WorkedExampleFromASoundingToALanding) {
    // The man page's example: Murrili's profile with the ground at -15 m, tnn fitted up to the
    // start altitude, then flown. The validation's model lands it at -29.262308, 137.535753.
    TempDir folder;
    writeFile(folder.file("murrili.txt"), readFile(windDataDir() + "/murrili-scenario.txt"));
    const ProgramResult converted =
        runWindProgram(folder.path(), {windDataDir() + "/murrili-profile.csv", "--ground", "-15",
                                       "--top", "18032.41", "-o", "wind.txt"});
    ASSERT_EQ(converted.status, 0) << converted.errorOutput;
    EXPECT_NE(converted.errorOutput.find("kestro-wind: fit: tnn=20.9 (density rms 1.76 %"),
              std::string::npos)
        << converted.errorOutput;
    const ProgramResult flown = runKestroProgram(folder.path(), {"RUN", "murrili.txt", "t.txt"});
    ASSERT_EQ(flown.status, 0);
    const std::vector<std::string> fields = tabFields(flown.output);
    ASSERT_EQ(fields.size(), 15u) << flown.output;
    EXPECT_EQ(fields[2], "0.00");
    EXPECT_EQ(fields[3], "-29.262308");
    EXPECT_EQ(fields[4], "137.535753");
}

}  // namespace
}  // namespace kestro::test
