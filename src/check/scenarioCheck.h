// Diagnostics of a scenario as data: the values kestro RUN would fly (read by its own readers
// from the same files), the wind profile it would use, and findings (line, key, severity, text)
// about what looks wrong or makes the scenario invalid. Nothing here prints; kestro-check
// prints a report, kestro-field refuses an event with errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "flight/fallRecords.h"
#include "settings/settingsSyntax.h"

namespace kestro {

// What a dark flight plausibly starts with; values outside are flown as given, with a warning
// that names the unit slip that most likely made them.
constexpr double lowestPlausibleDensity = 300.0;    // kg/m^3, below the loosest cometary dust
constexpr double highestPlausibleDensity = 8000.0;  // kg/m^3, above iron (about 7800)
constexpr double fastestPlausibleSpeed = 75000.0;   // m/s, above the 72 km/s of a body bound
                                                    // to the sun meeting the earth head-on
// m/s: bright flight ends while a stone is still far faster than it falls at the end (its
// terminal speed is some tens of m/s low down); 100 m/s also catches km/s written for m/s.
constexpr double slowestPlausibleStart = 100.0;
// m above the ground: bright flight ends between about 10 and 40 km; below 1 km is a start in
// km more often than a real one, and above 100 km a meteoroid is still glowing.
constexpr double lowestPlausibleStart = 1000.0;
constexpr double highestPlausibleStart = 100000.0;
constexpr double heaviestPlausibleMass = 60000.0;  // kg, Hoba, the largest meteorite known

enum class Severity {
    warning,  // the scenario flies, but probably not as meant
    error,    // the scenario is invalid: kestro RUN refuses it (status 65)
};

// The file a finding is about.
enum class CheckedFile { scenario, precisionSettings, windProfile };

struct Finding {
    CheckedFile file = CheckedFile::scenario;
    int line = 0;     // 1-based line of the file; 0 for the file as a whole
    std::string key;  // keyword concerned, lower case; empty when none
    Severity severity = Severity::warning;
    std::string text;  // one sentence, without the file, line or severity
    // A number's value that does not start with one, which kestro RUN reads as 0. A warning for
    // a scenario of kestro RUN, whose behaviour callers rely on; an error in an event, where a
    // field flown from a 0 nobody wrote would look like a result.
    bool notANumber = false;
    // About a wind profile: a line that does not read as the row it looks like (text, missing or
    // extra fields, a line cut or read in pieces) or rows that descend, or a profile that ends
    // below the start. kestro RUN flies such a profile and the finding warns; a strewn field
    // drawn from it would look right and be wrong, so kestro-field refuses it.
    bool spoilsProfile = false;
    // About a wind profile that ends below the start altitude: above its top the wind of the top
    // row is used. kestro-field refuses it unless the event accepts that.
    bool profileBelowStart = false;
};

struct CheckOptions {
    // Keys that belong to the caller's own file format (an event file's, for kestro-field),
    // matched without letter case like kestro's; they are not reported as unknown.
    std::vector<std::string> extraKeys;
    // The folder a relative atmfile is taken from; empty: the working directory, as kestro RUN
    // takes it.
    std::string folder;
};

// The wind profile as kestro RUN would find and load it.
struct WindProfileCheck {
    bool requested = false;    // wdata was true as read
    std::string path;          // atmfile as read, verbatim
    std::string resolvedPath;  // absolute path, relative paths taken from the options' folder
    bool readable = false;     // a regular file that could be opened
    std::string whyNotReadable;
    int rows = 0;              // rows loaded, at most 5000
    double lowest = 0.0;       // m, least altitude of the loaded rows
    double highest = 0.0;      // m, greatest altitude of the loaded rows
    bool inUse = false;        // two rows or more: the profile gives the wind of the flight
    bool rowsLeftOut = false;  // the file holds non-empty lines beyond the 5000th row
};

struct CheckReport {
    std::string scenarioPath;
    std::string precisionPath;
    bool scenarioOpened = false;
    std::string whyNotOpened;    // the system's reason when the scenario could not be opened
    bool precisionRead = false;  // a regular file at precisionPath was read
    // Precision settings, scenario and wind profile as kestro RUN reads them; the scenario's
    // wdata, wazi and wvel after the wind profile load (which may switch the profile off).
    std::unique_ptr<FallInputs> inputs;
    ScenarioVerdict verdict;   // the scenario reader's own judgement
    double lossAsRead = 0.0;   // fraction, as read
    double lossUsed = 0.0;     // fraction, limited to 0..0.9999 as the flight limits it
    double bodyDensity = 0.0;  // kg/m^3, from mass and diameter as the set-up computes it
    int stopMode = 1;          // the mode the flight uses (stopflag outside 1..3 acts as 1)
    double timeLimit = 0.0;    // s, the limit the flight uses
    // Line of the last line that set each keyword (0: not in the file, the default applies).
    int scenarioLine[settingsKeywordCount] = {};
    int precisionLine[settingsKeywordCount] = {};
    bool valid = false;  // kestro RUN would fly it (scenario and wind profile)
    WindProfileCheck wind;
    std::vector<Finding> findings;  // in the order of the files and their lines

    int count(Severity severity) const;
};

// Reads the scenario at `scenarioPath` and "Kestro.ini" at `precisionPath` (only when it is a
// regular file, as kestro RUN does) with kestro's readers, loads the wind profile the scenario
// names (relative to the options' folder), and checks every line of the three files.
CheckReport checkScenario(const char* scenarioPath, const char* precisionPath,
                          const CheckOptions& options = {});
// As checkScenario, on the scenario's bytes already read (by a caller that reads its file once);
// `scenarioPath` only names the scenario (and its folder, for a hint about the wind profile).
CheckReport checkScenario(const char* scenarioPath, std::string_view scenarioBytes,
                          const char* precisionPath, const CheckOptions& options = {});

}  // namespace kestro
