#include "check/scenarioCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/constants.h"
#include "base/fileInput.h"
#include "check/lineCheck.h"
#include "flight/bodyModel.h"
#include "flight/integrationLoop.h"
#include "settings/precisionSettings.h"
#include "settings/scenarioParameters.h"

namespace kestro {

int CheckReport::count(Severity severity) const {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.severity == severity;
    }));
}

namespace {

constexpr double millimetre = 0.001;   // m, the unit of dia in the file
constexpr double percent = 0.01;       // the unit of loss in the file
constexpr double fullTurn = 2.0 * pi;  // largest angle that may be in radians
// A scenario read from a pipe is held in memory for its two passes; up to this size.
constexpr std::size_t largestPipedScenario = 64u << 20;  // bytes

class Findings {
  public:
    explicit Findings(CheckReport& report) : report_(report) {}
    void add(CheckedFile file, int line, int keyword, Severity severity, std::string text) {
        const std::string key = keyword >= 0 ? settingsKeywords[keyword] : "";
        report_.findings.push_back(Finding{file, line, key, severity, std::move(text)});
    }
    void scenarioWarning(int keyword, std::string text) {
        add(CheckedFile::scenario, lineOf(keyword), keyword, Severity::warning, std::move(text));
    }
    void scenarioError(int keyword, std::string text) {
        add(CheckedFile::scenario, lineOf(keyword), keyword, Severity::error, std::move(text));
    }
    int lineOf(int keyword) const { return keyword >= 0 ? report_.scenarioLine[keyword] : 0; }
    bool given(int keyword) const { return lineOf(keyword) != 0; }

  private:
    CheckReport& report_;
};

std::string systemReason() {
    return std::strerror(errno);
}

// The scenario's bytes, for a scenario that is no regular file (a pipe can be read only once).
bool readAllBytes(const char* path, std::string& bytes, std::string& why) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        why = systemReason();
        return false;
    }
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.append(chunk, got);
        if (bytes.size() > largestPipedScenario) {
            std::fclose(file);
            why = "longer than 64 MiB and no regular file: too long to check";
            return false;
        }
    }
    std::fclose(file);
    return true;
}

// Where the scenario's bytes come from for each pass: the file itself, or a copy in memory.
struct ScenarioSource {
    const char* path = nullptr;
    bool inMemory = false;
    std::string_view bytes;
    std::string whyUnread;  // the system's reason when a scenario that is no file was not read

    bool open(TextInput& input) {
        if (!inMemory) return openTextInput(input, path);
        input = TextInput{};
        // Opened for reading only: fmemopen never writes to the bytes.
        input.file = bytes.empty() ? std::tmpfile()
                                   : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
        return input.file != nullptr;
    }
};

// A value converted from the file's unit (mm, percent, degrees) or derived from several, with
// `digits` significant digits: the conversion's last-bit error is not the user's number.
std::string roundedText(double value, int digits = 4) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return std::string(text, result.ptr);
}
constexpr int convertedDigits = 10;

std::string degreesText(double radians) {
    return roundedText(radians * degreesPerRadian, convertedDigits);
}

// `path` taken from `folder` (empty: the working directory), made absolute.
std::string resolvedPath(const std::string& folder, const std::string& path) {
    const std::string fromFolder = pathFrom(folder, path);
    if (fromFolder.empty() || fromFolder[0] == '/') return fromFolder;
    char workingDirectory[4096];
    if (getcwd(workingDirectory, sizeof workingDirectory) == nullptr) return fromFolder;
    return std::string(workingDirectory) + "/" + fromFolder;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Each rule the scenario reader's verdict says is broken, at its line and in the user's units.
void checkValidity(CheckReport& report, Findings& findings) {
    const ScenarioParameters& s = report.inputs->scenario;
    const ScenarioVerdict& verdict = report.verdict;
    for (int keyword = 0; keyword < kwHpdt; ++keyword) {
        if ((verdict.notFinite & (1u << keyword)) != 0) {
            findings.scenarioError(keyword, std::string(settingsKeywords[keyword]) +
                                                " is beyond the range of a double (infinite): "
                                                "kestro refuses the scenario");
        }
    }
    if (verdict.diameterNotPositive) {
        findings.scenarioError(kwDia, findings.given(kwDia)
                                          ? "dia " +
                                                roundedText(s.dia / millimetre, convertedDigits) +
                                                " mm is not above 0: a diameter above 0 is required"
                                          : "dia is not given: a diameter above 0 mm is required");
    }
    if (verdict.massNotPositive) {
        findings.scenarioError(kwMass, findings.given(kwMass)
                                           ? "mass " + numberText(s.mass) +
                                                 " kg is not above 0: a mass above 0 is required"
                                           : "mass is not given: a mass above 0 kg is required");
    }
    if (verdict.lossWithoutSpeed) {
        findings.scenarioError(
            kwLoss, "a loss of " + roundedText(s.loss / percent, convertedDigits) +
                        " % needs a speed to spread over: with vel " + numberText(s.vel) +
                        " m/s (its square is 0) the ablation coefficient "
                        "would be infinite");
    }
}

void checkBody(CheckReport& report, Findings& findings) {
    const ScenarioParameters& s = report.inputs->scenario;
    const double density = report.bodyDensity;
    if (!(density >= lowestPlausibleDensity && density <= highestPlausibleDensity)) {
        std::string hint;
        if (density * 1e-9 >= lowestPlausibleDensity && density * 1e-9 <= highestPlausibleDensity) {
            hint = " (dia written in metres? It is in mm)";
        } else if (density * 1e-3 >= lowestPlausibleDensity &&
                   density * 1e-3 <= highestPlausibleDensity) {
            hint = " (mass written in grams, or dia in cm? They are in kg and mm)";
        } else if (density * 1e3 >= lowestPlausibleDensity &&
                   density * 1e3 <= highestPlausibleDensity) {
            hint = " (mass written in tonnes, or dia in metres times 10? They are in kg and mm)";
        }
        findings.scenarioWarning(kwMass, "mass " + numberText(s.mass) + " kg and dia " +
                                             roundedText(s.dia / millimetre, convertedDigits) +
                                             " mm give a body density of " + roundedText(density) +
                                             " kg/m^3, outside about 300 to 8000 (stone about "
                                             "3500, iron about 7800): a unit slip?" +
                                             hint);
    }
    if (report.lossAsRead < 0.0 || report.lossAsRead > maximumLoss) {
        findings.scenarioWarning(
            kwLoss, "loss " + roundedText(report.lossAsRead / percent, convertedDigits) +
                        " % is outside 0 to 99.99: the flight uses " +
                        roundedText(report.lossUsed / percent, convertedDigits) + " %");
    }
    if (s.vel > fastestPlausibleSpeed) {
        findings.scenarioWarning(kwVel, "vel " + numberText(s.vel) +
                                            " m/s is above 75 km/s, faster than any meteoroid "
                                            "(vel is in m/s, not km/h or cm/s)");
    }
}

// Starts that no bright flight ends with, each with the unit slip that most likely made it.
void checkStart(CheckReport& report, Findings& findings) {
    const ScenarioParameters& s = report.inputs->scenario;
    if (s.alt > 0.0 && s.alt < lowestPlausibleStart) {
        findings.scenarioWarning(kwAlt, "alt " + numberText(s.alt) +
                                            " m is below 1 km, where bright flight hardly ever "
                                            "ends (usually 10 to 40 km): written in km? alt is "
                                            "in m");
    } else if (s.alt > highestPlausibleStart) {
        findings.scenarioWarning(kwAlt, "alt " + numberText(s.alt) +
                                            " m is above 100 km, where a meteoroid is still in "
                                            "bright flight: alt is in m above the ground");
    }
    if (s.vel > 0.0 && s.vel < slowestPlausibleStart) {
        findings.scenarioWarning(kwVel, "vel " + numberText(s.vel) +
                                            " m/s is below 100 m/s, slower than any end of "
                                            "bright flight (usually 2 to 5 km/s): written in "
                                            "km/s? vel is in m/s");
    }
    if (s.mass > heaviestPlausibleMass) {
        findings.scenarioWarning(kwMass, "mass " + numberText(s.mass) +
                                             " kg is above 60 t, the largest meteorite known: "
                                             "written in grams? mass is in kg");
    }
    const struct {
        int keyword;
        double degrees;
    } azimuths[] = {{kwAzi, s.azi}, {kwWazi, s.wazi}};
    for (const auto& azimuth : azimuths) {
        if (std::fabs(azimuth.degrees) > 360.0) {
            findings.scenarioWarning(azimuth.keyword,
                                     std::string(settingsKeywords[azimuth.keyword]) + " " +
                                         numberText(azimuth.degrees) +
                                         " degrees is more than a full turn: azimuths are "
                                         "degrees from north through east, 0 to 360");
        }
    }
}

void checkAngles(CheckReport& report, Findings& findings) {
    const ScenarioParameters& s = report.inputs->scenario;
    const double latitude = s.lat * degreesPerRadian;
    if (std::isfinite(latitude) && std::fabs(latitude) > 90.0 + 1e-9) {
        findings.scenarioWarning(kwLat, "lat " + degreesText(s.lat) +
                                            " degrees is beyond the poles (+-90): kestro flies "
                                            "it as given");
    }
    if (std::fabs(s.inc) > 90.0) {
        findings.scenarioWarning(kwInc, "inc " + numberText(s.inc) +
                                            " degrees is beyond +-90 (straight down): the path "
                                            "points backwards or upwards");
    }
    // Degrees read as given: a set of angles that are all small and none whole were probably
    // written in radians.
    const struct {
        int keyword;
        double degrees;
    } angles[] = {{kwLat, latitude},
                  {kwLon, s.lon * degreesPerRadian},
                  {kwInc, s.inc},
                  {kwAzi, s.azi},
                  {kwWazi, s.wazi}};
    int given = 0;
    bool allLookRadian = true;
    for (const auto& angle : angles) {
        if (!findings.given(angle.keyword)) continue;
        ++given;
        const double value = angle.degrees;
        const double nearestWhole = std::round(value);
        if (!(std::fabs(value) <= fullTurn) || std::fabs(value - nearestWhole) < 1e-9) {
            allLookRadian = false;
        }
    }
    if (given >= 2 && allLookRadian) {
        findings.scenarioWarning(-1,
                                 "every angle given (lat, lon, inc, azi, wazi) is within +-6.3 "
                                 "and none is whole: written in radians? kestro reads degrees");
    }
}

void checkStop(CheckReport& report, Findings& findings) {
    const ScenarioParameters& s = report.inputs->scenario;
    const double limit = report.timeLimit;
    if (findings.given(kwStopflag) && report.stopMode != s.stopflag) {
        findings.scenarioWarning(kwStopflag, "stopflag " + std::to_string(s.stopflag) +
                                                 " is not 1, 2 or 3: it acts as 1 (altitude)");
    }
    if (!(s.alt > 0.0) && std::isfinite(s.alt)) {
        findings.scenarioWarning(kwAlt, "alt " + numberText(s.alt) +
                                            " m: the body starts on the ground and the run "
                                            "ends at its first step");
        return;
    }
    const int stopLine = findings.given(kwStopval) ? kwStopval : kwStopflag;
    const std::string value = numberText(s.stopval);
    switch (report.stopMode) {
        case 2:
            if (s.stopval <= 0.0) {
                findings.scenarioWarning(stopLine, "stop at time >= " + value +
                                                       " s holds at the start: the run stops at "
                                                       "its first step");
            } else if (s.stopval >= limit) {
                findings.scenarioWarning(stopLine, "stop at time >= " + value +
                                                       " s is never reached: the time limit " +
                                                       numberText(limit) + " s ends the run first");
            }
            break;
        case 3:
            if (s.stopval < 0.0) {
                findings.scenarioWarning(stopLine, "stop at air speed <= " + value +
                                                       " m/s is never reached: an air speed is "
                                                       "never negative");
            }
            break;
        default:
            if (s.stopval >= s.alt) {
                findings.scenarioWarning(
                    stopLine, "stop at altitude <= " + value + " m holds at the start (alt " +
                                  numberText(s.alt) + " m): the run stops at its first step");
            } else if (s.stopval < 0.0) {
                findings.scenarioWarning(stopLine, "stop at altitude <= " + value +
                                                       " m is never reached: the ground (0 m) "
                                                       "ends the run first");
            }
            break;
    }
}

void checkPrecision(CheckReport& report, Findings& findings) {
    const double tmax = report.inputs->precision.tmax;
    const int line = report.precisionLine[kwTmax];
    if (line != 0 && !(tmax > 0.0 && std::isfinite(tmax))) {
        findings.add(CheckedFile::precisionSettings, line, kwTmax, Severity::warning,
                     "tmax " + numberText(tmax) +
                         " is not a finite number above 0: the time limit is 1800 s");
    }
}

void checkWindProfile(CheckReport& report, Findings& findings, const std::string& folder) {
    FallInputs& in = *report.inputs;
    WindProfileCheck& wind = report.wind;
    wind.requested = in.scenario.wdata;
    wind.path = in.scenario.atmfile;
    if (!wind.requested) {
        if (!wind.path.empty()) {
            findings.scenarioWarning(kwAtmfile,
                                     "atmfile is given but wdata is not true: the profile is not "
                                     "read, the constant wind (wazi, wvel) applies");
        }
        return;
    }
    wind.resolvedPath = resolvedPath(folder, wind.path);
    const std::string file = pathFrom(folder, wind.path);
    TextInput input;
    struct stat status;
    if (wind.path.empty()) {
        wind.whyNotReadable = "no atmfile is given";
    } else if (stat(file.c_str(), &status) != 0) {
        wind.whyNotReadable = systemReason();
    } else if (!S_ISREG(status.st_mode)) {
        wind.whyNotReadable = "not a regular file";
    } else if (!openRegularTextInput(input, file.c_str())) {
        wind.whyNotReadable = systemReason();
    } else {
        wind.readable = true;
    }
    LineBuffer lines;
    TextInput rows;
    if (openRegularTextInput(rows, file.c_str())) {
        loadWindProfile(in.windProfile, in.scenario, lines, rows);
        closeTextInput(rows);
    } else {
        useWindProfileRows(in.windProfile, in.scenario, in.windProfile.rows, 0);
    }
    wind.rows = in.windProfile.count;
    wind.inUse = in.scenario.wdata;
    for (int i = 0; i < wind.rows; ++i) {
        const double altitude = in.windProfile.rows[i].altitude;
        if (i == 0 || altitude < wind.lowest) wind.lowest = altitude;
        if (i == 0 || altitude > wind.highest) wind.highest = altitude;
    }
    if (wind.readable) {
        wind.rowsLeftOut = checkWindProfileLines(input, report.findings);
        closeTextInput(input);
    }
    if (!wind.readable) {
        std::string text =
            "wind profile " +
            (wind.path.empty() ? std::string("path") : "\"" + wind.resolvedPath + "\"") +
            " cannot be read (" + wind.whyNotReadable +
            "): kestro RUN silently uses the constant wind (wazi, wvel)";
        const std::string beside = folderOf(report.scenarioPath) + wind.path;
        if (!wind.path.empty() && wind.path[0] != '/' && !folderOf(report.scenarioPath).empty() &&
            stat(beside.c_str(), &status) == 0) {
            text +=
                "; a file of that name lies beside the scenario, but the path is taken "
                "from the working directory";
        }
        findings.scenarioWarning(wind.path.empty() ? kwWdata : kwAtmfile, text);
    } else if (wind.rows == 0) {
        findings.scenarioWarning(kwAtmfile,
                                 "the wind profile holds no row: the constant wind "
                                 "(wazi, wvel) applies");
    } else if (wind.rows == 1) {
        findings.scenarioWarning(kwAtmfile,
                                 "the wind profile holds a single row: it becomes the constant "
                                 "wind, azimuth " +
                                     numberText(in.windProfile.rows[0].azimuth) + ", speed " +
                                     numberText(in.windProfile.rows[0].speed) +
                                     " m/s, at every altitude");
    }
    if (wind.inUse && wind.highest < in.scenario.alt) {
        const WindProfileRow& top = in.windProfile.rows[in.windProfile.count - 1];
        findings.add(CheckedFile::windProfile, 0, -1, Severity::warning,
                     "the profile ends at " + numberText(wind.highest) +
                         " m, below the start at alt " + numberText(in.scenario.alt) +
                         " m: above it the top row's wind (azimuth " + numberText(top.azimuth) +
                         ", speed " + numberText(top.speed) + " m/s) is used");
        report.findings.back().profileBelowStart = true;
    }
}

int fileOrder(CheckedFile file) {
    switch (file) {
        case CheckedFile::scenario: return 0;
        case CheckedFile::precisionSettings: return 1;
        case CheckedFile::windProfile: return 2;
    }
    return 3;
}

// The checks on the scenario from `source`, the precision settings at `precisionPath` and the
// wind profile the scenario names.
CheckReport checkScenarioFrom(ScenarioSource& source, const char* scenarioPath,
                              const char* precisionPath, const CheckOptions& options) {
    CheckReport report;
    report.scenarioPath = scenarioPath;
    report.precisionPath = precisionPath;
    report.inputs = std::make_unique<FallInputs>();  // every record at its default
    FallInputs& in = *report.inputs;
    LineBuffer lines;
    Findings findings(report);

    // "Kestro.ini" as kestro RUN reads it: only a regular file.
    TextInput input;
    if (openRegularTextInput(input, precisionPath)) {
        report.precisionRead = true;
        readPrecisionSettings(in.precision, lines, input);
        closeTextInput(input);
        if (openRegularTextInput(input, precisionPath)) {
            checkSettingsLines(input, CheckedFile::precisionSettings, options, report.precisionLine,
                               report.findings);
            closeTextInput(input);
        }
    } else {
        struct stat status;
        if (stat(precisionPath, &status) == 0) {
            findings.add(CheckedFile::precisionSettings, 0, -1, Severity::warning,
                         "not a regular file: kestro ignores it and uses the default settings");
        }
    }

    if (!source.whyUnread.empty()) {
        report.whyNotOpened = source.whyUnread;
        return report;
    }
    if (!source.open(input)) {
        report.whyNotOpened = systemReason();
        return report;
    }
    report.scenarioOpened = true;
    report.verdict = readScenarioParameters(in.scenario, lines, input);
    const bool readError = input.readError;
    closeTextInput(input);
    if (source.open(input)) {
        checkSettingsLines(input, CheckedFile::scenario, options, report.scenarioLine,
                           report.findings);
        closeTextInput(input);
    }
    if (readError) {
        findings.add(CheckedFile::scenario, 0, -1, Severity::warning,
                     "reading stopped at a read error (a folder?): only the lines before it count");
    }
    report.lossAsRead = in.scenario.loss;
    checkValidity(report, findings);
    if (!report.verdict.accepted() && report.count(Severity::error) == 0) {
        findings.scenarioError(-1, "kestro's reader refuses the scenario");
    }

    checkWindProfile(report, findings, options.folder);
    report.valid = report.verdict.accepted() &&
                   (!report.wind.requested || windProfileIsFinite(in.windProfile));

    // The values the flight's set-up derives: density, loss limit, time limit, stop mode.
    IntegrationLoop loop;
    setUpTimeStepAndLimit(loop, in.precision);
    setUpStopCondition(loop, in.scenario);
    report.timeLimit = loop.timeLimit;
    report.stopMode = loop.stopMode;
    if (in.scenario.dia > 0.0 && in.scenario.mass > 0.0 && std::isfinite(in.scenario.dia) &&
        std::isfinite(in.scenario.mass)) {
        BodyModel body;
        BodyGeometryCache cache;
        setUpBody(body, cache, in.scenario);
        report.bodyDensity = body.bodyDensity;
        report.lossUsed = body.loss;
        checkBody(report, findings);
    }
    checkStart(report, findings);
    checkAngles(report, findings);
    checkStop(report, findings);
    checkPrecision(report, findings);

    std::stable_sort(report.findings.begin(), report.findings.end(),
                     [](const Finding& a, const Finding& b) {
                         if (fileOrder(a.file) != fileOrder(b.file))
                             return fileOrder(a.file) < fileOrder(b.file);
                         return a.line < b.line;
                     });
    return report;
}

}  // namespace

CheckReport checkScenario(const char* scenarioPath, const char* precisionPath,
                          const CheckOptions& options) {
    ScenarioSource source;
    source.path = scenarioPath;
    std::string piped;
    struct stat status;
    if (stat(scenarioPath, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        source.inMemory = true;
        if (readAllBytes(scenarioPath, piped, source.whyUnread)) source.bytes = piped;
    }
    return checkScenarioFrom(source, scenarioPath, precisionPath, options);
}

CheckReport checkScenario(const char* scenarioPath, std::string_view scenarioBytes,
                          const char* precisionPath, const CheckOptions& options) {
    ScenarioSource source;
    source.path = scenarioPath;
    source.inMemory = true;
    source.bytes = scenarioBytes;
    return checkScenarioFrom(source, scenarioPath, precisionPath, options);
}

}  // namespace kestro
