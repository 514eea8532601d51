// The strewn field as one offline web page, field.html: Leaflet and the field's data inlined, so
// that a browser shows it from a phone's or a laptop's disk in the field without a network.
#pragma once

#include <cstdint>
#include <string>

#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"

namespace kestro {

// The text of field.html. Layers, each switchable in the layer control: the search's 50, 90 and
// 99 % regions of the whole event, the search tiles holding 99 % with their ranks, the fall line
// with the nominal landings labelled by mass, the 1 and 2 sigma ellipses, the Monte Carlo
// landings (at most thinKmlDraws draws, thinned as field.kml's --kml-samples thin, coloured by
// mass), the finds, the start and the nominal ground track; a legend, a scale, the clicked
// point in decimal degrees and UTM (the search's zone), and the run's warnings. No base map but
// `options.tileUrl` (an XYZ tile address, {z}/{x}/{y}) when given, as a layer that is off until
// the user switches it on: the page fetches nothing unless told to. Coordinates with
// degreeDecimals decimals; numbers written without the locale.
std::string fieldPageText(const FieldReport& report, const MapOptions& options);

}  // namespace kestro
