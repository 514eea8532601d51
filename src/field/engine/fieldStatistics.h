// Statistics of a strewn field: per mass class the nominal landing, the mean and the 1-sigma
// ellipse of the landed Monte Carlo samples; the finds measured against their mass class.
#pragma once

#include <vector>

#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"

namespace kestro {

// Per class, lightest first, from the results of every index (in index order).
std::vector<MassClassSummary> summarizeClasses(const FieldInputs& inputs,
                                               const std::vector<MassClass>& classes,
                                               const std::vector<SampleOutcome>& samples);

// Each find against the class whose nominal landed mass is nearest to its mass (in log mass),
// along and across the direction of flight (degrees, where the body moves to).
std::vector<FindMeasure> measureFinds(const FieldInputs& inputs,
                                      const std::vector<MassClassSummary>& classes,
                                      double flightAzimuth);

// The direction of travel of the event's start (azi + 180), in [0, 360).
double flightAzimuthOf(const FieldInputs& inputs);

}  // namespace kestro
