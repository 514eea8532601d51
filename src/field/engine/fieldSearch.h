// Where to search a strewn field: the landing density of each mass class and of the whole event,
// their highest-density regions (50, 90 and 99 %), and search tiles of the field's UTM grid ranked
// by the whole event's probability. Made from the Monte Carlo landings of a finished field (the
// nominal landings are not draws and are left out); nothing when the field has none.
#pragma once

#include <string>
#include <vector>

#include "field/engine/contours.h"
#include "field/engine/landingDensity.h"
#include "field/engine/searchTiles.h"
#include "field/engine/searchUpdate.h"
#include "field/engine/utmProjection.h"

namespace kestro {

// How the mass classes share the whole event's probability.
enum class ClassWeighting {
    equal,     // each class the same share
    powerLaw,  // by the number of fragments of an assumed mass distribution N(>m) ~ m^-s
};

// The cumulative mass index s of ClassWeighting::powerLaw by default. The stones of the Dhajala
// fall (more than 500 recovered, collection judged better than 60 % complete) follow a
// differential number distribution dN/dm ~ m^-1.53 +- 0.12 from 10 g to 10 kg, that is
// N(>m) ~ m^-0.53 ("Observations on the spatial distribution of Dhajala meteorite fragments in
// the strewnfield", Proc. Indian Acad. Sci. 86 (1977) 393). Indices of other showers differ from
// shower to shower ("Scaling analysis of meteorite shower mass distributions", 16 showers) and
// range from about 0.4 to 1.4 over meteoritic bodies (Millman, The Moon 8 (1973) 228): an
// assumption the user may change.
constexpr double defaultMassIndex = 0.5;

struct SearchOptions {
    ClassWeighting weighting = ClassWeighting::powerLaw;
    double massIndex = defaultMassIndex;  // s of the power law, >= 0
    double tileSide = defaultTileSide;    // m, side of a search tile
};

// The density grid's cells: a tenth of the tile's side (100 m for 1 km tiles), fine enough for
// the regions' outlines to follow the kernels and coarse enough to keep a field of tens of
// kilometres within a few million cells.
constexpr double cellsPerTileSide = 10.0;

// Shares of the highest-density regions, in the order they are written.
constexpr double regionShares[] = {0.5, 0.9, 0.99};
constexpr int regionCount = 3;

// The regions of one mass class, or of the whole event (massClass -1).
struct ClassRegions {
    int massClass = -1;
    // The class's share of the whole event: its weight over the weights of the classes that
    // landed (1 for the whole event).
    double weight = 0.0;
    int landed = 0;                             // Monte Carlo landings the density was made from
    std::vector<HighestDensityRegion> regions;  // regionShares, in order
};

struct FieldSearch {
    SearchOptions options;
    // Empty when the search was made; otherwise why there is none ("the field has no Monte Carlo
    // samples (samples = 0)", a grid too large for its cells, ...).
    std::string skipped = "no search was made";
    UtmZone zone;                       // the launch point's zone
    double cellSide = 0.0;              // m, of the density grids
    std::vector<double> classWeights;   // by mass class, summing to 1 (classWeightsOf)
    std::vector<ClassRegions> classes;  // each class with a landing, lightest first
    ClassRegions all;                   // the whole event
    SearchTiles tiles;                  // of the whole event, every tile of positive probability
    ShareCover half;                    // the best tiles holding 50 %
    ShareCover most;                    // ... 90 %
    int mappedTiles = 0;  // the best tiles holding 99 %: those the maps and the GPX file show
    bool made() const { return skipped.empty(); }
};

// The share of each class of `masses` (kg) under `options`: equal, or proportional to m^-s (the
// number of fragments in a class of the log-spaced classes, each spanning the same step of
// log mass, under N(>m) ~ m^-s). Sums to 1; empty for no masses.
std::vector<double> classWeightsOf(const std::vector<double>& masses, const SearchOptions& options);

// "equal" or "powerlaw:S" with S as given.
std::string classWeightingName(const SearchOptions& options);

// Reads "equal", "powerlaw" or "powerlaw:S" (0 <= S <= 5) into `options`; false otherwise.
bool parseClassWeighting(const std::string& text, SearchOptions& options);

// One landing for the search: its place and class.
struct SearchLanding {
    double latitude = 0.0;   // degrees, WGS84
    double longitude = 0.0;  // degrees
    int massClass = 0;
    // The weight of the landing's world (its sample) among its class's landings, >= 0: 1 for
    // each in a field as flown; an update from finds gives each world its posterior weight.
    double weight = 1.0;
};

// The search of a field launched from `launch` whose classes have `masses` (kg) and whose
// Monte Carlo landings are `landings` (in the order of the report: by class, then sample).
// A class's landings share its weight in proportion to their own weights (equally in a field as
// flown); a landing of weight 0 is left out. `searched` (may be null) takes away what searches
// there would have found from every density grid, cell by cell, before its regions and tiles
// are drawn (removeSearched on the grid: each cell loses the detection times the share of it a
// search covers; ground searched with certainty is emptied exactly).
// Single-threaded and in a fixed order, so the result is the same bits whatever flew the samples.
FieldSearch searchField(const LatLon& launch, const std::vector<double>& masses,
                        const std::vector<SearchLanding>& landings, const SearchOptions& options,
                        const SearchedGround* searched = nullptr);

}  // namespace kestro
