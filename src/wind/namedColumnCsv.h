// Text tables with named columns, as the validation events' source profiles are written
// ("# Height, TempK, Press, RHum, Wind, WDir"): the first line that is not a comment (a line
// starting with '#' that names no height, speed and direction) names the columns, in any order,
// separated by commas, semicolons, tabs or blanks; later lines starting with '#' are comments.
#pragma once

#include <cstdio>

#include "wind/sounding.h"

namespace kestro {

// Column names the reader knows (compared in lower case, with everything but letters and
// digits removed, so "Wind speed (m/s)" is "windspeedms"), and the unit each implies:
//   height      height, hght, altitude, alt, z, gph, heightm, altitudem      m above sea level
//   speed       wind, speed, windspeed, wspd, ws, ff, and those ending in ms  m/s
//               sknt, knots, kt, and speed names ending in kt or knots        knots
//   direction   wdir, direction, winddirection, winddir, drct, dir, dd, wd    degrees, from
//   temperature tempk, temperature, temp, t, tk, temperaturek                 K
//               tempc, tc, temperaturec                                       degrees Celsius
//   pressure    press, pressure, pres, p, pa, presspa, pressurepa             Pa
//               presshpa, pressurehpa, preshpa, hpa, mb, pmb                  hPa
// Other columns are ignored. Height, speed and direction are required. An empty field, or one
// that is not a number (NA, nan, -), is a missing value.
Sounding readNamedColumnCsv(std::FILE* file);

// True when `line` names a height, a speed and a direction column (format recognition).
bool looksLikeNamedColumnHeader(const std::string& line);

}  // namespace kestro
