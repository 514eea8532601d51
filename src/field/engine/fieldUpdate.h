// The Bayesian update of a finished strewn field: finds weigh its Monte Carlo worlds (a world is
// one sample index: the same drawn inputs flown for every mass class), searched ground takes its
// share away, and the field's search (regions and tiles) is made again from the weighted worlds
// by searchField: one density model for the field as flown and as updated.
#pragma once

#include <string>
#include <vector>

#include "field/engine/fieldSearch.h"
#include "field/engine/fieldTypes.h"
#include "field/engine/searchUpdate.h"

namespace kestro {

// One Monte Carlo landing of a finished field.
struct FlownLanding {
    int massClass = 0;
    int sample = 1;          // 1 .. samples per class (0, the nominal fall, is no world)
    double latitude = 0.0;   // degrees, WGS84
    double longitude = 0.0;  // degrees
    // What the maps say of a landing, 0 where the folder does not tell.
    double north = 0.0;      // m, offset from the launch point
    double east = 0.0;       // m
    double finalMass = 0.0;  // kg
    double time = 0.0;       // s, flight time
    double speed = 0.0;      // m/s at impact
};

// What a finished field holds for its update.
struct FlownField {
    LatLon launch;
    std::vector<double> masses;          // kg, by mass class, lightest first
    int samples = 0;                     // worlds: Monte Carlo samples per class
    SearchOptions options;               // the choices its search was made with
    std::vector<FlownLanding> landings;  // those that landed
};

struct FieldUpdate {
    FieldSearch before;            // the field's search as flown
    FieldSearch after;             // from the weighted worlds, less the searched ground
    WorldWeights worlds;           // per world (sample - 1); equal without finds
    std::vector<int> findClasses;  // per find, the class it was matched to
    std::string error;             // empty on success
    int failedFind = -1;           // the find (index) the error is about, if one
};

// The class of `masses` nearest to `mass` in log mass (the lighter one on a tie); -1 without
// classes or for a mass that is not finite and positive.
int nearestMassClass(const std::vector<double>& masses, double mass);

// The update of `field` from `finds` (each matched to its nearest class) and `searched` (may
// hold nothing). Without finds every world keeps its weight; without searched ground nothing is
// taken away: with neither, `after` is `before`, bit for bit. An error when a find is off the
// earth or outside every world (weighWorlds), or the searched ground is malformed.
FieldUpdate updateField(const FlownField& field, const std::vector<FieldFind>& finds,
                        const SearchedGround& searched, const FindModel& model);

}  // namespace kestro
