// IGRA version 2 station data files.
#include "wind/igraSounding.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/constants.h"
#include "wind/textLines.h"

namespace kestro {

namespace {

// IGRA 2 marks a value absent with one of these two codes; present() turns either into
// missingValue instead of scaling it.
constexpr long missingCode = -9999;
constexpr long removedCode = -8888;           // removed by the archive's quality control
// Data records shorter than this are refused before any column is parsed, so all fixed columns up
// to 51, including line[1], can be read without a further length check.
constexpr std::size_t dataRecordLength = 51;  // characters; WSPD ends in column 51

// The whole number in columns first..last (1-based, inclusive), blanks around it allowed.
bool columnNumber(std::string_view line, std::size_t first, std::size_t last, long& value) {
    // A line that stops before `last` is refused, even if the digits it does hold would parse.
    if (line.size() < last) return false;
    // Converts the 1-based, inclusive columns to a 0-based offset and length: columns 14..17
    // become substr(13, 4).
    std::string_view text = line.substr(first - 1, last - first + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    // from_chars takes a leading '-', as in "-9999", but not '+'. The whole trimmed text must be
    // consumed, so "12a", or a blank between digits, makes the column unreadable.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Scales a raw column value, for example 1234 tenths to 123.4. The two absence codes pass through
// as missingValue.
double present(long code, double scale) {
    if (code == missingCode || code == removedCode) return missingValue;
    return static_cast<double>(code) * scale;
}

// The fields of a header record that the reader uses: the nominal time, whether its hour was
// given, and how many data records follow.
struct IgraHeader {
    SoundingTime time;
    bool hourKnown = true;  // the hour 99 stands for a missing hour
    long levels = 0;        // NUMLEV
};

// Fills `header` from the fixed columns (year 14-17, month 19-20, day 22-23, hour 25-26, NUMLEV
// 33-36). It returns false when any of these is unreadable or the level count is negative, leaving
// `header` partly written.
bool readHeader(std::string_view line, IgraHeader& header) {
    long year = 0, month = 0, day = 0, hour = 0;
    if (!columnNumber(line, 14, 17, year) || !columnNumber(line, 19, 20, month) ||
        !columnNumber(line, 22, 23, day) || !columnNumber(line, 25, 26, hour) ||
        !columnNumber(line, 33, 36, header.levels) || header.levels < 0) {
        return false;
    }
    header.time.year = static_cast<int>(year);
    header.time.month = static_cast<int>(month);
    header.time.day = static_cast<int>(day);
    // An hour of 99 keeps the time with hour 0, but marks it unknown so that sameSounding never
    // matches it.
    header.hourKnown = hour != 99;
    header.time.hour = header.hourKnown ? static_cast<int>(hour) : 0;
    return true;
}

// Minutes are not compared: a requested 12:30 matches a header with hour 12.
bool sameSounding(const IgraHeader& header, const SoundingTime& time) {
    return header.hourKnown && header.time.year == time.year && header.time.month == time.month &&
           header.time.day == time.day && header.time.hour == time.hour;
}

}  // namespace

// Walks every record of the file, even after the chosen sounding is stored, so that truncation or
// stray records anywhere fail the read. `expected` counts down the records that the last header
// announced.
Sounding readIgraSounding(std::FILE* file, const std::optional<SoundingTime>& time) {
    Sounding sounding;
    TextLines lines;
    lines.file = file;
    long soundings = 0;
    bool chosen = false;   // a sounding has been stored
    bool reading = false;  // the data records being read belong to the chosen sounding
    long expected = 0;     // data records still announced by the last header
    long headerLine = 0;
    while (readTextLine(lines)) {
        const std::string_view line = lines.line;
        // Blank lines are skipped; an overlong line still goes on to be refused below.
        if (line.empty() && !lines.tooLong) continue;
        if (line.front() == '#') {
            // A new header while records are still owed means the previous sounding ended early.
            if (expected > 0) {
                return failSounding(sounding, lines.lineNumber,
                                    "truncated: the header on line " + std::to_string(headerLine) +
                                        " announces " + std::to_string(expected) +
                                        " more data records");
            }
            IgraHeader header;
            if (lines.tooLong || !readHeader(line, header)) {
                return failSounding(sounding, lines.lineNumber, "unreadable header record");
            }
            ++soundings;
            headerLine = lines.lineNumber;
            expected = header.levels;
            reading = false;
            // With a time, the first header matching it is taken. Without one, only the first
            // header of the file is.
            if (time ? sameSounding(header, *time) : soundings == 1) {
                if (chosen) {
                    sounding.notes.push_back(
                        {{}, lines.lineNumber, "a further sounding of the same time is ignored"});
                } else {
                    reading = true;
                    chosen = true;
                }
            }
            // Without --time, a second header fails at once, even though the first sounding was
            // already read in full.
            if (!time && soundings == 2) {
                return failSounding(sounding, lines.lineNumber,
                                    "the file holds several soundings; choose one with --time");
            }
            continue;
        }
        // Either no header came yet (headerLine still 0), or the last header's count is used up.
        if (expected == 0) {
            return failSounding(sounding, lines.lineNumber,
                                headerLine == 0 ? "data record before any header record"
                                                : "more data records than the header announces");
        }
        // Counted down for skipped soundings too, so their truncation is still caught.
        --expected;
        if (!reading) continue;
        if (lines.tooLong || line.size() < dataRecordLength) {
            return failSounding(sounding, lines.lineNumber, "data record shorter than 51 columns");
        }
        long type = 0, pressure = 0, height = 0, temperature = 0, direction = 0, speed = 0;
        if (!columnNumber(line, 1, 1, type) || !columnNumber(line, 10, 15, pressure) ||
            !columnNumber(line, 17, 21, height) || !columnNumber(line, 23, 27, temperature) ||
            !columnNumber(line, 41, 45, direction) || !columnNumber(line, 47, 51, speed)) {
            return failSounding(sounding, lines.lineNumber, "unreadable data record");
        }
        if (sounding.levels.size() >= maxSoundingLevels) {
            return failSounding(sounding, lines.lineNumber, "more than 200000 levels");
        }
        // Relative humidity (tenths of a percent, columns 29-33) and the dew point depression
        // (tenths of a degree, 35-39); both often missing, and neither is needed for the wind.
        long humidity = missingCode, depression = missingCode;
        // Unlike the six columns above, an unreadable humidity or dew point depression makes that
        // value missing instead of failing the record.
        if (!columnNumber(line, 29, 33, humidity)) humidity = missingCode;
        if (!columnNumber(line, 35, 39, depression)) depression = missingCode;
        SoundingLevel level;
        level.line = lines.lineNumber;
        level.pressure = present(pressure, 1.0);
        // Tenths of a percent to a fraction: 875 becomes 0.875.
        level.humidity = present(humidity, 0.001);
        level.height = present(height, 1.0);
        // Tenths of a degree Celsius, shifted by celsiusZero: -123 becomes -12.3 + celsiusZero.
        level.temperature = present(temperature, 0.1) + celsiusZero;
        level.direction = present(direction, 1.0);
        level.speed = present(speed, 0.1);
        // The dew point is the temperature less the depression: 20 tenths gives 2.0 below the
        // temperature.
        level.dewPoint = level.temperature - present(depression, 0.1);
        // The surface level (second digit 1) stands at the station's elevation.
        if (line[1] == '1' && std::isnan(sounding.stationHeight)) {
            sounding.stationHeight = level.height;
        }
        sounding.levels.push_back(level);
    }
    // The failed read concerns the line after the last one read.
    if (lines.failed) return failSounding(sounding, lines.lineNumber + 1, "read error");
    if (soundings == 0) return failSounding(sounding, 0, "no header record");
    // With no time given, a header makes `chosen` true, so reaching here means the requested time
    // matched no header.
    if (!chosen) {
        return failSounding(sounding, 0,
                            "no sounding at " + describeTime(*time).substr(0, 13) + " UTC");
    }
    // The last sounding of the file announced more records than followed it.
    if (expected > 0) {
        return failSounding(sounding, lines.lineNumber,
                            "truncated: the header on line " + std::to_string(headerLine) +
                                " announces " + std::to_string(expected) + " more data records");
    }
    return sounding;
}

}  // namespace kestro
