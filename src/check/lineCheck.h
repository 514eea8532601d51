// The second pass of a check: every line of a settings file or wind profile, read with the
// readers' own line, keyword and number rules, so that findings can name their lines.
#pragma once

#include <string>
#include <vector>

#include "check/scenarioCheck.h"
#include "settings/lineInput.h"

namespace kestro {

// Checks the lines of a scenario (file scenario) or "Kestro.ini" (file precisionSettings): keys
// unknown or of the other file, blanks around keys and in texts, booleans other than true and
// false, numbers with trailing text or a decimal comma, keys given twice, stray bytes. Fills
// `lastLine` with the line that sets each keyword.
void checkSettingsLines(TextInput& input, CheckedFile file, const CheckOptions& options,
                        int (&lastLine)[settingsKeywordCount], std::vector<Finding>& findings);

// Checks the rows of a wind profile: fields that are not numbers (a title line becomes a row of
// zeros), missing fields, altitudes out of order or repeated, azimuth steps across 0/360,
// numbers that are not finite (errors), rows beyond the 5000 read, stray bytes.
// Returns true when rows beyond the 5000th were left out.
bool checkWindProfileLines(TextInput& input, std::vector<Finding>& findings);

// The known keyword (or extra key) nearest to an unknown key, or "" when none is near:
// one that begins the key (azimuth: azi) or that the key begins, else one at most two edits away.
std::string nearestKnownKey(const std::string& key, CheckedFile file, const CheckOptions& options);

// A number as the shortest text that reads back as the same double, without the locale.
std::string numberText(double value);

}  // namespace kestro
