// The Earth-fixed frame: WGS84 geodetic coordinates to and from Earth-centred Earth-fixed (ECEF)
// Cartesian coordinates (GeographicLib's Geocentric), the local east-north-up axes at a point,
// and the apparent accelerations of the rotating frame (Coriolis and centrifugal).
//
// ECEF axes: x through latitude 0 and longitude 0, y through latitude 0 and longitude 90 east,
// z through the north pole; the Earth turns about z at wgs84AngularVelocity (wgs84Gravity.h).
// A force model that uses WGS84 normal gravity (wgs84Gravity.h) already has the centrifugal
// acceleration in it and adds only the Coriolis acceleration; one that uses plain gravitation
// (GM/r^2) adds both.
#pragma once

#include "base/constants.h"

namespace kestro {

// Earth's rotation rate, rad/s: the WGS84 value, under this frame's own name.
constexpr double earthRotationRate = wgs84AngularVelocity;

struct EcefVector {
    double x = 0.0;  // m (position), m/s (velocity) or m/s^2 (acceleration)
    double y = 0.0;
    double z = 0.0;
};

struct GeodeticPosition {
    double latitude = 0.0;   // degrees, geodetic, -90 to 90
    double longitude = 0.0;  // degrees, east positive; any value in, [-180, 180] out
    double height = 0.0;     // m above the WGS84 ellipsoid
};

// The unit vectors of the local east, north and up directions at a point, in ECEF axes. Up is
// the ellipsoid normal.
struct EastNorthUp {
    EcefVector east;
    EcefVector north;
    EcefVector up;
};

EcefVector geodeticToEcef(const GeodeticPosition& position);
GeodeticPosition ecefToGeodetic(const EcefVector& position);

// The point `north` and `east` metres from (latitude, longitude) (degrees) on the WGS84
// ellipsoid, at height 0: the end of the geodesic of length hypot(north, east) leaving at
// azimuth atan2(east, north). How a fall's flat north/east offsets are placed on the Earth, for
// the landings of a field and the terrain under a falling body alike. NaN for a non-finite
// offset. Allocates nothing.
GeodeticPosition placeAlongGeodesic(double latitude, double longitude, double north, double east);

// East, north and up at geodetic latitude `latitude` and longitude `longitude` (degrees).
EastNorthUp eastNorthUpAt(double latitude, double longitude);

// The ECEF vector of local components (east, north, up) and back.
EcefVector fromEastNorthUp(const EastNorthUp& axes, double east, double north, double up);
EcefVector toEastNorthUp(const EastNorthUp& axes, const EcefVector& v);  // x east, y north, z up

// Coriolis acceleration -2 omega x v (m/s^2) of a velocity `velocity` (m/s) relative to the
// Earth-fixed frame.
EcefVector coriolisAcceleration(const EcefVector& velocity);

// Centrifugal acceleration -omega x (omega x r) (m/s^2) at ECEF position `position` (m).
EcefVector centrifugalAcceleration(const EcefVector& position);

// The sum of the two: all the rotating frame adds to the forces on a body.
EcefVector rotatingFrameAcceleration(const EcefVector& position, const EcefVector& velocity);

}  // namespace kestro
