// Which kind of file an input is, told from its first bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestro {

enum class InputFormat { wyoming, igra2, grib, csv };

// The format's name on the command line: wyoming, igra2, grib2, csv.
const char* formatName(InputFormat format);
std::optional<InputFormat> formatFromName(std::string_view name);

// The format of a file starting with `head` (its first bytes, up to 64 KiB): GRIB when it starts
// with "GRIB"; IGRA 2 when its first non-empty line is a header record ('#', the year in columns
// 14-17); Wyoming when a line holds the column names PRES, HGHT, DRCT and SKNT; a named-column
// table when its first non-empty line, after any lines starting with '#', names height, speed
// and direction columns. None otherwise.
std::optional<InputFormat> recogniseFormat(std::string_view head);

constexpr std::size_t formatHeadLength = 65536;  // bytes recogniseFormat looks at

}  // namespace kestro
