// kestro-wind: soundings and forecast grids to kestro's wind profile. Usage: kestro-wind INPUT
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/documentation.h"
#include "base/fault.h"
#include "base/fileOutput.h"
#include "base/numberText.h"
#include "environment/windProfile.h"
#include "wind/densityFit.h"
#include "wind/gribProfile.h"
#include "wind/igraSounding.h"
#include "wind/inputFormat.h"
#include "wind/namedColumnCsv.h"
#include "wind/profileAssembly.h"
#include "wind/wyomingSounding.h"

namespace {

using namespace kestro;

// The exit statuses: 0 on success, 1 for an unreadable or unusable input, 2 for a command-line
// mistake and 3 when the output cannot be written.
constexpr int statusBadInput = 1;
constexpr int statusUsage = 2;
constexpr int statusOutput = 3;
constexpr std::size_t maxNotesShown = 100;

// Deleter for unique_ptr, so that the file is closed on every return path. A null pointer from a
// failed fopen is never passed to it.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// One line on standard error in the form every program uses ("kestro-wind: ERROR: FILE:LINE: ").
void printFault(const char* severity, const Fault& fault) {
    std::fputs(faultLine("kestro-wind", severity, fault).c_str(), stderr);
}

// Reports an error that concerns one file and, where known, one line of it; 0 stands for no line.
void printError(const std::string& file, long line, const std::string& cause) {
    printFault("ERROR", Fault{file, line, cause});
}

// Errors of the command line name no file and all end with status 2.
int usageError(const std::string& cause) {
    printFault("ERROR", Fault{{}, 0, cause + " (see kestro-wind --help)"});
    return statusUsage;
}

// Every numeric option's first check: nan and the infinities are refused as the option is read.
const CLI::Validator finiteNumber(
    [](const std::string& text) {
        // An empty string tells CLI11 that the text is accepted; any other string is the message
        // it reports.
        return readsAsNonFiniteNumber(text) ? "'" + text + "' is not a finite number"
                                            : std::string{};
    },
    "");

// The notes of a reader or the assembly, which name no file: `file` is the input.
void printNotes(const std::string& file, const std::vector<Fault>& notes, std::size_t& shown) {
    for (const Fault& note : notes) {
        // Every note is counted, shown or not, and the count is shared with later calls through
        // `shown`. After both calls, shown - maxNotesShown is the number of notes left out.
        if (shown++ >= maxNotesShown) continue;
        printFault("note", Fault{file, note.line, note.text});
    }
}

struct Options {
    std::string input;
    std::string output;
    std::string format;
    // Unset optionals mean the option was not given, which later steps use to choose defaults or
    // to note unused options.
    std::optional<double> ground;
    std::optional<double> top;
    std::string time;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string blend = "linear";
    std::string air;  // --air: the sounding's temperature, pressure and humidity by altitude
};

// For GRIB, latitude and longitude must hold values; chooseFormat refuses a GRIB input without
// them before this is reached. The blend text is already limited to linear or nearest by its
// option's check.
Sounding readInput(const Options& options, InputFormat format,
                   const std::optional<SoundingTime>& time) {
    if (format == InputFormat::grib) {
        GribRequest request;
        request.latitude = *options.latitude;
        request.longitude = *options.longitude;
        request.time = time;
        request.blend = options.blend == "nearest" ? TimeBlend::nearest : TimeBlend::linear;
        return readGribProfile(options.input, request);
    }
    // The text readers get an open stream. The GRIB reader above opens the path itself.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(options.input.c_str(), "rb"));
    Sounding sounding;
    if (!file)
        return failSounding(sounding, 0, std::string("cannot open: ") + std::strerror(errno));
    switch (format) {
        case InputFormat::wyoming: return readWyomingSounding(file.get());
        case InputFormat::igra2: return readIgraSounding(file.get(), time);
        case InputFormat::csv: return readNamedColumnCsv(file.get());
        case InputFormat::grib: break;
    }
    return sounding;
}

// Each step below returns statusOk to go on, or the status to end with after its message.
constexpr int statusOk = 0;

// The command line's values that need no file: a time that parses, finite numbers in range.
int checkOptions(const Options& options, std::optional<SoundingTime>& time) {
    if (!options.time.empty()) {
        SoundingTime parsed;
        if (!parseSoundingTime(options.time, parsed)) {
            return usageError("--time " + options.time +
                              ": not a time such as 2015-11-27T12:00 or 2015112712");
        }
        time = parsed;
    }
    // Repeats the validator's finiteness test for each optional numeric option that was given.
    for (const auto& [name, value] : {std::pair{"--ground", options.ground},
                                      {"--top", options.top},
                                      {"--lat", options.latitude},
                                      {"--lon", options.longitude}}) {
        if (value && !std::isfinite(*value)) return usageError(std::string(name) + ": not finite");
    }
    // Only latitude is bounded: a longitude of any turn is accepted, as GribRequest describes.
    if (options.latitude && std::fabs(*options.latitude) > 90.0) {
        return usageError("--lat: outside -90 to 90");
    }
    // Zero or a negative top is refused; a negative --ground is allowed.
    if (options.top && *options.top <= 0.0) return usageError("--top: not above the ground");
    return statusOk;
}

// The input is a file that ends (a regular file or a pipe), and the output is not the input.
int checkInputAndOutput(const Options& options, struct stat& info) {
    const std::string& input = options.input;
    // stat follows symbolic links, so the checks below concern the file that is finally reached.
    if (stat(input.c_str(), &info) != 0) {
        printError(input, 0, std::string("cannot open: ") + std::strerror(errno));
        return statusBadInput;
    }
    // A device would never end or would wait for a person; a folder holds no text.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        printError(input, 0, "not a regular file");
        return statusBadInput;
    }
    // Renaming the finished profile over the input would replace the sounding it came from.
    struct stat outputInfo {};
    // Files are compared by device and inode, so another path or a hard link to the input is
    // caught. An output that does not exist yet fails stat and passes.
    if (!options.output.empty() && stat(options.output.c_str(), &outputInfo) == 0 &&
        outputInfo.st_dev == info.st_dev && outputInfo.st_ino == info.st_ino) {
        return usageError("--output names the input file " + input);
    }
    struct stat airInfo {};
    if (!options.air.empty() && stat(options.air.c_str(), &airInfo) == 0 &&
        airInfo.st_dev == info.st_dev && airInfo.st_ino == info.st_ino) {
        return usageError("--air names the input file " + input);
    }
    // Unlike the checks above, --air and --output are compared only by their text.
    if (!options.air.empty() && options.air == options.output) {
        return usageError("--air and --output name the same file");
    }
    return statusOk;
}

// The format given with --format, or recognised from the first bytes of a regular file.
int chooseFormat(const Options& options, const struct stat& info, InputFormat& format) {
    const std::string& input = options.input;
    if (!options.format.empty()) {
        const std::optional<InputFormat> named = formatFromName(options.format);
        if (!named) return usageError("--format " + options.format + ": not a format");
        format = *named;
    } else {
        // Reading the first bytes of a pipe would consume them, and the reader could not see them
        // again.
        if (S_ISFIFO(info.st_mode)) return usageError("a pipe needs --format");
        // This stream is closed at the end of the branch; readInput opens the file again from its
        // start.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(input.c_str(), "rb"));
        if (!file) {
            printError(input, 0, std::string("cannot open: ") + std::strerror(errno));
            return statusBadInput;
        }
        std::string head(formatHeadLength, '\0');
        // fread returns how many bytes it read, at most formatHeadLength. The resize drops the
        // unfilled zeros, so a 300-byte file gives a 300-byte head.
        head.resize(std::fread(head.data(), 1, head.size(), file.get()));
        if (head.empty()) {
            printError(input, 0, "empty");
            return statusBadInput;
        }
        const std::optional<InputFormat> recognised = recogniseFormat(head);
        if (!recognised) {
            printError(input, 0,
                       "cannot tell the format (Wyoming text, IGRA 2, GRIB, named-column table); "
                       "give --format");
            return statusBadInput;
        }
        format = *recognised;
    }
    // Checked after both branches, so an explicit --format grib2 needs the coordinates too.
    if (format == InputFormat::grib && (!options.latitude || !options.longitude)) {
        return usageError("a GRIB input needs --lat and --lon");
    }
    return statusOk;
}

// Options given that the chosen format does not use.
void noteUnusedOptions(const Options& options, InputFormat format,
                       const std::optional<SoundingTime>& time) {
    // Unused options only produce notes; the conversion still goes on.
    if (format != InputFormat::grib && (options.latitude || options.longitude)) {
        printFault("note", Fault{options.input, 0, "--lat and --lon apply to GRIB input only"});
    }
    if (time && format != InputFormat::grib && format != InputFormat::igra2) {
        printFault("note", Fault{options.input, 0, "--time applies to IGRA 2 and GRIB input only"});
    }
}

// Reads the input and assembles the profile, with the notes of both (at most maxNotesShown).
int readProfile(const Options& options, InputFormat format, const std::optional<SoundingTime>& time,
                AssembledProfile& profile) {
    const std::string& input = options.input;
    std::size_t shown = 0;
    const Sounding sounding = readInput(options, format, time);
    // The reader's notes are printed before its failure is checked, so they appear alongside the
    // error.
    printNotes(input, sounding.notes, shown);
    if (sounding.failed) {
        printError(input, sounding.error.line, sounding.error.text);
        return statusBadInput;
    }
    // An absent --ground is passed through unset, leaving the choice of ground to the assembly.
    profile = assembleProfile(sounding, options.ground);
    printNotes(input, profile.notes, shown);
    // For example, 70 reader notes and 50 assembly notes give shown = 120: 100 are printed, then
    // "20 more notes not shown".
    if (shown > maxNotesShown) {
        printFault("note", Fault{input, 0,
                                 std::to_string(shown - maxNotesShown) + " more notes not shown"});
    }
    if (profile.failed) {
        printError(input, 0, profile.error);
        return statusBadInput;
    }
    return statusOk;
}

// A profile longer than kestro reads is written whole; the note says where kestro stops.
void noteRowsBeyondCapacity(const std::string& input, const AssembledProfile& profile) {
    // Only when the rows exceed the capacity. Then rows[windProfileCapacity - 1] exists and is the
    // last row kestro reads, whose altitude the note gives.
    if (profile.rows.size() <= static_cast<std::size_t>(windProfileCapacity)) return;
    printFault(
        "note",
        Fault{input, 0,
              std::to_string(profile.rows.size()) + " rows; kestro reads the first " +
                  std::to_string(windProfileCapacity) + " (up to " +
                  decimalsTextWithoutMinusZero(profile.rows[windProfileCapacity - 1].altitude, 2) +
                  " m)"});
}

// The fitted tnn on its own line with the top it was fitted to, the spread of the fit as a ready
// sigtnn line, and a warning when the model explains the sounding's density poorly; or a note of
// why there is no fit. `top` is the --top used, `topGiven` whether the user gave it.
void reportFit(const std::string& input, const DensityFit& fit, double top, bool topGiven) {
    if (fit.found) {
        // The top is marked as the default when --top was not given, since the fitted tnn depends
        // on it.
        const std::string topText =
            decimalsTextWithoutMinusZero(top, 2) + " m" + (topGiven ? "" : ", the default");
        std::fprintf(stderr,
                     "kestro-wind: fit: tnn=%s (density rms %s %%, worst %s %% at %s m; %d "
                     "levels from 0 to %s m; --top %s)\n",
                     decimalsTextWithoutMinusZero(fit.tnn, 1).c_str(),
                     decimalsTextWithoutMinusZero(fit.rmsPercent, 2).c_str(),
                     decimalsTextWithoutMinusZero(fit.worstPercent, 2).c_str(),
                     decimalsTextWithoutMinusZero(fit.worstAltitude, 2).c_str(), fit.levels,
                     decimalsTextWithoutMinusZero(fit.top, 2).c_str(), topText.c_str());
        // A sigtnn line needs both half fits. When one half hit the end of the searched range, a
        // note explains why it is absent; otherwise nothing is printed about sigtnn.
        if (fit.spreadFound) {
            std::fprintf(stderr,
                         "kestro-wind: fit: sigtnn=%s (tnn %s on the lowest %d levels, %s on the "
                         "highest %d)\n",
                         decimalsTextWithoutMinusZero(fit.tnnSpread, 1).c_str(),
                         decimalsTextWithoutMinusZero(fit.lowerTnn, 1).c_str(), fit.halfLevels,
                         decimalsTextWithoutMinusZero(fit.upperTnn, 1).c_str(), fit.halfLevels);
        } else if (fit.halfAtLimit) {
            printFault("note",
                       Fault{input, 0,
                             "no sigtnn: tnn " + decimalsTextWithoutMinusZero(fit.lowerTnn, 1) +
                                 " on the lowest " + std::to_string(fit.halfLevels) +
                                 " levels and " + decimalsTextWithoutMinusZero(fit.upperTnn, 1) +
                                 " on the highest " + std::to_string(fit.halfLevels) +
                                 ", one at an end of the range searched"});
        }
        if (fitIsPoor(fit)) {
            printFault("warning",
                       Fault{input, 0,
                             "tnn=" + decimalsTextWithoutMinusZero(fit.tnn, 1) +
                                 " explains the density poorly: rms " +
                                 decimalsTextWithoutMinusZero(fit.rmsPercent, 2) + " % above " +
                                 decimalsTextWithoutMinusZero(poorFitRmsPercent, 0) +
                                 " % from 0 to --top " + decimalsTextWithoutMinusZero(top, 2) +
                                 " m; the fitted tnn moves with --top (give the start altitude)"});
        }
        if (fit.atLimit) {
            printFault("note",
                       Fault{input, 0,
                             "tnn is at the end of the range searched (" +
                                 decimalsTextWithoutMinusZero(fitLowestTnn, 0) + " to " +
                                 decimalsTextWithoutMinusZero(fitHighestTnn, 0) +
                                 " C): the density model cannot follow this sounding closely"});
        }
    } else if (fit.levels > 0) {
        printFault(
            "note",
            Fault{input, 0,
                  "no tnn fit: kestro's density reaches 0 below the highest level (" +
                      decimalsTextWithoutMinusZero(fit.top, 2) + " m) for every tnn up to " +
                      decimalsTextWithoutMinusZero(fitHighestTnn, 0) + " C; give a lower --top"});
    } else {
        printFault("note", Fault{input, 0,
                                 "no tnn fit: no level with pressure and temperature from the "
                                 "ground to the top"});
    }
}

// The profile's text to the -o file (through the one file writer) or to standard output.
int writeProfile(const std::string& output, const std::string& text) {
    if (!output.empty()) {
        Fault fault;
        // writeFileWhole fills `fault` with its own file name and cause.
        if (!writeFileWhole(output, text, fault)) {
            printFault("ERROR", fault);
            return statusOutput;
        }
        return statusOk;
    }
    // A short fwrite and a failing fflush both mean that standard output is incomplete; errno is
    // taken from whichever call failed.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (!written || std::fflush(stdout) != 0) {
        printError("standard output", 0, std::string("write failed: ") + std::strerror(errno));
        return statusOutput;
    }
    return statusOk;
}

// The steps run in order and stop at the first non-zero status. The command line is checked before
// any file is touched, and stat's result is kept for chooseFormat. The --air test comes before any
// write, so a failing --air leaves no output behind.
int convert(const Options& options) {
    std::optional<SoundingTime> time;
    if (const int status = checkOptions(options, time); status != statusOk) return status;
    struct stat info {};
    if (const int status = checkInputAndOutput(options, info); status != statusOk) return status;
    InputFormat format{};
    if (const int status = chooseFormat(options, info, format); status != statusOk) return status;
    noteUnusedOptions(options, format, time);
    AssembledProfile profile;
    if (const int status = readProfile(options, format, time, profile); status != statusOk) {
        return status;
    }
    noteRowsBeyondCapacity(options.input, profile);
    // The fit only reports; whatever it finds, the profile is still written.
    const double top = options.top.value_or(defaultFitTop);
    reportFit(options.input, fitDensityTemperature(profile.density, top), top,
              options.top.has_value());
    if (!options.air.empty() && profile.air.size() < 2) {
        printError(options.input, 0,
                   "--air: fewer than two levels with height, temperature and pressure at or "
                   "above the ground");
        return statusBadInput;
    }
    // A failed profile write ends here with its status and no air file. Without --air the status
    // is statusOk.
    if (const int status = writeProfile(options.output, profileText(profile));
        status != statusOk || options.air.empty()) {
        return status;
    }
    return writeProfile(options.air, soundingAirText(profile.air));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kestro-wind: converts a radiosonde sounding or a forecast grid into kestro's wind "
        "profile\n(altitude above the ground, azimuth the wind comes from, speed, temperature)",
        "kestro-wind"};
    app.footer("Notes, the tnn fit and errors go to standard error.\n" +
               kestro::documentationLine("kestro-wind"));
    Options options;
    app.add_option("INPUT", options.input,
                   "Wyoming sounding text, IGRA 2 station file, GRIB file or named-column table")
        ->required();
    app.add_option("-o,--output", options.output,
                   "write the profile to FILE (via a temporary name) instead of standard output")
        ->option_text("FILE");
    app.add_option("--air", options.air,
                   "also write the sounding's air to FILE: altitude (m above the same ground), "
                   "temperature K, pressure Pa, relative humidity 0..1 (nan: none), for the "
                   "event key air= of kestro-field")
        ->option_text("FILE");
    app.add_option("-f,--format", options.format, "read the input as this format")
        ->check(CLI::IsMember({"wyoming", "igra2", "grib2", "csv"}));
    app.add_option("-g,--ground", options.ground,
                   "height of the ground above sea level, m (default: the station's height, or "
                   "the lowest level)")
        ->option_text("M")
        ->check(finiteNumber);
    app.add_option("--top", options.top,
                   "fit tnn from the ground up to this altitude above the ground, m (default: "
                   "30000)")
        ->option_text("M")
        ->check(finiteNumber);
    app.add_option("-t,--time", options.time,
                   "UTC time of the sounding (IGRA 2) or of the fields (GRIB): YYYY-MM-DDTHH:MM")
        ->option_text("TIME");
    app.add_option("--lat", options.latitude, "latitude of the profile in a GRIB grid, degrees")
        ->option_text("DEG")
        ->check(finiteNumber);
    app.add_option("--lon", options.longitude, "longitude of the profile in a GRIB grid, degrees")
        ->option_text("DEG")
        ->check(finiteNumber);
    app.add_option("--time-blend", options.blend,
                   "between two GRIB times: linear (default) or nearest")
        ->check(CLI::IsMember({"linear", "nearest"}));
    app.set_version_flag("--version", std::string("kestro-wind ") + KESTRO_VERSION);
    // CLI11's help and version signals are themselves ParseErrors, so they must be caught before
    // the general case. app.exit prints the help or version and returns status 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    // The process status is one of the four above: 0, 1, 2 or 3.
    return convert(options);
}
