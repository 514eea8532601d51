// The conditions that end a fall (the ground, burn-up, a stop altitude or air speed) or end a
// step at a kink of the model (a wind profile row, the Mach kink, a layer of the air), and their
// location inside an accepted step on the continuous extension.
#pragma once

#include "flight/adaptive/dormandPrince.h"
#include "flight/adaptive/forceModel.h"
#include "flight/fall.h"
#include "physics/terrain.h"

namespace kestro::adaptive {

// An event has happened when its value is above 0 (at or above 0 for the endings, which hold on
// equality like the Euler loop's tests).
enum class Event : int {
    ground,
    stopAltitude,
    stopAirSpeed,
    burntUp,
    rowBelow,
    rowAbove,
    machKink,
    layerBelow,  // the air's layer (a kink of its temperature profile), below and above
    layerAbove
};

// What a fall watches for, fixed for the whole fall.
struct Watch {
    bool stopAltitude = false;  // stop mode 1 with a stop altitude above the ground
    bool stopAirSpeed = false;  // stop mode 3
    double stopValue = 0.0;
    double burntUpMass = 0.0;  // kg
    double burntUpTime = 0.0;  // s, 0 when the mass cannot change
    // The events tested in every step, in the order that breaks ties: an ending before a kink,
    // and among the endings the order of the Euler loop's tests (ground, mass, stop).
    Event events[9] = {};
    int eventCount = 0;
};

// The watch of a fall of `model` under the loop's stop condition. A body counts as burnt up once
// less than burntUpFraction of `startMass` is left, or, when it ablates, once ablation at its
// current rate would take the rest within burntUpTime.
Watch watchOf(const FallModel& model, const IntegrationLoop& loop, double startMass,
              double burntUpFraction, double burntUpTime);

// The endings that hold in a state (`rate` its derivative), in the precedence of the Euler loop's
// tests: the ground, then the mass, then the stop condition (the time stop is met by the steps'
// ends). Sets `ending` when one holds.
bool endingHolds(const FallModel& model, const Watch& watch, const State& s, const State& rate,
                 FallEnding& ending);

// The ground event's value: the ground's height minus the body's, both above the altitudes' zero
// (-altitude without a terrain); at or above 0 on or under the ground. Over a terrain, a point
// without a height (a void, off the raster) gives 0, so that the fall ends there too.
double groundValue(const FallModel& model, const State& s);

// The terrain's height under the body in state `s` and where that is (model.ground.terrain must
// be set).
struct TerrainUnder {
    TerrainHeight height;
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
};
TerrainUnder terrainUnder(const FallModel& model, const State& s);

// Whether the event ends the fall (otherwise it is a kink that ends the step).
bool isEnding(Event event);

// The ending an ending event gives the fall.
FallEnding endingOf(Event event);

// The first event in the accepted step from `s` (derivative `f0`) to `next` (derivative `k7`) of
// size `step`: its theta in (0, 1] in `first`, or a theta of 2 when none happens. On a tie the
// event earlier in watch.events wins.
double firstEventIn(const FallModel& model, const Watch& watch,
                    const ContinuousExtension& extension, double step, const State& s,
                    const State& f0, const State& next, const State& k7, Event& first);

}  // namespace kestro::adaptive
