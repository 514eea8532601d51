// IGRA version 2 station data files (NOAA's Integrated Global Radiosonde Archive): fixed-width
// text, a header record starting with '#' before each sounding's data records. Pressure in Pa,
// geopotential height in m, temperature in tenths of a degree Celsius, wind direction in
// degrees and speed in tenths of m/s; -9999 is missing and -8888 removed by quality control.
#pragma once

#include <cstdio>
#include <optional>

#include "wind/sounding.h"
#include "wind/soundingTime.h"

namespace kestro {

// Reads the sounding of the given date and nominal hour (minutes are not compared), or the only
// sounding of the file when no time is given. Fails when no sounding has that time, when several
// do and none is chosen, on a header record that cannot be read, and on a sounding with fewer
// data records than its header announces (a truncated file).
Sounding readIgraSounding(std::FILE* file, const std::optional<SoundingTime>& time);

}  // namespace kestro
