// Wind vector conventions, the assembly of a profile from levels (drops, order, duplicates,
// azimuths, temperatures) and the fit of tnn; expected values by hand or with bc -l.
#include "wind/profileAssembly.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/numberText.h"
#include "support/doubleCheck.h"
#include "wind/densityFit.h"
#include "wind/namedColumnCsv.h"
#include "wind/windVector.h"
#include "windTestSupport.h"

namespace kestro::test {
namespace {

TEST(WindVector, DirectionTheWindComesFrom) {
    const struct {
        double u, v, direction, speed, tolerance;
        const char* why;
    } cases[] = {
        {10, 0, 270, 10, 0, "a west wind blows toward east"},
        {-10, 0, 90, 10, 0, "an east wind"},
        {0, 10, 180, 10, 0, "blowing toward north: from the south"},
        {0, -10, 0, 10, 0, "from the north"},
        {3, -4, 323.13010235415597870, 5, 1e-12, "bc -l: 360 - a(3/4)*180/(4*a(1))"},
        {-3, -4, 36.86989764584402130, 5, 1e-12, "bc -l: a(3/4)*180/(4*a(1))"},
        {0, 0, 0, 0, 0, "a calm has direction 0"},
    };
    for (const auto& c : cases) {
        const WindFrom wind = windFromComponents(c.u, c.v);
        EXPECT_TRUE(sameDouble(wind.direction, c.direction, c.tolerance)) << c.why;
        EXPECT_TRUE(sameDouble(wind.speed, c.speed, c.tolerance)) << c.why;
    }
}

SoundingLevel level(long line, double height, double direction, double speed,
                    double temperature = missingValue) {
    SoundingLevel l;
    l.line = line;
    l.height = height;
    l.direction = direction;
    l.speed = speed;
    l.temperature = temperature;
    return l;
}

// The notes as kestro-wind prints them for an input named "f".
std::vector<std::string> noteTexts(const AssembledProfile& profile) {
    std::vector<std::string> texts;
    for (const Fault& n : profile.notes) texts.push_back(faultText({"f", n.line, n.text}));
    return texts;
}

TEST(ProfileAssembly, DropsSortsAndSaysWhy) {
    Sounding s;
    s.levels = {
        level(1, 600, 250, 8, 280),
        level(2, 200, 240, 4, 290),
        level(3, 400, 245, 6),
        level(4, 400, 10, 1, 200),
        level(5, 300, missingValue, 5),
        level(6, missingValue, 1, 1),
        level(7, 90, 230, 2, 300),
        level(8, 500, 400, 3),
        level(9, 500, 200, -1),
        // Values no atmosphere has: a broken or misread file.
        level(10, 700, 250, 250),
        level(11, 800, 250, 5, 120),
        level(12, 900, 250, 5, 351),
        level(13, 150000, 250, 5),
        level(14, -2000, 250, 5),
    };
    s.levels[10].pressure = 90000;  // a pressure, but no density point from 120 K
    const AssembledProfile p = assembleProfile(s, 100.0);
    ASSERT_FALSE(p.failed);
    // Ground 100: 200 -> 100, 400 -> 300 (line 3 first; line 4 is its duplicate), 600 -> 500.
    // Temperature at 300: 290 + (280 - 290) * 200 / 400 = 285.
    EXPECT_EQ(profileText(p),
              "100.00 240.00 4.0000 290.00\n"
              "300.00 245.00 6.0000 285.00\n"
              "500.00 250.00 8.0000 280.00\n");
    const std::vector<std::string> want = {
        "f:5: dropped: no wind",
        "f:6: dropped: no height",
        "f:7: dropped: below the ground (90 m)",
        "f:8: dropped: wind direction 400 outside 0 to 360",
        "f:9: dropped: negative wind speed -1",
        "f:10: dropped: wind speed 250 m/s above 200 m/s",
        "f:11: dropped: temperature 120 K outside 150 to 350 K",
        "f:12: dropped: temperature 351 K outside 150 to 350 K",
        "f:13: dropped: height 150000 m outside -1000 to 100000 m",
        "f:14: dropped: height -2000 m outside -1000 to 100000 m",
        "f:2: heights out of order from here: levels sorted",
        "f:4: dropped: the same height as line 3",
        "f: 1 row without temperature: interpolated in altitude",
    };
    EXPECT_EQ(noteTexts(p), want);
    EXPECT_TRUE(p.density.empty());

    // A grid level has no line: its pressure leads the text.
    Sounding grid;
    grid.levels = {level(0, 100, 90, 5), level(0, 300, missingValue, 5)};
    grid.levels[0].pressure = 100000;
    grid.levels[1].pressure = 85000;
    const std::vector<std::string> wantGrid = {
        "f: ground 100 m above sea level: the lowest level with wind",
        "f: 850 hPa: dropped: no wind",
        "f: no temperatures: rows have three numbers",
    };
    EXPECT_EQ(noteTexts(assembleProfile(grid, std::nullopt)), wantGrid);
}

TEST(ProfileAssembly, AzimuthsStayWithinHalfATurnOfTheRowBelow) {
    const struct {
        std::vector<double> directions;
        std::vector<double> azimuths;
        const char* why;
    } cases[] = {
        {{350, 10, 30, 200}, {350, 370, 390, 560}, "through north and on around"},
        {{10, 350}, {10, -10}, "back through north"},
        {{270, 0, 180}, {270, 360, 180}, "exactly half a turn: the plain direction"},
        {{90, 180, 270, 359}, {90, 180, 270, 359}, "no crossing of north"},
    };
    for (const auto& c : cases) {
        Sounding s;
        for (std::size_t i = 0; i < c.directions.size(); ++i) {
            s.levels.push_back(level(static_cast<long>(i + 1), 100.0 * static_cast<double>(i),
                                     c.directions[i], 5));
        }
        const AssembledProfile p = assembleProfile(s, std::nullopt);
        ASSERT_EQ(p.rows.size(), c.azimuths.size()) << c.why;
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            EXPECT_EQ(p.rows[i].azimuth, c.azimuths[i]) << c.why << ", row " << i;
        }
    }
}

TEST(ProfileAssembly, GroundDefaultsAndNothingUsable) {
    Sounding s;
    s.levels = {level(1, 250, 90, 3), level(2, 150, 90, 2), level(3, 50, missingValue, 1)};
    AssembledProfile p = assembleProfile(s, std::nullopt);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.ground, 150.0) << "the lowest level with wind";
    EXPECT_FALSE(p.temperatures);
    EXPECT_EQ(profileText(p), "0.00 90.00 2.0000\n100.00 90.00 3.0000\n");

    s.stationHeight = 100.0;
    EXPECT_EQ(assembleProfile(s, std::nullopt).ground, 100.0) << "the station's height";

    s.levels = {level(1, 250, missingValue, 3), level(2, 150, 90, missingValue)};
    p = assembleProfile(s, std::nullopt);
    EXPECT_TRUE(p.failed);
    EXPECT_EQ(p.error,
              "nothing usable remains (2 levels read, none with height and wind at or above the "
              "ground)");
}

TEST(DensityFit, FindsTheTemperatureOfAModelAtmosphere) {
    // Densities of kestro's model itself for tnn = 12.3, from its formula written out here.
    std::vector<DensityPoint> points;
    for (double h = 0; h <= 12000; h += 500) {
        points.push_back({h, 1.204 * std::pow(1 - 0.0065 * h / (12.3 + 273.14), 4.255)});
    }
    DensityFit fit = fitDensityTemperature(points, std::nullopt);
    ASSERT_TRUE(fit.found);
    EXPECT_EQ(fit.tnn, 12.3);
    EXPECT_LT(fit.rmsPercent, 1e-9);
    EXPECT_EQ(fit.levels, 25);
    EXPECT_EQ(fit.top, 12000.0);
    EXPECT_TRUE(fit.spreadFound);
    EXPECT_EQ(fit.halfLevels, 13) << "the middle level in both halves";
    EXPECT_EQ(fit.lowerTnn, 12.3);
    EXPECT_EQ(fit.upperTnn, 12.3);
    EXPECT_EQ(fit.tnnSpread, 0.0);
    EXPECT_FALSE(fitIsPoor(fit));

    // Thinner air everywhere above the ground asks for a colder sea level.
    for (DensityPoint& p : points) p.density *= p.altitude > 0 ? 0.9 : 1.0;
    fit = fitDensityTemperature(points, 6000.0);
    EXPECT_LT(fit.tnn, 12.3);
    EXPECT_EQ(fit.levels, 13) << "up to the top only";

    EXPECT_FALSE(fitDensityTemperature({}, std::nullopt).found);
    const DensityFit ground = fitDensityTemperature(points, 100.0);
    EXPECT_TRUE(ground.found) << "the ground level alone fits";
    EXPECT_FALSE(ground.spreadFound) << "but one level has no halves to compare";
    EXPECT_FALSE(fitDensityTemperature({{500, 1.0}}, 100.0).found) << "nothing below the top";
    // At 60 km the model's base 1 - 0.0065 h / (tnn + 273.14) is negative up to tnn = 116.86.
    const DensityFit tooHigh = fitDensityTemperature({{0, 1.2}, {60000, 1e-4}}, std::nullopt);
    EXPECT_FALSE(tooHigh.found);
    EXPECT_EQ(tooHigh.levels, 2);
    EXPECT_EQ(tooHigh.top, 60000.0);
}

TEST(DensityFit, MurriliAsTheValidationDerivedIt) {
    // The validation of the Murrili fall fitted tnn = 20.9 with an rms of 1.8 % between the
    // ground (-15 m) and the start, 18032.41 m above it.
    std::FILE* file = std::fopen((windDataDir() + "/murrili-profile.csv").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const Sounding s = readNamedColumnCsv(file);
    std::fclose(file);
    const AssembledProfile p = assembleProfile(s, -15.0);
    const DensityFit fit = fitDensityTemperature(p.density, 18032.41);
    ASSERT_TRUE(fit.found);
    EXPECT_EQ(fit.tnn, 20.9);
    EXPECT_NEAR(fit.rmsPercent, 1.8, 0.05);
    EXPECT_LT(std::fabs(fit.worstPercent), 5.0);
}

}  // namespace
}  // namespace kestro::test
