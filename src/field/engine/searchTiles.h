// Search tiles: squares of the field's UTM grid (1 km by default, the squares of a topographic
// map's kilometre grid), each with the probability that the density grid puts in it, ranked
// from the most probable down.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "field/engine/landingDensity.h"
#include "field/engine/utmProjection.h"

namespace kestro {

// Side of a search tile by default: a square kilometre, the grid square of a 1:25 000 or
// 1:50 000 map and of a GPS's UTM readout.
constexpr double defaultTileSide = 1000.0;  // m

struct SearchTile {
    // "33N E512 N5412": the zone and hemisphere, then the easting and northing of the south-west
    // corner in kilometres (decimals only where the side is not whole kilometres): what a
    // searcher reads off the grid lines of a map or the first digits of a GPS's UTM position.
    std::string id;
    int rank = 0;                   // 1 = most probable
    double west = 0.0;              // m, easting of the western edge, a multiple of the side
    double south = 0.0;             // m, northing of the southern edge, a multiple of the side
    double side = 0.0;              // m
    std::array<LatLon, 4> corners;  // south-west, south-east, north-east, north-west
    double probability = 0.0;
    double cumulative = 0.0;  // this tile's and every better-ranked tile's probability
    double area = 0.0;        // m^2, in the projection (side squared)
};

struct SearchTiles {
    UtmZone zone;
    double side = 0.0;              // m
    std::vector<SearchTile> tiles;  // every tile of positive probability, by rank
    std::string error;              // empty on success
};

// The tiles of `grid` (whose edges and cells must fit whole tiles: made with `side` as its
// alignment). Ranked by probability, ties by the south-west corner's easting and then northing
// (the order of the id's numbers), so the order is the same on every run.
SearchTiles searchTiles(const ProbabilityGrid& grid, const UtmZone& zone,
                        double side = defaultTileSide);

// A tile's short name on the maps, the picture and a GPS: "T" and its rank, zero-padded to two
// digits, or three when `shown` (the number of tiles listed) reaches 100, so that the names sort
// by rank on a GPS ("T07" before "T12").
std::string tileRankName(int rank, int shown);

// How many of the best-ranked tiles it takes to hold `share` of the probability, and their area.
// All tiles when their total falls short of the share by rounding.
struct ShareCover {
    double share = 0.0;
    int tiles = 0;
    double area = 0.0;  // m^2
    double held = 0.0;  // their probability, >= share
};
ShareCover tilesHolding(const SearchTiles& tiles, double share);

// The tile's id for a south-west corner (see SearchTile::id).
std::string tileId(const UtmZone& zone, double west, double south);

}  // namespace kestro
