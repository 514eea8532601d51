// Updates from the ground: finds weigh the worlds by a Gaussian likelihood (summed as logs, so
// that far finds do not underflow), and searched ground takes away what it would have found.
// The synthetic field: each world draws a start offset and a wind factor shared by its three
// mass classes, and every class adds a small scatter of its own.
#include "field/engine/searchUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "field/engine/contours.h"
#include "searchFixtures.h"

namespace kestro::test {
namespace {

constexpr int classCount = 3;

// Landings of `worlds` worlds: class c lands 3 km further north per class, and drifts east by
// (3000, 2000, 1000) m times the world's wind factor (lighter stones drift further).
WorldLandings syntheticField(int worlds) {
    WorldLandings field;
    field.classes = classCount;
    field.worlds = worlds;
    field.landings.resize(static_cast<std::size_t>(classCount * worlds));
    SplitMix random{2026};
    for (int k = 0; k < worlds; ++k) {
        const double startEast = 300.0 * random.normal();
        const double startNorth = 300.0 * random.normal();
        const double wind = 1.0 + 0.1 * random.normal();
        for (int c = 0; c < classCount; ++c) {
            const double drift = 1000.0 * (3 - c) * wind;
            field.landings[static_cast<std::size_t>(c * worlds + k)] = {
                500000.0 + startEast + drift + 20.0 * random.normal(),
                5400000.0 + 3000.0 * c + startNorth + 20.0 * random.normal()};
        }
    }
    return field;
}

std::vector<WeightedPoint> classPoints(const WorldLandings& field, int c,
                                       const std::vector<double>& weight) {
    std::vector<WeightedPoint> points;
    for (int k = 0; k < field.worlds; ++k) {
        const UtmPoint& p = field.landings[static_cast<std::size_t>(c * field.worlds + k)];
        points.push_back({p.easting, p.northing, weight[static_cast<std::size_t>(k)], c});
    }
    return points;
}

double sum(const std::vector<double>& values) {
    double total = 0.0;
    for (const double v : values) total += v;
    return total;
}

TEST(SearchUpdate, FindsOfOneWorldConcentrateTheWeightsOnIt) {
    const int worlds = 2000;
    const WorldLandings field = syntheticField(worlds);
    const int truth = 137;
    auto landing = [&](int c) {
        return field.landings[static_cast<std::size_t>(c * worlds + truth)];
    };
    const FindObservation finds[] = {{landing(0), 0}, {landing(1), 1}};
    FindModel model;
    model.sigmaFind = 5.0;
    model.sigmaModel = 20.0;
    const WorldWeights weights = weighWorlds(field, {}, finds, model);
    ASSERT_EQ(weights.error, "");
    EXPECT_NEAR(sum(weights.weight), 1.0, 1e-9);
    const auto best = std::max_element(weights.weight.begin(), weights.weight.end());
    EXPECT_EQ(best - weights.weight.begin(), truth);
    // Two finds fix the start offset and wind of a world to about sigma = 21 m: of 2000 worlds
    // drawn with 300 m and 10 % spreads, few come that close.
    EXPECT_GT(weights.weight[truth], 0.5);
    EXPECT_LT(weights.effectiveWorlds, 3.0) << "of 2000";
    EXPECT_EQ(weights.nearestSigmas[0], 0.0);

    // The third class: its true landing lies inside the updated 90 % region, which is smaller
    // than the region before the finds.
    const double share[] = {0.9};
    const std::vector<double> equal(static_cast<std::size_t>(worlds), 1.0 / worlds);
    const DensityResult before = landingDensity(classPoints(field, 2, equal), {});
    const DensityResult after = landingDensity(classPoints(field, 2, weights.weight), {});
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(after.error, "");
    const HighestDensityRegion regionBefore =
        highestDensityRegions(before.grid, share).regions.at(0);
    const HighestDensityRegion regionAfter = highestDensityRegions(after.grid, share).regions.at(0);
    EXPECT_TRUE(insideRings(regionAfter.rings, landing(2).easting, landing(2).northing));
    EXPECT_LT(regionAfter.area, 0.2 * regionBefore.area);
}

TEST(SearchUpdate, LikelihoodsMatchTheGaussianEvenWhereTheyUnderflow) {
    // Two worlds of one class. sigma^2 = 60^2 + 80^2 = 100^2.
    WorldLandings field;
    field.classes = 1;
    field.worlds = 2;
    field.landings = {{1000.0, 2000.0}, {1100.0, 2000.0}};
    FindModel model;
    model.sigmaFind = 60.0;
    model.sigmaModel = 80.0;
    model.largestSigmas = 50.0;
    // Both finds give the worlds a log-likelihood ratio of 1/2: the first one sigma (100 m)
    // against none; the second 4000 m against hypot(100, 4000) m, (100^2) / (2 * 100^2), where
    // each likelihood alone, exp(-800), is 0 in doubles. Weight 1 / (1 + exp(-1/2)), python3.
    const double want = 0.6224593312018546;
    for (const UtmPoint find : {UtmPoint{1000.0, 2000.0}, UtmPoint{1000.0, 6000.0}}) {
        SCOPED_TRACE(find.northing);
        const FindObservation observed[] = {{find, 0}};
        const WorldWeights w = weighWorlds(field, {}, observed, model);
        ASSERT_EQ(w.error, "");
        EXPECT_NEAR(w.weight[0], want, 1e-12);
        EXPECT_NEAR(w.weight[0] + w.weight[1], 1.0, 1e-15);
    }
    const FindObservation far[] = {{{1000.0, 6000.0}, 0}};
    // A prior carries through: prior 1:3 times likelihood ratio e^(1/2).
    const double prior[] = {1.0, 3.0};
    const WorldWeights p = weighWorlds(field, prior, far, model);
    EXPECT_NEAR(p.weight[0], 1.0 / (1.0 + 3.0 * std::exp(-0.5)), 1e-12);
}

TEST(SearchUpdate, NoFindsLeaveThePriorAndBadFindsAreErrors) {
    const WorldLandings field = syntheticField(100);
    const WorldWeights none = weighWorlds(field, {}, {}, FindModel{});
    ASSERT_EQ(none.error, "");
    for (const double w : none.weight) EXPECT_EQ(w, 0.01);
    EXPECT_NEAR(none.effectiveWorlds, 100.0, 1e-9);

    WorldLandings two;  // two worlds of one class, 100 m apart
    two.classes = 1;
    two.worlds = 2;
    two.landings = {{0.0, 0.0}, {100.0, 0.0}};
    WorldLandings unlanded = field;
    for (int k = 0; k < 100; ++k) unlanded.landings[static_cast<std::size_t>(200 + k)] = {NAN, NAN};
    const UtmPoint there = field.landings[0];
    struct Case {
        const WorldLandings* landings;
        FindObservation find;
        FindModel model;
        const char* error;
    };
    FindModel zeroSigmas;
    zeroSigmas.sigmaFind = zeroSigmas.sigmaModel = 0.0;
    const Case cases[] = {
        // 9900 m from the nearer world; sigma = hypot(5, 100) m = 100.125 m: 98.88 sigma.
        {&two,
         {{10000.0, 0.0}, 0},
         {},
         "find 1 lies 98.9 sigma (9900.0 m) from the nearest landing of mass class 0 in any "
         "world: outside the field"},
        {&unlanded, {there, 2}, {}, "find 1: no world landed a stone of mass class 2"},
        {&field, {there, 3}, {}, "find 1 has a mass class outside 0..2"},
        {&field, {{NAN, 0.0}, 0}, {}, "find 1 has a position that is not finite"},
        {&field,
         {there, 0},
         zeroSigmas,
         "the find and model sigmas must be finite, >= 0 and not both 0, and the largest "
         "distance in sigmas positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const FindObservation find[] = {c.find};
        const WorldWeights w = weighWorlds(*c.landings, {}, find, c.model);
        EXPECT_EQ(w.error, c.error);
        EXPECT_TRUE(w.weight.empty());
    }
}

// 400 points on a 20 x 20 lattice of 10 m from (1000, 2000), of two classes, equal weights.
std::vector<WeightedPoint> lattice() {
    std::vector<WeightedPoint> points;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            points.push_back({1005.0 + 10.0 * j, 2005.0 + 10.0 * i, 1.0 / 400.0, (i + j) % 2});
    return points;
}

TEST(SearchUpdate, SearchedGroundTakesAwayWhatItWouldHaveFound) {
    const std::vector<WeightedPoint> points = lattice();
    // Nothing searched: the weights as they were.
    const CoverageResult untouched = removeSearched(points, SearchedGround{});
    ASSERT_EQ(untouched.error, "");
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(untouched.weight[i], points[i].weight);
    EXPECT_EQ(untouched.foundShare, 0.0);

    // The western half (100 m by 200 m) searched with certainty: its 200 points emptied, the
    // others doubled; a track along the eastern edge, 10 m wide, detecting class 1 only at 0.5.
    SearchedGround ground;
    ground.areas.push_back(
        {{{1000.0, 2000.0}, {1100.0, 2000.0}, {1100.0, 2200.0}, {1000.0, 2200.0}}, {1.0}});
    ground.tracks.push_back({{{1195.0, 1990.0}, {1195.0, 2210.0}}, 10.0, {0.0, 0.5}});
    const CoverageResult searched = removeSearched(points, ground);
    ASSERT_EQ(searched.error, "");
    EXPECT_NEAR(sum(searched.weight), 1.0, 1e-12);
    // Taken: 200 points of the west (1/2) and 10 class-1 points of the eastern column at 0.5
    // (10 / 400 * 0.5 = 1/80).
    EXPECT_NEAR(searched.foundShare, 0.5 + 1.0 / 80.0, 1e-12);
    const double scale = 1.0 / (1.0 - searched.foundShare);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const WeightedPoint& p = points[i];
        double want = p.easting < 1100.0 ? 0.0 : p.weight * scale;
        if (p.easting == 1195.0 && p.group == 1) want *= 0.5;
        EXPECT_NEAR(searched.weight[i], want, 1e-15) << p.easting << " " << p.northing;
    }
}

TEST(SearchUpdate, SweepWidthIsMeasuredFromTheSegment) {
    struct Case {
        UtmPoint point;
        bool covered;
        const char* why;
    };
    const Case cases[] = {
        {{50.0, 4.9}, true, "4.9 m beside the middle of the segment"},
        {{50.0, -5.1}, false, "5.1 m beside it"},
        {{-3.0, 4.0}, true, "5 m from its start, diagonally: on the edge counts"},
        {{103.0, 4.1}, false, "5.08 m beyond its end"},
        {{200.0, 3.0}, true, "by the lone point at (200, 0)"},
    };
    SearchedGround ground;
    ground.tracks.push_back({{{0.0, 0.0}, {100.0, 0.0}}, 10.0, {1.0}});
    ground.tracks.push_back({{{200.0, 0.0}}, 10.0, {1.0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const WeightedPoint points[] = {{c.point.easting, c.point.northing, 1.0, 0},
                                        {1000.0, 1000.0, 1.0, 0}};
        const CoverageResult r = removeSearched(points, ground);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.weight[0], c.covered ? 0.0 : 0.5);
    }
}

TEST(SearchUpdate, AFullySearchedCellOfTheGridIsEmptied) {
    ProbabilityGrid grid;
    grid.west = 0.0;
    grid.south = 0.0;
    grid.cellSide = 100.0;
    grid.columns = 4;
    grid.rows = 4;
    grid.probability.assign(16, 1.0 / 16.0);
    SearchedGround ground;
    // Cell (row 1, column 2), a ring around its centre (250, 150).
    ground.areas.push_back(
        {{{200.0, 100.0}, {300.0, 100.0}, {300.0, 200.0}, {200.0, 200.0}}, {1.0}});
    const CoverageResult r = removeSearched(grid, ground, 0);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.weight[1 * 4 + 2], 0.0);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 6) continue;
        EXPECT_NEAR(r.weight[i], 1.0 / 15.0, 1e-16);
    }
    EXPECT_NEAR(sum(r.weight), 1.0, 1e-15);
}

// A track through a cell takes the share of the cell its strip covers, not all of it or none as
// a test at the cell's centre would. The grid's mass lies in its middle cell alone, so the share
// the searches found is what that cell lost.
TEST(SearchUpdate, ACellLosesTheShareOfItsGroundASearchCovers) {
    ProbabilityGrid grid;
    grid.cellSide = 100.0;
    grid.columns = 7;
    grid.rows = 7;
    grid.probability.assign(49, 0.0);
    grid.probability[3 * 7 + 3] = 1.0;  // the cell [300, 400] x [300, 400]
    const double s = grid.cellSide;
    // A strip of half-width h along a diagonal of the square misses two corner triangles of legs
    // s - h sqrt(2).
    const auto diagonal = [s](double w) {
        const double leg = s - w / std::sqrt(2.0);
        return 1.0 - leg * leg / (s * s);
    };
    const SweptTrack eastWest{{{0.0, 350.0}, {700.0, 350.0}}, 20.0, {1.0}};
    const SweptTrack northSouth{{{350.0, 0.0}, {350.0, 700.0}}, 20.0, {0.5}};
    struct Case {
        const char* name;
        std::vector<SweptTrack> tracks;
        double taken;  // share of the cell's mass
    };
    const Case cases[] = {
        {"east-west through the middle", {eastWest}, 20.0 / s},
        {"north-south, detection 0.6", {{{{350.0, 0.0}, {350.0, 700.0}}, 20.0, {0.6}}}, 0.6 * 0.2},
        {"off the middle", {{{{0.0, 322.0}, {700.0, 322.0}}, 30.0, {1.0}}}, 0.3},
        {"along a diagonal", {{{{0.0, 0.0}, {700.0, 700.0}}, 20.0, {1.0}}}, diagonal(20.0)},
        {"along the other diagonal, detection 0.5",
         {{{{0.0, 700.0}, {700.0, 0.0}}, 40.0, {0.5}}},
         0.5 * diagonal(40.0)},
        {"wider than the cell", {{{{0.0, 350.0}, {700.0, 350.0}}, 300.0, {0.7}}}, 0.7},
        {"narrower than the sub-cells", {{{{0.0, 350.0}, {700.0, 350.0}}, 5.0, {1.0}}}, 0.05},
        // Independent searches multiply their misses where they cross: 1 - 0.2 x 0.2 of the
        // crossing's square is left by certain ones, 1 - 0.5 x 0.5 by these.
        {"two crossing, detection 0.5",
         {{eastWest.points, 20.0, {0.5}}, northSouth},
         0.5 * 0.2 + 0.5 * 0.2 - 0.25 * 0.04},
        {"two crossing, certain", {eastWest, {northSouth.points, 20.0, {1.0}}}, 0.36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchedGround ground{c.tracks, {}};
        const CoverageResult r = removeSearched(grid, ground, 0);
        ASSERT_EQ(r.error, "");
        // Good to one row of sub-cells of the cell.
        const double tolerance = 1.0 / static_cast<double>(cellSubdivisions(s, ground));
        std::printf("%-40s taken %.4f, covered share %.4f, tolerance %.4f\n", c.name, r.foundShare,
                    c.taken, tolerance);
        EXPECT_NEAR(r.foundShare, c.taken, tolerance);
        EXPECT_EQ(r.weight[3 * 7 + 3], 1.0);  // the only cell left with mass, renormalised
    }
}

TEST(SearchUpdate, MalformedSearchesAreErrors) {
    const std::vector<WeightedPoint> points = lattice();
    const std::vector<UtmPoint> square = {
        {0.0, 0.0}, {5000.0, 0.0}, {5000.0, 5000.0}, {0.0, 5000.0}};
    struct Case {
        SearchedGround ground;
        const char* error;
    };
    const Case cases[] = {
        {{{}, {{square, {1.5}}}}, "area 1 has a probability of detection outside [0, 1]"},
        {{{}, {{square, {}}}}, "area 1 has no probability of detection"},
        {{{}, {{{{0.0, 0.0}, {1.0, 1.0}}, {1.0}}}}, "area 1 has fewer than three points"},
        {{{{square, 0.0, {1.0}}}, {}},
         "track 1 has a sweep width that is not a positive number of metres"},
        {{{{{{NAN, 0.0}}, 5.0, {1.0}}}, {}}, "track 1 has a point that is not finite"},
        {{{}, {{square, {1.0, 0.5, 0.5}}, {square, {0.5, 0.5}}}},
         "point 1: a search has no probability of detection for mass class 2"},
        {{{}, {{square, {1.0}}}},
         "the searches leave no probability anywhere: they covered every landing with certainty"},
    };
    // The sixth case: the first area has detections for three classes, the second for two;
    // point 1 is made class 2, which the second lacks.
    std::vector<WeightedPoint> threeClasses = points;
    threeClasses[1].group = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const bool third = std::string(c.error).starts_with("point 1:");
        const CoverageResult r = removeSearched(third ? threeClasses : points, c.ground);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.weight.empty());
    }
}

}  // namespace
}  // namespace kestro::test
