#include "flight/adaptive/forceModel.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "environment/environmentSample.h"
#include "flight/adaptiveFall.h"
#include "flight/bodyModel.h"
#include "flight/fallRecords.h"
#include "physics/dragCurves.h"
#include "physics/earthFrame.h"
#include "physics/soundingAir.h"
#include "physics/standardAtmosphere.h"
#include "physics/wgs84Gravity.h"

namespace kestro::adaptive {

namespace {

bool rowsAscend(const WindProfile& profile) {
    for (int i = 1; i < profile.count; ++i) {
        if (!(profile.rows[i - 1].altitude <= profile.rows[i].altitude)) return false;
    }
    return true;
}

// The segment an altitude lies in; on a row's altitude, the one the motion enters.
int segmentAt(const FallModel& model, double altitude, bool descending) {
    const WindProfileRow* begin = model.rows;
    const WindProfileRow* end = model.rows + model.rowCount;
    const WindProfileRow* after =
        descending
            ? std::lower_bound(begin, end, altitude,
                               [](const WindProfileRow& row, double h) { return row.altitude < h; })
            : std::upper_bound(begin, end, altitude, [](double h, const WindProfileRow& row) {
                  return h < row.altitude;
              });
    return static_cast<int>(after - begin) - 1;
}

void enterSegment(FallModel& model, int segment) {
    SegmentWind& wind = model.segment;
    const int last = model.rowCount - 1;
    model.mode.segment = segment;
    wind.lower =
        segment >= 0 ? model.rows[segment].altitude : -std::numeric_limits<double>::infinity();
    wind.upper =
        segment < last ? model.rows[segment + 1].altitude : std::numeric_limits<double>::infinity();
    const WindProfileRow& base = model.rows[std::max(segment, 0)];
    wind.constant = !model.interpolate || segment < 0 || segment >= last;
    if (wind.constant) {
        wind.vector = windVectorOf(base.azimuth, base.speed);
        return;
    }
    const WindProfileRow& next = model.rows[segment + 1];
    wind.baseAltitude = base.altitude;
    wind.span = next.altitude - base.altitude;
    wind.baseAzimuth = base.azimuth;
    wind.nextAzimuth = next.azimuth;
    wind.baseSpeed = base.speed;
    wind.nextSpeed = next.speed;
    wind.baseVector = windVectorOf(base.azimuth, base.speed);
    wind.nextVector = windVectorOf(next.azimuth, next.speed);
}

Vector3 windAt(const FallModel& model, double altitude) {
    if (!model.profile) return model.constantWind;
    if (!model.freezeSegments) {
        const WindAtAltitude wind =
            windAtAltitude(*model.windProfile, *model.windCursor, model.interpolate, altitude);
        return windVectorOf(wind.azimuth, wind.speed);
    }
    const SegmentWind& wind = model.segment;
    if (wind.constant) return wind.vector;
    // The profile's interpolation, continued beyond the segment's ends within a step.
    const double f = (altitude - wind.baseAltitude) / wind.span;
    if (model.physics.vectorWind) {
        return Vector3{wind.baseVector.x + (wind.nextVector.x - wind.baseVector.x) * f,
                       wind.baseVector.y + (wind.nextVector.y - wind.baseVector.y) * f,
                       wind.baseVector.z + (wind.nextVector.z - wind.baseVector.z) * f};
    }
    return windVectorOf(betweenRows(wind.baseAzimuth, wind.nextAzimuth, f),
                        betweenRows(wind.baseSpeed, wind.nextSpeed, f));
}

// The candidate of the mode when steps end at the kink, otherwise the smaller one as the Euler
// loop takes it (evaluateDrag skips the exponential below 0.92, which gives the same double).
double machDragCoefficient(const FallModel& model, double airSpeed) {
    const double mach = machNumberOf(airSpeed);
    const double first = firstMachCandidate(mach);
    if (model.freezeMach && model.mode.belowMachKink) return first;
    const double second = secondMachCandidate(mach);
    if (model.freezeMach) return second;
    return std::min(first, second);
}

// The body's velocity relative to the air (m/s) and its length, the air speed.
struct RelativeAir {
    double north, up, east, speed;
};

// The wind at the body in the start's frame. The profile gives it in the local frame of the
// body's place; with the curvature term that frame's north is turned from the start's by the
// meridians' convergence, east * tan(latitude) / R to first order (rad, towards the west for a
// place east of the start in the northern hemisphere).
Vector3 windInStartFrame(const FallModel& model, const State& s) {
    const Vector3 wind = windAt(model, s[up]);
    if (!model.physics.curvedEarth || model.meridianConvergence == 0.0) return wind;
    // The angle is small (0.01 rad 100 km east at 45 degrees): its cosine and sine by their
    // series to the fourth and fifth powers, off by under 1e-12 below 0.2 rad, at a fraction of
    // the cost of the library's in every evaluation.
    const double angle = s[east] * model.meridianConvergence;
    const double a2 = angle * angle;
    const double c = 1.0 - a2 / 2.0 * (1.0 - a2 / 12.0);
    const double sn = angle * (1.0 - a2 / 6.0 * (1.0 - a2 / 20.0));
    return Vector3{wind.x * c + wind.z * sn, wind.y, wind.z * c - wind.x * sn};
}

RelativeAir relativeAirOf(const FallModel& model, const State& s) {
    const Vector3 wind = windInStartFrame(model, s);
    const double rx = s[velocityNorth] - wind.x;
    const double rz = s[velocityEast] - wind.z;
    return {rx, s[velocityUp], rz, relativeSpeedOf(rx, s[velocityUp], rz)};
}

double dragCoefficientAt(const FallModel& model, double airSpeed) {
    if (!model.cwx) return model.cw * model.dragFactor;
    return machDragCoefficient(model, airSpeed) * model.dragFactor;
}

}  // namespace

double airSpeedOf(const FallModel& model, const State& s) {
    return relativeAirOf(model, s).speed;
}

// The right-hand side: velocity, acceleration (drag over mass, minus gravity), mass rate.
// Wind, air density, air speed, drag coefficient, drag force and gravity are the Euler loop's
// functions. The rest cannot be, as the Euler loop's order of operations is fixed by its golden
// outputs and is not the one a smooth right-hand side wants: its cross-section is
// pi * pow(volume * 3/(4 pi), 1/3)^2 from the current volume (kept while the mass keeps its bits),
// its force is -drag * (relative / speed) per component before it divides by the mass, and it
// takes the mass a whole time step at once (m - dt * ablation * drag * speed).
namespace {

// The right-hand side with the sounder terms chosen in model.physics; the wind, the area and the
// ablation are the seed model's.
void derivativeWithPhysics(const FallModel& model, const State& s, State& d) {
    const PhysicsChoice& physics = model.physics;
    const double altitude = s[up];
    const RelativeAir air = relativeAirOf(model, s);
    const double rx = air.north, ry = air.up, rz = air.east, airSpeed = air.speed;
    double gravity = 0.0;
    if (physics.normalGravity) {
        // With the curvature term at the body's latitude, a meridian arc of the start's radius
        // north of it: sin(phi0 + arc) from the start's sine and cosine and the arc's series (arc
        // is under 0.02 rad within 100 km; the series is off by under 1e-12 below 0.2 rad).
        double sine = model.startSine;
        if (physics.curvedEarth) {
            const double arc = s[north] / model.groundRadius;
            const double d2 = arc * arc;
            const double cosD = 1.0 - d2 / 2.0 * (1.0 - d2 / 12.0);
            const double sinD = arc * (1.0 - d2 / 6.0 * (1.0 - d2 / 20.0));
            sine = model.startSine * cosD + model.startCosine * sinD;
        }
        gravity = normalGravityAtHeightOfSine(sine, altitude + model.ground.elevation);
    } else {
        gravity = model.hpg ? gravityAt(model.seaLevelGravity, model.earthRadius, altitude)
                            : defaultGravity;
    }
    d[north] = s[velocityNorth];
    d[up] = s[velocityUp];
    d[east] = s[velocityEast];
    // The curvature term's metric: at radius r = R + h the velocities are true speeds, the arcs
    // on the ground advance by R / r of them, and the motion on the sphere adds the centripetal
    // (vN^2 + vE^2) / r upwards and -v vU / r to each horizontal speed (angular momentum kept as
    // r changes). Along a straight line through the start these are exactly the polar
    // coordinates about the Earth's centre; off it the coordinates' own curvature adds terms of
    // relative order (arc / R)^2, 1e-4 at 60 km.
    double frameN = 0.0, frameU = 0.0, frameE = 0.0;
    if (physics.curvedEarth) {
        // The radius from the Earth's centre: the zero of the altitudes lies `elevation` above
        // sea level, and the arcs are those on the sea-level surface landings are placed on.
        const double r = model.groundRadius + (altitude + model.ground.elevation);
        const double groundRatio = model.groundRadius / r;
        d[north] = s[velocityNorth] * groundRatio;
        d[east] = s[velocityEast] * groundRatio;
        frameN = -s[velocityNorth] * s[velocityUp] / r;
        frameE = -s[velocityEast] * s[velocityUp] / r;
        frameU = (s[velocityNorth] * s[velocityNorth] + s[velocityEast] * s[velocityEast]) / r;
    }
    // And -2 omega x v in (north, up, east), a right-handed frame: omega = (cN, cU, 0) / 2.
    if (physics.coriolis) {
        frameN += -model.coriolisUp * s[velocityEast];
        frameU += model.coriolisNorth * s[velocityEast];
        frameE += model.coriolisUp * s[velocityNorth] - model.coriolisNorth * s[velocityUp];
    }
    const double mass = s[massIndex];
    if (!(mass > 0.0)) {
        d[velocityNorth] = frameN;
        d[velocityUp] = frameU - gravity;
        d[velocityEast] = frameE;
        d[massIndex] = 0.0;
        return;
    }
    double density = 0.0;
    double soundSpeed = speedOfSound;  // the seed model's fixed 343 m/s
    double viscosity = 0.0;
    if (physics.standardAtmosphere && model.air != nullptr) {
        const SoundingAirSample sounded = soundingAirAt(*model.air, altitude);
        density = sounded.density;
        soundSpeed = sounded.speedOfSound;
        viscosity = sounded.dynamicViscosity;
    } else if (physics.standardAtmosphere) {
        const StandardAtmosphereSample standard =
            standardAtmosphere(altitude + model.ground.elevation);
        density = standard.density;
        soundSpeed = standard.speedOfSound;
        viscosity = standard.dynamicViscosity;
    } else {
        density = airDensityAt(model.tnn, altitude);
        // The seed air has no temperature profile of its own to take the viscosity from.
        viscosity = sutherlandViscosity(usaSeaLevelTemperature);
    }
    double area =
        model.ablation == 0.0 ? model.fixedArea : model.areaFactor * std::cbrt(mass * mass);
    double coefficient = 0.0;
    if (physics.dragCurves) {
        area = area * model.tumble;
        const double diameter = equalVolumeDiameter(mass / model.bodyDensity);
        const double reynolds = reynoldsNumber(density, airSpeed, diameter, viscosity);
        coefficient = blendedDragCoefficient(airSpeed / soundSpeed, reynolds, model.cubicity) *
                      model.dragFactor;
    } else {
        coefficient = dragCoefficientAt(model, airSpeed);
    }
    const double drag = dragForceOf(density, area, coefficient, airSpeed);
    const double perAirSpeed = airSpeed == 0.0 ? 0.0 : drag / (mass * airSpeed);
    d[velocityNorth] = -perAirSpeed * rx + frameN;
    d[velocityUp] = -perAirSpeed * ry - gravity + frameU;
    d[velocityEast] = -perAirSpeed * rz + frameE;
    d[massIndex] = -model.ablation * drag * airSpeed;
}

}  // namespace

void derivative(const FallModel& model, const State& s, State& d) {
    if (!model.physics.seed()) {
        derivativeWithPhysics(model, s, d);
        return;
    }
    const double altitude = s[up];
    const RelativeAir air = relativeAirOf(model, s);
    const double rx = air.north, ry = air.up, rz = air.east, airSpeed = air.speed;
    // Not finite at the centre of the earth, where the Euler loop keeps the previous gravity.
    const double gravity =
        model.hpg ? gravityAt(model.seaLevelGravity, model.earthRadius, altitude) : defaultGravity;
    d[north] = s[velocityNorth];
    d[up] = s[velocityUp];
    d[east] = s[velocityEast];
    const double mass = s[massIndex];
    if (!(mass > 0.0)) {
        // Only a trial stage overshooting a burn-up gets here: no body, no drag.
        d[velocityNorth] = 0.0;
        d[velocityUp] = -gravity;
        d[velocityEast] = 0.0;
        d[massIndex] = 0.0;
        return;
    }
    const double area =
        model.ablation == 0.0 ? model.fixedArea : model.areaFactor * std::cbrt(mass * mass);
    const double drag = dragForceOf(airDensityAt(model.tnn, altitude), area,
                                    dragCoefficientAt(model, airSpeed), airSpeed);
    const double perAirSpeed = airSpeed == 0.0 ? 0.0 : drag / (mass * airSpeed);
    d[velocityNorth] = -perAirSpeed * rx;
    d[velocityUp] = -perAirSpeed * ry - gravity;
    d[velocityEast] = -perAirSpeed * rz;
    d[massIndex] = -model.ablation * drag * airSpeed;
}

FallModel modelOf(const FallInputs& in, FallState& state, bool stepsEndAtWindRows,
                  bool stepsEndAtMachKink, const PhysicsChoice& physics,
                  const GroundModel& ground) {
    const ScenarioParameters& scenario = in.scenario;
    FallModel model;
    model.windProfile = &in.windProfile;
    model.windCursor = &state.environmentCache.windCursor;
    model.tnn = scenario.tnn;
    model.hpg = in.precision.hpg;
    model.seaLevelGravity = state.environment.seaLevelGravity;
    model.earthRadius = state.environment.earthRadius;
    model.ablation = state.body.ablationCoefficient;
    // cross-section = pi * r^2 with r^3 = mass / density * 3 / (4 pi).
    model.areaFactor = pi * std::cbrt(radiusCubeFactor / state.body.bodyDensity) *
                       std::cbrt(radiusCubeFactor / state.body.bodyDensity);
    model.fixedArea = model.areaFactor * std::cbrt(scenario.mass * scenario.mass);
    model.cwx = scenario.cwx;
    model.cw = scenario.cw;
    model.dragFactor = in.factors.drag;
    // The published curves are smooth in Mach where the seed's two candidates cross; with them,
    // or with a speed of sound that changes with height, there is no fixed kink speed.
    model.freezeMach =
        scenario.cwx && stepsEndAtMachKink && !physics.dragCurves && !physics.standardAtmosphere;
    // The air's layers are kinks of its temperature, so of the density, the speed of sound and
    // the drag: steps end at them as at the wind's rows.
    model.freezeAirLayers = physics.standardAtmosphere && stepsEndAtWindRows;
    model.profile = scenario.wdata && in.windProfile.count >= 2;
    model.interpolate = in.precision.hpwnd;
    model.rows = in.windProfile.rows;
    model.rowCount = in.windProfile.count;
    // A profile whose altitudes do not ascend has no segments to end steps at; it is looked up
    // through the cursor exactly as the Euler loop looks it up.
    model.freezeSegments = model.profile && stepsEndAtWindRows && rowsAscend(in.windProfile);
    if (!model.profile) model.constantWind = windVectorOf(scenario.wazi, scenario.wvel);
    model.physics = physics;
    model.startLatitude = scenario.lat * degreesPerRadian;
    model.startSine = sineOfLatitude(model.startLatitude);
    model.startCosine = cosineOfLatitude(model.startLatitude);
    model.coriolisNorth = 2.0 * earthRotationRate * std::cos(scenario.lat);
    model.coriolisUp = 2.0 * earthRotationRate * std::sin(scenario.lat);
    model.groundRadius = meanRadiusOfCurvature(model.startLatitude);
    model.meridianConvergence = std::tan(scenario.lat) / model.groundRadius;
    model.bodyDensity = state.body.bodyDensity;
    model.cubicity = in.factors.cubicity;
    model.tumble = in.factors.tumble;
    model.air = in.air;
    model.ground = ground;
    return model;
}

namespace {

// Widens nothing, narrows `layer` to the kink `kink` (m) when it is the nearest below or above
// `altitude`; on a kink, the layer the motion enters (below it when descending).
void narrowTo(AirLayer& layer, double kink, double altitude, bool descending) {
    if (descending ? kink < altitude : kink <= altitude) {
        layer.lower = std::max(layer.lower, kink);
    } else {
        layer.upper = std::min(layer.upper, kink);
    }
}

// The layer of the full model's air at `altitude`: between the standard atmosphere's layer bases
// (as altitudes above the zero, `elevation` above sea level), or, with a sounding's air, between
// its rows, its top and the end of its join, and above them the standard's bases where the join
// enters them (the standard is taken at joinHeight + altitude - top there).
AirLayer airLayerAt(const FallModel& model, double altitude, bool descending) {
    AirLayer layer;
    if (model.air == nullptr) {
        for (int i = 0; i < standardLayerBaseCount; ++i)
            narrowTo(layer, standardLayerBase(i) - model.ground.elevation, altitude, descending);
        return layer;
    }
    const std::vector<SoundingAirRow>& rows = model.air->rows;
    const double top = rows.back().altitude;
    const auto after =
        std::upper_bound(rows.begin(), rows.end(), altitude,
                         [](double a, const SoundingAirRow& row) { return a < row.altitude; });
    if (after != rows.end()) narrowTo(layer, after->altitude, altitude, descending);
    if (after != rows.begin()) narrowTo(layer, (after - 1)->altitude, altitude, descending);
    if (after - rows.begin() >= 2) narrowTo(layer, (after - 2)->altitude, altitude, descending);
    narrowTo(layer, top + soundingAirJoinDepth, altitude, descending);
    for (int i = 0; i < standardLayerBaseCount; ++i) {
        const double base = standardLayerBase(i);
        if (base > model.air->joinHeight)
            narrowTo(layer, top + (base - model.air->joinHeight), altitude, descending);
    }
    return layer;
}

}  // namespace

void settleMode(FallModel& model, const State& s) {
    if (model.freezeSegments) enterSegment(model, segmentAt(model, s[up], s[velocityUp] < 0.0));
    if (model.freezeAirLayers) model.airLayer = airLayerAt(model, s[up], s[velocityUp] < 0.0);
    if (model.freezeMach) model.mode.belowMachKink = airSpeedOf(model, s) < machKinkSpeed;
}

}  // namespace kestro::adaptive
