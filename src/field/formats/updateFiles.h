// What kestro-field update writes: the updated field as the maps' writers take it, its run
// record (which keeps the flown field's record and the evidence so far, so that the folder can
// be updated in turn), and the report of how the field changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "field/engine/fieldTypes.h"
#include "field/engine/fieldUpdate.h"
#include "field/formats/resultReader.h"

namespace kestro {

// The share of the posterior weight whose worlds the maps and pictures draw as landings.
constexpr double shownWorldsShare = 0.99;

// The worlds (sample - 1) that hold `share` of `weight`, heaviest first; worlds as heavy as the
// last one taken are taken too, so that equal weights (an update without finds) take them all.
std::vector<int> worldsHolding(const std::vector<double>& weight, double share);

// The updated field for the writers of field.gpx, field.geojson, field.kml, field.html and the
// pictures: the flown field's start, classes and nominal landings, every find (`finds`, matched
// to the classes of `update`), the updated search, and as its samples the landings of the worlds
// holding shownWorldsShare of the posterior weight (no ellipses: those were the flown field's).
// The event's name says that the field is updated.
// `searched`: the ground searched so far, drawn on the maps that show it.
FieldReport updatedFieldReport(const FieldResultRead& read, const std::vector<FieldFind>& finds,
                               const FieldUpdate& update, const SearchedGround& searched = {});

// A tile that rose in rank from the flown field's search to the updated one.
struct TileRise {
    const SearchTile* tile = nullptr;  // in the updated search
    int from = 0;                      // its rank before; one past the old list's end if new
    bool isNew = false;                // it held no probability before
};

// The tiles among those the maps show (holding 99 %) that rose most in rank, largest rise first
// (ties in rank order), at most `most`.
std::vector<TileRise> tileRises(const FieldSearch& before, const FieldSearch& after,
                                std::size_t most);

// What run.json of an update records.
struct UpdateRecord {
    std::string version;  // the program's
    std::string result;   // the RESULTS folder read, absolute
    FindModel model;
    std::vector<FieldFind> finds;          // all, the earlier ones first
    std::vector<SearchedRecord> searched;  // all, the earlier ones first
    std::size_t newFinds = 0;              // how many of each this update added
    std::size_t newSearched = 0;
};

// run.json of an update: the method, the find model, every find with its class and how far it
// lies from the nearest world, every searched file with its sweep and detection, the worlds in
// play, the search before and after, impacts.csv's checksum, and the flown field's record
// (`read.fieldRecord`) as "field".
std::string updateRunJson(const UpdateRecord& record, const FieldResultRead& read,
                          const FieldUpdate& update);

// The report on standard output: where the field went, the worlds in play, the 50 and 90 %
// regions before and after, and the tiles that rose most. `previous`, for an update of an
// update: the search its input folder showed (from the earlier evidence alone); the regions and
// rises are then told against it, what a searcher last saw, and the flown field's regions named
// beside. Null: against the field as flown.
std::string updateReportText(const std::string& folder, const FieldUpdate& update, int worlds,
                             const UpdateRecord& record, const FieldSearch* previous = nullptr);

// "1 find", "2 finds": `count` and `noun`, plural with an s.
std::string countOf(std::size_t count, const std::string& noun);

}  // namespace kestro
