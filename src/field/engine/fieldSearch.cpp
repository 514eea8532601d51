/*
 * Builds the search of a finished field from its Monte Carlo landings. classWeightsOf sets each
 * mass class's share of the event. searchField projects the landings into the launch point's UTM
 * zone, reweights them so each class carries its share, and passes them through regionsOf.
 * regionsOf makes a landing density, takes away any searched ground, and draws the density's
 * highest-density regions. The whole event is done first and its grid is kept for ranking search
 * tiles; each class that landed is then done alone. The first failure stops the search and leaves
 * its reason in skipped. parseClassWeighting and classWeightingName read and write the weighting's
 * text form.
 */
#include "field/engine/fieldSearch.h"

#include <charconv>
#include <cmath>

#include "base/numberText.h"
#include "field/engine/compensatedSum.h"

namespace kestro {

namespace {

// The regions of one density; false with the reason in `why`.
// `searched` (may be null) is taken away from the grid with the detection of `massClass` (any
// class when it has one detection for all).
bool regionsOf(std::span<const WeightedPoint> points, const DensityOptions& options,
               const SearchedGround* searched, int massClass, ClassRegions& out,
               ProbabilityGrid* keep, std::string& why) {
    DensityResult density = landingDensity(points, options);
    if (!density.error.empty()) {
        why = density.error;
        return false;
    }
    if (searched != nullptr) {
        // Searched ground is removed before the regions are drawn, so the regions describe only
        // what is left unsearched.
        CoverageResult left = removeSearched(density.grid, *searched, massClass);
        if (!left.error.empty()) {
            why = "the searched ground: " + left.error;
            return false;
        }
        density.grid.probability = std::move(left.weight);
    }
    RegionsResult regions = highestDensityRegions(density.grid, regionShares);
    if (!regions.error.empty()) {
        why = regions.error;
        return false;
    }
    out.regions = std::move(regions.regions);
    // The grid is moved out only after highestDensityRegions has read it.
    if (keep != nullptr) *keep = std::move(density.grid);
    return true;
}

}  // namespace

std::vector<double> classWeightsOf(const std::vector<double>& masses,
                                   const SearchOptions& options) {
    // Every weight starts at 1, so equal weighting normalises to 1/n per class.
    std::vector<double> weights(masses.size(), 1.0);
    if (masses.empty()) return weights;
    if (options.weighting == ClassWeighting::powerLaw) {
        // m^-s relative to the lightest class, in logarithms so that no power overflows.
        for (std::size_t c = 0; c < masses.size(); ++c)
            weights[c] = std::exp(-options.massIndex * std::log(masses[c] / masses.front()));
    }
    CompensatedSum total;
    for (const double w : weights) total.add(w);
    const double sum = total.value();
    for (double& w : weights) w /= sum;
    return weights;
}

std::string classWeightingName(const SearchOptions& options) {
    if (options.weighting == ClassWeighting::equal) return "equal";
    std::string out = "powerlaw:";
    // The index is written with six significant digits.
    appendSignificant(out, options.massIndex, 6);
    return out;
}

bool parseClassWeighting(const std::string& text, SearchOptions& options) {
    if (text == "equal") {
        options.weighting = ClassWeighting::equal;
        return true;
    }
    const std::string prefix = "powerlaw";
    // rfind at position 0 tests for the prefix at the start. Bare "powerlaw" keeps
    // defaultMassIndex. "powerlawx", "powerlaw:" and "powerlaw:1x" fail. A NaN index fails the
    // range test because its comparisons are false. On failure, options are left unchanged.
    if (text.rfind(prefix, 0) != 0) return false;
    double index = defaultMassIndex;
    if (text.size() > prefix.size()) {
        if (text[prefix.size()] != ':') return false;
        const char* first = text.data() + prefix.size() + 1;
        const char* last = text.data() + text.size();
        const auto [end, error] = std::from_chars(first, last, index);
        if (error != std::errc() || end != last || first == last) return false;
        // Beyond 5 a class a decade lighter outweighs it 10^5 times: no longer a mixture.
        if (!(index >= 0.0 && index <= 5.0)) return false;
    }
    options.weighting = ClassWeighting::powerLaw;
    options.massIndex = index;
    return true;
}

FieldSearch searchField(const LatLon& launch, const std::vector<double>& masses,
                        const std::vector<SearchLanding>& landings, const SearchOptions& options,
                        const SearchedGround* searched) {
    FieldSearch search;
    search.options = options;
    search.zone = utmZoneOf(launch);
    // With 1000 m tiles the density cells are 100 m, and the grid is aligned to the tile side.
    search.cellSide = options.tileSide / cellsPerTileSide;
    // The weights are set before any early return, so a skipped search still carries them.
    search.classWeights = classWeightsOf(masses, options);
    if (landings.empty()) {
        search.skipped = "no Monte Carlo sample landed";
        return search;
    }
    DensityOptions density;
    density.cellSide = search.cellSide;
    density.alignment = options.tileSide;

    // Every landing in the zone's grid, its class's weight shared by the class's landings in
    // proportion to theirs (with weights of 1, the class's weight over its count: the same bits).
    std::vector<int> landed(masses.size(), 0);
    std::vector<CompensatedSum> classTotals(masses.size());
    std::vector<WeightedPoint> points;
    std::vector<double> own;  // each point's own weight, for its class's density alone
    points.reserve(landings.size());
    own.reserve(landings.size());
    for (const SearchLanding& landing : landings) {
        // A landing is dropped without being counted if it has a class out of range, a weight that
        // is not positive or not finite, or a projection that is not finite.
        if (landing.massClass < 0 || landing.massClass >= static_cast<int>(masses.size())) continue;
        if (!(landing.weight > 0.0) || !std::isfinite(landing.weight)) continue;
        const UtmPoint at = toUtm(search.zone, {landing.latitude, landing.longitude});
        if (!std::isfinite(at.easting) || !std::isfinite(at.northing)) continue;
        const std::size_t c = static_cast<std::size_t>(landing.massClass);
        ++landed[c];
        classTotals[c].add(landing.weight);
        points.push_back({at.easting, at.northing, landing.weight, landing.massClass});
        own.push_back(landing.weight);
    }
    CompensatedSum landedWeight;
    for (std::size_t c = 0; c < masses.size(); ++c)
        if (landed[c] > 0) landedWeight.add(search.classWeights[c]);
    for (WeightedPoint& p : points) {
        const std::size_t c = static_cast<std::size_t>(p.group);
        // For example, four equal landings in a class of weight 0.24 each carry 0.24 * 1 / 4 =
        // 0.06.
        p.weight = search.classWeights[c] * p.weight / classTotals[c].value();
    }
    if (points.empty()) {
        search.skipped = "no landing lies within reach of the launch point's UTM zone";
        return search;
    }

    std::string why;
    ProbabilityGrid grid;
    search.all.landed = static_cast<int>(points.size());
    search.all.weight = 1.0;
    // The whole event's density is made first, and its grid is kept for the tiles.
    if (!regionsOf(points, density, searched, 0, search.all, &grid, why)) {
        search.skipped =
            "the whole event's density: " + why + " (the cells are a tenth of --tile-side)";
        return search;
    }
    // Each class alone, as one group.
    std::vector<WeightedPoint> ofClass;
    for (std::size_t c = 0; c < masses.size(); ++c) {
        if (landed[c] == 0) continue;
        ofClass.clear();
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].group == static_cast<int>(c))
                ofClass.push_back({points[i].easting, points[i].northing, own[i], 0});
        ClassRegions regions;
        regions.massClass = static_cast<int>(c);
        regions.weight = search.classWeights[c] / landedWeight.value();
        regions.landed = landed[c];
        if (!regionsOf(ofClass, density, searched, static_cast<int>(c), regions, nullptr, why)) {
            search.skipped = "mass class " + std::to_string(c) + "'s density: " + why;
            return search;
        }
        search.classes.push_back(std::move(regions));
    }
    // Tiles are ranked from the whole event's grid alone. The 50, 90 and 99 % covers are cut from
    // that same ranking.
    search.tiles = searchTiles(grid, search.zone, options.tileSide);
    if (!search.tiles.error.empty()) {
        search.skipped = "the search tiles: " + search.tiles.error;
        return search;
    }
    search.half = tilesHolding(search.tiles, 0.5);
    search.most = tilesHolding(search.tiles, 0.9);
    search.mappedTiles = tilesHolding(search.tiles, 0.99).tiles;
    // skipped is cleared only after every step has succeeded, so made() is true only then.
    search.skipped.clear();
    return search;
}

}  // namespace kestro
