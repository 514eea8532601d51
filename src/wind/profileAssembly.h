// From a sounding to kestro's wind profile: heights above the ground, levels without what the
// profile needs dropped (each with its reason), sorted by height, duplicates removed, azimuths
// unwrapped and missing temperatures filled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "physics/soundingAir.h"
#include "wind/sounding.h"

namespace kestro {

struct ProfileRow {
    double altitude;     // m above the ground
    double azimuth;      // degrees the wind comes from; unwrapped, see assembleProfile
    double speed;        // m/s
    double temperature;  // K; NaN when the sounding has none at all
};

// One level's dry-air density for the fit of kestro's density model.
struct DensityPoint {
    double altitude;  // m above the ground
    double density;   // kg/m^3, P / (287.05 T)
};

struct AssembledProfile {
    std::vector<ProfileRow> rows;       // ascending altitude, no two alike
    std::vector<DensityPoint> density;  // every level at or above the ground with P and T
    std::vector<Fault> notes;           // what was dropped, filled or decided, and why: on the
                                        // level's line, or its pressure at the text's start
    double ground = 0.0;                // m above sea level: altitude 0
    bool temperatures = false;          // rows carry a temperature
    bool failed = false;                // nothing usable remains
    std::string error;
    // The levels of `density` as air for --air: ascending altitude, no two alike (the first
    // kept); the relative humidity the level's own or from its dew point, NaN with neither.
    std::vector<SoundingAirRow> air;
};

constexpr double dryAirGasConstant = 287.05;  // J/(kg K)

// Builds the profile. The ground is `ground` when given, else the sounding's station height,
// else the lowest level with height and wind. Levels without a height get one from their
// pressure when levels with both lie above and below them (linear in the logarithm of the
// pressure). Dropped: no height, a height outside -1 to 100 km above sea level, below the
// ground, no wind, a direction outside 0..360, a negative speed or one above 200 m/s, a
// temperature outside 150 to 350 K, the same height as a level before (such levels give no
// density point for the fit either). Each azimuth is moved by whole turns to
// within 180 degrees of the row below, since kestro interpolates azimuths as plain numbers (350
// then 10 would turn the wind through south; 350 then 370 does not). A missing temperature is
// interpolated linearly in altitude between the rows around it (the end row's beyond them).
AssembledProfile assembleProfile(const Sounding& sounding, std::optional<double> ground);

// The profile in kestro's wind profile text (written by the environment's writer, which its
// reader reads back): altitude, azimuth, speed and, when the rows carry temperatures, the
// temperature (K) as the fourth number, which kestro keeps and never uses.
std::string profileText(const AssembledProfile& profile);

// "line 12", or the pressure "850 hPa" of a grid level.
std::string levelName(const SoundingLevel& level);

}  // namespace kestro
