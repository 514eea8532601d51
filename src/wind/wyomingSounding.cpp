// The University of Wyoming's sounding page saved as text.
#include "wind/wyomingSounding.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/constants.h"
#include "wind/textLines.h"
#include "wind/windVector.h"

namespace kestro {

namespace {

constexpr std::size_t columnWidth = 7;  // characters of each field, the name right-aligned
constexpr double pascalPerHectopascal = 100.0;

// Where each column the reader uses ends (one past its last character); 0 if absent.
struct WyomingColumns {
    std::size_t pressure = 0;
    std::size_t height = 0;
    std::size_t temperature = 0;
    std::size_t direction = 0;
    std::size_t speed = 0;
    std::size_t humidity = 0;  // RELH, percent
    std::size_t dewPoint = 0;  // DWPT, degrees C
};

bool findColumns(std::string_view line, WyomingColumns& columns) {
    WyomingColumns found;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ') ++at;
        const std::string_view name = line.substr(start, at - start);
        if (name == "PRES") found.pressure = at;
        if (name == "HGHT") found.height = at;
        if (name == "TEMP") found.temperature = at;
        if (name == "DRCT") found.direction = at;
        if (name == "SKNT") found.speed = at;
        if (name == "RELH") found.humidity = at;
        if (name == "DWPT") found.dewPoint = at;
    }
    if (found.height == 0 || found.direction == 0 || found.speed == 0) return false;
    columns = found;
    return true;
}

// The field whose last character is at end - 1; missing when blank, absent or not a number.
double field(std::string_view line, std::size_t end) {
    if (end == 0 || end < columnWidth) return missingValue;
    const std::size_t start = end - columnWidth;
    if (start >= line.size()) return missingValue;
    double value = 0.0;
    return parseNumber(line.substr(start, end - start), value) ? value : missingValue;
}

bool dashedLine(std::string_view line) {
    return line.size() >= 10 && line.find_first_not_of("- ") == std::string_view::npos;
}

bool blankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// "Station elevation: 93.0" gives 93.
bool stationElevation(std::string_view line, double& height) {
    const std::size_t at = line.find("Station elevation:");
    if (at == std::string_view::npos) return false;
    return parseNumber(line.substr(at + 18), height);
}

}  // namespace

Sounding readWyomingSounding(std::FILE* file) {
    Sounding sounding;
    TextLines lines;
    lines.file = file;
    WyomingColumns columns;
    enum class Stage { header, table, after } stage = Stage::header;
    long headerLine = 0;
    while (readTextLine(lines)) {
        const std::string_view line = lines.line;
        if (lines.tooLong) {
            if (stage == Stage::table) {
                sounding.notes.push_back(
                    {{}, lines.lineNumber, "dropped: longer than 1000 characters"});
            }
            continue;
        }
        if (stage == Stage::header) {
            if (findColumns(line, columns)) {
                stage = Stage::table;
                headerLine = lines.lineNumber;
            }
            continue;
        }
        if (stage == Stage::table) {
            if (dashedLine(line) || blankLine(line)) continue;
            // The units line under the header: letters only.
            double first = 0.0;
            const std::size_t firstEnd = columns.pressure != 0 ? columns.pressure : columnWidth;
            const bool numeric =
                parseNumber(line.substr(0, std::min(firstEnd, line.size())), first) ||
                !std::isnan(field(line, columns.height));
            if (!numeric) {
                if (sounding.levels.empty() && lines.lineNumber <= headerLine + 3) continue;
                stage = Stage::after;
            } else {
                if (sounding.levels.size() >= maxSoundingLevels) {
                    return failSounding(sounding, lines.lineNumber, "more than 200000 levels");
                }
                SoundingLevel level;
                level.line = lines.lineNumber;
                level.height = field(line, columns.height);
                level.direction = field(line, columns.direction);
                const double knots = field(line, columns.speed);
                level.speed = knots * metresPerSecondPerKnot;
                level.temperature = field(line, columns.temperature) + celsiusZero;
                level.pressure = field(line, columns.pressure) * pascalPerHectopascal;
                level.humidity = field(line, columns.humidity) * 0.01;
                level.dewPoint = field(line, columns.dewPoint) + celsiusZero;
                sounding.levels.push_back(level);
                continue;
            }
        }
        // After the table: the station information, or a further sounding of the same page.
        double height = 0.0;
        if (stationElevation(line, height) && std::isnan(sounding.stationHeight)) {
            sounding.stationHeight = height;
        }
        WyomingColumns another;
        if (findColumns(line, another)) {
            sounding.notes.push_back(
                {{}, lines.lineNumber, "a further sounding starts here; only the first is read"});
            break;
        }
    }
    if (lines.failed) return failSounding(sounding, lines.lineNumber + 1, "read error");
    if (stage == Stage::header) {
        return failSounding(sounding, 0, "no column header with HGHT, DRCT and SKNT");
    }
    if (sounding.levels.empty()) {
        return failSounding(sounding, headerLine, "no data line under the column header");
    }
    return sounding;
}

}  // namespace kestro
