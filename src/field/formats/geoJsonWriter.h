// The strewn field as RFC 7946 GeoJSON for GIS programs and web maps: field.geojson (impacts,
// fall line, ellipses, start, ground track, finds) and grid.geojson (the probability grid).
#pragma once

#include <string>

#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"

namespace kestro {

// The text of field.geojson: one FeatureCollection whose features carry a `kind` property
// ("start", "ground-track", "fall-line", "ellipse", "impact", "find", then the search's
// "search-tile" polygons, those holding 99 % by rank, and "region" multipolygons: the 50, 90
// and 99 % regions of the whole event (class "all", mass_class -1) and of each class). WGS84
// longitude and latitude with 7 decimals; polygons closed and counter-clockwise; no "crs" member.
std::string fieldGeoJsonText(const FieldReport& report);

// The text of grid.geojson: one square polygon (kind "grid-cell") per grid cell that holds a
// landed Monte Carlo sample, with its count and share of them.
std::string gridGeoJsonText(const FieldReport& report, const MapOptions& options);

// Appends `text` (control characters cleaned) as a JSON string. With `insideScript` it is also
// safe inside an HTML <script> element: '<', '>' and '&' as \u escapes, so that no "</script"
// of an event's name can end the element.
void appendJsonString(std::string& out, const std::string& text, bool insideScript = false);

}  // namespace kestro
