// Text tables with named columns.
#include "wind/namedColumnCsv.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/constants.h"
#include "wind/textLines.h"
#include "wind/windVector.h"

namespace kestro {

namespace {

// The order of the quantities matters: each one's integer value indexes the eight-entry `seen`
// table in the reader, with none at 0 and dewPoint at 7.
enum class Quantity { none, height, speed, direction, temperature, pressure, humidity, dewPoint };

// How one header field is read: each number in its column becomes value * scale + offset, in the
// sounding's unit.
struct Column {
    Quantity quantity = Quantity::none;
    double scale = 1.0;   // to the sounding's unit
    double offset = 0.0;  // added after the scale
};

constexpr double pascalPerHectopascal = 100.0;

// Exact, case-sensitive match against a short list; the callers pass names already normalised by
// columnOf.
bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names) {
        if (name == n) return true;
    }
    return false;
}

// Normalises the raw name before matching: upper-case letters are lowered and every character that
// is not a letter or digit is dropped, so "Wind speed (m/s)" becomes "windspeedms". A name
// matching no list gives the default Column, quantity none with scale 1 and offset 0.
Column columnOf(std::string_view raw) {
    std::string name;
    for (const char c : raw) {
        if (c >= 'A' && c <= 'Z') name.push_back(static_cast<char>(c - 'A' + 'a'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name.push_back(c);
    }
    if (oneOf(name, {"height", "hght", "altitude", "alt", "z", "gph", "heightm", "altitudem",
                     "hghtm", "altm", "geopotentialheight"})) {
        return {Quantity::height};
    }
    // Knot columns are scaled by metresPerSecondPerKnot, so a value of 10 is stored as 10 *
    // metresPerSecondPerKnot m/s.
    if (oneOf(name, {"sknt", "knots", "kt", "kn"}))
        return {Quantity::speed, metresPerSecondPerKnot};
    // The bases are tried in order, and a prefix match only returns when its remainder is a known
    // unit. "windspeedms" starts with "wind", but its remainder "speedms" is no unit, so the loop
    // goes on until "windspeed" leaves "ms".
    for (const std::string_view base : {"wind", "speed", "windspeed", "wspd", "ws", "ff"}) {
        if (name == base) return {Quantity::speed};
        if (name.starts_with(base)) {
            const std::string_view unit = std::string_view(name).substr(base.size());
            if (unit == "ms" || unit == "mps") return {Quantity::speed};
            if (unit == "kt" || unit == "kn" || unit == "knots" || unit == "knot") {
                return {Quantity::speed, metresPerSecondPerKnot};
            }
        }
    }
    if (oneOf(name, {"wdir", "direction", "winddirection", "winddir", "drct", "dir", "dd", "wd",
                     "wdirdeg", "directiondeg", "winddirectiondeg", "drctdeg"})) {
        return {Quantity::direction};
    }
    if (oneOf(name, {"tempk", "temperature", "temp", "t", "tk", "temperaturek", "airtemperature",
                     "airtemperaturek"})) {
        return {Quantity::temperature};
    }
    // Celsius columns keep scale 1 and add celsiusZero, so 15 is stored as 15 + celsiusZero K.
    if (oneOf(name, {"tempc", "tc", "temperaturec", "airtemperaturec"})) {
        return {Quantity::temperature, 1.0, celsiusZero};
    }
    if (oneOf(name, {"press", "pressure", "pres", "p", "pa", "presspa", "pressurepa", "prespa"})) {
        return {Quantity::pressure};
    }
    if (oneOf(name, {"presshpa", "pressurehpa", "preshpa", "hpa", "mb", "pmb", "pressmb",
                     "pressurembar", "presmb"})) {
        // hPa and mb columns are scaled to Pa: 850 becomes 85000.
        return {Quantity::pressure, pascalPerHectopascal};
    }
    // Relative humidity in percent, as soundings report it.
    if (oneOf(name, {"rh", "relh", "rhum", "relativehumidity", "humidity", "rhpct", "relhpct",
                     "relativehumiditypct"})) {
        // Percent is turned into a fraction: 85 becomes 0.85.
        return {Quantity::humidity, 0.01};
    }
    if (oneOf(name, {"dwpt", "dewpoint", "td", "dwptk", "dewpointk", "tdk"})) {
        return {Quantity::dewPoint};
    }
    if (oneOf(name, {"dwptc", "dewpointc", "tdc"})) return {Quantity::dewPoint, 1.0, celsiusZero};
    return {};
}

// The separator of a table whose header is `line`: the first of comma, semicolon and tab that
// it holds, else blanks (several in a row count as one).
char separatorOf(std::string_view line) {
    for (const char c : {',', ';', '\t'}) {
        if (line.find(c) != std::string_view::npos) return c;
    }
    return ' ';
}

// Fields of `line`; with a blank separator runs of blanks and tabs separate, otherwise every
// separator does, so that an empty field keeps its place.
std::vector<std::string_view> fieldsOf(std::string_view line, char separator) {
    if (separator == ' ') return splitFields(line, " \t");
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Every separator ends a field, so "a,,b" gives "a", "", "b", and a trailing separator gives a
    // final empty field. An empty line gives one empty field. substr with npos takes the rest of
    // the line.
    while (true) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

// Strips any mix of leading '#', blanks and tabs, so "#  Height, Wind" becomes "Height, Wind".
std::string_view headerText(std::string_view line) {
    while (!line.empty() && (line.front() == '#' || line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    return line;
}

// True for an empty line as well as for one of only blanks and tabs.
bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// Uses the same stripping, separator choice and name matching as the reader. Repeated names are
// not rejected here; only the presence of all three required quantities counts.
bool looksLikeNamedColumnHeader(const std::string& line) {
    const std::string_view text = headerText(line);
    bool height = false, speed = false, direction = false;
    for (const std::string_view name : fieldsOf(text, separatorOf(text))) {
        const Quantity q = columnOf(name).quantity;
        height = height || q == Quantity::height;
        speed = speed || q == Quantity::speed;
        direction = direction || q == Quantity::direction;
    }
    return height && speed && direction;
}

// headerLine stays 0 until a header is accepted. That header fixes the separator and the column
// list, and both apply to every later line.
Sounding readNamedColumnCsv(std::FILE* file) {
    Sounding sounding;
    TextLines lines;
    lines.file = file;
    std::vector<Column> columns;
    char separator = ' ';
    long headerLine = 0;
    while (readTextLine(lines)) {
        // An over-long line is fatal before the header, since the columns cannot be known without
        // it; afterwards the line is only dropped with a note.
        if (lines.tooLong) {
            if (headerLine == 0) {
                return failSounding(sounding, lines.lineNumber,
                                    "header longer than 1000 characters");
            }
            sounding.notes.push_back(
                {{}, lines.lineNumber, "dropped: longer than 1000 characters"});
            continue;
        }
        const std::string_view line = lines.line;
        if (blank(line)) continue;
        if (headerLine == 0) {
            // Comment lines may come before the header; the header may start with '#' itself.
            if (line.front() == '#' && !looksLikeNamedColumnHeader(lines.line)) continue;
            const std::string_view text = headerText(line);
            separator = separatorOf(text);
            // Columns of quantity none may repeat and are still pushed, so that each Column keeps
            // the position of its field.
            bool seen[8] = {};
            for (const std::string_view name : fieldsOf(text, separator)) {
                const Column column = columnOf(name);
                const int index = static_cast<int>(column.quantity);
                if (column.quantity != Quantity::none && seen[index]) {
                    return failSounding(sounding, lines.lineNumber,
                                        "two columns name the same quantity: " + std::string(name));
                }
                seen[index] = true;
                columns.push_back(column);
            }
            // Only the first missing quantity is reported, in the order height, speed, direction.
            const char* missing = !seen[static_cast<int>(Quantity::height)]      ? "height"
                                  : !seen[static_cast<int>(Quantity::speed)]     ? "speed"
                                  : !seen[static_cast<int>(Quantity::direction)] ? "direction"
                                                                                 : nullptr;
            if (missing != nullptr) {
                return failSounding(sounding, lines.lineNumber,
                                    std::string("no ") + missing + " column in the header");
            }
            headerLine = lines.lineNumber;
            continue;
        }
        // Once the header is read, every line starting with '#' is a comment, even one that would
        // look like a header.
        if (line.front() == '#') continue;
        const std::vector<std::string_view> fields = fieldsOf(line, separator);
        // Extra fields beyond the header's columns are ignored; a short row is dropped, e.g. a row
        // of 5 fields under a header of 6 names.
        if (fields.size() < columns.size()) {
            sounding.notes.push_back({{},
                                      lines.lineNumber,
                                      "dropped: " + std::to_string(fields.size()) +
                                          " fields, the header names " +
                                          std::to_string(columns.size())});
            continue;
        }
        // The limit is checked before the push, so it caps the number of levels already stored.
        if (sounding.levels.size() >= maxSoundingLevels) {
            return failSounding(sounding, lines.lineNumber, "more than 200000 levels");
        }
        SoundingLevel level;
        level.line = lines.lineNumber;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& column = columns[i];
            double value = 0.0;
            // Ignored columns are not parsed, so text in them never affects the level.
            if (column.quantity == Quantity::none) continue;
            // A field that fails to parse becomes missingValue, which is not scaled or offset; a
            // parsed value is converted with the column's scale and offset.
            value =
                parseNumber(fields[i], value) ? value * column.scale + column.offset : missingValue;
            switch (column.quantity) {
                case Quantity::height: level.height = value; break;
                case Quantity::speed: level.speed = value; break;
                case Quantity::direction: level.direction = value; break;
                case Quantity::temperature: level.temperature = value; break;
                case Quantity::pressure: level.pressure = value; break;
                case Quantity::humidity: level.humidity = value; break;
                case Quantity::dewPoint: level.dewPoint = value; break;
                case Quantity::none: break;
            }
        }
        sounding.levels.push_back(level);
    }
    // A read error is reported on the line after the last one read.
    if (lines.failed) return failSounding(sounding, lines.lineNumber + 1, "read error");
    if (headerLine == 0) return failSounding(sounding, 0, "empty: no header line");
    return sounding;
}

}  // namespace kestro
