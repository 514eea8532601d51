// Times of soundings and grid fields: a UTC date and time as written on the command line, and
// as seconds since 1970 for comparisons and interpolation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestro {

struct SoundingTime {
    int year = 0;
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23, UTC
    int minute = 0;  // 0 to 59
};

// Reads "YYYY-MM-DD", "YYYY-MM-DD HH", "YYYY-MM-DDTHH:MM" (a final "Z" allowed) or
// "YYYYMMDDHH"; false when the text is none of them or names no valid date and time.
bool parseSoundingTime(std::string_view text, SoundingTime& time);

// Seconds since 1970-01-01 00:00 UTC (proleptic Gregorian calendar).
std::int64_t secondsSinceEpoch(const SoundingTime& time);
SoundingTime timeFromSeconds(std::int64_t seconds);

// "YYYY-MM-DD HH:MM".
std::string describeTime(const SoundingTime& time);

}  // namespace kestro
