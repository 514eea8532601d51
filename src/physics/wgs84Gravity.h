// WGS84 normal gravity: Somigliana's closed formula on the ellipsoid and its second-order
// height dependence, from NIMA TR8350.2, "Department of Defense World Geodetic System 1984",
// third edition (2000), equations 4-1 and 4-3 and Tables 3.1 and 3.4.
//
// Normal gravity is the gravity of the level ellipsoid: gravitation plus the centrifugal
// acceleration of the Earth's rotation. A force model that uses it in an Earth-fixed frame adds
// only the Coriolis acceleration (earthFrame.h), never the centrifugal one a second time. It acts
// along the ellipsoid normal (down the local vertical) to within the deflection of the normal
// with height (under 0.001 degrees below 100 km).
#pragma once

#include "base/constants.h"

namespace kestro {

// Defining parameters (TR8350.2, Table 3.1).
// a (wgs84SemiMajorAxis), 1/f and omega (wgs84AngularVelocity) are in base/constants.h.
constexpr double wgs84Flattening = 1.0 / wgs84InverseFlattening;  // f
constexpr double wgs84GravitationalConstant = 3.986004418e14;     // m^3/s^2, GM with atmosphere
// Derived constants (TR8350.2, Table 3.4), with their printed digits.
constexpr double wgs84EquatorialGravity = 9.7803253359;       // m/s^2, gamma_e
constexpr double wgs84PolarGravity = 9.8321849378;            // m/s^2, gamma_p
constexpr double wgs84SomiglianaConstant = 0.00193185265241;  // k = b gamma_p / (a gamma_e) - 1
constexpr double wgs84FirstEccentricitySquared = 0.00669437999014;  // e^2 = f (2 - f)
constexpr double wgs84GravityRatio = 0.00344978650684;              // m = omega^2 a^2 b / GM

// Normal gravity (m/s^2) on the ellipsoid at geodetic latitude `latitude` (degrees), eq. 4-1:
// gamma_e (1 + k sin^2 phi) / sqrt(1 - e^2 sin^2 phi).
double normalGravity(double latitude);

// Normal gravity (m/s^2) at height `height` (m above the ellipsoid) over geodetic latitude
// `latitude` (degrees), eq. 4-3:
// gamma [1 - (2/a)(1 + f + m - 2 f sin^2 phi) h + (3/a^2) h^2].
// A series about the ellipsoid, for heights near the Earth. Against the exact normal gravity of
// the level ellipsoid (GeographicLib::NormalGravity, the alternative at about four times the
// cost) it is high by at most 1e-7 m/s^2 at 1 km, 1.5e-6 at 20 km, 1.1e-5 at 40 km and 1.6e-4
// at 100 km (measured at latitudes 0, 45 and 90 degrees).
double normalGravityAtHeight(double latitude, double height);

// The same from the sine of the latitude, for a caller that has it at hand: normalGravityAtHeight
// is this of GeographicLib::Math::sind(latitude), to the bit.
double normalGravityAtHeightOfSine(double sineLatitude, double height);

// The sine and cosine of geodetic latitude `latitude` (degrees), reduced in degrees exactly as
// normalGravityAtHeight reduces it.
double sineOfLatitude(double latitude);
double cosineOfLatitude(double latitude);

// Gaussian mean radius of curvature (m) of the ellipsoid at geodetic latitude `latitude`
// (degrees): sqrt(M N) = a sqrt(1 - e^2) / (1 - e^2 sin^2 phi), the radius of the sphere that
// osculates the ellipsoid there on average over directions (6 378 km at the equator, 6 399 km at
// the poles). M and N themselves differ by under 0.7 %.
double meanRadiusOfCurvature(double latitude);

}  // namespace kestro
