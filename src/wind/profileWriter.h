// kestro's wind profile as text, and files written under a temporary name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wind/profileAssembly.h"

namespace kestro {

// One line per row, "altitude azimuth speed temperature" separated by one blank, with 2, 2, 4
// and 2 decimals, a point as the decimal separator whatever the locale, no header. Without
// temperatures a row has three numbers.
std::string formatProfile(const std::vector<ProfileRow>& rows, bool temperatures);

// A number with `decimals` fixed decimals, without the locale.
std::string fixedNumber(double value, int decimals);

// Writes `content` to a new file in the folder of `path` and renames it to `path` once complete;
// returns an empty text, or the cause of the failure (nothing is left behind then).
std::string writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace kestro
