// What the maps and pictures of a strewn field share: placing offsets on the WGS84 ellipsoid,
// ellipse rings, the probability grid, the colour scale by mass, labels and locale-free numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/numberText.h"
#include "field/engine/fieldTypes.h"
#include "field/engine/geodesy.h"

namespace kestro {

// Choices of the map writers.
// Which Monte Carlo draws field.kml shows as placemarks (the nominal landings always): none,
// a thinned set of at most thinKmlDraws (every k-th draw of each class, k the same for all), or
// every one. Google Earth on a phone slows past a few thousand placemarks; the other maps and
// files always hold every sample.
enum class KmlSamples { none, thin, all };
constexpr std::int64_t thinKmlDraws = 2000;

struct MapOptions {
    double gridCell = 250.0;  // m, side of a probability grid cell (north and east)
    KmlSamples kmlSamples = KmlSamples::thin;
    // An online XYZ tile address ({z}, {x}, {y}) that field.html offers as a base layer, off
    // until switched on; empty (the default): the page has no base map and fetches nothing.
    std::string tileUrl{};
};

// The k of KmlSamples::thin for a report of `draws` Monte Carlo draws: 1 up to thinKmlDraws,
// then the least k that keeps every k-th draw of each class (samples 1, 1 + k, 1 + 2k, ...)
// within thinKmlDraws; 0 for KmlSamples::none (no draw shown).
std::int64_t kmlDrawStride(const FieldReport& report, KmlSamples which);

// Whether field.kml shows `sample` with the stride of kmlDrawStride.
bool kmlShowsSample(const SampleOutcome& sample, std::int64_t stride);

constexpr int ellipseVertices = 72;  // vertices of an ellipse ring (5 degrees apart)
// Share of a two-dimensional normal distribution inside its k-sigma ellipse: 1 - exp(-k^2/2).
constexpr double containmentOneSigma = 0.39346934028736658;  // bc -l: 1-e(-1/2)
constexpr double containmentTwoSigma = 0.86466471676338730;  // bc -l: 1-e(-2)

// True for a sample that reached the ground with a finite landing.
bool sampleLanded(const SampleOutcome& sample);

// The mass a sample started with: its class's (NaN for a class the report does not hold).
double startMassOf(const FieldReport& report, const SampleOutcome& sample);

// An ellipse narrower than this is a line, not an area to search: two landed draws always lie
// on one line, and a ring a few centimetres across collapses at the printed digits.
constexpr double smallestSemiMinor = 1.0;  // m

// Whether a class has an ellipse to draw: two or more landed samples, finite axes, the minor
// one at least smallestSemiMinor.
bool classHasEllipse(const MassClassSummary& summary);

// Every vertex of a map is placed with placeOffset (field/geodesy.h) from the launch point, as
// the landings themselves are.

// The k-sigma ellipse of a class around its mean landing, as offsets from the launch point:
// `ellipseVertices` points, counter-clockwise seen from above (east right, north up), not closed.
std::vector<Offset> ellipseOffsets(const MassClassSummary& summary, double sigmas);

// One cell of the probability grid: north [row, row + 1) x cell, east [column, column + 1) x cell.
struct GridCell {
    long row = 0;
    long column = 0;
    double south = 0.0;     // m north of the launch point, the cell's southern edge
    double west = 0.0;      // m east of the launch point, its western edge
    int count = 0;          // landed Monte Carlo samples in the cell
    double share = 0.0;     // count over all landed Monte Carlo samples
    double lightest = 0.0;  // kg, start mass of the lightest class in the cell
    double heaviest = 0.0;  // kg, start mass of the heaviest class in the cell
};

// The cells holding at least one landed Monte Carlo sample (sample index 1 and up), by row and
// then column. Empty when no such sample landed or the cell size is not positive and finite.
std::vector<GridCell> probabilityGrid(const FieldReport& report, double cellSize);

// Mass range of the classes (kg); both 0 without classes.
struct MassRange {
    double lightest = 0.0;
    double heaviest = 0.0;
};
MassRange massRange(const FieldReport& report);

// Position 0..1 of `mass` on the logarithmic scale of `range` (0.5 for a single mass).
double massScalePosition(double mass, const MassRange& range);

struct Colour {
    double red = 0.0;  // 0..1
    double green = 0.0;
    double blue = 0.0;
};

// A viridis-like scale from dark violet (0) over teal to yellow-green (1), kept dark enough at
// the light end to stand out on white paper and on satellite images.
Colour scaleColour(double position);

// Masses below 1 kg in grams, else in kilograms, with three significant digits
// ("0.5 g", "12.5 g", "158 g", "1.58 kg", "250 kg").
std::string massLabel(double kilograms);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD, and every control
// character but tab, line feed and carriage return by a space: names from event files, made
// safe for JSON and XML, which allow neither.
std::string cleanText(const std::string& text);

// Digits of the written coordinates, the same as the CSV results: degrees with 7 decimals
// (about 1 cm), metres with 2, masses with 6 significant digits.
constexpr int degreeDecimals = 7;
constexpr int metreDecimals = 2;
constexpr int massDigits = 6;

}  // namespace kestro
