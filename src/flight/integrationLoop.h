// The fixed-step explicit Euler loop: environment, drag, gravity, weight, acceleration, ground
// clamp, stop test, track row, update; until the ground, a stop condition or the time limit.
#pragma once

#include <cstdint>

#include "flight/trackColumns.h"
#include "settings/precisionSettings.h"
#include "settings/scenarioParameters.h"

namespace kestro {

struct FallInputs;
struct FallState;

// How a flight ended. The loop itself meets four endings; a fifth is judged from the end state;
// the sixth is the adaptive integrator's alone. The numbers are stored in shard files: append only.
enum class FallEnding : std::uint8_t {
    landed,         // altitude reached 0: the ground
    stopCondition,  // the scenario's stop condition (altitude, time or air speed) held
    burntUp,        // the mass reached 0 in the air
    timeLimit,      // the time limit (tmax, else 1800 s) was reached
    notFinite,      // a value of the end state is infinite or not a number: no result
    stalled,        // the adaptive integrator could not follow the fall: a stiff one
};

constexpr double fineTimeStep = 0.001;       // s, with hpdt on
constexpr double coarseTimeStep = 0.01;      // s, with hpdt off
constexpr double defaultTimeLimit = 1800.0;  // s, when tmax is not above 0
constexpr double trackRowInterval = 1.0;     // s of simulated time between rows

// Values the loop keeps for the length of the run, fixed at set-up.
struct IntegrationLoop {
    double timeStep = 0.0;      // s
    double timeLimit = 0.0;     // s
    double rowInterval = 0.0;   // s
    double sinceLastRow = 0.0;  // s, running sum of time steps since the last row
    int stopMode = 1;           // 1 altitude <= stopValue, 2 time >= stopValue, 3 air speed <= it
    double stopValue = 0.0;     // m, s or m/s by stopMode
    bool stopReached = false;   // a stop condition holds in the current step
    FallEnding ending = FallEnding::timeLimit;  // how the last loop ended
};

// timeStep from hpdt; timeLimit from tmax (1800 s when not above 0 or not finite); rowInterval.
void setUpTimeStepAndLimit(IntegrationLoop& loop, const PrecisionSettings& precision);
// stopMode from stopflag (1 unless it is 1, 2 or 3) and stopValue from stopval.
void setUpStopCondition(IntegrationLoop& loop, const ScenarioParameters& scenario);

// What a step of the loop derives from the position, velocity and mass in state.flight, with
// the environment of `altitude`: wind, air density, drag, gravity, the total force and, for a
// body with mass, the acceleration. The adaptive integrator describes its states with it too.
void evaluateForces(const FallInputs& in, FallState& state, double altitude);

// Runs the loop from the set-up state to one of its endings, handing the track rows to `rows`,
// and records the ending (landed, stop condition, burnt up or time limit) in state.loop.
void runIntegrationLoop(const FallInputs& in, FallState& state, const TrackRowSink& rows);

}  // namespace kestro
