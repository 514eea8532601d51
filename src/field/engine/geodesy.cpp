#include "field/engine/geodesy.h"

#include <GeographicLib/Geodesic.hpp>
#include <cmath>

#include "base/constants.h"
#include "physics/earthFrame.h"

namespace kestro {

GeoPoint placeOffset(double latitude, double longitude, double north, double east) {
    const GeodeticPosition point = placeAlongGeodesic(latitude, longitude, north, east);
    return GeoPoint{point.latitude, point.longitude};
}

Offset offsetBetween(double fromLatitude, double fromLongitude, double toLatitude,
                     double toLongitude) {
    double distance = 0.0;
    double azimuthFrom = 0.0;
    double azimuthTo = 0.0;
    GeographicLib::Geodesic::WGS84().Inverse(fromLatitude, fromLongitude, toLatitude, toLongitude,
                                             distance, azimuthFrom, azimuthTo);
    const double angle = azimuthFrom * (pi / 180.0);
    return Offset{distance * std::cos(angle), distance * std::sin(angle)};
}

double degreesFromRadians(double radians) {
    // The scenario reader made radians as degrees * (1/180) * pi; this undoes it to within
    // one or two units in the last place (nanometres on the ground).
    return radians * 180.0 * (1.0 / pi);
}

}  // namespace kestro
