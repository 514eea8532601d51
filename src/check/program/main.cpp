// kestro-check: what kestro RUN understands from a scenario, and what looks wrong in it; for an
// event of kestro-field (a scenario with ensemble keys), also what kestro-field makes of it.
// Usage: kestro-check SCENARIO
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "base/documentation.h"
#include "base/fileInput.h"
#include "check/reportText.h"
#include "check/scenarioCheck.h"
#include "field/engine/eventKeys.h"
#include "field/engine/fieldEvent.h"

namespace {

// An event file is read whole by kestro-field; one this large is no event.
constexpr std::size_t eventByteLimit = 64u << 20;

// The event as kestro-field reads it, in this working directory: what its reader refuses beyond
// the scenario checks already in the report (the ensemble keys' ranges, a wind profile that
// cannot be read, the mass range), as the report's own lines, and the verdict. The number of
// errors found.
int eventCheck(const std::string& scenario, const kestro::CheckReport& report, std::string& text) {
    kestro::FieldInputs inputs;
    std::vector<kestro::Fault> errors;
    kestro::readFieldInputs(scenario, "", inputs, errors);
    int count = 0;
    // The report's own lines already say what the scenario checks found.
    auto say = [&](const kestro::Fault& fault, kestro::Severity severity) {
        for (const kestro::Finding& finding : report.findings) {
            if (finding.severity == severity && finding.line == fault.line &&
                finding.text == fault.text) {
                return false;
            }
        }
        text += fault.file.empty() ? scenario : fault.file;
        if (fault.line > 0) text += ":" + std::to_string(fault.line);
        text +=
            (severity == kestro::Severity::error ? ": error: " : ": warning: ") + fault.text + "\n";
        return true;
    };
    for (const kestro::Fault& fault : errors) {
        if (say(fault, kestro::Severity::error)) ++count;
    }
    // The event's own warnings (ensemble values that look like unit slips).
    for (const kestro::Fault& warning : inputs.warnings) say(warning, kestro::Severity::warning);
    const int total = count + report.count(kestro::Severity::error);
    text += total == 0 ? "event     kestro-field flies this event: " +
                             std::to_string(inputs.ensemble.massCount) + " mass classes, " +
                             std::to_string(inputs.ensemble.samples) + " samples each\n"
                       : "event     INVALID: kestro-field refuses this event; " +
                             std::to_string(total) + (total == 1 ? " error\n" : " errors\n");
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Read SCENARIO exactly as 'kestro RUN' would in this working directory (with its "
        "Kestro.ini and the wind profile the scenario names) and say what it understood: every "
        "value with its unit and origin, the wind profile, the stop condition and time limit, "
        "and one line per warning or error (FILE:LINE: warning: ...).\n"
        "Exit status: 0 clean, 1 warnings, 2 invalid, 64 bad command line, 66 scenario cannot "
        "be opened.",
        "kestro-check"};
    std::string scenario;
    app.add_option("SCENARIO", scenario, "scenario file to check")->required();
    app.set_version_flag("--version", "kestro-check " KESTRO_VERSION);
    app.footer(kestro::documentationLine("kestro-check"));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion&) {
        std::printf("kestro-check %s\n", KESTRO_VERSION);
        return std::fflush(stdout) == 0 ? 0 : kestro::checkOutputFailed;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help or --version, on stdout
        std::fprintf(stderr, "kestro-check: ERROR: %s (try --help)\n", e.what());
        return kestro::checkUsage;
    }

    // An event of kestro-field: its ensemble keys are known, and it is judged by kestro-field's
    // rules as well.
    std::string bytes, why;
    const bool event = kestro::readWholeFile(scenario, eventByteLimit, bytes, why) &&
                       kestro::holdsEnsembleKeys(bytes);
    kestro::CheckOptions options;
    if (event) {
        for (int k = 0; k < kestro::fieldKeyCount; ++k) {
            options.extraKeys.emplace_back(kestro::fieldKeys[k].name);
        }
    }
    const kestro::CheckReport report =
        kestro::checkScenario(scenario.c_str(), "Kestro.ini", options);
    if (!report.scenarioOpened) {
        std::fprintf(stderr, "kestro-check: ERROR: %s: cannot be opened: %s\n", scenario.c_str(),
                     report.whyNotOpened.c_str());
        return kestro::checkUnopenable;
    }
    std::string text = kestro::reportText(report);
    const int eventErrors = event ? eventCheck(scenario, report, text) : 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) {
        std::fprintf(stderr, "kestro-check: ERROR: standard output: the report was not written\n");
        return kestro::checkOutputFailed;
    }
    return eventErrors > 0 ? kestro::checkInvalid : kestro::checkStatusOf(report);
}
