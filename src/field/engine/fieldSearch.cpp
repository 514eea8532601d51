#include "field/engine/fieldSearch.h"

#include <charconv>
#include <cmath>

#include "base/numberText.h"
#include "field/engine/compensatedSum.h"

namespace kestro {

namespace {

// The regions of one density; false with the reason in `why`.
bool regionsOf(std::span<const WeightedPoint> points, const DensityOptions& options,
               ClassRegions& out, ProbabilityGrid* keep, std::string& why) {
    DensityResult density = landingDensity(points, options);
    if (!density.error.empty()) {
        why = density.error;
        return false;
    }
    RegionsResult regions = highestDensityRegions(density.grid, regionShares);
    if (!regions.error.empty()) {
        why = regions.error;
        return false;
    }
    out.regions = std::move(regions.regions);
    if (keep != nullptr) *keep = std::move(density.grid);
    return true;
}

}  // namespace

std::vector<double> classWeightsOf(const std::vector<double>& masses,
                                   const SearchOptions& options) {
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
    appendSignificant(out, options.massIndex, 6);
    return out;
}

bool parseClassWeighting(const std::string& text, SearchOptions& options) {
    if (text == "equal") {
        options.weighting = ClassWeighting::equal;
        return true;
    }
    const std::string prefix = "powerlaw";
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
                        const std::vector<SearchLanding>& landings, const SearchOptions& options) {
    FieldSearch search;
    search.options = options;
    search.zone = utmZoneOf(launch);
    search.cellSide = options.tileSide / cellsPerTileSide;
    search.classWeights = classWeightsOf(masses, options);
    if (landings.empty()) {
        search.skipped = "no Monte Carlo sample landed";
        return search;
    }
    DensityOptions density;
    density.cellSide = search.cellSide;
    density.alignment = options.tileSide;

    // Every landing in the zone's grid, its class's weight shared by the class's landings.
    std::vector<int> landed(masses.size(), 0);
    std::vector<WeightedPoint> points;
    points.reserve(landings.size());
    for (const SearchLanding& landing : landings) {
        if (landing.massClass < 0 || landing.massClass >= static_cast<int>(masses.size())) continue;
        const UtmPoint at = toUtm(search.zone, {landing.latitude, landing.longitude});
        if (!std::isfinite(at.easting) || !std::isfinite(at.northing)) continue;
        ++landed[static_cast<std::size_t>(landing.massClass)];
        points.push_back({at.easting, at.northing, 1.0, landing.massClass});
    }
    CompensatedSum landedWeight;
    for (std::size_t c = 0; c < masses.size(); ++c)
        if (landed[c] > 0) landedWeight.add(search.classWeights[c]);
    for (WeightedPoint& p : points) {
        const std::size_t c = static_cast<std::size_t>(p.group);
        p.weight = search.classWeights[c] / static_cast<double>(landed[c]);
    }
    if (points.empty()) {
        search.skipped = "no landing lies within reach of the launch point's UTM zone";
        return search;
    }

    std::string why;
    ProbabilityGrid grid;
    search.all.landed = static_cast<int>(points.size());
    search.all.weight = 1.0;
    if (!regionsOf(points, density, search.all, &grid, why)) {
        search.skipped =
            "the whole event's density: " + why + " (the cells are a tenth of --tile-side)";
        return search;
    }
    // Each class alone, as one group.
    std::vector<WeightedPoint> own;
    for (std::size_t c = 0; c < masses.size(); ++c) {
        if (landed[c] == 0) continue;
        own.clear();
        for (const WeightedPoint& p : points)
            if (p.group == static_cast<int>(c)) own.push_back({p.easting, p.northing, 1.0, 0});
        ClassRegions regions;
        regions.massClass = static_cast<int>(c);
        regions.weight = search.classWeights[c] / landedWeight.value();
        regions.landed = landed[c];
        if (!regionsOf(own, density, regions, nullptr, why)) {
            search.skipped = "mass class " + std::to_string(c) + "'s density: " + why;
            return search;
        }
        search.classes.push_back(std::move(regions));
    }
    search.tiles = searchTiles(grid, search.zone, options.tileSide);
    if (!search.tiles.error.empty()) {
        search.skipped = "the search tiles: " + search.tiles.error;
        return search;
    }
    search.half = tilesHolding(search.tiles, 0.5);
    search.most = tilesHolding(search.tiles, 0.9);
    search.mappedTiles = tilesHolding(search.tiles, 0.99).tiles;
    search.skipped.clear();
    return search;
}

}  // namespace kestro
