#include "field/engine/searchTiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "field/engine/compensatedSum.h"

namespace kestro {

namespace {

// Kilometres with as few decimals as the value needs (at most three: metres), locale-free.
void appendKilometres(std::string& out, double metres) {
    const double rounded = std::round(metres);
    char buffer[32];
    const long whole = static_cast<long>(rounded);
    const long km = whole / 1000;
    long rest = whole % 1000;
    if (whole < 0 && rest != 0) rest = -rest;
    auto end = std::to_chars(buffer, buffer + sizeof buffer, km).ptr;
    if (whole < 0 && km == 0) out += '-';
    out.append(buffer, end);
    if (rest == 0) return;
    char digits[4] = {static_cast<char>('0' + rest / 100), static_cast<char>('0' + rest / 10 % 10),
                      static_cast<char>('0' + rest % 10), 0};
    int length = 3;
    while (digits[length - 1] == '0') --length;
    out += '.';
    out.append(digits, static_cast<std::size_t>(length));
}

bool wholeMultiple(double value, double side) {
    const double ratio = value / side;
    return std::isfinite(ratio) &&
           std::fabs(ratio - std::round(ratio)) <= 1.0e-9 * std::max(1.0, std::fabs(ratio));
}

}  // namespace

std::string tileId(const UtmZone& zone, double west, double south) {
    std::string id = zoneName(zone);
    id += " E";
    appendKilometres(id, west);
    id += " N";
    appendKilometres(id, south);
    return id;
}

SearchTiles searchTiles(const ProbabilityGrid& grid, const UtmZone& zone, double side) {
    SearchTiles result;
    result.zone = zone;
    result.side = side;
    const long cellsPerTile = cellsPerSide(side, grid.cellSide);
    if (cellsPerTile == 0) {
        result.error = "the tile side is not a whole number of grid cells";
        return result;
    }
    if (grid.columns % cellsPerTile != 0 || grid.rows % cellsPerTile != 0 ||
        !wholeMultiple(grid.west, side) || !wholeMultiple(grid.south, side)) {
        result.error = "the grid's edges do not lie on multiples of the tile side";
        return result;
    }
    const long tileColumns = grid.columns / cellsPerTile;
    const long tileRows = grid.rows / cellsPerTile;
    // Sum each tile's cells row by row (a fixed order).
    std::vector<double> sums(static_cast<std::size_t>(tileColumns * tileRows), 0.0);
    for (long i = 0; i < grid.rows; ++i) {
        const long tileRow = i / cellsPerTile;
        for (long j = 0; j < grid.columns; ++j)
            sums[static_cast<std::size_t>(tileRow * tileColumns + j / cellsPerTile)] +=
                grid.probability[static_cast<std::size_t>(i * grid.columns + j)];
    }
    std::vector<long> order;
    for (long t = 0; t < tileColumns * tileRows; ++t)
        if (sums[static_cast<std::size_t>(t)] > 0.0) order.push_back(t);
    // Ties: lower easting first, then lower northing (index t = row * tileColumns + column).
    std::sort(order.begin(), order.end(), [&](long x, long y) {
        const double px = sums[static_cast<std::size_t>(x)], py = sums[static_cast<std::size_t>(y)];
        if (px != py) return px > py;
        if (x % tileColumns != y % tileColumns) return x % tileColumns < y % tileColumns;
        return x / tileColumns < y / tileColumns;
    });
    result.tiles.reserve(order.size());
    CompensatedSum running;
    for (std::size_t r = 0; r < order.size(); ++r) {
        const long t = order[r];
        SearchTile tile;
        tile.rank = static_cast<int>(r + 1);
        tile.side = side;
        tile.west = grid.west + static_cast<double>(t % tileColumns) * side;
        tile.south = grid.south + static_cast<double>(t / tileColumns) * side;
        tile.id = tileId(zone, tile.west, tile.south);
        tile.corners = {fromUtm(zone, {tile.west, tile.south}),
                        fromUtm(zone, {tile.west + side, tile.south}),
                        fromUtm(zone, {tile.west + side, tile.south + side}),
                        fromUtm(zone, {tile.west, tile.south + side})};
        tile.probability = sums[static_cast<std::size_t>(t)];
        running.add(tile.probability);
        tile.cumulative = running.value();
        tile.area = side * side;
        result.tiles.push_back(std::move(tile));
    }
    return result;
}

std::string tileRankName(int rank, int shown) {
    std::string text = std::to_string(rank);
    const std::size_t digits = shown >= 100 ? 3 : 2;
    if (text.size() < digits) text.insert(0, digits - text.size(), '0');
    return "T" + text;
}

ShareCover tilesHolding(const SearchTiles& tiles, double share) {
    ShareCover cover;
    cover.share = share;
    for (const SearchTile& tile : tiles.tiles) {
        ++cover.tiles;
        cover.area += tile.area;
        cover.held = tile.cumulative;
        if (tile.cumulative >= share) break;
    }
    return cover;
}

}  // namespace kestro
