// The random inputs of a strewn field's samples. Every number is a pure function of the master
// seed, the sample index and the quantity (Philox 4x32-10, a counter-based generator), so that a
// sample draws the same numbers whatever the thread, the shard or the order of the work.
#pragma once

#include <cstdint>

#include "environment/windProfile.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"

namespace kestro {

struct FallInputs;

// The quantities a sample draws, each its own stream of numbers. Wind rows drawn on their own
// use windRowBase + 2 * row (speed) and windRowBase + 2 * row + 1 (direction). The wind by height
// (windsigma, wind2) uses windHeightBase + 2 * row (east) and windHeightBase + 2 * row + 1
// (north), a range of its own above every row of windRowBase's.
enum SampleQuantity : std::uint32_t {
    drawStartNorth = 1,
    drawStartEast,
    drawAltitude,
    drawSpeed,
    drawInclination,
    drawAzimuth,
    drawDragCoefficient,
    drawDensity,
    drawWindSpeed,
    drawWindDirection,
    drawTnn,
    drawCubicity,
    drawTumble,
    windRowBase = 64,
    windHeightBase = 65536,
};
static_assert(windRowBase + 2 * windProfileCapacity <= windHeightBase,
              "the wind rows' quantities stay below those of the wind by height");
static_assert(windHeightBase + 2ull * windProfileCapacity <= 0xffffffffull,
              "the wind by height's quantities fit the counter's 32 bits");

// Adds (east, north) m/s to the wind of `row` and restates its speed and azimuth from the sum;
// the azimuth stays within half a turn of the row's own, so that the seed model's interpolation
// of azimuths between rows does not go round the long way for a small change.
void addWindVector(WindProfileRow& row, double east, double north);

// A standard normal deviate for (seed, sample, quantity): two 53-bit uniforms u1, u2 in (0, 1)
// from one Philox block, then Box-Muller's sqrt(-2 ln u1) * cos(2 pi u2). Sample 0 is the
// nominal fall and is never drawn.
double normalDeviate(std::uint64_t seed, std::uint64_t sample, std::uint32_t quantity);

// Factors drawn as 1 + sigma * n are kept at or above this, so that no sample has a negative
// drag or density (sigma is at most 1; below 0.05 lies 4.75 sigma away at sigma 0.2).
constexpr double smallestFactor = 0.05;

// The inputs of sample `sample` (0: the nominal values) of a mass class.
SampleInputs drawSampleInputs(const FieldInputs& inputs, const MassClass& massClass, int sample);

// Puts the nominal records with a sample's inputs into `in`, ready for flyFall: precision,
// scenario (mass, diameter, start, constant wind, tnn), drag factor and the wind profile rows drawn
// as the ensemble asks. The sea-level temperature tnn is drawn here, as the rows' own winds are,
// and kept in no SampleInputs: a sample's tnn is the event's plus sigtnn times the deviate of
// (seed, sample, drawTnn). The ablation coefficient of the event is kept: the loss is restated for
// the sample's start speed. The wind by height (inputs.windSigmaRows) is drawn last: per
// component a standard normal sequence over the rows (ascending altitudes), x_0 = n_0,
// x_i = rho_i x_(i-1) + sqrt(1 - rho_i^2) n_i with rho_i = exp(-(z_i - z_(i-1)) / correlation),
// whose correlation between any two rows is exactly exp(-|z_i - z_j| / correlation), times the
// row's sigma, added to the row's wind vector (addWindVector) after sigwvel and sigwazi have moved
// it. Allocates nothing.
void prepareSample(FallInputs& in, const FieldInputs& inputs, const MassClass& massClass,
                   const SampleInputs& drawn, int sample);

}  // namespace kestro
