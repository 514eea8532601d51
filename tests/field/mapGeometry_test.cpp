// What the maps and pictures share: offsets placed on the WGS84 ellipsoid, the probability
// grid, mass labels and the colour scale, text made safe, ticks, and files written whole.

#include "field/engine/mapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "field/pictures/pictureCanvas.h"
#include "fieldFixtures.h"
#include "support/testSupport.h"

namespace kestro::test {
namespace {

TEST(PlaceOffset, NorthMovesLatitudeAndEastMovesLongitude) {
    // bc -l with a = 6378137, f = 1/298.257223563, e2 = f(2 - f):
    //   1000 m along the meridian at the equator: 1000/(a(1 - e2)) rad = 0.00904369477050382 deg
    //   1000 m along the equator: 1000/a rad = 0.00898315284119521 deg
    //   1000 m east at 60 N: 1000/(N cos 60) rad with N = a/sqrt(1 - e2 sin^2 60)
    //   = 0.01792114644838964 deg along the parallel; the geodesic bends south by 0.14 m over
    //   that (1.2e-6 deg) and its longitude differs from the parallel's in the tenth decimal
    struct Case {
        double latitude0, north, east, latitude, longitude, latitudeTolerance, longitudeTolerance;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 1000.0, 0.0, 0.00904369477050382, 0.0, 1e-10, 0.0, "north along the meridian"},
        {0.0, -1000.0, 0.0, -0.00904369477050382, 0.0, 1e-10, 0.0, "south"},
        {0.0, 0.0, 1000.0, 0.0, 0.00898315284119521, 0.0, 1e-12, "east along the equator"},
        {0.0, 0.0, -1000.0, 0.0, -0.00898315284119521, 0.0, 1e-12, "west"},
        {60.0, 0.0, 1000.0, 60.0, 0.01792114644838964, 2e-6, 1e-9, "east at 60 N"},
        {48.0, 0.0, 0.0, 48.0, 0.0, 0.0, 0.0, "no offset: the launch point itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const GeoPoint point = placeOffset(c.latitude0, 0.0, c.north, c.east);
        EXPECT_NEAR(point.latitude, c.latitude, c.latitudeTolerance);
        EXPECT_NEAR(point.longitude, c.longitude, c.longitudeTolerance);
    }
    // Longitudes stay in [-180, 180] across the antimeridian: 179.999 + 0.00898315284119521 - 360.
    EXPECT_NEAR(placeOffset(0.0, 179.999, 0.0, 1000.0).longitude, -179.99201684715880, 1e-9);
}

TEST(ProbabilityGrid, CountsLandedDrawsPerCellWithFloorIndices) {
    FieldReport report;
    report.launchLatitude = 10.0;
    report.launchLongitude = 20.0;
    // A cell's lightest and heaviest masses come from the classes of its draws.
    for (const double mass : {1.0, 2.0, 0.5}) {
        MassClassSummary summary;
        summary.massClass = static_cast<int>(report.classes.size());
        summary.mass = mass;
        report.classes.push_back(summary);
    }
    const auto add = [&report](int massClass, int sample, double north, double east,
                               FallEnding ending = FallEnding::landed) {
        report.samples.push_back(fixtureSample(
            report, massClass, sample, report.classes[static_cast<std::size_t>(massClass)].mass,
            north, east, ending));
    };
    add(0, 0, 10.0, 10.0);     // a nominal fall: not a draw
    add(0, 1, 10.0, 10.0);     // cell (0, 0)
    add(1, 2, 99.9, 0.0);      // cell (0, 0)
    add(2, 3, -0.1, 0.0);      // cell (-1, 0): floor, not truncation
    add(0, 4, 250.0, -300.0);  // cell (2, -3)
    add(0, 5, 50.0, 50.0, FallEnding::burntUp);
    add(0, 6, NAN, 0.0);
    const std::vector<GridCell> grid = probabilityGrid(report, 100.0);
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0].row, -1);
    EXPECT_EQ(grid[0].column, 0);
    EXPECT_EQ(grid[0].south, -100.0);
    EXPECT_EQ(grid[1].row, 0);
    EXPECT_EQ(grid[1].count, 2);
    EXPECT_EQ(grid[1].share, 0.5);
    EXPECT_EQ(grid[1].lightest, 1.0);
    EXPECT_EQ(grid[1].heaviest, 2.0);
    EXPECT_EQ(grid[2].row, 2);
    EXPECT_EQ(grid[2].column, -3);
    EXPECT_EQ(grid[2].west, -300.0);
    EXPECT_EQ(grid[2].share, 0.25);
    EXPECT_TRUE(probabilityGrid(report, 0.0).empty());
    EXPECT_TRUE(probabilityGrid(report, NAN).empty());
}

TEST(MassLabels, GramsBelowOneKilogramThreeDigitsNoExponent) {
    const struct {
        double kilograms;
        const char* label;
    } cases[] = {
        {0.001, "1 g"},    {0.0125, "12.5 g"},    {0.158489, "158 g"},     {0.9994, "999 g"},
        {0.9996, "1 kg"},  {1.58489, "1.58 kg"},  {10.0, "10 kg"},         {99.96, "100 kg"},
        {250.4, "250 kg"}, {12345.0, "12345 kg"}, {0.0000005, "0.0005 g"},
    };
    for (const auto& c : cases) EXPECT_EQ(massLabel(c.kilograms), c.label) << c.kilograms;
}

TEST(MassScale, LogarithmicFromTheLightestToTheHeaviestClass) {
    const MassRange range{0.001, 10.0};
    EXPECT_EQ(massScalePosition(0.001, range), 0.0);
    EXPECT_EQ(massScalePosition(10.0, range), 1.0);
    EXPECT_NEAR(massScalePosition(0.1, range), 0.5, 1e-15);  // two of four decades
    EXPECT_EQ(massScalePosition(100.0, range), 1.0) << "clamped";
    EXPECT_EQ(massScalePosition(1.0, MassRange{1.0, 1.0}), 0.5) << "a single mass";
    // The scale's ends are its first and last stops; the middle is between them.
    const Colour low = scaleColour(0.0), high = scaleColour(1.0);
    EXPECT_EQ(low.red, 0.267);
    EXPECT_EQ(high.green, 0.855);
    EXPECT_EQ(scaleColour(NAN).red, scaleColour(0.5).red);
}

TEST(CleanText, KeepsUtf8AndReplacesWhatJsonAndXmlRefuse) {
    const struct {
        std::string in, out;
        const char* why;
    } cases[] = {
        {"Ch\xC3\xA2teau \xE2\x80\x93 \xF0\x9F\x8C\xA0",
         "Ch\xC3\xA2teau \xE2\x80\x93 \xF0\x9F\x8C\xA0",
         "two-, three- and four-byte characters kept"},
        {"a\tb\nc\rd", "a\tb\nc\rd", "tab, line feed, carriage return kept"},
        {std::string("a\0b\x1b\x7f", 5), "a b  ", "other controls and DEL become spaces"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "overlong form"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "a surrogate"},
        {"end \xE2\x82", "end \xEF\xBF\xBD\xEF\xBF\xBD", "cut at the end"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "beyond U+10FFFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanText(c.in), c.out) << c.why;
}

TEST(PictureScales, RoundTicksLabelsAndScaleBar) {
    const std::vector<double> ticks = niceTicks(-0.3, 1.1, 7);
    const std::vector<double> want{-0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    ASSERT_EQ(ticks.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(ticks[i], want[i], 1e-15);
    EXPECT_EQ(niceTicks(0.0, 16.5, 8), (std::vector<double>{0, 5, 10, 15}));
    EXPECT_TRUE(niceTicks(1.0, 1.0, 8).empty());
    EXPECT_EQ(tickLabel(0.6000000000000001, 0.2), "0.6");
    EXPECT_EQ(tickLabel(-1e-17, 0.2), "0.0");
    EXPECT_EQ(tickLabel(3000.0, 1000.0), "3000");
    EXPECT_EQ(tickLabel(2.5, 0.5), "2.5");
    EXPECT_EQ(roundLengthBelow(4.9), 2.0);
    EXPECT_EQ(roundLengthBelow(5.0), 5.0);
    EXPECT_EQ(roundLengthBelow(0.37), 0.2);
    EXPECT_EQ(roundLengthBelow(0.0), 0.0);
}

}  // namespace
}  // namespace kestro::test
