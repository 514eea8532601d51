// The one knob of kestro's air density model, the sea-level temperature tnn, fitted to a
// sounding's densities.
#pragma once

#include <optional>
#include <vector>

#include "wind/profileAssembly.h"

namespace kestro {

struct DensityFit {
    bool found = false;          // false when no level lies between the ground and the top, or
                                 // the model's density is 0 at one of them for every tnn
    double tnn = 0.0;            // degrees Celsius, a multiple of 0.1
    double rmsPercent = 0.0;     // root mean square of 100 (model / sounding - 1) over the levels
    double worstPercent = 0.0;   // the largest |100 (model / sounding - 1)|, with its sign
    double worstAltitude = 0.0;  // m above the ground, where the worst error is
    bool atLimit = false;        // tnn is an end of the range searched: the model cannot follow
    int levels = 0;              // levels between the ground and the top
    double top = 0.0;            // m above the ground, the highest altitude fitted

    // The spread of the fit: tnn fitted on its own to the lower and to the upper half of the
    // levels by altitude (each half takes the middle level of an odd count). A polytrope fits
    // both halves with the same tnn; a sounding it does not follow pulls them apart, and the
    // whole fit then moves with the top chosen.
    bool spreadFound = false;  // both halves have at least minimumHalfLevels and a fit, neither
                               // at an end of the range searched
    bool halfAtLimit = false;  // the halves were fitted, but one's tnn is at an end of the range
                               // searched, so their difference says nothing of the spread
    int halfLevels = 0;        // levels in each half
    double lowerTnn = 0.0;     // degrees Celsius, fitted to the lower half
    double upperTnn = 0.0;     // degrees Celsius, fitted to the upper half
    double tnnSpread = 0.0;    // K, half of |upperTnn - lowerTnn|, rounded up to 0.1: a 1-sigma
                               // tnn (kestro-field's sigtnn) that reaches both halves' values
};

constexpr double fitLowestTnn = -100.0;  // degrees Celsius, the range searched
constexpr double fitHighestTnn = 60.0;
constexpr int minimumHalfLevels = 2;  // a half of one level fits any density exactly
// m above the ground, the top fitted when none is given: dark flight starts below it, and
// kestro's density reaches 0 near 44 km, so the upper levels of a forecast model (up to 80 km)
// would leave no tnn to fit.
constexpr double defaultFitTop = 30000.0;

// An rms density misfit above this many percent is a poor fit, worth a warning. kestro's drag is
// proportional to the density, so a stone's fall speed goes with 1/sqrt(density) and its time
// in the wind, hence its wind drift, with sqrt(density): 5 % of density moves a landing by about
// 2.5 % of the drift, some 100 to 250 m of a 4 to 10 km drift, as wide as a search line. The
// validation's Murrili sounding fits within 1.8 % up to its start at 18 km (6.6 % up to 30 km);
// the standard atmosphere, isothermal above 11 km, within 1 % up to 11 km and 12 % up to 30 km.
constexpr double poorFitRmsPercent = 5.0;

// The tnn, in steps of 0.1 degree over fitLowestTnn..fitHighestTnn, whose densities in kestro's
// own model (airDensityAt, the function every step of a fall samples) are closest to the
// points' in the least-squares sense of their logarithms (so 5 % too dense and 5 % too thin
// weigh the same at every height), over the points from the ground up to `top` (m above the
// ground; all points when none). A tnn under which the model's density would be 0 at a point is
// not a candidate. On equal sums the lower tnn wins. The spread fits the two halves the same way.
DensityFit fitDensityTemperature(const std::vector<DensityPoint>& points,
                                 std::optional<double> top);

// True when the fit was found and its rms misfit is above poorFitRmsPercent.
bool fitIsPoor(const DensityFit& fit);

}  // namespace kestro
