// The picture of a strewn field (field.png and field.svg): landings coloured by mass, the fall
// line, the ellipses, the finds and the start with the direction of flight, on axes in km east
// and north of the start with a graticule of latitude and longitude labelled in degrees.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field/engine/fieldTypes.h"
#include "field/pictures/pictureCanvas.h"

namespace kestro {

// The map's frame: km east and north of the start (offsets along the geodesic, as the landings
// are placed) mapped onto a box of the picture, one scale for both axes.
struct MapFrame {
    Box box;
    double west = 0.0;   // km at the box's left edge
    double south = 0.0;  // km at its bottom edge
    double scale = 1.0;  // px per km
    double x(double eastKm) const { return box.left + (eastKm - west) * scale; }
    double y(double northKm) const { return box.bottom() - (northKm - south) * scale; }
    double east() const { return west + box.width / scale; }
    double north() const { return south + box.height / scale; }
};

// When the whole flight (start, track and field) is more than this many times as wide as the
// field (the landings, the finds, the ellipses and the widest search region), the main map
// shows the field alone and an overview map shows the approach: at 2 the field drawn with the
// start would fill less than half of the map's width, more than half of the map would be
// empty approach, and every landing would be drawn at less than half the scale it can have.
constexpr double overviewRatio = 2.0;

// The main map of field.png: its frame, and whether it is zoomed on the field with the start
// and the approach in an overview map in a corner (the whole flight more than overviewRatio
// times as wide as the field).
struct FieldMapView {
    MapFrame frame;
    bool overview = false;
};
FieldMapView fieldMapView(const FieldReport& report);

// field.png (1600 x 1200 px) and field.svg (1600 x 1200 pt) as (name, bytes), for the caller
// to write with its other files. Degenerate ensembles draw too: a view of at least 2 km around a
// single point, and a note when no sample landed.
bool fieldPictureFiles(const FieldReport& report,
                       std::vector<std::pair<std::string, std::string>>& files, std::string& error);

}  // namespace kestro
