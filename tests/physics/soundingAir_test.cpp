// A sounding's own air: the humid-air density at its rows, ln-pressure interpolation between
// them, and the join to the standard atmosphere above its top, which must not jump.
#include "physics/soundingAir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/humidAir.h"
#include "physics/standardAtmosphere.h"

namespace kestro {
namespace {

// A warm, humid sounding up to 12 km, 4 % denser at its top than the standard air of the same
// pressure (colder), so that the join has a real difference to fade.
const std::string sounding =
    "# altitude temperature pressure humidity\n"
    "0 303.15 100500 0.85\n"
    "1500 292.15 84500 nan\n"
    "5000 268.15 54800 0.40\n"
    "12000 210.15 19900 0.02\n";

SoundingAir table() {
    SoundingAir air;
    long line = 0;
    std::string fault;
    EXPECT_TRUE(readSoundingAir(sounding, air, line, fault)) << line << ": " << fault;
    return air;
}

TEST(SoundingAir, RowsGiveHumidAirDensityAndLayersInterpolateTheLogPressure) {
    const SoundingAir air = table();
    const struct {
        double altitude, temperature, pressure, humidity;
    } rows[] = {
        {0, 303.15, 100500, 0.85}, {5000, 268.15, 54800, 0.40}, {12000, 210.15, 19900, 0.02}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.altitude);
        const SoundingAirSample s = soundingAirAt(air, r.altitude);
        const double want =
            humidAirDensity(r.temperature, r.pressure,
                            vapourPressureFromRelativeHumidity(r.temperature, r.humidity));
        EXPECT_NEAR(s.density, want, 1e-3 * want);
        EXPECT_NEAR(s.speedOfSound, std::sqrt(1.4 * 8314.32 / 28.9644 * r.temperature), 1e-9);
        EXPECT_DOUBLE_EQ(s.dynamicViscosity, sutherlandViscosity(r.temperature));
    }
    // Half-way up the 1.5..5 km layer: the mean temperature, the geometric mean pressure, and the
    // humidity of the row that has one (the 1.5 km row gives none).
    const SoundingAirSample middle = soundingAirAt(air, 3250.0);
    const double t = 280.15, p = std::sqrt(84500.0 * 54800.0);
    const double want = humidAirDensity(t, p, vapourPressureFromRelativeHumidity(t, 0.40));
    EXPECT_NEAR(middle.temperature, t, 1e-9);
    EXPECT_NEAR(middle.density, want, 1e-3 * want);
    // Humid air is lighter than dry air of the same temperature and pressure.
    EXPECT_LT(soundingAirAt(air, 0.0).density, 100500.0 / (dryAirGasConstant * 303.15));
}

// Across the top the density moves by no more than the air's own change over the same few
// metres; from the join's end on it is the standard atmosphere's, continued from the height of
// the top's pressure.
TEST(SoundingAir, TheJoinAboveTheTopIsContinuousAndEndsInTheStandardAtmosphere) {
    const SoundingAir air = table();
    EXPECT_NEAR(standardAtmosphere(air.joinHeight).pressure, 19900.0, 1e-6 * 19900.0);
    EXPECT_GT(std::fabs(air.topDensityRatio - 1.0), 0.02);  // a difference to fade
    for (const double step : {1e-6, 1.0}) {
        SCOPED_TRACE(step);
        const double below = soundingAirAt(air, 12000.0 - step).density;
        const double above = soundingAirAt(air, 12000.0 + step).density;
        EXPECT_NEAR(above, below, 1e-3 * below);
        EXPECT_NEAR(soundingAirAt(air, 12000.0 + step).temperature,
                    soundingAirAt(air, 12000.0 - step).temperature, 0.01);
    }
    for (const double above : {soundingAirJoinDepth, soundingAirJoinDepth + 7000.0}) {
        const StandardAtmosphereSample standard = standardAtmosphere(air.joinHeight + above);
        EXPECT_NEAR(soundingAirAt(air, 12000.0 + above).density, standard.density,
                    1e-12 * standard.density);
    }
    // The density falls steadily through the join: no bump where the fade works.
    double previous = soundingAirAt(air, 12000.0).density;
    for (double h = 12100.0; h <= 18000.0; h += 100.0) {
        const double density = soundingAirAt(air, h).density;
        EXPECT_LT(density, previous) << h;
        previous = density;
    }
}

}  // namespace
}  // namespace kestro
