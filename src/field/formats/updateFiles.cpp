#include "field/formats/updateFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

#include "base/numberText.h"
#include "field/engine/compensatedSum.h"
#include "field/engine/geodesy.h"
#include "field/engine/utmProjection.h"

namespace kestro {

namespace {

std::string percentChange(double before, double after) {
    return decimalsTextWithoutMinusZero(100.0 * (after - before) / before, 1) + " %";
}

std::string squareKilometres(double area) {
    return decimalsText(area / 1.0e6, 3) + " km2";
}

// The areas of the whole event's 50 and 90 % regions, and the tiles holding them.
nlohmann::ordered_json coverJson(const FieldSearch& search) {
    using Json = nlohmann::ordered_json;
    auto cover = [](const ShareCover& c) {
        return Json{{"tiles", c.tiles}, {"area_m2", c.area}, {"probability", c.held}};
    };
    return Json{{"region_50_area_m2", search.all.regions[0].area},
                {"region_90_area_m2", search.all.regions[1].area},
                {"tiles_holding_50", cover(search.half)},
                {"tiles_holding_90", cover(search.most)}};
}

}  // namespace

std::string countOf(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::vector<int> worldsHolding(const std::vector<double>& weight, double share) {
    std::vector<int> order(weight.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return weight[static_cast<std::size_t>(a)] > weight[static_cast<std::size_t>(b)];
    });
    CompensatedSum total;
    for (const double w : weight) total.add(w);
    CompensatedSum held;
    std::size_t taken = 0;
    while (taken < order.size()) {
        const double w = weight[static_cast<std::size_t>(order[taken])];
        if (!(w > 0.0)) break;
        if (taken > 0 && held.value() >= share * total.value() &&
            w < weight[static_cast<std::size_t>(order[taken - 1])])
            break;
        held.add(w);
        ++taken;
    }
    order.resize(taken);
    std::sort(order.begin(), order.end());
    return order;
}

FieldReport updatedFieldReport(const FieldResultRead& read, const std::vector<FieldFind>& finds,
                               const FieldUpdate& update, const SearchedGround& searched) {
    FieldReport report;
    // The searched ground back in degrees from the search's UTM zone; its detection as given
    // (one value for every class, or the first class's when it varies).
    for (const SweptTrack& track : searched.tracks)
        report.searched.push_back({fromUtm(update.after.zone, track.points), track.sweepWidth,
                                   track.detection.empty() ? 0.0 : track.detection.front()});
    for (const SearchedArea& area : searched.areas)
        report.searched.push_back({fromUtm(update.after.zone, area.ring), 0.0,
                                   area.detection.empty() ? 0.0 : area.detection.front()});
    report.eventName = read.eventName + " (updated)";
    report.ensemble.name = report.eventName;
    report.launchLatitude = read.field.launch.latitude;
    report.launchLongitude = read.field.launch.longitude;
    report.launchAltitude = read.launchAltitude;
    report.windSource = read.windSource;
    report.flightAzimuth = read.flightAzimuth;
    report.ensemble.samples = read.field.samples;
    report.ensemble.seed = read.seed;
    report.ensemble.massCount = static_cast<int>(read.field.masses.size());
    report.ensemble.lowestMass = read.field.masses.front();
    report.ensemble.highestMass = read.field.masses.back();
    for (std::size_t c = 0; c < read.field.masses.size(); ++c) {
        MassClassSummary summary;
        summary.massClass = static_cast<int>(c);
        summary.mass = read.field.masses[c];
        summary.nominalLatitude = read.nominal[c].latitude;
        summary.nominalLongitude = read.nominal[c].longitude;
        summary.nominalLanded = std::isfinite(summary.nominalLatitude);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const Offset offset = summary.nominalLanded
                                  ? offsetBetween(report.launchLatitude, report.launchLongitude,
                                                  summary.nominalLatitude, summary.nominalLongitude)
                                  : Offset{nan, nan};
        summary.nominalNorth = offset.north;
        summary.nominalEast = offset.east;
        report.classes.push_back(summary);
    }
    std::vector<char> shown(static_cast<std::size_t>(std::max(read.field.samples, 0)), 0);
    for (const int k : worldsHolding(update.worlds.weight, shownWorldsShare))
        if (static_cast<std::size_t>(k) < shown.size()) shown[static_cast<std::size_t>(k)] = 1;
    for (const FlownLanding& l : read.field.landings) {
        if (l.massClass < 0 || static_cast<std::size_t>(l.massClass) >= report.classes.size() ||
            l.sample < 1 || static_cast<std::size_t>(l.sample) > shown.size() ||
            !shown[static_cast<std::size_t>(l.sample - 1)])
            continue;
        SampleOutcome o;
        o.latitude = l.latitude;
        o.longitude = l.longitude;
        o.north = l.north;
        o.east = l.east;
        o.finalMass = l.finalMass;
        o.time = l.time;
        o.speed = l.speed;
        o.sample = l.sample;
        o.massClass = static_cast<std::int16_t>(l.massClass);
        o.ending = FallEnding::landed;
        report.samples.push_back(o);
        ++report.classes[static_cast<std::size_t>(l.massClass)].landed;
    }
    // The classes' counts are of the worlds shown: "5 of 6 samples landed".
    const int shownWorlds = static_cast<int>(std::count(shown.begin(), shown.end(), 1));
    for (MassClassSummary& summary : report.classes) summary.samples = shownWorlds;
    for (std::size_t i = 0; i < finds.size() && i < update.findClasses.size(); ++i) {
        FindMeasure measure;
        measure.find = finds[i];
        measure.massClass = update.findClasses[i];
        const Offset offset = offsetBetween(report.launchLatitude, report.launchLongitude,
                                            finds[i].latitude, finds[i].longitude);
        measure.north = offset.north;
        measure.east = offset.east;
        report.finds.push_back(measure);
    }
    report.search = update.after;
    return report;
}

std::vector<TileRise> tileRises(const FieldSearch& before, const FieldSearch& after,
                                std::size_t most) {
    std::map<std::string, int> oldRank;
    for (const SearchTile& tile : before.tiles.tiles) oldRank[tile.id] = tile.rank;
    std::vector<TileRise> rises;
    const int pastEnd = static_cast<int>(before.tiles.tiles.size()) + 1;
    const int shown = std::min<int>(after.mappedTiles, static_cast<int>(after.tiles.tiles.size()));
    for (int r = 0; r < shown; ++r) {
        const SearchTile& tile = after.tiles.tiles[static_cast<std::size_t>(r)];
        const auto found = oldRank.find(tile.id);
        const int from = found == oldRank.end() ? pastEnd : found->second;
        if (from > tile.rank) rises.push_back({&tile, from, found == oldRank.end()});
    }
    std::stable_sort(rises.begin(), rises.end(), [](const TileRise& a, const TileRise& b) {
        return a.from - a.tile->rank > b.from - b.tile->rank;
    });
    if (rises.size() > most) rises.resize(most);
    return rises;
}

std::string updateRunJson(const UpdateRecord& record, const FieldResultRead& read,
                          const FieldUpdate& update) {
    using Json = nlohmann::ordered_json;
    Json out;
    out["program"] = "kestro-field";
    out["command"] = "update";
    out["version"] = record.version;
    out["result"] = record.result;
    out["method"] =
        "worlds (Monte Carlo sample indices) equally likely a priori, weighted by the Gaussian "
        "likelihood of each find at its class's landing (sigma^2 = sigma_find^2 + "
        "sigma_model^2); searched ground takes from each density cell detection times the share "
        "of the cell it covers (sub-cells at most a fifth of the narrowest sweep across, at most "
        "40 a side), independent searches multiplying their misses; every update starts from the "
        "flown worlds with all the evidence so far";
    out["find_model"] = {{"sigma_find_m", record.model.sigmaFind},
                         {"sigma_model_m", record.model.sigmaModel}};
    const std::size_t earlierFinds = record.finds.size() - record.newFinds;
    Json findList = Json::array();
    for (std::size_t i = 0; i < record.finds.size() && i < update.findClasses.size(); ++i) {
        const int c = update.findClasses[i];
        findList.push_back({{"label", record.finds[i].label},
                            {"lat_deg", record.finds[i].latitude},
                            {"lon_deg", record.finds[i].longitude},
                            {"mass_kg", record.finds[i].mass},
                            {"mass_class", c},
                            {"class_mass_kg", read.field.masses[static_cast<std::size_t>(c)]},
                            {"nearest_sigmas", update.worlds.nearestSigmas[i]},
                            {"earlier", i < earlierFinds}});
    }
    out["finds"] = findList;
    out["finds_file"] = "finds.txt";
    const std::size_t earlierSearched = record.searched.size() - record.newSearched;
    Json searchedList = Json::array();
    for (std::size_t i = 0; i < record.searched.size(); ++i) {
        const SearchedRecord& file = record.searched[i];
        searchedList.push_back({{"file", file.file},
                                {"path", file.source},
                                {"sweep_m", file.sweep},
                                {"detection", file.detection},
                                {"tracks", file.tracks},
                                {"areas", file.areas},
                                {"earlier", i < earlierSearched}});
    }
    out["searched"] = searchedList;
    out["worlds"] = read.field.samples;
    out["effective_worlds"] = update.worlds.effectiveWorlds;
    out["shown_worlds"] = {
        {"share", shownWorldsShare},
        {"worlds", worldsHolding(update.worlds.weight, shownWorldsShare).size()}};
    out["search"] = {{"class_weights", classWeightingName(update.after.options)},
                     {"utm_zone", zoneName(update.after.zone)},
                     {"grid_cell_m", update.after.cellSide},
                     {"tile_side_m", update.after.options.tileSide},
                     {"before", coverJson(update.before)},
                     {"after", coverJson(update.after)}};
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(read.impactsChecksum));
    out["impacts_checksum"] = checksum;
    out["field"] = Json::parse(read.fieldRecord);
    return out.dump(2) + "\n";
}

std::string updateReportText(const std::string& folder, const FieldUpdate& update, int worlds,
                             const UpdateRecord& record, const FieldSearch* previous) {
    const FieldSearch& before = previous != nullptr ? *previous : update.before;
    const double before90 = before.all.regions[1].area;
    const double after90 = update.after.all.regions[1].area;
    const double before50 = before.all.regions[0].area;
    const double after50 = update.after.all.regions[0].area;
    // After an earlier update: against the input folder's field, and the field as flown beside.
    const auto asFlown = [&](int r) {
        return previous == nullptr
                   ? std::string()
                   : "; " + squareKilometres(update.before.all.regions[r].area) + " as flown";
    };
    std::string text = "Updated field in " + folder + "\n";
    text += "  worlds in play: " + decimalsText(update.worlds.effectiveWorlds, 1) + " of " +
            std::to_string(worlds) + " (" + countOf(record.finds.size(), "find") + ", " +
            countOf(record.searched.size(), "searched file");
    const std::size_t earlier =
        record.finds.size() - record.newFinds + record.searched.size() - record.newSearched;
    if (earlier > 0) text += "; " + std::to_string(earlier) + " of them from earlier updates";
    text += ")\n";
    if (previous != nullptr) text += "  since the input's own update:\n";
    text += "  90 % region: " + squareKilometres(before90) + " -> " + squareKilometres(after90) +
            " (" + percentChange(before90, after90) + asFlown(1) + ")\n";
    text += "  50 % region: " + squareKilometres(before50) + " -> " + squareKilometres(after50) +
            " (" + percentChange(before50, after50) + asFlown(0) + ")\n";
    constexpr std::size_t shownRises = 5;
    const std::vector<TileRise> rises = tileRises(before, update.after, shownRises);
    text += rises.empty() ? "  no tile rose in rank\n" : "  tiles that rose most in rank:\n";
    for (const TileRise& rise : rises) {
        text += "    " + rise.tile->id + "  " +
                (rise.isNew ? std::string("new") : std::to_string(rise.from)) + " -> " +
                std::to_string(rise.tile->rank) + "  p " + decimalsText(rise.tile->probability, 4) +
                "\n";
    }
    return text;
}

}  // namespace kestro
