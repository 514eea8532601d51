#include "physics/wgs84Gravity.h"

#include <GeographicLib/Math.hpp>
#include <cmath>

namespace kestro {
namespace {

// sin^2 of a latitude in degrees. sind reduces the angle in degrees exactly, so sin^2 is exactly
// 0 and 1 at the equator and the poles, and the equator gives gamma_e to the last bit.
double sineSquared(double latitude) {
    const double s = GeographicLib::Math::sind(latitude);
    return s * s;
}

double somigliana(double s2) {
    return wgs84EquatorialGravity * (1.0 + wgs84SomiglianaConstant * s2) /
           std::sqrt(1.0 - wgs84FirstEccentricitySquared * s2);
}

}  // namespace

double normalGravity(double latitude) {
    return somigliana(sineSquared(latitude));
}

double normalGravityAtHeight(double latitude, double height) {
    return normalGravityAtHeightOfSine(GeographicLib::Math::sind(latitude), height);
}

double sineOfLatitude(double latitude) {
    return GeographicLib::Math::sind(latitude);
}

double cosineOfLatitude(double latitude) {
    return GeographicLib::Math::cosd(latitude);
}

double normalGravityAtHeightOfSine(double sineLatitude, double height) {
    const double s2 = sineLatitude * sineLatitude;
    const double a = wgs84SemiMajorAxis;
    const double f = wgs84Flattening;
    const double linear = 2.0 / a * (1.0 + f + wgs84GravityRatio - 2.0 * f * s2) * height;
    const double quadratic = 3.0 / (a * a) * height * height;
    return somigliana(s2) * (1.0 - linear + quadratic);
}

double meanRadiusOfCurvature(double latitude) {
    return wgs84SemiMajorAxis * std::sqrt(1.0 - wgs84FirstEccentricitySquared) /
           (1.0 - wgs84FirstEccentricitySquared * sineSquared(latitude));
}

}  // namespace kestro
