// A field's search: how the mass classes share the whole event (weights by class, whatever the
// number of landings of each), the regions' rings grouped into polygons, and what a field
// without landings gets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field/engine/fieldSearch.h"
#include "searchFixtures.h"

namespace kestro::test {
namespace {

TEST(SearchField, ClassWeightsFollowTheChosenMassDistribution) {
    struct Case {
        const char* option;
        std::vector<double> masses;  // kg
        std::vector<double> want;
        const char* why;
    };
    const Case cases[] = {
        {"equal", {0.01, 0.1, 1.0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, "each class alike"},
        {"powerlaw:1", {0.01, 0.1, 1.0}, {100.0 / 111, 10.0 / 111, 1.0 / 111}, "m^-1 by hand"},
        // bc -l: s = 1 + e(-0.5*l(10)) + 0.1; 1/s, e(-0.5*l(10))/s, 0.1/s
        {"powerlaw",
         {0.01, 0.1, 1.0},
         {0.70610111169654240252, 0.22328877713380335722, 0.07061011116965424025},
         "the default index 0.5"},
        {"powerlaw:0", {0.01, 1.0}, {0.5, 0.5}, "index 0 is equal"},
        {"powerlaw:2.5", {3.0}, {1.0}, "one class holds everything"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SearchOptions options;
        ASSERT_TRUE(parseClassWeighting(c.option, options)) << c.option;
        const std::vector<double> weights = classWeightsOf(c.masses, options);
        ASSERT_EQ(weights.size(), c.want.size());
        for (std::size_t k = 0; k < weights.size(); ++k)
            EXPECT_NEAR(weights[k], c.want[k], 4e-16) << k;
    }
    for (const char* refused : {"", "Equal", "power", "powerlaw:", "powerlaw1", "powerlaw:x",
                                "powerlaw:-0.1", "powerlaw:5.5", "powerlaw:nan", "powerlaw:1 "}) {
        SearchOptions options;
        EXPECT_FALSE(parseClassWeighting(refused, options)) << "'" << refused << "'";
    }
    SearchOptions options;
    ASSERT_TRUE(parseClassWeighting("powerlaw:0.8", options));
    EXPECT_EQ(classWeightingName(options), "powerlaw:0.8");
    ASSERT_TRUE(parseClassWeighting("equal", options));
    EXPECT_EQ(classWeightingName(options), "equal");
}

// Two classes 20 km apart, one with 2000 landings and one with 20: whatever their counts, the
// tiles around each hold the class's weight (the kernels' tails beyond 5 sigma, 3.7e-6 of each,
// are folded back in), and each class's own regions are made from its landings alone.
TEST(SearchField, TilesAroundEachClassHoldItsWeight) {
    const LatLon launch{48.0, 11.0};
    const UtmZone zone = utmZoneOf(launch);
    const UtmPoint centre = toUtm(zone, launch);
    PlaneNormal light, heavy;
    light.east = centre.easting - 10000.0, light.north = centre.northing;
    heavy.east = centre.easting + 10000.0, heavy.north = centre.northing;
    std::vector<SearchLanding> landings;
    for (const auto& [normal, count, massClass] :
         {std::tuple{light, 2000, 0}, std::tuple{heavy, 20, 1}}) {
        for (const WeightedPoint& p : normalLattice(normal, count)) {
            const LatLon at = fromUtm(zone, {p.easting, p.northing});
            landings.push_back({at.latitude, at.longitude, massClass});
        }
    }
    for (const char* option : {"equal", "powerlaw:1"}) {
        SCOPED_TRACE(option);
        SearchOptions options;
        ASSERT_TRUE(parseClassWeighting(option, options));
        const FieldSearch search = searchField(launch, {0.01, 1.0}, landings, options);
        ASSERT_TRUE(search.made()) << search.skipped;
        const double want = std::string(option) == "equal" ? 0.5 : 100.0 / 101.0;
        double west = 0.0;
        for (const SearchTile& tile : search.tiles.tiles)
            if (tile.west + 0.5 * tile.side < centre.easting) west += tile.probability;
        EXPECT_NEAR(west, want, 1e-9);
        ASSERT_EQ(search.classes.size(), 2u);
        EXPECT_EQ(search.classes[0].landed, 2000);
        EXPECT_EQ(search.classes[1].landed, 20);
        EXPECT_NEAR(search.classes[0].weight, want, 1e-15);
        // A class's regions lie around its own landings only.
        for (const ClassRegions& regions : search.classes) {
            ASSERT_EQ(regions.regions.size(), 3u);
            const double side = regions.massClass == 0 ? -1.0 : 1.0;
            for (const Ring& ring : regions.regions[2].rings)
                for (const UtmPoint& p : ring) EXPECT_GT(side * (p.easting - centre.easting), 0.0);
        }
        // Equal shares: the whole event's 90 % region reaches around both classes.
        if (want == 0.5) {
            bool sides[2] = {false, false};
            for (const std::vector<Ring>& polygon : ringPolygons(search.all.regions[1].rings))
                sides[polygon.front().front().easting > centre.easting] = true;
            EXPECT_TRUE(sides[0] && sides[1]);
        }
        // The tiles the maps show hold 99 %, one fewer would not.
        ASSERT_GT(search.mappedTiles, 0);
        EXPECT_GE(search.tiles.tiles[static_cast<std::size_t>(search.mappedTiles) - 1].cumulative,
                  0.99);
        EXPECT_LT(search.tiles.tiles[static_cast<std::size_t>(search.mappedTiles) - 2].cumulative,
                  0.99);
        EXPECT_LE(search.half.tiles, search.most.tiles);
    }
    const FieldSearch none = searchField(launch, {0.01, 1.0}, {}, SearchOptions{});
    EXPECT_FALSE(none.made());
    EXPECT_TRUE(none.tiles.tiles.empty());
}

// Rings by hand: an outer square with a hole holding an island, and a second outer square. The
// hole joins the outer square around it, not the smaller island inside it or the other square.
TEST(SearchField, RingsGroupIntoPolygonsWithTheirHoles) {
    auto square = [](double west, double south, double side, bool counterClockwise) {
        Ring ring{{west, south},
                  {west + side, south},
                  {west + side, south + side},
                  {west, south + side},
                  {west, south}};
        if (!counterClockwise) ring = Ring(ring.rbegin(), ring.rend());
        return ring;
    };
    const Ring outer = square(0, 0, 100, true);
    const Ring hole = square(20, 20, 60, false);
    const Ring island = square(40, 40, 20, true);
    const Ring other = square(500, 0, 10, true);
    const Ring otherHole = square(502, 2, 2, false);
    const std::vector<std::vector<Ring>> polygons =
        ringPolygons({outer, hole, island, other, otherHole});
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_EQ(polygons[0].size(), 2u);
    EXPECT_EQ(polygons[0][1][1].northing, 80.0);  // the hole, clockwise
    EXPECT_EQ(polygons[1].size(), 1u);
    EXPECT_EQ(polygons[1][0][0].easting, 40.0);
    EXPECT_EQ(polygons[2].size(), 2u);
    EXPECT_TRUE(ringPolygons({}).empty());
}

}  // namespace
}  // namespace kestro::test
