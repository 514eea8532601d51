// The air of a sounding by height: temperature, pressure and humidity as kestro-wind writes them
// with --air (rows of altitude m above the ground, temperature K, pressure Pa, relative humidity
// 0..1 or nan), read once per run into a table that every fall reads and none changes.
//
// Between two rows the temperature is linear in altitude, the logarithm of the pressure is linear
// (the hydrostatic pressure of a layer of nearly constant temperature) and so is the relative
// humidity; the density is that of humid air (humidAir.h), the speed of sound and Sutherland's
// viscosity follow the temperature. A row without humidity counts as dry air beside a row without
// it, and takes its neighbour's humidity beside one with it. Below the lowest row the lowest
// layer's slopes are continued.
//
// Above the top row the U.S. Standard Atmosphere 1976 takes over, entered at the height where its
// pressure equals the top row's: the column of air above the top then weighs what the sounding's
// top pressure says, instead of what the standard says at the same altitude. The standard's
// density and temperature there differ from the sounding's top row by a ratio and a difference,
// which fade to none over joinDepth above the top (a smoothstep, so the density and its slope
// with height are continuous at both ends of the join): at the top the density is the
// sounding's own, above top + joinDepth the standard's alone.
#pragma once

#include <string>
#include <vector>

namespace kestro {

// m: how far above a sounding's top its air fades into the standard atmosphere. A few scale
// heights' tenth: long enough that the join adds no steep gradient of its own (a 10 % density
// ratio faded over 5 km is a 2 %/km slope, a fifth of the air's own 14 %/km), short enough that a
// sounding ending at 25 km still decides the air a dark flight starts in.
constexpr double soundingAirJoinDepth = 5000.0;

struct SoundingAirRow {
    double altitude = 0.0;     // m above the ground
    double temperature = 0.0;  // K
    double pressure = 0.0;     // Pa
    double humidity = 0.0;     // relative humidity over water, 0..1; NaN: not given
};

// The air at one height.
struct SoundingAirSample {
    double temperature = 0.0;       // K
    double density = 0.0;           // kg/m^3
    double speedOfSound = 0.0;      // m/s
    double dynamicViscosity = 0.0;  // Pa s
};

// The table of one sounding, ready for soundingAirAt: at least two rows, altitudes ascending.
struct SoundingAir {
    std::vector<SoundingAirRow> rows;
    std::vector<double> logPressure;   // ln(pressure / Pa) of each row
    double joinHeight = 0.0;           // m, standard-atmosphere height of the top row's pressure
    double topDensityRatio = 1.0;      // the top row's density over the standard's at joinHeight
    double topTemperatureShift = 0.0;  // K, the top row's temperature minus the standard's there
};

// Relative humidity over water (not held to 0..1) of air at `temperature` (K) whose dew point is
// `dewPoint` (K): e_w(Td) / e_w(T), the WMO Magnus form of humidAir.h.
double relativeHumidityFromDewPoint(double temperature, double dewPoint);

// The text kestro-wind writes: two comment lines naming the columns and their units, then one
// row per level, humidity "nan" where none is given.
std::string soundingAirText(const std::vector<SoundingAirRow>& rows);

// Reads the text of soundingAirText (comment lines start with '#'; blank lines and blanks, tabs,
// commas or semicolons between the numbers are allowed; the humidity may be left out) and
// prepares the table. False with the line (0: the whole file) and the reason: a row that is not
// 3 or 4 numbers, a temperature or pressure that is not above 0, a humidity outside 0..1,
// altitudes that do not ascend, fewer than two rows or more than 200000.
bool readSoundingAir(const std::string& text, SoundingAir& air, long& faultLine,
                     std::string& fault);

// The air at `altitude` (m above the ground). Allocates nothing; a binary search over the rows.
SoundingAirSample soundingAirAt(const SoundingAir& air, double altitude);

}  // namespace kestro
