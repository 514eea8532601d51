// The sensitivity budget of a strewn field: how far the nominal landing moves, along and across
// the direction of flight, per +1 sigma of each uncertain input (central differences).
#pragma once

#include <string>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"

namespace kestro {

struct SensitivityRow {
    std::string quantity;  // "wind direction", ...
    std::string sigma;     // the 1-sigma value with its unit, as the event states it
    double along = 0.0;    // m per +1 sigma, along the direction of flight
    double across = 0.0;   // m per +1 sigma, to the right of it
    double total = 0.0;    // m, hypot(along, across)
    bool landed = true;    // both differenced falls landed
    // along and across are the landing's 1-sigma spread (>= 0), not a signed shift: an input
    // drawn as a random profile (the wind by height) moves the landing in no one direction.
    bool spread = false;
};

// The event's own fall flown at -1 and +1 sigma of each input whose sigma is above 0, largest
// shift first (ties in the order of the inputs). The wind by height is one row, its profile
// rows each moved on their own and the shifts combined with their correlation.
std::vector<SensitivityRow> sensitivityBudget(const FieldInputs& inputs,
                                              const FlightMethod& method);

}  // namespace kestro
