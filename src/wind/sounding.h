// A sounding as read from a file, before it becomes a wind profile: levels in the file's order
// with every value the file gives (NaN where it gives none), notes and the first fatal fault.
#pragma once

#include <limits>
#include <string>
#include <vector>

namespace kestro {

constexpr double missingValue = std::numeric_limits<double>::quiet_NaN();

struct SoundingLevel {
    double height = missingValue;       // m above sea level (geopotential height)
    double direction = missingValue;    // degrees, where the wind comes from, north through east
    double speed = missingValue;        // m/s
    double temperature = missingValue;  // K
    double pressure = missingValue;     // Pa
    long line = 0;                      // line of the file it came from; 0 for a grid level
};

// Something the reader or the assembly decided about the input, for the user to read.
struct SoundingNote {
    std::string where;  // "line 12", "850 hPa" or empty for the whole file
    std::string text;
};

struct Sounding {
    std::vector<SoundingLevel> levels;
    std::vector<SoundingNote> notes;
    double stationHeight = missingValue;  // m above sea level, when the file gives one
    bool failed = false;                  // the file cannot give a sounding; see error
    long errorLine = 0;                   // line of the fault, 0 when there is none to name
    std::string error;                    // cause of the fault
};

// Marks `sounding` failed with `cause` at `line` (0: no line) and returns it.
inline Sounding& failSounding(Sounding& sounding, long line, std::string cause) {
    sounding.failed = true;
    sounding.errorLine = line;
    sounding.error = std::move(cause);
    return sounding;
}

// Levels a reader accepts from one file before it refuses the file: a fine sounding has some
// thousands, and the limit keeps the memory of a hostile input bounded.
constexpr std::size_t maxSoundingLevels = 200000;

}  // namespace kestro
