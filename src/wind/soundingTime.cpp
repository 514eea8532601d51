// Times of soundings and grid fields.
#include "wind/soundingTime.h"

#include <cstdio>

namespace kestro {

namespace {

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

bool parseSoundingTime(std::string_view text, SoundingTime& time) {
    SoundingTime t;
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    if (text.size() == 10 && digitsAt(text, 0, 10, t.year)) {
        // YYYYMMDDHH: read the parts again one by one.
        digitsAt(text, 0, 4, t.year);
        digitsAt(text, 4, 2, t.month);
        digitsAt(text, 6, 2, t.day);
        digitsAt(text, 8, 2, t.hour);
    } else {
        if (!digitsAt(text, 0, 4, t.year) || text.size() < 10 || text[4] != '-' ||
            !digitsAt(text, 5, 2, t.month) || text[7] != '-' || !digitsAt(text, 8, 2, t.day)) {
            return false;
        }
        if (text.size() > 10) {
            if ((text[10] != ' ' && text[10] != 'T') || !digitsAt(text, 11, 2, t.hour)) {
                return false;
            }
            if (text.size() == 16) {
                if (text[13] != ':' || !digitsAt(text, 14, 2, t.minute)) return false;
            } else if (text.size() != 13) {
                return false;
            }
        }
    }
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59) {
        return false;
    }
    time = t;
    return true;
}

std::int64_t secondsSinceEpoch(const SoundingTime& time) {
    return daysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
           time.minute * 60;
}

SoundingTime timeFromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // H. Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    SoundingTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    return t;
}

std::string describeTime(const SoundingTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute);
    return text;
}

}  // namespace kestro
