// From a sounding to kestro's wind profile.
#include "wind/profileAssembly.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numberText.h"
#include "environment/windProfile.h"

namespace kestro {

namespace {

// A height, pressure or wind in a note: 8 significant digits, more than any sounding gives.
std::string number(double value) {
    return significantText(value, 8);
}

// A note on one level: on its line, or, for a grid level, with its pressure before the text.
Fault levelNote(const SoundingLevel& level, std::string text) {
    if (level.line > 0) return Fault{{}, level.line, std::move(text)};
    return Fault{{}, 0, levelName(level) + ": " + text};
}

// Values no level of the atmosphere a meteoroid falls through can have, which only a broken
// or misread file gives: a wind above 200 m/s (the fastest jet streams reach about 110 m/s),
// a temperature below 150 K or above 350 K (the coldest mesopause is near 110 K, but above
// 100 km, which is out of range anyway; the hottest ground air is about 330 K), a height
// above 100 km (no sounding or model level reaches it) or below -1 km (the Dead Sea shore is
// at -430 m).
constexpr double fastestWind = 200.0;      // m/s
constexpr double coldestAir = 150.0;       // K
constexpr double hottestAir = 350.0;       // K
constexpr double highestLevel = 100000.0;  // m above sea level
constexpr double lowestLevel = -1000.0;    // m above sea level

// Why a level's height or temperature cannot be real, or an empty text.
std::string impossibleValue(const SoundingLevel& level) {
    if (std::isfinite(level.height) &&
        (level.height > highestLevel || level.height < lowestLevel)) {
        return "height " + number(level.height) + " m outside -1000 to 100000 m";
    }
    if (std::isfinite(level.temperature) &&
        (level.temperature < coldestAir || level.temperature > hottestAir)) {
        return "temperature " + number(level.temperature) + " K outside 150 to 350 K";
    }
    return {};
}

// A level's relative humidity (0..1): its own, else from its dew point and temperature
// (e_w(Td) / e_w(T)), NaN when it has neither; a radiosonde's few percent above saturation are
// held to 1.
double relativeHumidityOf(const SoundingLevel& level) {
    double humidity = level.humidity;
    if (!std::isfinite(humidity) && std::isfinite(level.dewPoint) &&
        std::isfinite(level.temperature)) {
        humidity = relativeHumidityFromDewPoint(level.temperature, level.dewPoint);
    }
    return std::isfinite(humidity) ? std::clamp(humidity, 0.0, 1.0) : missingValue;
}

// A note on the whole input.
Fault inputNote(std::string text) {
    return Fault{{}, 0, std::move(text)};
}

// Heights for levels that have a pressure but no height, from the levels around them.
void heightsFromPressure(std::vector<SoundingLevel>& levels, std::vector<Fault>& notes) {
    std::vector<const SoundingLevel*> known;  // by falling pressure
    for (const SoundingLevel& level : levels) {
        if (std::isfinite(level.height) && level.pressure > 0.0) known.push_back(&level);
    }
    std::stable_sort(known.begin(), known.end(),
                     [](const auto* a, const auto* b) { return a->pressure > b->pressure; });
    std::vector<std::pair<std::size_t, double>> filled;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const SoundingLevel& level = levels[i];
        if (!std::isnan(level.height) || !(level.pressure > 0.0)) continue;
        // First known level with a pressure at or below this one's: it lies above.
        const auto above = std::find_if(known.begin(), known.end(), [&](const SoundingLevel* k) {
            return k->pressure <= level.pressure;
        });
        if (above == known.begin() || above == known.end()) continue;
        const SoundingLevel& high = **above;
        const SoundingLevel& low = **std::prev(above);
        const double share =
            std::log(level.pressure / low.pressure) / std::log(high.pressure / low.pressure);
        filled.emplace_back(i, low.height + (high.height - low.height) * share);
        notes.push_back(levelNote(level, "height " + number(filled.back().second) +
                                             " m from the pressure, between " + levelName(low) +
                                             " and " + levelName(high)));
    }
    for (const auto& [index, height] : filled) levels[index].height = height;
}

}  // namespace

std::string levelName(const SoundingLevel& level) {
    if (level.line > 0) return "line " + std::to_string(level.line);
    return number(level.pressure / 100.0) + " hPa";
}

AssembledProfile assembleProfile(const Sounding& sounding, std::optional<double> ground) {
    AssembledProfile profile;
    std::vector<SoundingLevel> levels = sounding.levels;
    heightsFromPressure(levels, profile.notes);

    auto hasWind = [](const SoundingLevel& l) {
        return std::isfinite(l.direction) && std::isfinite(l.speed);
    };
    if (ground) {
        profile.ground = *ground;
    } else if (std::isfinite(sounding.stationHeight)) {
        profile.ground = sounding.stationHeight;
        profile.notes.push_back(inputNote("ground " + number(profile.ground) +
                                          " m above sea level: the station's height"));
    } else {
        double lowest = INFINITY;
        for (const SoundingLevel& level : levels) {
            if (std::isfinite(level.height) && hasWind(level)) {
                lowest = std::min(lowest, level.height);
            }
        }
        profile.ground = std::isfinite(lowest) ? lowest : 0.0;
        profile.notes.push_back(inputNote("ground " + number(profile.ground) +
                                          " m above sea level: the lowest level with wind"));
    }

    struct Kept {
        SoundingLevel level;
        std::size_t order;  // in the file
    };
    std::vector<Kept> kept;
    for (const SoundingLevel& level : levels) {
        const std::string impossible = impossibleValue(level);
        if (impossible.empty() && std::isfinite(level.height) && level.height >= profile.ground &&
            level.pressure > 0.0 && level.temperature > 0.0 && std::isfinite(level.pressure) &&
            std::isfinite(level.temperature)) {
            profile.density.push_back({level.height - profile.ground,
                                       level.pressure / (dryAirGasConstant * level.temperature)});
            profile.air.push_back({level.height - profile.ground, level.temperature, level.pressure,
                                   relativeHumidityOf(level)});
        }
        std::string why;
        if (!std::isfinite(level.height)) {
            why = "no height";
        } else if (!impossible.empty()) {
            why = impossible;
        } else if (level.height < profile.ground) {
            why = "below the ground (" + number(level.height) + " m)";
        } else if (!hasWind(level)) {
            why = "no wind";
        } else if (level.direction < 0.0 || level.direction > 360.0) {
            why = "wind direction " + number(level.direction) + " outside 0 to 360";
        } else if (level.speed < 0.0) {
            why = "negative wind speed " + number(level.speed);
        } else if (level.speed > fastestWind) {
            why = "wind speed " + number(level.speed) + " m/s above 200 m/s";
        }
        if (!why.empty()) {
            profile.notes.push_back(levelNote(level, "dropped: " + why));
            continue;
        }
        kept.push_back({level, kept.size()});
    }
    for (std::size_t i = 1; i < kept.size(); ++i) {
        if (kept[i].level.height < kept[i - 1].level.height) {
            profile.notes.push_back(
                levelNote(kept[i].level, "heights out of order from here: levels sorted"));
            break;
        }
    }
    std::stable_sort(
        profile.air.begin(), profile.air.end(),
        [](const SoundingAirRow& a, const SoundingAirRow& b) { return a.altitude < b.altitude; });
    profile.air.erase(std::unique(profile.air.begin(), profile.air.end(),
                                  [](const SoundingAirRow& a, const SoundingAirRow& b) {
                                      return a.altitude == b.altitude;
                                  }),
                      profile.air.end());
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.level.height < b.level.height; });

    const SoundingLevel* lastRow = nullptr;  // the level of the last row made
    for (const Kept& k : kept) {
        const SoundingLevel& level = k.level;
        // Judged on the altitude above the ground, as written: two heights a unit in the last
        // place apart (one measured, one worked out from the pressure) can make the same altitude.
        const double altitude = level.height - profile.ground;
        if (lastRow != nullptr && !(altitude > profile.rows.back().altitude)) {
            profile.notes.push_back(
                levelNote(level, "dropped: the same height as " + levelName(*lastRow)));
            continue;
        }
        lastRow = &level;
        double azimuth = level.direction;
        if (!profile.rows.empty()) {
            const double below = profile.rows.back().azimuth;
            // Half a turn either way is a tie: take the turn toward the plain direction.
            const double turns = (below - azimuth) / 360.0;
            const double whole = std::round(turns);
            azimuth += 360.0 * (std::fabs(turns - whole) == 0.5 ? std::trunc(turns) : whole);
        }
        profile.rows.push_back({altitude, azimuth, level.speed, level.temperature});
    }

    if (profile.rows.empty()) {
        profile.failed = true;
        profile.error = "nothing usable remains (" + std::to_string(sounding.levels.size()) +
                        " levels read, none with height and wind at or above the ground)";
        return profile;
    }

    // Fill missing temperatures between the rows that have one.
    std::vector<std::size_t> known;
    for (std::size_t i = 0; i < profile.rows.size(); ++i) {
        if (std::isfinite(profile.rows[i].temperature)) known.push_back(i);
    }
    profile.temperatures = !known.empty();
    if (!profile.temperatures) {
        profile.notes.push_back(inputNote("no temperatures: rows have three numbers"));
        return profile;
    }
    std::size_t filled = 0;
    std::size_t next = 0;  // index into known of the first known row at or above i
    for (std::size_t i = 0; i < profile.rows.size(); ++i) {
        while (next < known.size() && known[next] < i) ++next;
        ProfileRow& row = profile.rows[i];
        if (std::isfinite(row.temperature)) continue;
        ++filled;
        if (next == 0) {
            row.temperature = profile.rows[known.front()].temperature;
        } else if (next == known.size()) {
            row.temperature = profile.rows[known.back()].temperature;
        } else {
            const ProfileRow& low = profile.rows[known[next - 1]];
            const ProfileRow& high = profile.rows[known[next]];
            row.temperature = low.temperature +
                              (high.temperature - low.temperature) *
                                  ((row.altitude - low.altitude) / (high.altitude - low.altitude));
        }
    }
    if (filled > 0) {
        profile.notes.push_back(inputNote(std::to_string(filled) +
                                          (filled == 1 ? " row" : " rows") +
                                          " without temperature: interpolated in altitude"));
    }
    return profile;
}

std::string profileText(const AssembledProfile& profile) {
    std::vector<WindProfileRow> rows;
    rows.reserve(profile.rows.size());
    for (const ProfileRow& row : profile.rows) {
        rows.push_back({row.altitude, row.azimuth, row.speed, row.temperature});
    }
    return windProfileText(rows, profile.temperatures);
}

}  // namespace kestro
