// field.gpx: what a search team loads into a GPS, as GPX 1.1 (gpxWriter.h).
#pragma once

#include <string>

#include "field/engine/fieldTypes.h"
#include "field/formats/gpxWriter.h"

namespace kestro {

// The document of a field: a waypoint at each class's nominal landing ("N 1.58 kg"), one at each
// find ("F Stone A 850 g"), then one at the centre of each tile the maps show (those holding
// 99 %, "T01 33N E512 N5412"); each such tile's outline as a closed route; the whole event's 90 %
// region as a track with a segment per ring. Without a search, the landings and finds alone.
GpxDocument fieldGpxDocument(const FieldReport& report);

// fieldGpxDocument as text; `error` says why there is none (a point off the earth).
GpxText fieldGpxText(const FieldReport& report);

}  // namespace kestro
