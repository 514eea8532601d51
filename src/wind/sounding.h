// A sounding as read from a file, before it becomes a wind profile: levels in the file's order
// with every value the file gives (NaN where it gives none), notes and the first fatal fault.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "base/fault.h"

namespace kestro {

constexpr double missingValue = std::numeric_limits<double>::quiet_NaN();

struct SoundingLevel {
    double height = missingValue;       // m above sea level (geopotential height)
    double direction = missingValue;    // degrees, where the wind comes from, north through east
    double speed = missingValue;        // m/s
    double temperature = missingValue;  // K
    double pressure = missingValue;     // Pa
    double humidity = missingValue;     // relative humidity over water, fraction 0..1
    double dewPoint = missingValue;     // K, where the source gives it instead of the humidity
    long line = 0;                      // line of the file it came from; 0 for a grid level
};

struct Sounding {
    std::vector<SoundingLevel> levels;
    // What the reader decided about the input, for the user to read: each with its line (0 for
    // the whole file, or a grid level named in the text) and no file name, which the program
    // that opened the file adds.
    std::vector<Fault> notes;
    double stationHeight = missingValue;  // m above sea level, when the file gives one
    bool failed = false;                  // the file cannot give a sounding; see error
    Fault error;                          // the cause and its line (0: none to name); no file
};

// Marks `sounding` failed with `cause` at `line` (0: no line) and returns it.
inline Sounding& failSounding(Sounding& sounding, long line, std::string cause) {
    sounding.failed = true;
    sounding.error = Fault{{}, line, std::move(cause)};
    return sounding;
}

// Levels a reader accepts from one file before it refuses the file: a fine sounding has some
// thousands, and the limit keeps the memory of a hostile input bounded.
constexpr std::size_t maxSoundingLevels = 200000;

}  // namespace kestro
