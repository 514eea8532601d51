// The U.S. Standard Atmosphere 1976 (NOAA-S/T 76-1562, NASA-TM-X-74335) below 86 km by
// geometric height: temperature, pressure, density, speed of sound, and dynamic viscosity by
// Sutherland's law, with the standard's own constants.
//
// Range: the standard tabulates from -5 km to 86 km. Below -5 km the first layer's formula is
// continued (nothing breaks until the height nears -r0). Above 86 km the standard changes to a
// model of the separate gases, which this file does not implement: the seventh layer (isothermal
// at the molecular-scale temperature 186.946 K from geopotential height 84 852 m') is continued
// upwards instead, so every quantity stays smooth and the speed of sound stays at its 86 km
// value, 274.10 m/s, as the standard's own tables keep it. Against Table I of the standard the
// continued density is 0.02 % high at 90 km, 3.4 % high at 100 km and 24 % low at 120 km; a
// stone in dark flight is far below those heights.
//
// Temperature: below 86 km the standard's Table I prints the molecular-scale temperature T_M
// (it takes the mean molecular weight as M0 up to 86 km), and so does this model; the kinetic
// temperature of Table I at 86 km, 186.87 K, is T_M times the molecular-weight ratio 0.999579 of
// the standard's Table 8, 0.08 K below the 186.946 K returned here.
#pragma once

namespace kestro {

// Constants of the standard (section 1.2 and Table 4), each with its printed digits.
constexpr double usaEarthRadius = 6356766.0;  // m, r0 of the geopotential height
// g0 is standardGravity (base/constants.h), m^2/(s^2 m').
constexpr double usaGasConstant = 8314.32;         // J/(kmol K), R*, the 1976 value
constexpr double usaMolecularWeight = 28.9644;     // kg/kmol, M0 of sea-level air
constexpr double usaHeatCapacityRatio = 1.4;       // gamma, for the speed of sound
constexpr double usaSeaLevelPressure = 101325.0;   // Pa
constexpr double usaSeaLevelTemperature = 288.15;  // K
constexpr double sutherlandBeta = 1.458e-6;        // kg/(s m K^1/2), beta of the standard
constexpr double sutherlandConstant = 110.4;       // K, S of the standard
constexpr double usaTopGeometricHeight = 86000.0;  // m, top of the layers modelled exactly

// The air of the standard at one height.
struct StandardAtmosphereSample {
    double temperature = 0.0;       // K, molecular-scale temperature (see above)
    double pressure = 0.0;          // Pa
    double density = 0.0;           // kg/m^3
    double speedOfSound = 0.0;      // m/s
    double dynamicViscosity = 0.0;  // Pa s (kg/(m s))
};

// Geopotential height (m') of geometric height `geometricHeight` (m above mean sea level):
// r0 * Z / (r0 + Z).
double geopotentialHeight(double geometricHeight);

// The standard atmosphere at geometric height `geometricHeight` (m above mean sea level). Pure,
// allocates nothing; one power or exponential and two square roots. NaN in gives NaN out.
StandardAtmosphereSample standardAtmosphere(double geometricHeight);

// Geometric heights (m above mean sea level) of the bases of the standard's layers above the
// first (11, 20, 32, 47, 51, 71 km geopotential and the isothermal top at 84.852 km'), where its
// temperature gradient changes: the kinks of its temperature, density and speed of sound.
constexpr int standardLayerBaseCount = 7;
double standardLayerBase(int index);  // index 0 .. standardLayerBaseCount - 1

// Dynamic viscosity (Pa s) of air at temperature `temperature` (K) by Sutherland's law with the
// standard's beta and S: beta * T^(3/2) / (T + S). Meant for 100 K to 2000 K.
double sutherlandViscosity(double temperature);

}  // namespace kestro
