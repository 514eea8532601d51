// Gathers a strewn field's results into the report its writers take: the statistics, the finds
// and the nominal fall's track, flown once more with a row sink.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"

namespace kestro {

// The event's own fall (its mass and diameter, no draw), one point per track row.
std::vector<TrackPoint> nominalTrack(const FieldInputs& inputs, const FlightMethod& method);

// The ground of a field for captions and descriptions: "DEM name.tif" (with its geoid undulation
// when given) and "alt zero at E m above sea level" when the event gives its elevation; "" for the
// default ground (the zero at sea level), so that such a field's files keep their bytes.
std::string groundCaption(const FieldReport& report);

FieldReport buildFieldReport(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                             std::vector<SampleOutcome> samples, const FlightMethod& method);

}  // namespace kestro
