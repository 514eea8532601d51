#include "field/engine/contours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "field/engine/compensatedSum.h"

namespace kestro {

namespace {

// Keeps each crossing inside its edge: no ring passes through a cell centre, so rings that
// would meet there stay apart.
constexpr double edgeMargin = 1.0e-6;

// The cell centres with a frame of zeros around them: node (a, b) is cell (a - 1, b - 1).
struct Nodes {
    const ProbabilityGrid& grid;
    long rows;     // grid.rows + 2
    long columns;  // grid.columns + 2

    double value(long a, long b) const {
        if (a < 1 || b < 1 || a > grid.rows || b > grid.columns) return 0.0;
        return grid.probability[static_cast<std::size_t>((a - 1) * grid.columns + (b - 1))];
    }
    double easting(long b) const {
        return grid.west + (static_cast<double>(b) - 0.5) * grid.cellSide;
    }
    double northing(long a) const {
        return grid.south + (static_cast<double>(a) - 0.5) * grid.cellSide;
    }
    // Edges: horizontal (a, b)-(a, b + 1) first, then vertical (a, b)-(a + 1, b).
    long horizontalCount() const { return rows * (columns - 1); }
    long horizontal(long a, long b) const { return a * (columns - 1) + b; }
    long vertical(long a, long b) const { return horizontalCount() + a * columns + b; }
    long edgeCount() const { return horizontalCount() + (rows - 1) * columns; }

    // Where the contour at `level` crosses edge `id`, interpolated from its lower node.
    UtmPoint crossing(long id, double level) const {
        long a, b;
        bool isHorizontal = id < horizontalCount();
        if (isHorizontal) {
            a = id / (columns - 1);
            b = id % (columns - 1);
        } else {
            a = (id - horizontalCount()) / columns;
            b = (id - horizontalCount()) % columns;
        }
        const double from = value(a, b);
        const double to = isHorizontal ? value(a, b + 1) : value(a + 1, b);
        const double t = std::clamp((level - from) / (to - from), edgeMargin, 1.0 - edgeMargin);
        if (isHorizontal) return {easting(b) + t * grid.cellSide, northing(a)};
        return {easting(b), northing(a) + t * grid.cellSide};
    }
};

}  // namespace

std::vector<Ring> contourRings(const ProbabilityGrid& grid, double level) {
    std::vector<Ring> rings;
    if (!(level > 0.0) || grid.rows <= 0 || grid.columns <= 0) return rings;
    const Nodes nodes{grid, grid.rows + 2, grid.columns + 2};
    // next[e]: the edge the outline goes to from its crossing on edge e, inside on its left.
    std::vector<std::int32_t> next(static_cast<std::size_t>(nodes.edgeCount()), -1);
    for (long a = 0; a + 1 < nodes.rows; ++a) {
        for (long b = 0; b + 1 < nodes.columns; ++b) {
            // Corners and edges counter-clockwise from the bottom left; edge k runs from corner
            // k to corner k + 1.
            const bool inside[4] = {nodes.value(a, b) >= level, nodes.value(a, b + 1) >= level,
                                    nodes.value(a + 1, b + 1) >= level,
                                    nodes.value(a + 1, b) >= level};
            const int insideCount = inside[0] + inside[1] + inside[2] + inside[3];
            if (insideCount == 0 || insideCount == 4) continue;
            const long edges[4] = {nodes.horizontal(a, b), nodes.vertical(a, b + 1),
                                   nodes.horizontal(a + 1, b), nodes.vertical(a, b)};
            bool join = false;
            if (insideCount == 2 && inside[0] == inside[2]) {
                const double mean = 0.25 * (nodes.value(a, b) + nodes.value(a, b + 1) +
                                            nodes.value(a + 1, b + 1) + nodes.value(a + 1, b));
                join = mean >= level;
            }
            for (int k = 0; k < 4; ++k) {
                if (!(inside[k] && !inside[(k + 1) % 4])) continue;  // not an exit
                // Separate: the nearest entry before the exit (going clockwise), which cuts
                // off the inside corner k; join: the nearest entry after it.
                for (int step = 1; step < 4; ++step) {
                    const int e = join ? (k + step) % 4 : (k + 4 - step) % 4;
                    if (!inside[e] && inside[(e + 1) % 4]) {
                        next[static_cast<std::size_t>(edges[k])] =
                            static_cast<std::int32_t>(edges[e]);
                        break;
                    }
                }
            }
        }
    }
    std::vector<char> visited(next.size(), 0);
    for (std::size_t start = 0; start < next.size(); ++start) {
        if (next[start] < 0 || visited[start]) continue;
        Ring ring;
        std::size_t edge = start;
        while (!visited[edge]) {
            visited[edge] = 1;
            ring.push_back(nodes.crossing(static_cast<long>(edge), level));
            edge = static_cast<std::size_t>(next[edge]);
        }
        ring.push_back(ring.front());
        rings.push_back(std::move(ring));
    }
    return rings;
}

double twiceSignedArea(const Ring& ring) {
    if (ring.size() < 4) return 0.0;
    // About the first vertex, so that the UTM millions do not cancel the ring's own digits.
    const UtmPoint origin = ring.front();
    CompensatedSum sum;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double x0 = ring[i].easting - origin.easting, y0 = ring[i].northing - origin.northing;
        const double x1 = ring[i + 1].easting - origin.easting;
        const double y1 = ring[i + 1].northing - origin.northing;
        sum.add(x0 * y1 - x1 * y0);
    }
    return sum.value();
}

RegionsResult highestDensityRegions(const ProbabilityGrid& grid, std::span<const double> shares) {
    RegionsResult result;
    for (const double share : shares) {
        if (!(share > 0.0 && share <= 1.0)) {
            result.error = "a share is not in (0, 1]";
            return result;
        }
    }
    std::vector<double> sorted;
    sorted.reserve(grid.probability.size());
    for (const double p : grid.probability)
        if (p > 0.0) sorted.push_back(p);
    if (sorted.empty()) {
        result.error = "the grid holds no probability";
        return result;
    }
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    std::vector<double> cumulative(sorted.size());
    CompensatedSum running;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        running.add(sorted[i]);
        cumulative[i] = running.value();
    }
    const double cellArea = grid.cellSide * grid.cellSide;
    for (const double share : shares) {
        // The first cell whose running total reaches the share; a total one rounding short of
        // 1 takes every cell.
        const auto reach = std::lower_bound(cumulative.begin(), cumulative.end(), share);
        const std::size_t first = reach == cumulative.end()
                                      ? sorted.size() - 1
                                      : static_cast<std::size_t>(reach - cumulative.begin());
        HighestDensityRegion region;
        region.share = share;
        region.threshold = sorted[first];
        // Every cell tied with the threshold is in the region.
        const auto end = std::upper_bound(sorted.begin(), sorted.end(), region.threshold,
                                          std::greater<double>());
        region.cells = static_cast<long>(end - sorted.begin());
        region.heldShare = cumulative[static_cast<std::size_t>(region.cells) - 1];
        region.density = region.threshold / cellArea;
        region.area = static_cast<double>(region.cells) * cellArea;
        region.rings = contourRings(grid, region.threshold);
        result.regions.push_back(std::move(region));
    }
    return result;
}

namespace {

// Whether `point` lies inside the closed `ring` (crossings of a ray towards the east). The rings
// of contourRings never touch, so a vertex of one ring is never on another.
bool ringHolds(const Ring& ring, const UtmPoint& point) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const UtmPoint& a = ring[i];
        const UtmPoint& b = ring[j];
        if ((a.northing > point.northing) != (b.northing > point.northing)) {
            const double east = a.easting + (point.northing - a.northing) /
                                                (b.northing - a.northing) * (b.easting - a.easting);
            if (point.easting < east) inside = !inside;
        }
    }
    return inside;
}

}  // namespace

std::vector<std::vector<Ring>> ringPolygons(const std::vector<Ring>& rings) {
    std::vector<std::vector<Ring>> polygons;
    std::vector<double> outerArea;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const double area = rings[r].size() >= 4 ? twiceSignedArea(rings[r]) : 0.0;
        if (!(area > 0.0)) continue;
        polygons.push_back({rings[r]});
        outerArea.push_back(area);
    }
    for (const Ring& hole : rings) {
        if (!(hole.size() >= 4 && twiceSignedArea(hole) < 0.0)) continue;
        std::size_t best = polygons.size();
        for (std::size_t p = 0; p < polygons.size(); ++p) {
            if (ringHolds(polygons[p].front(), hole.front()) &&
                (best == polygons.size() || outerArea[p] < outerArea[best]))
                best = p;
        }
        if (best < polygons.size()) polygons[best].push_back(hole);
    }
    return polygons;
}

}  // namespace kestro
