// Which kind of file an input is, told from its first bytes.
#include "wind/inputFormat.h"

#include <vector>

#include "wind/namedColumnCsv.h"
#include "wind/textLines.h"

namespace kestro {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Tells an IGRA 2 header by '#' in column 1, four digits in columns 14-17 with blanks on either
// side, and at least 36 columns so that NUMLEV fits.
bool igraHeader(std::string_view line) {
    if (line.size() < 36 || line[0] != '#' || line[12] != ' ' || line[17] != ' ') return false;
    for (std::size_t i = 13; i < 17; ++i) {
        if (!isDigit(line[i])) return false;
    }
    return true;
}

// True when all four Wyoming column names appear among the line's blank- or tab-separated fields,
// in any order.
bool wyomingHeader(std::string_view line) {
    bool pres = false, hght = false, drct = false, sknt = false;
    for (const std::string_view name : splitFields(line, " \t")) {
        pres = pres || name == "PRES";
        hght = hght || name == "HGHT";
        drct = drct || name == "DRCT";
        sknt = sknt || name == "SKNT";
    }
    return pres && hght && drct && sknt;
}

}  // namespace

const char* formatName(InputFormat format) {
    switch (format) {
        case InputFormat::wyoming: return "wyoming";
        case InputFormat::igra2: return "igra2";
        case InputFormat::grib: return "grib2";
        case InputFormat::csv: return "csv";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// Inverts formatName, so only the command-line spellings match; "grib" itself is not accepted.
std::optional<InputFormat> formatFromName(std::string_view name) {
    for (const InputFormat f :
         {InputFormat::wyoming, InputFormat::igra2, InputFormat::grib, InputFormat::csv}) {
        if (name == formatName(f)) return f;
    }
    return std::nullopt;
}

// GRIB is told only from the first four bytes. The text formats are tested line by line.
std::optional<InputFormat> recogniseFormat(std::string_view head) {
    if (head.substr(0, 4) == "GRIB") return InputFormat::grib;
    bool first = true;
    std::size_t start = 0;
    while (start < head.size()) {
        std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line longer than the readers accept cannot identify the file and is skipped.
        if (line.size() > maxTextLineLength) continue;
        // `first` stays true across blank lines and '#' comment lines. The first other non-blank
        // line ends the IGRA and table tests.
        if (first && line.find_first_not_of(" \t") != std::string_view::npos) {
            if (igraHeader(line)) return InputFormat::igra2;
            if (looksLikeNamedColumnHeader(std::string(line))) return InputFormat::csv;
            first = line.front() == '#';  // a table's comments may come before its header
        }
        // The Wyoming column line may come anywhere in the head, after any title lines.
        if (wyomingHeader(line)) return InputFormat::wyoming;
    }
    return std::nullopt;
}

}  // namespace kestro
