// Highest-density regions of a probability grid: the least cell probability at which the
// densest cells hold a given share, their area, and the region's outline traced by marching
// squares through the cell centres.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "field/engine/landingDensity.h"
#include "field/engine/utmProjection.h"

namespace kestro {

// A closed ring: the first vertex repeated at the end.
using Ring = std::vector<UtmPoint>;

struct HighestDensityRegion {
    double share = 0.0;       // asked for, (0, 1]
    double heldShare = 0.0;   // probability of the region's cells, >= share (ties at the threshold
                              // are all in)
    double threshold = 0.0;   // probability of the region's least cell
    double density = 0.0;     // 1/m^2, the threshold over the cell's area
    long cells = 0;           // cells of probability >= threshold
    double area = 0.0;        // m^2, cells times the cell's area
    std::vector<Ring> rings;  // outlines: outer rings counter-clockwise, holes clockwise
};

struct RegionsResult {
    std::vector<HighestDensityRegion> regions;  // in the order of the shares asked for
    std::string error;                          // empty on success
};

// The regions for every share (each in (0, 1]); an error for a share out of range or a grid
// without positive probability.
RegionsResult highestDensityRegions(const ProbabilityGrid& grid, std::span<const double> shares);

// The outline of the cells whose probability is at least `level` (> 0), by marching squares on
// the cell centres: each grid edge between a centre inside and one outside is crossed once, at
// the linear interpolation of the two values (kept 1e-6 of the edge away from either centre, so
// that no two rings touch). A square whose diagonal corners alone are inside joins them when the
// mean of its four corners is inside, and separates them otherwise. Beyond the grid every value
// is 0. The rings are simple, never cross each other, have the inside on their left (outer
// rings counter-clockwise, holes clockwise) and come in the order of their lowest edge.
std::vector<Ring> contourRings(const ProbabilityGrid& grid, double level);

// Twice the signed area of a closed ring (shoelace), in m^2: positive counter-clockwise.
double twiceSignedArea(const Ring& ring);

// The rings of contourRings grouped into polygons, as GeoJSON and KML write them: each an outer
// ring followed by the holes directly inside it, outer rings in the order they came. A hole
// belongs to the smallest outer ring that holds it (an island inside a hole is an outer ring of
// its own polygon). Rings that are neither (zero area) are left out.
std::vector<std::vector<Ring>> ringPolygons(const std::vector<Ring>& rings);

}  // namespace kestro
