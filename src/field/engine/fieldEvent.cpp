#include "field/engine/fieldEvent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "base/fileInput.h"
#include "check/lineCheck.h"
#include "check/scenarioCheck.h"
#include "environment/environmentSample.h"
#include "environment/windProfile.h"
#include "field/engine/fieldMemory.h"
#include "flight/bodyModel.h"
#include "flight/fall.h"
#include "flight/fallRecords.h"
#include "settings/lineInput.h"
#include "settings/settingsSyntax.h"
#include "wind/inputFormat.h"

namespace kestro {

const FieldKey fieldKeys[] = {
    {"name", "text", "event name for titles and the run record (default: the file name)"},
    {"massmin", "kg", "lightest mass class, 1e-6 to 1e7 (default: mass)"},
    {"massmax", "kg", "heaviest mass class, 1e-6 to 1e7 (default: mass)"},
    {"masscount", "whole number", "mass classes, log-spaced, 1 to 1000 (default 1)"},
    {"density", "kg/m^3",
     "body density of every mass class, 100 to 25000 (default: from mass and dia)"},
    {"samples", "whole number", "Monte Carlo samples per mass class, 0 to 10^7 (default 0)"},
    {"seed", "whole number", "master seed, 0 to 2^64-1 (default 1)"},
    {"sigpos", "m", "1-sigma start position, north and east each, 0 to 100000 (default 0)"},
    {"sigalt", "m", "1-sigma start altitude, 0 to 100000 (default 0)"},
    {"sigvel", "m/s", "1-sigma start speed, 0 to 10000 (default 0)"},
    {"siginc", "degrees", "1-sigma inclination, 0 to 90 (default 0)"},
    {"sigazi", "degrees", "1-sigma azimuth, 0 to 180 (default 0)"},
    {"sigcw", "fraction", "1-sigma drag coefficient, 0 to 1 (default 0)"},
    {"sigdens", "fraction", "1-sigma body density, 0 to 1 (default 0)"},
    {"sigwvel", "fraction", "1-sigma wind speed, 0 to 1 (default 0)"},
    {"sigwazi", "degrees", "1-sigma wind direction, 0 to 180 (default 0)"},
    {"sigtnn", "K", "1-sigma sea-level temperature tnn, 0 to 50 (default 0)"},
    {"cubicity", "fraction",
     "shape between the sphere (0) and the cube (1) for the drag curves of --physics full or "
     "drag (default 0)"},
    {"sigcubicity", "fraction", "1-sigma shape, 0 to 1, drawn values kept in 0 to 1 (default 0)"},
    {"shape", "name",
     "sphere (cubicity 0) or cube (cubicity 1), in place of cubicity (default sphere)"},
    {"tumble", "factor",
     "frontal-area factor of a tumbling stone for the drag curves of --physics full or drag, "
     "0.5 to 2 (default 1)"},
    {"sigtumble", "factor",
     "1-sigma frontal-area factor, 0 to 1, drawn values kept in 0.5 to 2 "
     "(default 0)"},
    {"windperrow", "boolean", "draw every wind profile row on its own (default false)"},
    {"windsigma", "file",
     "rows of altitude (m) and 1-sigma (m/s) of the east and north wind each, by height "
     "(default: none)"},
    {"wind2", "file",
     "a second wind profile: half its difference from the first is the 1-sigma by height "
     "(default: none)"},
    {"windcorrelation", "m",
     "e-folding length of the wind's correlation over height, above 0 to 1000000 (default "
     "2000)"},
    {"windabovetop", "hold",
     "above a wind profile that ends below the start, fly on in its top row's wind (default: "
     "such a profile is refused)"},
    {"air", "file",
     "the sounding's temperature, pressure and humidity (kestro-wind --air) for the atmosphere of "
     "--physics full or atmosphere, relative to the working directory (default: none)"},
    {"elevation", "m",
     "height above mean sea level of the zero of alt and the wind profile's altitudes, -1000 to "
     "9000 (default 0)"},
    {"find", "lat lon kg [label]", "a recovered stone; may be given many times"},
};
const int fieldKeyCount = static_cast<int>(std::size(fieldKeys));

namespace {

constexpr std::size_t maximumFileBytes = 64u << 20;  // an event or profile beyond this is junk
constexpr int maximumMassCount = 1000;
constexpr long long maximumSamples = 10000000;
// kg: a milligram is dust that the air stops at once; ten thousand tonnes is far past any body
// that reaches the ground whole (the largest meteorite known is 60 t).
constexpr double lightestMass = 1e-6;
constexpr double heaviestMass = 1e7;
// kg/m^3: below the loosest aggregate and above osmium (22,600), the densest element.
constexpr double lowestDensity = 100.0;
constexpr double highestDensity = 25000.0;
// 1-sigma limits far beyond any measured fall: 100 km of position or altitude is no
// triangulation at all, 10 km/s exceeds a dark flight's whole start speed, and angles are at
// most a quarter turn (inclination) or half a turn (azimuths) away.
constexpr double widestPositionSigma = 100000.0;  // m
constexpr double widestSpeedSigma = 10000.0;      // m/s
constexpr double widestInclinationSigma = 90.0;   // degrees
constexpr double widestAzimuthSigma = 180.0;      // degrees
// m above mean sea level for the zero of the altitudes: the shore of the Dead Sea lies 430 m
// below it and no land rises 9000 m above it.
constexpr double lowestElevation = -1000.0;
constexpr double highestElevation = 9000.0;
// K: tnn is fitted to a sounding (kestro-wind) or taken from a climate; a fit that moves by
// 50 K with the levels chosen is no fit, and 3 sigma of 50 K below an ordinary 15 C already
// leaves the density model no air above 21 km.
constexpr double widestTnnSigma = 50.0;
// m: a correlation over 1000 km of height holds the whole atmosphere as one; any longer one
// flies the same.
constexpr double longestWindCorrelation = 1e6;

// The shapes whose drag is measured, by name, as the cubicity of the curves: the sphere and the
// cube face on are the two curves themselves; no other shape has a curve to stand on.
struct NamedShape {
    const char* name;
    double cubicity;
};
constexpr NamedShape namedShapes[] = {{"sphere", 0.0}, {"cube", 1.0}};

std::uint64_t fnv1a(std::uint64_t hash, const std::string& bytes) {
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // A separator, so that moving bytes from one file to the next changes the hash.
    hash ^= 0xffu;
    hash *= 1099511628211ull;
    return hash;
}

// The bytes of a regular file of at most maximumFileBytes, or false with the reason.
bool readBytes(const std::string& path, std::string& bytes, std::string& why) {
    return readWholeFile(path, maximumFileBytes, bytes, why);
}

// The settings readers' input over bytes already read, so that what they parse is the very
// bytes the fingerprint covers. Empty bytes read as an empty file (fmemopen takes no size 0).
bool openBytesInput(TextInput& input, const std::string& bytes) {
    input = TextInput{};
    input.file = bytes.empty() ? std::fopen("/dev/null", "rb")
                               : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    return input.file != nullptr;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The key a misspelt one was probably meant to be, by the checker's own rule, among the scenario
// keys and the ensemble keys.
std::string nearestKey(const std::string& key) {
    CheckOptions options;
    for (int k = 0; k < fieldKeyCount; ++k) options.extraKeys.emplace_back(fieldKeys[k].name);
    return nearestKnownKey(key, CheckedFile::scenario, options);
}

int fieldKeyIndex(const std::string& key) {
    for (int k = 0; k < fieldKeyCount; ++k) {
        if (key == fieldKeys[k].name) return k;
    }
    return -1;
}

// A whole value as one decimal number: optional blanks around it, nothing else.
bool parseNumber(const std::string& value, double& number) {
    const std::string text = trimmed(value);
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;  // from_chars takes no plus sign
    const auto [stop, error] = std::from_chars(begin, end, number, std::chars_format::general);
    return error == std::errc{} && stop == end && std::isfinite(number);
}

bool parseWhole(const std::string& value, unsigned long long& number) {
    const std::string text = trimmed(value);
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, number, 10);
    return error == std::errc{} && stop == end;
}

struct EventReader {
    const std::string& path;
    std::vector<Fault>& errors;
    FieldEnsemble& ensemble;
    bool seen[64] = {};
    int (&keyLines)[64];  // the line that sets each ensemble key (0: not given)
    bool massMinGiven = false;
    bool massMaxGiven = false;

    void fail(int line, const std::string& text) { errors.push_back({path, line, text}); }

    void applyField(int line, int index, const std::string& key, const std::string& value) {
        if (index != fieldKeyIndex("find")) {
            if (seen[index]) fail(line, "'" + key + "' given twice");
            seen[index] = true;
            keyLines[index] = line;
        }
        const std::string name = fieldKeys[index].name;
        double number = 0.0;
        unsigned long long whole = 0;
        auto needNumber = [&](double low, double high, const char* range) {
            if (!parseNumber(value, number)) {
                fail(line, "'" + key + "' needs a number, not '" + value + "'");
                return false;
            }
            if (!(number >= low && number <= high)) {
                fail(line, "'" + key + "' is " + trimmed(value) + ", out of range (" + range + ")");
                return false;
            }
            return true;
        };
        auto needWhole = [&](unsigned long long low, unsigned long long high, const char* range) {
            if (!parseWhole(value, whole)) {
                // A negative whole number is a number out of range, not a wrong kind of text.
                double signedValue = 0.0;
                const std::string text = trimmed(value);
                if (!text.empty() && text[0] == '-' && parseNumber(text, signedValue) &&
                    signedValue == std::trunc(signedValue)) {
                    fail(line, "'" + key + "' is " + text + ", out of range (" + range + ")");
                } else {
                    fail(line, "'" + key + "' needs a whole number, not '" + value + "'");
                }
                return false;
            }
            if (whole < low || whole > high) {
                fail(line, "'" + key + "' is " + trimmed(value) + ", out of range (" + range + ")");
                return false;
            }
            return true;
        };
        FieldUncertainties& sigma = ensemble.sigma;
        if (name == "name") {
            ensemble.name = trimmed(value);
        } else if (name == "massmin") {
            if (needNumber(lightestMass, heaviestMass, "1e-6 to 1e7 kg")) {
                ensemble.lowestMass = number;
            }
            massMinGiven = true;
        } else if (name == "massmax") {
            if (needNumber(lightestMass, heaviestMass, "1e-6 to 1e7 kg")) {
                ensemble.highestMass = number;
            }
            massMaxGiven = true;
        } else if (name == "masscount") {
            if (needWhole(1, maximumMassCount, "1 to 1000")) {
                ensemble.massCount = static_cast<int>(whole);
            }
        } else if (name == "density") {
            if (needNumber(lowestDensity, highestDensity, "100 to 25000 kg/m^3")) {
                ensemble.density = number;
            }
        } else if (name == "samples") {
            if (needWhole(0, maximumSamples, "0 to 10000000")) {
                ensemble.samples = static_cast<int>(whole);
            }
        } else if (name == "seed") {
            if (needWhole(0, std::numeric_limits<unsigned long long>::max(), "0 to 2^64-1")) {
                ensemble.seed = whole;
            }
        } else if (name == "windperrow") {
            const std::string flag = lowerCase(trimmed(value));
            if (flag != "true" && flag != "false") {
                fail(line, "'" + key + "' needs true or false, not '" + value + "'");
            }
            sigma.windPerRow = flag == "true";
        } else if (name == "windabovetop") {
            const std::string choice = lowerCase(trimmed(value));
            if (choice != "hold") {
                fail(line, "'" + key + "' takes only hold (fly on in the top row's wind), not '" +
                               value + "'");
            }
            ensemble.holdWindAboveTop = choice == "hold";
        } else if (name == "windsigma" || name == "wind2") {
            WindByHeight& byHeight = ensemble.windByHeight;
            if (!byHeight.path.empty()) {
                fail(line,
                     "windsigma and wind2 both give the wind's uncertainty by height; give "
                     "one");
            } else if (trimmed(value).empty()) {
                fail(line, "'" + key + "' needs a file name");
            }
            byHeight.path = trimmed(value);
            byHeight.secondProfile = name == "wind2";
        } else if (name == "windcorrelation") {
            if (!parseNumber(value, number)) {
                fail(line, "'" + key + "' needs a number, not '" + value + "'");
            } else if (!(number > 0.0 && number <= longestWindCorrelation)) {
                fail(line, "'" + key + "' is " + trimmed(value) +
                               ", out of range (above 0 to 1000000 m)");
            } else {
                ensemble.windByHeight.correlation = number;
                ensemble.windByHeight.correlationGiven = true;
            }
        } else if (name == "air") {
            ensemble.air = trimmed(value);
            if (ensemble.air.empty()) fail(line, "'air' needs a file name");
        } else if (name == "shape") {
            applyShape(line, value);
        } else if (name == "find") {
            applyFind(line, value);
        } else if (name == "elevation") {
            if (needNumber(lowestElevation, highestElevation, "-1000 to 9000 m")) {
                ensemble.elevation = number;
                ensemble.elevationGiven = true;
            }
        } else {
            bool ok = false;
            if (name == "sigcw" || name == "sigdens" || name == "sigwvel") {
                ok = needNumber(0.0, 1.0, "0 to 1");
            } else if (name == "sigpos" || name == "sigalt") {
                ok = needNumber(0.0, widestPositionSigma, "0 to 100000 m");
            } else if (name == "sigvel") {
                ok = needNumber(0.0, widestSpeedSigma, "0 to 10000 m/s");
            } else if (name == "siginc") {
                ok = needNumber(0.0, widestInclinationSigma, "0 to 90 degrees");
            } else if (name == "sigtnn") {
                ok = needNumber(0.0, widestTnnSigma, "0 to 50 K");
            } else if (name == "cubicity" || name == "sigcubicity" || name == "sigtumble") {
                ok = needNumber(0.0, 1.0, "0 to 1");
            } else if (name == "tumble") {
                ok = needNumber(smallestTumbleFactor, largestTumbleFactor, "0.5 to 2");
            } else {
                ok = needNumber(0.0, widestAzimuthSigma, "0 to 180 degrees");
            }
            if (!ok) return;
            if (name == "sigpos") sigma.position = number;
            if (name == "sigalt") sigma.altitude = number;
            if (name == "sigvel") sigma.speed = number;
            if (name == "siginc") sigma.inclination = number;
            if (name == "sigazi") sigma.azimuth = number;
            if (name == "sigcw") sigma.dragCoefficient = number;
            if (name == "sigdens") sigma.density = number;
            if (name == "sigwvel") sigma.windSpeed = number;
            if (name == "sigwazi") sigma.windDirection = number;
            if (name == "sigtnn") sigma.tnn = number;
            if (name == "cubicity") ensemble.cubicity = number;
            if (name == "sigcubicity") sigma.cubicity = number;
            if (name == "tumble") ensemble.tumble = number;
            if (name == "sigtumble") sigma.tumble = number;
        }
    }

    // The shapes the drag curves are measured for, by name: the two ends of the cubicity.
    void applyShape(int line, const std::string& value) {
        const std::string shape = lowerCase(trimmed(value));
        for (const NamedShape& known : namedShapes) {
            if (shape == known.name) {
                ensemble.shape = known.name;
                ensemble.cubicity = known.cubicity;
                return;
            }
        }
        fail(line, "'shape' is '" + trimmed(value) + "', not a known shape (sphere, cube)");
    }

    void applyFind(int line, const std::string& value) {
        std::istringstream words(value);
        std::string latText, lonText, massText;
        words >> latText >> lonText >> massText;
        std::string label;
        std::getline(words, label);
        FieldFind find;
        find.line = line;
        find.label = trimmed(label);
        if (!parseNumber(latText, find.latitude) || !parseNumber(lonText, find.longitude) ||
            !parseNumber(massText, find.mass)) {
            fail(line,
                 "'find' needs latitude, longitude (degrees) and mass (kg), not '" + value + "'");
            return;
        }
        if (std::fabs(find.latitude) > 90.0 || std::fabs(find.longitude) > 360.0) {
            fail(line, "'find' lies outside the earth's coordinates (latitude " + latText +
                           ", longitude " + lonText + ")");
            return;
        }
        if (!(find.mass > 0.0)) {
            fail(line, "'find' needs a mass above 0 kg, not " + massText);
            return;
        }
        ensemble.finds.push_back(find);
    }
};

// The ensemble pass over the event's lines: every key must be known.
void readEnsembleKeys(const std::string& path, const std::string& bytes, FieldEnsemble& ensemble,
                      std::vector<Fault>& errors, bool& massMinGiven, bool& massMaxGiven,
                      int (&keyLines)[64]) {
    EventReader reader{path, errors, ensemble, {}, keyLines};
    // The settings readers' line rules; a line they would cut or read in pieces is refused.
    const std::vector<std::string> lines = textLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        const std::string& line = lines[i];
        if (const char* fault = wholeLineFault(line)) {
            reader.fail(lineNumber, fault);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;  // no key on this line, as kestro reads it
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        const std::string lower = lowerCase(key);
        const int keyword = findKeyword(key.c_str());
        if (keyword >= kwHpdt) {
            reader.fail(lineNumber, "'" + key + "' belongs in Kestro.ini, not in the event");
        } else if (keyword >= 0) {
            continue;  // a scenario key: the scenario reader takes it
        } else if (const int index = fieldKeyIndex(lower); index >= 0) {
            reader.applyField(lineNumber, index, key, value);
        } else if (lower != trimmed(lower) && findKeyword(trimmed(lower).c_str()) >= 0) {
            reader.fail(lineNumber, "'" + key +
                                        "' has a blank around the key, which makes it "
                                        "unknown; write '" +
                                        trimmed(lower) + "='");
        } else {
            const std::string suggestion = nearestKey(lower);
            reader.fail(
                lineNumber,
                "unknown key '" + key + "'" +
                    (suggestion.empty() ? std::string{} : "; did you mean '" + suggestion + "'?"));
        }
    }
    const int shapeLine = keyLines[fieldKeyIndex("shape")];
    if (shapeLine != 0 && keyLines[fieldKeyIndex("cubicity")] != 0) {
        reader.fail(shapeLine, "give shape or cubicity, not both");
    }
    massMinGiven = reader.massMinGiven;
    massMaxGiven = reader.massMaxGiven;
}

// Fills in the mass range from the scenario's mass when none is given; the fault, if any.
std::string judgeMassRange(FieldEnsemble& ensemble, double scenarioMass, bool minGiven,
                           bool maxGiven) {
    if (minGiven != maxGiven) return "give both massmin and massmax, or neither";
    if (!minGiven) {
        ensemble.lowestMass = scenarioMass;
        ensemble.highestMass = scenarioMass;
        if (ensemble.massCount > 1) return "masscount above 1 needs massmin and massmax";
        return {};
    }
    if (ensemble.lowestMass > ensemble.highestMass) return "massmin is above massmax";
    if (ensemble.massCount == 1 && ensemble.lowestMass != ensemble.highestMass) {
        return "masscount 1 needs massmin equal to massmax";
    }
    if (ensemble.massCount > 1 && ensemble.lowestMass == ensemble.highestMass) {
        return "massmin equals massmax: masscount must be 1";
    }
    return {};
}

// The checks of kestro-check on the event, its precision settings and its wind profile, with the
// ensemble keys known. A line that already has an error of the event reader gets no second one.
// A wind profile line that does not read as a row: the first few are named, the rest counted.
constexpr int mostProfileLinesNamed = 5;

// What a wind profile that reads badly looks like instead, for the message that refuses it.
std::string rawSoundingHint(const std::string& windBytes) {
    const std::optional<InputFormat> format =
        recogniseFormat(std::string_view(windBytes).substr(0, formatHeadLength));
    if (!format) {
        return "a wind profile holds rows of altitude (m), azimuth (degrees, from where the wind "
               "blows) and speed (m/s), and may hold a temperature (K)";
    }
    std::string kind;
    switch (*format) {
        case InputFormat::wyoming: kind = "a University of Wyoming sounding"; break;
        case InputFormat::igra2: kind = "an IGRA 2 sounding"; break;
        case InputFormat::grib: kind = "a GRIB file"; break;
        case InputFormat::csv: kind = "a table with named columns"; break;
    }
    return "this looks like " + kind +
           ", not a wind profile: convert it first with kestro-wind FILE -o PROFILE";
}

// True when the checks refused the scenario itself with a reason of their own.
bool runScenarioChecks(FieldInputs& inputs, const std::string& eventBytes,
                       const std::string& windBytes, const std::string& folder,
                       std::vector<Fault>& errors, std::size_t errorsBefore) {
    CheckOptions options;
    for (int k = 0; k < fieldKeyCount; ++k) options.extraKeys.emplace_back(fieldKeys[k].name);
    options.folder = folder;
    const std::string precision = inputs.precisionPath.empty()
                                      ? pathFrom(folder, precisionSettingsFileName)
                                      : inputs.precisionPath;
    const CheckReport report =
        checkScenario(inputs.eventPath.c_str(), eventBytes, precision.c_str(), options);
    const bool readerFoundErrors = errors.size() != errorsBefore;
    std::vector<long> eventLinesWithErrors;
    for (std::size_t i = errorsBefore; i < errors.size(); ++i) {
        if (errors[i].file == inputs.eventPath) eventLinesWithErrors.push_back(errors[i].line);
    }
    std::vector<long> refusedLines;  // of the event, by the checks' own errors
    bool scenarioRefused = false;
    std::vector<Fault> spoiltRows;
    bool belowStart = false;
    Fault belowStartMessage;
    for (const Finding& finding : report.findings) {
        Fault message;
        switch (finding.file) {
            case CheckedFile::scenario: message.file = inputs.eventPath; break;
            case CheckedFile::precisionSettings: message.file = precision; break;
            case CheckedFile::windProfile: message.file = report.wind.path; break;
        }
        message.line = finding.line;
        message.text = finding.text;
        const bool lineHasError =
            finding.file == CheckedFile::scenario &&
            std::find(eventLinesWithErrors.begin(), eventLinesWithErrors.end(), finding.line) !=
                eventLinesWithErrors.end();
        if (lineHasError) continue;
        if (finding.notANumber && finding.file == CheckedFile::scenario) {
            // kestro RUN would fly it as 0; a field is not flown from a value nobody wrote.
            const std::size_t said = message.text.find(" does not start with a");
            if (said != std::string::npos) message.text.resize(said);
            message.text += " is not a number";
            errors.push_back(message);
            continue;
        }
        if (finding.file == CheckedFile::windProfile && finding.spoilsProfile) {
            // A field flown from a profile that reads otherwise than it looks would look right.
            spoiltRows.push_back(message);
            continue;
        }
        if (finding.profileBelowStart) {
            belowStart = !inputs.ensemble.holdWindAboveTop;
            belowStartMessage = message;
            continue;
        }
        // One fault is one message: with the ensemble keys already refused, the scenario's
        // own errors would repeat them.
        if (finding.severity == Severity::error && !readerFoundErrors) {
            errors.push_back(message);
            if (finding.file == CheckedFile::scenario) {
                scenarioRefused = true;
                refusedLines.push_back(finding.line);
            }
        } else if (finding.severity == Severity::warning) {
            inputs.warnings.push_back(message);
        }
    }
    // A warning on a line the checks refuse says why (a decimal comma that made a mass 0).
    for (const Fault& warning : inputs.warnings) {
        const bool onRefusedLine =
            warning.line > 0 && warning.file == inputs.eventPath &&
            std::find(refusedLines.begin(), refusedLines.end(), warning.line) != refusedLines.end();
        if (onRefusedLine) errors.push_back(warning);
    }
    if (!spoiltRows.empty()) {
        // What the file seems to be first, then the first lines that show it.
        std::vector<long> lines;
        for (const Fault& row : spoiltRows) {
            if (lines.empty() || lines.back() != row.line) lines.push_back(row.line);
        }
        const std::string count = std::to_string(lines.size());
        errors.push_back({report.wind.path, 0,
                          (lines.size() == 1 ? "1 line does" : count + " lines do") +
                              std::string(" not read as profile rows: ") +
                              rawSoundingHint(windBytes)});
        for (const Fault& row : spoiltRows) {
            const auto at = std::find(lines.begin(), lines.end(), row.line);
            if (at - lines.begin() < mostProfileLinesNamed) errors.push_back(row);
        }
    } else if (belowStart) {
        // Where the rows themselves are wrong, their top is no news.
        belowStartMessage.text +=
            "; add windabovetop=hold to the event to fly on in that wind, "
            "or give a profile that reaches the start";
        errors.push_back(belowStartMessage);
    }
    return scenarioRefused;
}

// The precision settings: from `given` when it is not empty (then it must be readable), else
// from `fallback` when that is a regular file. Their bytes land in `bytes`, their path in
// inputs.precisionPath; false, with the fault, when they cannot be read.
bool readPrecisionFile(const std::string& given, const std::string& fallback, FieldInputs& inputs,
                       PrecisionSettings& precision, LineBuffer& lines, std::string& bytes,
                       std::vector<Fault>& errors) {
    std::string why;
    if (!given.empty()) {
        if (!readBytes(given, bytes, why)) {
            errors.push_back({given, 0, "cannot read the precision settings: " + why});
            return false;
        }
        inputs.precisionPath = given;
    } else if (isRegularFile(fallback)) {
        inputs.precisionPath = fallback;
        if (!readBytes(inputs.precisionPath, bytes, why)) {
            errors.push_back({inputs.precisionPath, 0, "cannot read: " + why});
            return false;
        }
    }
    if (inputs.precisionPath.empty()) return true;
    TextInput input;
    if (!openBytesInput(input, bytes)) {
        errors.push_back({inputs.precisionPath, 0, "cannot open the precision settings"});
        return false;
    }
    readPrecisionSettings(precision, lines, input);
    closeTextInput(input);
    return true;
}

// The event's bytes and the scenario the scenario reader makes of them, with its verdict;
// false, with the fault, when the event cannot be read.
bool readEventScenario(const std::string& path, std::string& bytes, ScenarioParameters& scenario,
                       LineBuffer& lines, ScenarioVerdict& verdict, std::vector<Fault>& errors) {
    std::string why;
    if (!readBytes(path, bytes, why)) {
        errors.push_back({path, 0, "cannot read the event: " + why});
        return false;
    }
    TextInput input;
    if (!openBytesInput(input, bytes)) {
        errors.push_back({path, 0, "cannot open the event"});
        return false;
    }
    verdict = readScenarioParameters(scenario, lines, input);
    closeTextInput(input);
    return true;
}

// The ensemble's name when none is given, and the judgements across keys: the mass range (only
// when every key was understood, so that one fault is one message) and the number of falls.
void completeEnsemble(FieldEnsemble& ensemble, const std::string& eventPath, double scenarioMass,
                      bool massMinGiven, bool massMaxGiven, std::vector<Fault>& errors,
                      std::size_t errorsBefore) {
    if (ensemble.name.empty()) {
        const auto slash = eventPath.find_last_of('/');
        ensemble.name = slash == std::string::npos ? eventPath : eventPath.substr(slash + 1);
    }
    if (errors.size() == errorsBefore) {
        const std::string fault =
            judgeMassRange(ensemble, scenarioMass, massMinGiven, massMaxGiven);
        if (!fault.empty()) errors.push_back({eventPath, 0, fault});
    }
    const long long total =
        static_cast<long long>(ensemble.massCount) * (static_cast<long long>(ensemble.samples) + 1);
    if (total > maximumFalls) {
        errors.push_back({eventPath, 0,
                          "masscount x (samples + 1) is " + std::to_string(total) +
                              " falls, more than the " + std::to_string(maximumFalls) +
                              " a field may have"});
    }
}

// The wind profile the scenario names (wdata=true), taken from `folder`: its bytes land in
// `bytes` and its rows in in.windProfile; a profile that cannot be read, has no row or holds a
// number that is not finite is a fault.
void readEventWindProfile(FallInputs& in, const std::string& folder, FieldInputs& inputs,
                          LineBuffer& lines, std::string& bytes, std::vector<Fault>& errors) {
    inputs.windPath = in.scenario.atmfile;
    std::string why;
    if (!readBytes(pathFrom(folder, inputs.windPath), bytes, why)) {
        errors.push_back({inputs.windPath, 0,
                          "cannot read the wind profile (wdata=true; the path is relative to "
                          "the working directory): " +
                              why});
        return;
    }
    TextInput input;
    if (!openBytesInput(input, bytes)) {
        errors.push_back({inputs.windPath, 0, "cannot open the wind profile"});
        return;
    }
    // The very bytes the fingerprint covers.
    loadWindProfile(in.windProfile, in.scenario, lines, input);
    closeTextInput(input);
    if (in.windProfile.count == 0) {
        errors.push_back({inputs.windPath, 0, "the wind profile holds no row"});
    } else if (!windProfileIsFinite(in.windProfile)) {
        errors.push_back({inputs.windPath, 0,
                          "the wind profile holds a number that is "
                          "not finite"});
    }
}

// m/s: a 1-sigma of 100 m/s in one wind component is no measurement; the strongest jet
// streams blow about that hard.
constexpr double widestWindSigma = 100.0;

// One row of a windsigma file.
struct HeightSigma {
    double altitude;  // m, on the wind profile's scale
    double sigma;     // m/s, of the east and north wind each
};

// The fields of a row: numbers separated by blanks, tabs, commas or semicolons, as a wind
// profile's are.
std::vector<std::string> rowFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == ',' || c == ';') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// The rows of a windsigma file, altitudes ascending; false with the first bad line's fault.
// Blank lines and lines that start with '#' are skipped: kestro RUN never reads this file.
bool readSigmaRows(const std::string& path, const std::string& bytes,
                   std::vector<HeightSigma>& rows, std::vector<Fault>& errors) {
    const std::vector<std::string> lines = textLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        if (const char* fault = wholeLineFault(lines[i])) {
            errors.push_back({path, line, fault});
            return false;
        }
        const std::string text = trimmed(lines[i]);
        if (text.empty() || text[0] == '#') continue;
        const std::vector<std::string> fields = rowFields(text);
        HeightSigma row{};
        if (fields.size() != 2) {
            errors.push_back({path, line,
                              "a row holds 2 numbers, altitude (m) and the wind's 1-sigma (m/s), "
                              "not '" +
                                  text + "'"});
            return false;
        }
        if (!parseNumber(fields[0], row.altitude) || !parseNumber(fields[1], row.sigma)) {
            errors.push_back({path, line, "'" + text + "' is not two numbers"});
            return false;
        }
        if (!(row.sigma >= 0.0 && row.sigma <= widestWindSigma)) {
            errors.push_back(
                {path, line,
                 "the wind's 1-sigma " + fields[1] + " m/s is out of range (0 to 100 m/s)"});
            return false;
        }
        if (!rows.empty() && !(row.altitude > rows.back().altitude)) {
            errors.push_back({path, line,
                              "altitudes must ascend: " + fields[0] + " m after " +
                                  numberText(rows.back().altitude) + " m"});
            return false;
        }
        rows.push_back(row);
    }
    if (rows.empty()) errors.push_back({path, 0, "holds no row of altitude and sigma"});
    return !rows.empty();
}

// The fraction of the way from a to b that z lies, held to 0..1 (the ends' values beyond them).
double fractionBetween(double a, double b, double z) {
    return std::clamp((z - a) / (b - a), 0.0, 1.0);
}

// The windsigma rows' 1-sigma at altitude z: linear between rows, the end rows' beyond them.
double sigmaAt(const std::vector<HeightSigma>& rows, double z) {
    const auto above = std::upper_bound(
        rows.begin(), rows.end(), z, [](double h, const HeightSigma& r) { return h < r.altitude; });
    if (above == rows.begin()) return rows.front().sigma;
    if (above == rows.end()) return rows.back().sigma;
    const HeightSigma& low = *(above - 1);
    const double f = fractionBetween(low.altitude, above->altitude, z);
    return low.sigma + (above->sigma - low.sigma) * f;
}

// A profile's wind vector (north, east; m/s) at altitude z: the rows' vectors linear between
// rows, the end rows' beyond them.
Vector3 profileVectorAt(const WindProfile& profile, double z) {
    const WindProfileRow* begin = profile.rows;
    const WindProfileRow* end = profile.rows + profile.count;
    const WindProfileRow* above = std::upper_bound(
        begin, end, z, [](double h, const WindProfileRow& r) { return h < r.altitude; });
    if (above == begin) return windVectorOf(begin->azimuth, begin->speed);
    if (above == end) return windVectorOf((end - 1)->azimuth, (end - 1)->speed);
    const WindProfileRow& low = *(above - 1);
    const double f = fractionBetween(low.altitude, above->altitude, z);
    const Vector3 a = windVectorOf(low.azimuth, low.speed);
    const Vector3 b = windVectorOf(above->azimuth, above->speed);
    return Vector3{a.x + (b.x - a.x) * f, 0.0, a.z + (b.z - a.z) * f};
}

// The second profile (wind2): judged line by line as the first is, then read; false with the
// faults (the first few bad lines).
bool readSecondProfile(const std::string& path, const std::string& bytes,
                       const ScenarioParameters& scenario, LineBuffer& lines, WindProfile& second,
                       FieldInputs& inputs, std::vector<Fault>& errors) {
    TextInput input;
    if (!openBytesInput(input, bytes)) {
        errors.push_back({path, 0, "cannot open the second wind profile"});
        return false;
    }
    std::vector<Finding> findings;
    checkWindProfileLines(input, findings);
    closeTextInput(input);
    int named = 0;
    for (const Finding& finding : findings) {
        if (finding.severity == Severity::error || finding.spoilsProfile) {
            if (named++ < mostProfileLinesNamed)
                errors.push_back({path, finding.line, finding.text});
        } else {
            inputs.warnings.push_back({path, finding.line, finding.text});
        }
    }
    if (named > 0) return false;
    if (!openBytesInput(input, bytes)) {
        errors.push_back({path, 0, "cannot open the second wind profile"});
        return false;
    }
    ScenarioParameters ignored = scenario;
    loadWindProfile(second, ignored, lines, input);
    closeTextInput(input);
    if (second.count == 0) {
        errors.push_back({path, 0, "the second wind profile holds no row"});
        return false;
    }
    if (!windProfileIsFinite(second)) {
        errors.push_back({path, 0, "the second wind profile holds a number that is not finite"});
        return false;
    }
    return true;
}

// The wind's 1-sigma at each row of `profile`, from the windsigma file (each component the
// file's sigma, linear in altitude) or the second profile (wind2: each component half the
// difference of the two profiles' winds, the second's taken at the first's altitudes). The
// file's bytes land in `bytes` for the fingerprint; false with the faults.
bool readWindSigma(const WindProfile& profile, const std::string& folder,
                   const ScenarioParameters& scenario, LineBuffer& lines, FieldInputs& inputs,
                   int keyLine, std::string& bytes, std::vector<Fault>& errors) {
    const WindByHeight& byHeight = inputs.ensemble.windByHeight;
    const std::string& path = byHeight.path;
    std::string why;
    if (!readBytes(pathFrom(folder, path), bytes, why)) {
        // The event's line, which names the file: the file itself has no line to name.
        errors.push_back({inputs.eventPath, keyLine,
                          std::string("cannot read ") +
                              (byHeight.secondProfile ? "wind2" : "windsigma") + " '" + path +
                              "' (relative to the working directory): " + why});
        return false;
    }
    std::vector<WindSigmaRow>& sigma = inputs.windSigmaRows;
    sigma.assign(static_cast<std::size_t>(profile.count), WindSigmaRow{});
    if (!byHeight.secondProfile) {
        std::vector<HeightSigma> rows;
        if (!readSigmaRows(path, bytes, rows, errors)) return false;
        for (int r = 0; r < profile.count; ++r) {
            const double s = sigmaAt(rows, profile.rows[r].altitude);
            sigma[static_cast<std::size_t>(r)] = WindSigmaRow{s, s};
        }
        return true;
    }
    const auto second = std::make_unique<WindProfile>();
    if (!readSecondProfile(path, bytes, scenario, lines, *second, inputs, errors)) return false;
    for (int r = 0; r < profile.count; ++r) {
        const WindProfileRow& row = profile.rows[r];
        const Vector3 first = windVectorOf(row.azimuth, row.speed);
        const Vector3 other = profileVectorAt(*second, row.altitude);
        // Half the difference: the spread (standard deviation) of the two soundings taken as a
        // two-member ensemble of the wind at the fall.
        sigma[static_cast<std::size_t>(r)] =
            WindSigmaRow{0.5 * std::fabs(first.z - other.z), 0.5 * std::fabs(first.x - other.x)};
    }
    return true;
}

// The keys of the wind by height that only make sense together: one profile to draw it on,
// and no second drawing of each row (windperrow) beside it.
void judgeWindByHeight(const FieldInputs& inputs, bool profileGiven, const int (&keyLines)[64],
                       std::vector<Fault>& errors) {
    const WindByHeight& byHeight = inputs.ensemble.windByHeight;
    const char* key = byHeight.secondProfile ? "wind2" : "windsigma";
    auto fail = [&](const char* at, const std::string& text) {
        errors.push_back({inputs.eventPath, keyLines[fieldKeyIndex(at)], text});
    };
    if (byHeight.path.empty()) {
        if (byHeight.correlationGiven) {
            fail("windcorrelation",
                 "windcorrelation needs windsigma or wind2, whose draws it "
                 "correlates over height");
        }
        return;
    }
    if (inputs.ensemble.sigma.windPerRow) {
        fail("windperrow",
             std::string("windperrow and ") + key + " both draw each profile row's wind; give one");
    }
    if (!profileGiven) {
        fail(key, std::string(key) +
                      " needs a wind profile (wdata=true, atmfile) of at least two "
                      "rows to draw the wind by height on");
    }
}

// The sounding's air the event names (air=FILE), taken from `folder` as the wind profile is: its
// bytes land in `bytes` and its table in inputs.air; a file that cannot be read or holds a line
// that is not a row of air is a fault at that line.
void readEventAir(const std::string& folder, FieldInputs& inputs, std::string& bytes,
                  std::vector<Fault>& errors) {
    const std::string& path = inputs.ensemble.air;
    std::string why;
    if (!readBytes(pathFrom(folder, path), bytes, why)) {
        errors.push_back(
            {path, 0,
             "cannot read the air (air=; the path is relative to the working directory): " + why});
        return;
    }
    auto air = std::make_shared<SoundingAir>();
    long line = 0;
    if (!readSoundingAir(bytes, *air, line, why)) {
        errors.push_back({path, line, why});
        return;
    }
    inputs.air = std::move(air);
}

// Finds more than this factor outside the mass classes are worth a word: within it, the
// nearest class is a fair match.
constexpr double findMassTolerance = 2.0;

// The ensemble values that are legal but look like a unit slip, as warnings at their lines.
void warnOfUnitSlips(FieldInputs& inputs, const int (&keyLines)[64]) {
    const FieldEnsemble& e = inputs.ensemble;
    const ScenarioParameters& s = inputs.scenario;
    auto warn = [&](const char* key, const std::string& text) {
        inputs.warnings.push_back({inputs.eventPath, keyLines[fieldKeyIndex(key)], text});
    };
    if (e.density > 0.0 &&
        !(e.density >= lowestPlausibleDensity && e.density <= highestPlausibleDensity)) {
        warn("density", "density " + numberText(e.density) +
                            " kg/m^3 is outside about 300 to 8000 (stone about 3500, iron about "
                            "7800): a unit slip? density is in kg/m^3");
    }
    if (e.highestMass > heaviestPlausibleMass && keyLines[fieldKeyIndex("massmax")] != 0) {
        warn("massmax", "massmax " + numberText(e.highestMass) +
                            " kg is above 60 t, the largest meteorite known: written in grams? "
                            "masses are in kg");
    }
    // A spread as wide as the value itself is no measurement: most likely the value or its
    // sigma is in another unit (km for m).
    const struct {
        const char* key;
        double sigma;
        double limit;
        const char* against;
        const char* unit;
    } spreads[] = {
        {"sigalt", e.sigma.altitude, 0.5 * s.alt, "half of alt", "m"},
        {"sigpos", e.sigma.position, s.alt, "alt", "m"},
        {"sigvel", e.sigma.speed, 0.5 * s.vel, "half of vel", "m/s"},
    };
    for (const auto& spread : spreads) {
        if (spread.sigma > 0.0 && spread.sigma > spread.limit) {
            warn(spread.key, std::string(spread.key) + " " + numberText(spread.sigma) + " " +
                                 spread.unit + " is more than " + spread.against + " (" +
                                 numberText(spread.limit) + " " + spread.unit +
                                 "): a unit slip in the value or its sigma?");
        }
    }
    const double lowest = e.lowestMass / findMassTolerance;
    const double highest = e.highestMass * findMassTolerance;
    for (const FieldFind& find : e.finds) {
        if (find.mass >= lowest && find.mass <= highest) continue;
        std::string text = "the find of " + numberText(find.mass) +
                           " kg lies more than a factor 2 outside the mass classes (" +
                           numberText(e.lowestMass) + " to " + numberText(e.highestMass) +
                           " kg): it is measured against the nearest class";
        const double inKilograms = find.mass / 1000.0;
        if (inKilograms >= lowest && inKilograms <= highest) {
            text += "; written in grams? find masses are in kg";
        }
        inputs.warnings.push_back({inputs.eventPath, find.line, text});
    }
}

// FNV-1a over the files' bytes, each followed by a separator.
// The windsigma or wind2 file's bytes follow only when one is given, so that the fingerprint of
// an event without one keeps its value.
std::uint64_t fingerprintOf(const std::string& eventBytes, const std::string& precisionBytes,
                            const std::string& windBytes, const std::string* sigmaBytes) {
    std::uint64_t hash = 14695981039346656037ull;
    hash = fnv1a(hash, eventBytes);
    hash = fnv1a(hash, precisionBytes);
    hash = fnv1a(hash, windBytes);
    if (sigmaBytes != nullptr) hash = fnv1a(hash, *sigmaBytes);
    return hash;
}

}  // namespace

double sphereDiameterMm(double mass, double density) {
    const double radius = std::pow(mass / density * radiusCubeFactor, oneThird);
    return 2.0 * radius * 1000.0;
}

double sphereDensity(double mass, double diameterMm) {
    // The body model's own expressions: diameter in m as the reader scales it, r * r * r first.
    const double radius = 0.5 * (diameterMm * 0.001);
    return mass / (radius * radius * radius * sphereVolumeFactor);
}

bool readFieldInputs(const std::string& eventFile, const std::string& precisionFile,
                     FieldInputs& inputs, std::vector<Fault>& errors, const std::string& folder) {
    const std::size_t errorsBefore = errors.size();
    const std::string eventPath = pathFrom(folder, eventFile);
    inputs = FieldInputs{};
    inputs.eventPath = eventPath;
    const auto fall = std::make_unique<FallInputs>();
    FallInputs& in = *fall;
    LineBuffer lines;

    std::string precisionBytes;
    if (!readPrecisionFile(pathFrom(folder, precisionFile),
                           pathFrom(folder, precisionSettingsFileName), inputs, in.precision, lines,
                           precisionBytes, errors)) {
        return false;
    }
    std::string eventBytes;
    ScenarioVerdict verdict;
    if (!readEventScenario(eventPath, eventBytes, in.scenario, lines, verdict, errors)) {
        return false;
    }
    const bool scenarioValid = verdict.accepted();

    bool massMinGiven = false;
    bool massMaxGiven = false;
    int keyLines[64] = {};
    readEnsembleKeys(eventPath, eventBytes, inputs.ensemble, errors, massMinGiven, massMaxGiven,
                     keyLines);
    completeEnsemble(inputs.ensemble, eventPath, in.scenario.mass, massMinGiven, massMaxGiven,
                     errors, errorsBefore);

    std::string windBytes;
    if (scenarioValid && in.scenario.wdata) {
        readEventWindProfile(in, folder, inputs, lines, windBytes, errors);
    }
    std::string airBytes;
    if (!inputs.ensemble.air.empty()) readEventAir(folder, inputs, airBytes, errors);
    const bool checksRefused =
        runScenarioChecks(inputs, eventBytes, windBytes, folder, errors, errorsBefore);
    // The checks name the line of what makes the scenario invalid; the reader's own reason
    // stands in when they did not.
    if (!scenarioValid && !checksRefused) errors.push_back({eventPath, 0, firstRefusal(verdict)});
    if (errors.size() != errorsBefore) return false;
    judgeWindByHeight(inputs, in.scenario.wdata, keyLines, errors);
    std::string sigmaBytes;
    const bool sigmaGiven = !inputs.ensemble.windByHeight.path.empty();
    if (errors.size() == errorsBefore && sigmaGiven) {
        const char* key = inputs.ensemble.windByHeight.secondProfile ? "wind2" : "windsigma";
        readWindSigma(in.windProfile, folder, in.scenario, lines, inputs,
                      keyLines[fieldKeyIndex(key)], sigmaBytes, errors);
    }
    if (errors.size() != errorsBefore) return false;

    inputs.precision = in.precision;
    inputs.scenario = in.scenario;
    if (in.scenario.wdata) {
        inputs.windRows.assign(in.windProfile.rows, in.windProfile.rows + in.windProfile.count);
    }
    // The density of the mass classes comes from the scenario's own body unless given.
    inputs.nominalDensity = sphereDensity(in.scenario.mass, in.scenario.dia * 1000.0);
    inputs.fingerprint =
        fingerprintOf(eventBytes, precisionBytes, windBytes, sigmaGiven ? &sigmaBytes : nullptr);
    // Only with the key, so that the shards of every other event keep their fingerprint.
    if (inputs.air) inputs.fingerprint = fnv1a(inputs.fingerprint, airBytes);
    warnOfUnitSlips(inputs, keyLines);
    return true;
}

std::vector<MassClass> massClassesOf(const FieldInputs& inputs) {
    const FieldEnsemble& ensemble = inputs.ensemble;
    const double density = ensemble.density > 0.0 ? ensemble.density : inputs.nominalDensity;
    std::vector<MassClass> classes(static_cast<std::size_t>(ensemble.massCount));
    const double low = std::log(ensemble.lowestMass);
    const double high = std::log(ensemble.highestMass);
    for (int i = 0; i < ensemble.massCount; ++i) {
        double mass = ensemble.lowestMass;
        if (i == ensemble.massCount - 1) {
            mass = ensemble.highestMass;
        } else if (i > 0) {
            mass = std::exp(low + (high - low) * i / (ensemble.massCount - 1));
        }
        MassClass& c = classes[static_cast<std::size_t>(i)];
        c.mass = mass;
        // The event's own mass keeps its own diameter, so that its class is the nominal fall.
        if (mass == inputs.scenario.mass && ensemble.density == 0.0) {
            c.diameterMetres = inputs.scenario.dia;
            c.diameter = inputs.scenario.dia * 1000.0;
        } else {
            c.diameter = sphereDiameterMm(mass, density);
            c.diameterMetres = c.diameter * 0.001;  // as the reader scales a dia in mm
        }
        c.density = sphereDensity(c.mass, c.diameter);
    }
    return classes;
}

}  // namespace kestro
