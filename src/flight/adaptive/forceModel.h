// The right-hand side of the adaptive integrator: the Euler loop's model of a fall (wind, air
// density, drag, gravity, ablation) as a function of a state vector, with the parts that have
// kinks held fixed over a step (the mode) so that the integrator sees a smooth function.
#pragma once

#include <array>
#include <limits>

#include "environment/earthAndGravity.h"
#include "environment/vector3.h"
#include "environment/windProfile.h"
#include "flight/adaptiveFall.h"
#include "flight/fall.h"
#include "flight/physicsChoice.h"

namespace kestro {
struct SoundingAir;
}

namespace kestro::adaptive {

// The state: position (m), velocity (m/s), mass (kg).
constexpr int stateSize = 7;
using State = std::array<double, stateSize>;
enum StateIndex : int { north, up, east, velocityNorth, velocityUp, velocityEast, massIndex };

// What stays fixed for a step: the wind profile segment whose formula applies (its ends are
// kinks or jumps of the wind) and the Mach candidate in use. Both are the true model inside the
// segment and on the branch's side of the kink; outside, their smooth continuation.
struct Mode {
    int segment = -1;           // -1 below the first row, i between rows i and i+1, last above it
    bool belowMachKink = true;  // the first Mach candidate, (M^2 + 1) * 0.46
};

// The wind of the segment in use.
struct SegmentWind {
    bool constant = true;
    Vector3 vector{};                                         // m/s, when constant
    double baseAltitude = 0.0;                                // m, of the lower row
    double span = 1.0;                                        // m, between the two rows
    double baseAzimuth = 0.0;                                 // degrees
    double nextAzimuth = 0.0;                                 // degrees
    double baseSpeed = 0.0;                                   // m/s
    double nextSpeed = 0.0;                                   // m/s
    Vector3 baseVector{};                                     // m/s, of the lower row
    Vector3 nextVector{};                                     // m/s, of the upper row
    double lower = -std::numeric_limits<double>::infinity();  // m, the segment's ends
    double upper = std::numeric_limits<double>::infinity();
};

// The layer of the air the body is in: the altitudes (m) of the kinks of its temperature profile
// on either side, where the full model's steps end.
struct AirLayer {
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
};

// The model's fixed values for one fall, and the parts that change with the mode.
struct FallModel {
    // For the profile looked up as the Euler loop does, through the fall's own cursor.
    const WindProfile* windProfile = nullptr;
    WindCursor* windCursor = nullptr;
    double tnn = 15.0;
    bool hpg = true;
    double seaLevelGravity = defaultGravity;  // m/s^2
    double earthRadius = meanEarthRadius;     // m
    double ablation = 0.0;                    // kg/J
    double areaFactor = 0.0;                  // cross-section = areaFactor * cbrt(mass)^2
    double fixedArea = 0.0;                   // m^2, when the mass cannot change
    bool cwx = true;
    double cw = 0.7;
    double dragFactor = 1.0;  // on either coefficient; both Mach candidates alike, so no new kink
    bool profile = false;     // the wind profile is in use
    bool freezeSegments = false;   // steps end at its rows
    bool freezeMach = false;       // steps end at the Mach kink
    bool freezeAirLayers = false;  // steps end at the air's layers (the atmosphere term)
    AirLayer airLayer;             // of the current mode
    bool interpolate = true;       // hpwnd
    Vector3 constantWind{};
    const WindProfileRow* rows = nullptr;
    int rowCount = 0;
    SegmentWind segment;  // of the current mode
    Mode mode;
    mutable long eventEvaluations = 0;  // of the right-hand side, by the burn-up event
    // The sounder terms, when chosen (all off: the seed model).
    PhysicsChoice physics;
    double startLatitude = 0.0;  // degrees, where normal gravity and the Coriolis term are taken
    double startSine = 0.0;      // sin and cos of startLatitude, for normal gravity
    double startCosine = 1.0;
    double coriolisNorth = 0.0;  // 1/s, 2 omega cos(latitude): the rotation's northward part
    double coriolisUp = 0.0;     // 1/s, 2 omega sin(latitude): its upward part
    // m, the start's mean radius of curvature (the sphere of the curvature term)
    double groundRadius = 0.0;
    double meridianConvergence = 0.0;  // 1/m, tan(latitude) / groundRadius: rad per m east
    double bodyDensity = 0.0;  // kg/m^3, for the equal-volume diameter of the Reynolds number
    double cubicity = 0.0;     // 0 sphere .. 1 cube, for the drag curves
    double tumble = 1.0;       // factor on the frontal area, with the drag curves
    const SoundingAir* air = nullptr;  // the sounding's air in place of the standard's, or null
    // The ground (its terrain, when one is set) and the zero's height above sea level, which the
    // standard atmosphere and normal gravity add to the altitude.
    GroundModel ground;
};

// The model of a fall that setUpFall has set up. With stepsEndAtWindRows the wind profile's
// segments are held fixed over a step (when its altitudes ascend), with stepsEndAtMachKink the
// Mach candidate is; otherwise both are looked up in every evaluation as the Euler loop does.
FallModel modelOf(const FallInputs& in, FallState& state, bool stepsEndAtWindRows,
                  bool stepsEndAtMachKink, const PhysicsChoice& physics = PhysicsChoice{},
                  const GroundModel& ground = GroundModel{});

// Fixes the mode for the steps that follow a start or a located kink: the segment the altitude
// lies in (the one the motion enters when it is on a row) and the Mach candidate of the air
// speed.
void settleMode(FallModel& model, const State& s);

// The air's speed relative to the body in state `s`, m/s.
double airSpeedOf(const FallModel& model, const State& s);

// The right-hand side: velocity, acceleration (drag over mass, minus gravity), mass rate.
void derivative(const FallModel& model, const State& s, State& d);

}  // namespace kestro::adaptive
