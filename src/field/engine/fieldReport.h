// Gathers a strewn field's results into the report its writers take: the statistics, the finds
// and the nominal fall's track, flown once more with a row sink.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldSearch.h"
#include "field/engine/fieldTypes.h"

namespace kestro {

// The event's own fall (its mass and diameter, no draw), one point per track row.
std::vector<TrackPoint> nominalTrack(const FieldInputs& inputs, const FlightMethod& method);

// The ground of a field for captions and descriptions: "DEM name.tif" (with its geoid undulation
// when given) and "alt zero at E m above sea level" when the event gives its elevation; "" for the
// default ground (the zero at sea level), so that such a field's files keep their bytes.
std::string groundCaption(const FieldReport& report);

// The search of a report's Monte Carlo landings (sample 1 and up that landed); without samples,
// none, and why.
FieldSearch searchOf(const FieldReport& report, const SearchOptions& options);

// The report with its search (fieldSearch.h) made under `search`.
FieldReport buildFieldReport(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                             std::vector<SampleOutcome> samples, const FlightMethod& method,
                             const SearchOptions& search = {});

}  // namespace kestro
