// The text kestro-check prints for a check report: the values as understood, the wind profile,
// the stop condition and time limit, then one line per finding in the form compilers use
// ("scenario.txt:3: warning: ..."), so that editors can jump to the line.
#pragma once

#include <string>

#include "check/scenarioCheck.h"

namespace kestro {

// Exit statuses of kestro-check.
enum CheckStatus : int {
    checkClean = 0,          // the scenario flies and nothing looks wrong
    checkWarnings = 1,       // the scenario flies, with warnings
    checkInvalid = 2,        // kestro RUN would refuse the scenario (status 65)
    checkUsage = 64,         // bad command line
    checkUnopenable = 66,    // the scenario file cannot be opened
    checkOutputFailed = 74,  // the report could not be written
};

// The status a report ends with: invalid, else warnings, else clean.
int checkStatusOf(const CheckReport& report);

// One finding as "FILE:LINE: SEVERITY: TEXT" (":LINE" left out for the file as a whole).
std::string findingLine(const CheckReport& report, const Finding& finding);

// The whole report as printed on standard output.
std::string reportText(const CheckReport& report);

}  // namespace kestro
