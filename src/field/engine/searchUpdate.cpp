/*
 * Builds the two ground updates of a strewn field declared in searchUpdate.h. weighWorlds turns
 * finds into posterior world weights from the squared distances between each find and each world's
 * landing of its mass class. Both removeSearched overloads first run prepareSearches, which checks
 * every track and area and builds a bucket index over its segments or edges. They then multiply
 * each point's or sub-cell centre's weight by the miss factor of the searches covering it, and
 * renormalise. The Search objects point into the SearchedGround passed in, so that ground must
 * outlive them.
 */
#include "field/engine/searchUpdate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "field/engine/compensatedSum.h"

namespace kestro {

namespace {

// Log weight of a world of zero prior; sums with any finite misfit stay at minus infinity.
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

bool finite(const UtmPoint& p) {
    return std::isfinite(p.easting) && std::isfinite(p.northing);
}

// Formats to one decimal by hand. Example: -0.3 truncates to "0", gets its sign back, and its
// tenth 3 gives "-0.3"; 12.345 gives "12.3".
std::string decimal(double value) {
    // One decimal is enough for a message; std::to_string would follow the C locale only.
    const double rounded = std::round(value * 10.0) / 10.0;
    std::string text = std::to_string(static_cast<long long>(std::trunc(rounded)));
    // Truncation of a value between -1 and 0 gives 0, which would lose the sign, so it is added
    // back.
    if (rounded < 0.0 && rounded > -1.0) text = "-" + text;
    const long long tenth = std::llabs(static_cast<long long>(std::llround(rounded * 10.0)) % 10);
    return text + "." + std::to_string(tenth);
}

struct Box {
    double west, south, east, north;
};

// A uniform grid of buckets over a bounding box, holding for each bucket the indices of the
// pieces (segments or edges) whose boxes touch it: offsets first, then the indices in the order
// of the pieces.
struct Buckets {
    // The pieces' combined box grown by the margin; contains() takes its edges as inside.
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
    double width = 1.0, height = 1.0;  // m, of a bucket
    long columns = 1, rows = 1;
    std::vector<std::size_t> start;  // columns * rows + 1 offsets into `pieces`
    std::vector<std::size_t> pieces;

    bool contains(const UtmPoint& p) const {
        return p.easting >= west && p.easting <= east && p.northing >= south && p.northing <= north;
    }
    // Clamped, so a point on the east edge (index equal to columns) falls in the last bucket and a
    // grown box past the edge maps to the border buckets.
    long column(double easting) const {
        return std::clamp(static_cast<long>((easting - west) / width), 0L, columns - 1);
    }
    long row(double northing) const {
        return std::clamp(static_cast<long>((northing - south) / height), 0L, rows - 1);
    }
    // The piece indices of the bucket at row * columns + column, as a view into `pieces` between
    // two consecutive offsets.
    std::span<const std::size_t> at(const UtmPoint& p) const {
        const std::size_t b =
            static_cast<std::size_t>(row(p.northing) * columns + column(p.easting));
        return {pieces.data() + start[b], start[b + 1] - start[b]};
    }
};

// Fills `buckets` for `count` pieces whose boxes `box(i)` gives, grown by `margin`. About one
// piece per bucket, buckets at least `leastSide` across (and no more than 4096 a side); with
// `strips`, one column: horizontal strips for a ray cast toward growing easting.
template <typename BoxOf>
void fillBuckets(Buckets& buckets, std::size_t count, double margin, double leastSide, bool strips,
                 BoxOf box) {
    // Precondition: count >= 1, since box(0) seeds the combined box; prepareSearches always passes
    // at least one piece.
    Box all = box(0);
    for (std::size_t i = 1; i < count; ++i) {
        const Box b = box(i);
        all = {std::min(all.west, b.west), std::min(all.south, b.south), std::max(all.east, b.east),
               std::max(all.north, b.north)};
    }
    buckets.west = all.west - margin, buckets.south = all.south - margin;
    buckets.east = all.east + margin, buckets.north = all.north + margin;
    const double width = buckets.east - buckets.west, height = buckets.north - buckets.south;
    // Side of a square bucket holding about one piece. Example: a 2000 m by 1000 m box with 50
    // segments and leastSide 10 gives sqrt(40000) = 200 m, so 11 columns and 6 rows.
    const double perPiece = std::sqrt(width * height / static_cast<double>(count));
    // The width / 4096 and height / 4096 terms keep the count a side near the 4096 cap before the
    // min below is reached.
    const double side = std::max({leastSide, perPiece, width / 4096.0, height / 4096.0});
    // Strips force one column. The !(side > 0.0) test also catches a zero or NaN side, as for a
    // zero-size box with no margin, giving a single bucket.
    buckets.columns =
        strips || !(side > 0.0) ? 1 : std::min(4096L, static_cast<long>(width / side) + 1);
    buckets.rows = !(side > 0.0) ? 1 : std::min(4096L, static_cast<long>(height / side) + 1);
    // Strip count comes from the piece count alone, not the height. Example: a ring of 100 edges
    // gives 11 strips.
    if (strips)
        buckets.rows =
            std::min(4096L, static_cast<long>(std::sqrt(static_cast<double>(count))) + 1);
    // A zero-width or zero-height box keeps a bucket size of 1 m, so column() and row() never
    // divide by zero.
    buckets.width = width > 0.0 ? width / static_cast<double>(buckets.columns) : 1.0;
    buckets.height = height > 0.0 ? height / static_cast<double>(buckets.rows) : 1.0;
    const std::size_t cells = static_cast<std::size_t>(buckets.columns * buckets.rows);
    buckets.start.assign(cells + 1, 0);
    // Every bucket the piece's box overlaps once grown by the margin. For a track segment these
    // are the buckets within half the sweep width of it, so covers() finds the segment from any
    // point it can reach.
    auto visit = [&](std::size_t i, auto&& action) {
        const Box b = box(i);
        for (long r = buckets.row(b.south - margin); r <= buckets.row(b.north + margin); ++r)
            for (long c = buckets.column(b.west - margin); c <= buckets.column(b.east + margin);
                 ++c)
                action(static_cast<std::size_t>(r * buckets.columns + c));
    };
    // First pass counts each bucket's pieces into start[b + 1]. The prefix sum then turns the
    // counts into offsets, and the second pass writes the indices through a per-bucket cursor.
    for (std::size_t i = 0; i < count; ++i)
        visit(i, [&](std::size_t b) { ++buckets.start[b + 1]; });
    for (std::size_t b = 0; b < cells; ++b) buckets.start[b + 1] += buckets.start[b];
    buckets.pieces.assign(buckets.start[cells], 0);
    std::vector<std::size_t> filled(buckets.start.begin(), buckets.start.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
        visit(i, [&](std::size_t b) { buckets.pieces[filled[b]++] = i; });
}

// One search made ready for point queries.
struct Search {
    // Points into the SearchedGround the search was made from; one value applies to every class,
    // several give one per class.
    const std::vector<double>* detection = nullptr;
    // Chooses the distance-to-segment test over the crossing-number test in covers().
    bool isTrack = false;
    const std::vector<UtmPoint>* points = nullptr;
    // Used only for tracks; a point at exactly this distance counts as covered.
    double halfWidth = 0.0;
    Buckets buckets;

    bool covers(const UtmPoint& p) const {
        // Outside the grown box nothing can cover the point. This test also keeps clamped bucket
        // lookups from handing a far point the edges of a border strip.
        if (!buckets.contains(p)) return false;
        const std::vector<UtmPoint>& v = *points;
        const std::span<const std::size_t> candidates = buckets.at(p);
        if (isTrack) {
            for (const std::size_t i : candidates) {
                const UtmPoint& a = v[i];
                // For a lone point, segment 0 joins the point to itself, so length2 is 0 and the
                // test becomes distance to that point.
                const UtmPoint& b = v[std::min(i + 1, v.size() - 1)];
                // Distance from p to the segment a-b, measured from a.
                const double de = b.easting - a.easting, dn = b.northing - a.northing;
                const double pe = p.easting - a.easting, pn = p.northing - a.northing;
                const double length2 = de * de + dn * dn;
                // Projection of p onto the segment as a fraction of its length, clamped to the
                // ends; 0 for a segment of no length.
                const double t =
                    length2 > 0.0 ? std::clamp((pe * de + pn * dn) / length2, 0.0, 1.0) : 0.0;
                const double ce = pe - t * de, cn = pn - t * dn;
                if (ce * ce + cn * cn <= halfWidth * halfWidth) return true;
            }
            return false;
        }
        // Crossing number of a ray toward growing easting; an edge counts when it straddles the
        // point's northing, half-open below, so a vertex on the ray counts once.
        bool inside = false;
        for (const std::size_t i : candidates) {
            const UtmPoint& a = v[i];
            const UtmPoint& b = v[(i + 1) % v.size()];
            // Skips edges that do not straddle p's northing, including horizontal ones. This also
            // guarantees the division below has a nonzero denominator.
            if ((a.northing > p.northing) == (b.northing > p.northing)) continue;
            const double crossing = a.easting + (p.northing - a.northing) /
                                                    (b.northing - a.northing) *
                                                    (b.easting - a.easting);
            // Only crossings east of p flip the state. Since a strip spans the whole ring's width,
            // every edge crossing the ray is among the candidates.
            if (p.easting < crossing) inside = !inside;
        }
        return inside;
    }
};

// Checks the searches and readies them, or says what is wrong with them.
std::string prepareSearches(const SearchedGround& ground, std::vector<Search>& searches) {
    // Returns an empty string when every value lies in [0, 1]; NaN fails the test.
    auto checkDetection = [](const std::vector<double>& detection, const std::string& what) {
        if (detection.empty()) return what + " has no probability of detection";
        for (const double d : detection)
            if (!(d >= 0.0 && d <= 1.0))
                return what + " has a probability of detection outside [0, 1]";
        return std::string();
    };
    // Tracks are checked and readied before areas, and errors name them counting from 1. On an
    // error the searches readied so far are left in `searches`.
    for (std::size_t t = 0; t < ground.tracks.size(); ++t) {
        const SweptTrack& track = ground.tracks[t];
        const std::string what = "track " + std::to_string(t + 1);
        if (std::string error = checkDetection(track.detection, what); !error.empty()) return error;
        if (!(std::isfinite(track.sweepWidth) && track.sweepWidth > 0.0))
            return what + " has a sweep width that is not a positive number of metres";
        // Must come before the segment count below, where size() - 1 on an empty track would wrap
        // around.
        if (track.points.empty()) return what + " has no points";
        for (const UtmPoint& p : track.points)
            if (!finite(p)) return what + " has a point that is not finite";
        Search search;
        search.detection = &track.detection;
        search.isTrack = true;
        search.points = &track.points;
        search.halfWidth = 0.5 * track.sweepWidth;
        // Segment i joins point i to point i + 1; a lone point is a segment of no length.
        const std::size_t segments = std::max<std::size_t>(track.points.size() - 1, 1);
        const std::vector<UtmPoint>& v = track.points;
        // The buckets grow by half the sweep width and are at least a full sweep across.
        fillBuckets(search.buckets, segments, search.halfWidth, track.sweepWidth, false,
                    [&](std::size_t i) {
                        const UtmPoint& a = v[i];
                        const UtmPoint& b = v[std::min(i + 1, v.size() - 1)];
                        return Box{std::min(a.easting, b.easting), std::min(a.northing, b.northing),
                                   std::max(a.easting, b.easting),
                                   std::max(a.northing, b.northing)};
                    });
        searches.push_back(std::move(search));
    }
    for (std::size_t a = 0; a < ground.areas.size(); ++a) {
        const SearchedArea& area = ground.areas[a];
        const std::string what = "area " + std::to_string(a + 1);
        if (std::string error = checkDetection(area.detection, what); !error.empty()) return error;
        if (area.ring.size() < 3) return what + " has fewer than three points";
        for (const UtmPoint& p : area.ring)
            if (!finite(p)) return what + " has a point that is not finite";
        Search search;
        search.detection = &area.detection;
        search.points = &area.ring;
        // Edges in horizontal strips: a point's ray meets only the edges of its strip.
        const std::vector<UtmPoint>& v = area.ring;
        // No margin or least side: ring edges are tested exactly, and strips keep one column.
        fillBuckets(search.buckets, v.size(), 0.0, 0.0, true, [&](std::size_t i) {
            const UtmPoint& p = v[i];
            const UtmPoint& q = v[(i + 1) % v.size()];
            return Box{std::min(p.easting, q.easting), std::min(p.northing, q.northing),
                       std::max(p.easting, q.easting), std::max(p.northing, q.northing)};
        });
        searches.push_back(std::move(search));
    }
    return {};
}

// The factor (product of 1 - POD) by which the searches leave a point of `massClass`; an error
// text when a search has no detection for the class.
double missFactor(const std::vector<Search>& searches, const UtmPoint& p, int massClass,
                  std::string& error) {
    // Independent searches multiply their misses. Example: a point covered by searches of POD 0.5
    // and 0.8 keeps 0.5 x 0.2 = 0.1.
    double factor = 1.0;
    for (const Search& search : searches) {
        const std::vector<double>& detection = *search.detection;
        if (!search.covers(p)) continue;
        double pod = detection[0];
        // A single detection value serves every class. A class out of range is an error only when
        // a covering search has one value per class.
        if (detection.size() > 1) {
            if (massClass < 0 || static_cast<std::size_t>(massClass) >= detection.size()) {
                error = "a search has no probability of detection for mass class " +
                        std::to_string(massClass);
                // The 0 returned with an error is not a weight; callers test `error` first.
                return 0.0;
            }
            pod = detection[static_cast<std::size_t>(massClass)];
        }
        factor *= 1.0 - pod;
    }
    return factor;
}

// Renormalises `weight` (whose sum before the searches was `before`) into `result`.
void renormalise(CoverageResult& result, const CompensatedSum& before) {
    // Callers have checked that `before` is positive, so the division below is defined.
    CompensatedSum after;
    for (const double w : result.weight) after.add(w);
    const double total = after.value();
    if (!(total > 0.0)) {
        result.weight.clear();
        result.error =
            "the searches leave no probability anywhere: they covered every landing "
            "with certainty";
        return;
    }
    // Example: weights summing to 1 before and 0.7 after give a found share of 0.3, then each
    // weight is divided by 0.7.
    result.foundShare = 1.0 - total / before.value();
    for (double& w : result.weight) w /= total;
}

}  // namespace

WorldWeights weighWorlds(const WorldLandings& landings, std::span<const double> prior,
                         std::span<const FindObservation> finds, const FindModel& model) {
    WorldWeights result;
    // Clamped at 0 before the cast so that a negative count cannot wrap to a huge size.
    const std::size_t worlds = static_cast<std::size_t>(std::max(landings.worlds, 0));
    if (landings.worlds <= 0 || landings.classes <= 0 ||
        landings.landings.size() != worlds * static_cast<std::size_t>(landings.classes)) {
        result.error = "the landings do not hold one point per world and mass class";
        return result;
    }
    if (!prior.empty() && prior.size() != worlds) {
        result.error = "the prior does not hold one weight per world";
        return result;
    }
    for (const double w : prior) {
        if (!(std::isfinite(w) && w >= 0.0)) {
            result.error = "a prior weight is not finite and >= 0";
            return result;
        }
    }
    // NaN fails every comparison here, so a NaN sigma is rejected too.
    if (!(std::isfinite(model.sigmaFind) && model.sigmaFind >= 0.0 &&
          std::isfinite(model.sigmaModel) && model.sigmaModel >= 0.0 &&
          model.sigmaFind + model.sigmaModel > 0.0 && std::isfinite(model.largestSigmas) &&
          model.largestSigmas > 0.0)) {
        result.error =
            "the find and model sigmas must be finite, >= 0 and not both 0, and the "
            "largest distance in sigmas positive";
        return result;
    }
    // Example: sigmaFind 5 and sigmaModel 100 give sigma of about 100.12 m, so a find 300 m from a
    // landing lies about 3.0 sigma from it.
    const double variance = model.sigmaFind * model.sigmaFind + model.sigmaModel * model.sigmaModel;
    const double sigma = std::sqrt(variance);

    // Log weights: the prior's, then each find's -d^2 / (2 sigma^2) in the order of the finds.
    std::vector<double> logWeight(worlds, 0.0);
    // An empty prior leaves every log weight at 0, equal weights; a zero prior weight becomes
    // minus infinity.
    if (!prior.empty())
        for (std::size_t k = 0; k < worlds; ++k)
            logWeight[k] = prior[k] > 0.0 ? std::log(prior[k]) : minusInfinity;
    std::vector<double> misfit(worlds, 0.0);  // sum over finds of (d / sigma)^2
    result.nearestSigmas.reserve(finds.size());
    for (std::size_t f = 0; f < finds.size(); ++f) {
        const FindObservation& find = finds[f];
        const std::string what = "find " + std::to_string(f + 1);
        if (find.massClass < 0 || find.massClass >= landings.classes) {
            result.error =
                what + " has a mass class outside 0.." + std::to_string(landings.classes - 1);
            result.failedFind = static_cast<int>(f);
            return result;
        }
        if (!finite(find.position)) {
            result.error = what + " has a position that is not finite";
            result.failedFind = static_cast<int>(f);
            return result;
        }
        // Start of the find's class row: landings are stored class by class, `worlds` points each.
        const UtmPoint* row =
            landings.landings.data() + static_cast<std::size_t>(find.massClass) * worlds;
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < worlds; ++k) {
            if (!finite(row[k])) {
                // A world whose stone of the class did not land cannot explain the find; its
                // weight will become 0.
                misfit[k] = std::numeric_limits<double>::infinity();
                continue;
            }
            const double de = find.position.easting - row[k].easting;
            const double dn = find.position.northing - row[k].northing;
            const double q = (de * de + dn * dn) / variance;
            misfit[k] += q;
            // Only worlds of positive prior count for the nearest distance; it stays infinite when
            // none landed the class.
            if (logWeight[k] > minusInfinity) nearest = std::min(nearest, q);
        }
        const double nearestSigmas = std::sqrt(nearest);
        result.nearestSigmas.push_back(nearestSigmas);
        // An infinite distance also fails this test; the error then says no world landed that
        // class.
        if (!(nearestSigmas <= model.largestSigmas)) {
            result.error = std::isfinite(nearestSigmas)
                               ? what + " lies " + decimal(nearestSigmas) + " sigma (" +
                                     decimal(nearestSigmas * sigma) +
                                     " m) from the nearest landing of mass class " +
                                     std::to_string(find.massClass) +
                                     " in any world: outside the field"
                               : what + ": no world landed a stone of mass class " +
                                     std::to_string(find.massClass);
            result.failedFind = static_cast<int>(f);
            return result;
        }
    }
    double best = minusInfinity;
    double bestMisfit = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < worlds; ++k) {
        // Minus infinity from a zero prior or an unlanded stone stays minus infinity here.
        logWeight[k] -= 0.5 * misfit[k];
        best = std::max(best, logWeight[k]);
        // The least misfit over worlds still in play, used by the joint check below.
        if (std::isfinite(logWeight[k])) bestMisfit = std::min(bestMisfit, misfit[k]);
    }
    if (best == minusInfinity) {
        result.error = finds.empty() ? "every prior weight is 0"
                                     : "no world of positive prior landed every find's class";
        return result;
    }
    if (!finds.empty()) {
        // Example: two finds each 2 sigma from the best world give misfit 8 and a root mean square
        // of sqrt(8 / 2) = 2 sigma.
        const double rms = std::sqrt(bestMisfit / static_cast<double>(finds.size()));
        if (!(rms <= model.largestSigmas)) {
            result.error = "no single world explains the finds together: the best lies " +
                           decimal(rms) + " sigma from them (root mean square)";
            return result;
        }
    }
    // Scaled by the best world, every exponent is <= 0 and the best one is exactly 1.
    result.weight.resize(worlds);
    CompensatedSum total;
    for (std::size_t k = 0; k < worlds; ++k) {
        // The best world gets exp(0) = 1, so the sum is at least 1 and the division below is
        // defined.
        result.weight[k] = std::exp(logWeight[k] - best);
        total.add(result.weight[k]);
    }
    const double sum = total.value();
    CompensatedSum squares;
    for (double& w : result.weight) {
        w /= sum;
        squares.add(w * w);
    }
    // Example: four worlds of weight 0.25 give a sum of squares of 0.25 and 4 effective worlds.
    result.effectiveWorlds = 1.0 / squares.value();
    return result;
}

CoverageResult removeSearched(std::span<const WeightedPoint> points, const SearchedGround& ground) {
    CoverageResult result;
    std::vector<Search> searches;
    if (std::string error = prepareSearches(ground, searches); !error.empty()) {
        result.error = error;
        return result;
    }
    result.weight.resize(points.size());
    CompensatedSum before;
    // Point indices in errors count from 0.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const WeightedPoint& p = points[i];
        if (!(std::isfinite(p.weight) && p.weight >= 0.0)) {
            result.weight.clear();
            result.error =
                "point " + std::to_string(i) + " has a weight that is not finite and >= 0";
            return result;
        }
        // Every valid weight counts in `before`, searched or not, so the found share is taken over
        // the whole mass.
        before.add(p.weight);
        const UtmPoint at{p.easting, p.northing};
        double factor = 1.0;
        // Points of zero weight or non-finite position skip the search tests and keep factor 1.
        if (finite(at) && p.weight > 0.0) {
            std::string error;
            factor = missFactor(searches, at, p.group, error);
            if (!error.empty()) {
                result.weight.clear();
                result.error = "point " + std::to_string(i) + ": " + error;
                return result;
            }
        }
        result.weight[i] = p.weight * factor;
    }
    if (!(before.value() > 0.0)) {
        result.weight.clear();
        result.error = "no point carries weight";
        return result;
    }
    renormalise(result, before);
    return result;
}

CoverageResult removeSearched(const ProbabilityGrid& grid, const SearchedGround& ground,
                              int massClass) {
    CoverageResult result;
    std::vector<Search> searches;
    if (std::string error = prepareSearches(ground, searches); !error.empty()) {
        result.error = error;
        return result;
    }
    // Example: 100 m cells and one track of 20 m sweep give a 4 m spacing, 25 sub-cells a side and
    // 625 point tests per cell near a search.
    const long split = cellSubdivisions(grid.cellSide, ground);
    const double step = grid.cellSide / static_cast<double>(split);
    const double subCells = static_cast<double>(split * split);
    // Whether a cell meets a search's reach (the box of its buckets); a cell beyond every one is
    // passed over without sampling.
    const auto nearSearch = [&](double west, double south) {
        const double east = west + grid.cellSide, north = south + grid.cellSide;
        for (const Search& search : searches) {
            const Buckets& b = search.buckets;
            // The buckets' box is grown by half the sweep, so a cell outside every box cannot have
            // a covered sub-cell centre.
            if (west <= b.east && east >= b.west && south <= b.north && north >= b.south)
                return true;
        }
        return false;
    };
    result.weight.resize(grid.probability.size());
    CompensatedSum before;
    for (long i = 0; i < grid.rows; ++i) {
        const double south = grid.south + static_cast<double>(i) * grid.cellSide;
        for (long j = 0; j < grid.columns; ++j) {
            const std::size_t at = static_cast<std::size_t>(i * grid.columns + j);
            const double p = grid.probability[at];
            before.add(p);
            // Empty cells stay 0, since resize zero-fills the weights.
            if (p == 0.0) continue;
            const double west = grid.west + static_cast<double>(j) * grid.cellSide;
            if (!nearSearch(west, south)) {
                // Copied unchanged, with no sampling, so it keeps its mass bit for bit.
                result.weight[at] = p;
                continue;
            }
            // The mean of the miss factor over the centres of the cell's sub-cells: the cell keeps
            // its mass times 1 - detection x the share a search covers, searches multiplying
            // their misses sub-cell by sub-cell.
            CompensatedSum kept;
            std::string error;
            // Both loops stop at the first error so it is not overwritten by later sub-cells.
            for (long a = 0; a < split && error.empty(); ++a) {
                const double northing = south + (static_cast<double>(a) + 0.5) * step;
                for (long b = 0; b < split && error.empty(); ++b) {
                    const UtmPoint centre{west + (static_cast<double>(b) + 0.5) * step, northing};
                    kept.add(missFactor(searches, centre, massClass, error));
                }
            }
            if (!error.empty()) {
                result.weight.clear();
                result.error = error;
                return result;
            }
            // Whole sub-cells sum exactly: a cell no search touches keeps p, one that a certain
            // search covers all over is emptied.
            result.weight[at] = p * std::min(1.0, kept.value() / subCells);
        }
    }
    if (!(before.value() > 0.0)) {
        result.weight.clear();
        result.error = "the grid holds no probability";
        return result;
    }
    renormalise(result, before);
    return result;
}

long cellSubdivisions(double cellSide, const SearchedGround& ground) {
    // Starts at a tenth of the cell; each track of positive sweep can only make it finer.
    double spacing = cellSide / static_cast<double>(leastCellSubdivisions);
    for (const SweptTrack& track : ground.tracks)
        if (track.sweepWidth > 0.0) spacing = std::min(spacing, track.sweepWidth / 5.0);
    // A zero or NaN cell side or spacing falls back to a single sub-cell.
    if (!(spacing > 0.0) || !(cellSide > 0.0)) return 1;
    // A hair under the quotient, so that a side that is a whole number of spacings (100 m over
    // 20 m / 5) is not split once more by the rounding of the division.
    const double parts = std::ceil(cellSide / spacing * (1.0 - 1e-12));
    // Example: 100 m cells and a 10 m sweep give a 2 m spacing and 50 parts, clamped to 40 a side.
    return static_cast<long>(std::clamp(parts, 1.0, static_cast<double>(mostCellSubdivisions)));
}

}  // namespace kestro
