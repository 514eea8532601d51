// Updates of a strewn field from the ground: finds weigh the Monte Carlo worlds (sample indices)
// by how well each world's landings explain them, and searched ground takes away the share of
// each landing that a search there would have found.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "field/engine/landingDensity.h"
#include "field/engine/utmProjection.h"

namespace kestro {

// Where each world put each mass class.
struct WorldLandings {
    int classes = 0;
    int worlds = 0;
    std::vector<UtmPoint> landings;  // [massClass * worlds + world]; NaN where that world's
                                     // stone of the class did not land
};

struct FindObservation {
    UtmPoint position;  // where the stone lay
    int massClass = 0;  // the class nearest to its mass in log mass (the caller's choice)
};

struct FindModel {
    double sigmaFind = 5.0;      // m, one-sigma error of the find's recorded position
    double sigmaModel = 100.0;   // m, one-sigma error of a world's landing beyond what the
                                 // worlds spread (what the model leaves out: fragmentation,
                                 // lift, wind between soundings)
    double largestSigmas = 6.0;  // a find farther than this (in sqrt(sigmaFind^2 +
                                 // sigmaModel^2)) from every world's landing of its class is
                                 // outside the field: an error, not an update
};

struct WorldWeights {
    std::vector<double> weight;         // per world, sums to 1
    double effectiveWorlds = 0.0;       // 1 / sum of weight^2: how many worlds remain in play
    std::vector<double> nearestSigmas;  // per find, distance to the nearest landing of its class
                                        // (worlds of positive prior) over sigma
    std::string error;                  // empty on success
    int failedFind = -1;                // the find (index) the error is about, if one
};

// The posterior weight of each world: prior times, for each find, the Gaussian likelihood
// exp(-d^2 / (2 sigma^2)) of the find at distance d from that world's landing of the find's
// class, with sigma^2 = sigmaFind^2 + sigmaModel^2; a world whose stone of the class did not
// land cannot explain the find. Summed as logarithms and scaled by the best world before
// exponentiating, so that far finds do not underflow. `prior` is one weight >= 0 per world, or
// empty for equal weights. An error when a find's class is out of range, a find or a sigma is
// not finite, a find lies beyond largestSigmas of every world, or no world explains all finds
// together within largestSigmas (root mean square over the finds).
WorldWeights weighWorlds(const WorldLandings& landings, std::span<const double> prior,
                         std::span<const FindObservation> finds, const FindModel& model);

// A walked or driven search: the ground within half the sweep width of the track is searched.
struct SweptTrack {
    std::vector<UtmPoint> points;   // the track, in order; one point searches a disc
    double sweepWidth = 10.0;       // m, width of the searched strip
    std::vector<double> detection;  // probability of detection per mass class, or one value
                                    // for every class; each in [0, 1]
};

// A searched area: the ground inside the ring (closed or not; the last point joins the first).
struct SearchedArea {
    std::vector<UtmPoint> ring;     // at least three points
    std::vector<double> detection;  // as for SweptTrack
};

struct SearchedGround {
    std::vector<SweptTrack> tracks;
    std::vector<SearchedArea> areas;
};

struct CoverageResult {
    std::vector<double> weight;  // per point, sums to 1
    double foundShare = 0.0;     // probability the searches would have found the stone (the
                                 // weight taken away before renormalising)
    std::string error;           // empty on success
};

// Each point's weight times (1 - POD) for every search that covers it (independent searches
// multiply their misses), renormalised. A point's group is its mass class. Points with a
// non-finite position keep their weight. An error when a search is malformed, a detection is
// out of [0, 1] or missing for a point's class, no point carries weight, or the searches leave
// no weight at all.
CoverageResult removeSearched(std::span<const WeightedPoint> points, const SearchedGround& ground);

// The same on the cells of a grid with the detection of `massClass` (the grid of one class, or
// one detection for every class), judged by the share of each cell a search covers: each cell is
// split into cellSubdivisions() x cellSubdivisions() sub-cells and keeps its mass times the mean,
// over their centres, of the product of (1 - POD) of the searches covering each. A strip of
// sweep w across a cell of side s takes detection x w / s of its mass, good to one sub-cell row
// (1 / cellSubdivisions() of the cell's mass times the detection). A cell searched with certainty
// all over is emptied exactly, where the kernel of a new density estimate would spread its
// neighbours' weight back into it; a cell beyond every search's reach keeps its mass bit for bit.
CoverageResult removeSearched(const ProbabilityGrid& grid, const SearchedGround& ground,
                              int massClass);

// Sub-cells a side in removeSearched on a grid: sub-cells at most a fifth of the narrowest sweep
// across (a strip covers at least five rows of them, so its share is good to a fifth of itself
// or better) and at most a tenth of the cell (for the edges of areas), but no more than
// mostCellSubdivisions a side, which bounds the work to mostCellSubdivisions^2 point tests per
// cell near a search: sweeps narrower than 5 x cellSide / mostCellSubdivisions (12.5 m on 100 m
// cells) are judged on coarser sub-cells, still good to 1 / mostCellSubdivisions of the cell.
constexpr long leastCellSubdivisions = 10;
constexpr long mostCellSubdivisions = 40;
long cellSubdivisions(double cellSide, const SearchedGround& ground);

}  // namespace kestro
