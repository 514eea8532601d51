#include "physics/earthFrame.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/Math.hpp>
#include <cmath>

namespace kestro {

EcefVector geodeticToEcef(const GeodeticPosition& position) {
    EcefVector r;
    GeographicLib::Geocentric::WGS84().Forward(position.latitude, position.longitude,
                                               position.height, r.x, r.y, r.z);
    return r;
}

GeodeticPosition placeAlongGeodesic(double latitude, double longitude, double north, double east) {
    GeodeticPosition point;
    point.latitude = latitude;
    point.longitude = longitude;
    const double distance = std::hypot(north, east);
    if (!std::isfinite(distance)) {
        point.latitude = std::nan("");
        point.longitude = std::nan("");
        return point;
    }
    if (distance == 0.0) return point;
    const double azimuth = std::atan2(east, north) * (180.0 / pi);
    GeographicLib::Geodesic::WGS84().Direct(latitude, longitude, azimuth, distance, point.latitude,
                                            point.longitude);
    return point;
}

GeodeticPosition ecefToGeodetic(const EcefVector& position) {
    GeodeticPosition p;
    GeographicLib::Geocentric::WGS84().Reverse(position.x, position.y, position.z, p.latitude,
                                               p.longitude, p.height);
    return p;
}

EastNorthUp eastNorthUpAt(double latitude, double longitude) {
    // sincosd reduces degrees exactly: the axes at multiples of 90 degrees have exact zeros.
    double sinLat = 0.0;
    double cosLat = 0.0;
    double sinLon = 0.0;
    double cosLon = 0.0;
    GeographicLib::Math::sincosd(latitude, sinLat, cosLat);
    GeographicLib::Math::sincosd(longitude, sinLon, cosLon);
    EastNorthUp axes;
    axes.east = {-sinLon, cosLon, 0.0};
    axes.north = {-sinLat * cosLon, -sinLat * sinLon, cosLat};
    axes.up = {cosLat * cosLon, cosLat * sinLon, sinLat};
    return axes;
}

EcefVector fromEastNorthUp(const EastNorthUp& axes, double east, double north, double up) {
    return {axes.east.x * east + axes.north.x * north + axes.up.x * up,
            axes.east.y * east + axes.north.y * north + axes.up.y * up,
            axes.east.z * east + axes.north.z * north + axes.up.z * up};
}

EcefVector toEastNorthUp(const EastNorthUp& axes, const EcefVector& v) {
    const auto dot = [&v](const EcefVector& a) { return a.x * v.x + a.y * v.y + a.z * v.z; };
    return {dot(axes.east), dot(axes.north), dot(axes.up)};
}

EcefVector coriolisAcceleration(const EcefVector& velocity) {
    // omega = (0, 0, w): omega x v = (-w vy, w vx, 0), so -2 omega x v = (2 w vy, -2 w vx, 0).
    const double twoOmega = 2.0 * earthRotationRate;
    return {twoOmega * velocity.y, -twoOmega * velocity.x, 0.0};
}

EcefVector centrifugalAcceleration(const EcefVector& position) {
    // omega x (omega x r) = (-w^2 x, -w^2 y, 0): the centrifugal term points away from the axis.
    const double omegaSquared = earthRotationRate * earthRotationRate;
    return {omegaSquared * position.x, omegaSquared * position.y, 0.0};
}

EcefVector rotatingFrameAcceleration(const EcefVector& position, const EcefVector& velocity) {
    const EcefVector coriolis = coriolisAcceleration(velocity);
    const EcefVector centrifugal = centrifugalAcceleration(position);
    return {coriolis.x + centrifugal.x, coriolis.y + centrifugal.y, coriolis.z + centrifugal.z};
}

}  // namespace kestro
