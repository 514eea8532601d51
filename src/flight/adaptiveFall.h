// The fall of the Euler loop's model integrated to a tolerance: the Dormand-Prince 5(4) pair with
// step-size control on position, velocity and mass, the endings located inside the step on the
// pair's continuous extension, and steps that end where the model has kinks (the wind profile's
// rows, the crossing of the Mach drag model's two candidates) so that no step straddles one.
#pragma once

#include "flight/fall.h"
#include "flight/physicsChoice.h"

namespace kestro {
struct TerrainGrid;
}

namespace kestro {

// The Mach model's candidates (M^2 + 1) * 0.46 and (e^(-2M) + 1) * 0.92 are equal at this Mach
// number (mpmath findroot at 30 digits: 1.10438692530837556574...); below it the first is the
// smaller, above it the second. The drag coefficient has a kink there.
constexpr double machKinkNumber = 1.1043869253083756;
// m/s: the kink's air speed, machKinkNumber * 343 = 378.80471538077282 (mpmath).
constexpr double machKinkSpeed = 378.80471538077282;

// The ground a fall ends on. Altitudes (the scenario's alt, the wind profile's rows, the state)
// are metres above one zero; `elevation` is that zero's height above mean sea level. Without a
// terrain the ground is the zero itself (altitude 0); with one, the fall ends where
// altitude + elevation meets the terrain's height under the body, the body's north/east offset
// from the origin placed on WGS84 along the geodesic (placeAlongGeodesic) as the landings are.
struct GroundModel {
    double elevation = 0.0;                // m above mean sea level of the zero of altitudes
    const TerrainGrid* terrain = nullptr;  // heights above mean sea level; null: the zero
    double originLatitude = 0.0;           // degrees: where the north/east offsets start
    double originLongitude = 0.0;          // degrees
    double startNorth = 0.0;               // m, the fall's start (state position 0) from the origin
    double startEast = 0.0;                // m
};

// How tightly the adaptive integrator follows the model. The local error of every step is kept
// below relativeTolerance * (scale + |value|) in every component of the state, so that one number
// sets the accuracy and the scales only say what counts as small.
struct AdaptiveSettings {
    double relativeTolerance = 1e-6;  // per step; chosen by the convergence study (README)
    double positionScale = 1000.0;    // m: altitude near the ground, north and east near 0
    double velocityScale = 10.0;      // m/s: a velocity component passing through 0
    double massScale = 1.0;           // of the start mass
    // The continuous model's mass only approaches 0 (ablation slows with the body), so a body
    // counts as burnt up once ablation at its current rate would take what is left within
    // burntUpTime, which is when one 1 ms step of the Euler loop empties it, or once less than
    // burntUpFraction of the start mass is left.
    double burntUpTime = 0.001;      // s
    double burntUpFraction = 1e-15;  // of the start mass
    bool stepsEndAtWindRows = true;  // off: the profile is looked up as the Euler loop does
    bool stepsEndAtMachKink = true;  // off: the smaller candidate in every evaluation
    // Steps (accepted and rejected) a fall may take before it ends as stalled. A typical fall
    // takes about 60, one through a 5000-row wind profile about 10 000. Only a stiff fall comes
    // near: a body so light for its size that the air brakes it to its terminal speed within
    // microseconds, which an explicit method can follow only in steps of that length (1e-9 kg of
    // 25 mm diameter needs 1.7 million steps for 1800 s). The limit keeps such a fall under half
    // a second.
    long stepLimit = 1000000;
    // The model flown: the seed model by default, the Euler loop's own.
    PhysicsChoice physics;
    // The ground, and the height of the altitudes' zero for the standard atmosphere and normal
    // gravity (the seed model's air and gravity are referred to the zero itself, as in kestro
    // RUN). The default is the zero at sea level, the ground there.
    GroundModel ground;
};

// What a fall cost. A force evaluation is one evaluation of the model's right-hand side.
struct AdaptiveStatistics {
    long forceEvaluations = 0;
    long acceptedSteps = 0;
    long rejectedSteps = 0;
    long kinkStops = 0;  // steps ended at a wind row, the Mach kink or a layer of the air, then
                         // restarted
};

// Sets up (setUpFall) and flies the fall described by in.precision, in.scenario and
// in.windProfile to one of its endings, like flyFall, with the adaptive integrator. The end
// state goes into state.flight, state.body, state.environment and state.loop.ending; a landed
// body is put on altitude 0 as the Euler loop puts it. Track rows, when `rows` has a writer, come
// at the start, at every whole second (from the continuous extension) and at the end. Allocates
// nothing and touches nothing outside `state` and `statistics`. An integration that cannot go on
// (the step size falls below the resolution of the time, as a state that left the finite numbers
// makes it) ends as notFinite. A fall too stiff to follow, whose steps would fall below that
// resolution or exceed settings.stepLimit, ends as stalled, its state where the last accepted step
// left it. Over a terrain a landed body is put on the terrain's height there; a point of the path
// below the terrain's highest height whose height the raster cannot give ends the fall as
// notFinite with state.terrainFault naming it.
FallResult flyFallAdaptive(const FallInputs& in, FallState& state, const AdaptiveSettings& settings,
                           AdaptiveStatistics* statistics = nullptr,
                           const TrackRowSink& rows = TrackRowSink{});

}  // namespace kestro
