// The strewn field as KML 2.2 for Google Earth: styled, a folder per mass class coloured by mass,
// the nominal trajectory as a 3-D line above the ground, the finds and the probability grid.
#pragma once

#include <string>

#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"

namespace kestro {

// The text of field.kml. Folders, in order: "Start and trajectory", "Fall line", one per mass
// class (named by its mass, lightest first) with its landings and its 1- and 2-sigma ellipses,
// "Not landed" (samples that ended in the air, when any), "Finds" (when any), "Probability
// grid" (when any Monte Carlo sample landed), then with a search: "Search tiles" (those holding
// 99 %, by rank), "Regions, all classes" and "Regions, <mass>" per class (the 50, 90 and 99 %
// regions, holes as inner boundaries).
std::string fieldKmlText(const FieldReport& report, const MapOptions& options);

}  // namespace kestro
