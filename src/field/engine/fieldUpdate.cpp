#include "field/engine/fieldUpdate.h"

#include <cmath>
#include <limits>

namespace kestro {

int nearestMassClass(const std::vector<double>& masses, double mass) {
    if (!(mass > 0.0) || !std::isfinite(mass)) return -1;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < masses.size(); ++c) {
        const double distance = std::fabs(std::log(mass / masses[c]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(c);
        }
    }
    return best;
}

FieldUpdate updateField(const FlownField& field, const std::vector<FieldFind>& finds,
                        const SearchedGround& searched, const FindModel& model) {
    FieldUpdate update;
    const UtmZone zone = utmZoneOf(field.launch);
    const int classes = static_cast<int>(field.masses.size());
    const std::size_t worlds = static_cast<std::size_t>(std::max(field.samples, 0));

    // Each world's landing of each class; NaN where it did not land.
    WorldLandings landings;
    landings.classes = classes;
    landings.worlds = static_cast<int>(worlds);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    landings.landings.assign(static_cast<std::size_t>(classes) * worlds, UtmPoint{nan, nan});
    for (const FlownLanding& l : field.landings) {
        if (l.massClass < 0 || l.massClass >= classes || l.sample < 1 ||
            static_cast<std::size_t>(l.sample) > worlds)
            continue;
        landings.landings[static_cast<std::size_t>(l.massClass) * worlds +
                          static_cast<std::size_t>(l.sample - 1)] =
            toUtm(zone, {l.latitude, l.longitude});
    }

    if (finds.empty()) {
        update.worlds.weight.assign(worlds, 1.0);
        update.worlds.effectiveWorlds = static_cast<double>(worlds);
    } else {
        std::vector<FindObservation> observed;
        for (std::size_t i = 0; i < finds.size(); ++i) {
            const FieldFind& f = finds[i];
            const std::string name = "find " + std::to_string(i + 1) +
                                     (f.label.empty() ? std::string() : " (" + f.label + ")");
            const int c = nearestMassClass(field.masses, f.mass);
            const UtmPoint at = toUtm(zone, {f.latitude, f.longitude});
            if (c < 0 || !std::isfinite(at.easting) || !std::isfinite(at.northing)) {
                update.error = name + " lies beyond reach of the field's UTM zone";
                update.failedFind = static_cast<int>(i);
                return update;
            }
            update.findClasses.push_back(c);
            observed.push_back({at, c});
        }
        update.worlds = weighWorlds(landings, {}, observed, model);
        if (!update.worlds.error.empty()) {
            update.error = update.worlds.error;
            update.failedFind = update.worlds.failedFind;
            return update;
        }
    }

    std::vector<SearchLanding> flown;
    flown.reserve(field.landings.size());
    for (const FlownLanding& l : field.landings)
        flown.push_back({l.latitude, l.longitude, l.massClass, 1.0});
    update.before = searchField(field.launch, field.masses, flown, field.options);
    for (std::size_t i = 0; i < flown.size(); ++i) {
        const int sample = field.landings[i].sample;
        flown[i].weight = sample >= 1 && static_cast<std::size_t>(sample) <= worlds
                              ? update.worlds.weight[static_cast<std::size_t>(sample - 1)]
                              : 0.0;
    }
    const bool anySearch = !searched.tracks.empty() || !searched.areas.empty();
    update.after = searchField(field.launch, field.masses, flown, field.options,
                               anySearch ? &searched : nullptr);
    if (!update.after.made()) update.error = "the updated field: " + update.after.skipped;
    return update;
}

}  // namespace kestro
