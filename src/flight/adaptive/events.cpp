#include "flight/adaptive/events.h"

#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"
#include "physics/earthFrame.h"
#include "physics/terrain.h"

namespace kestro::adaptive {

namespace {

// Events are located until their bracket is this short in time: at 3000 m/s, 0.3 micrometres.
constexpr double eventTimeResolution = 1e-10;  // s
constexpr int eventIterationLimit = 100;

// Above 0 once ablation at the current rate would take the rest of the mass within burntUpTime,
// or the mass is below burntUpMass.
// `rate` is the derivative at `s` when the caller has it.
double burntUpValue(const FallModel& model, const Watch& watch, const State& s,
                    const State* rate = nullptr) {
    const double floor = watch.burntUpMass - s[massIndex];
    if (watch.burntUpTime == 0.0 || floor >= 0.0) return floor;
    State own;
    if (rate == nullptr) {
        derivative(model, s, own);
        ++model.eventEvaluations;
        rate = &own;
    }
    return -(*rate)[massIndex] * watch.burntUpTime - s[massIndex];
}

double eventValue(const FallModel& model, const Watch& watch, Event event, const State& s) {
    switch (event) {
        case Event::ground: return groundValue(model, s);
        case Event::stopAltitude: return watch.stopValue - s[up];
        case Event::stopAirSpeed: return watch.stopValue - airSpeedOf(model, s);
        case Event::burntUp: return burntUpValue(model, watch, s);
        case Event::rowBelow: return model.segment.lower - s[up];
        case Event::rowAbove: return s[up] - model.segment.upper;
        case Event::layerBelow: return model.airLayer.lower - s[up];
        case Event::layerAbove: return s[up] - model.airLayer.upper;
        case Event::machKink: {
            const double excess = airSpeedOf(model, s) - machKinkSpeed;
            return model.mode.belowMachKink ? excess : -excess;
        }
    }
    return 0.0;
}

bool happened(Event event, double value) {
    return isEnding(event) ? value >= 0.0 : value > 0.0;
}

// Where in (left, right] the event first holds, given that it does not at `left` and does at
// `right`: regula falsi with the Illinois modification, on the continuous extension. Returns a
// theta at which the event holds, at most eventTimeResolution after the crossing.
double locateEvent(const FallModel& model, const Watch& watch, Event event,
                   const ContinuousExtension& extension, double stepSize, double left,
                   double valueLeft, double right, double valueRight) {
    State s;
    int lastMoved = 0;
    for (int i = 0; i < eventIterationLimit; ++i) {
        if ((right - left) * stepSize <= eventTimeResolution) break;
        double theta = left - valueLeft * (right - left) / (valueRight - valueLeft);
        if (!(theta > left && theta < right)) theta = 0.5 * (left + right);
        if (!(theta > left && theta < right)) break;
        extension.at(theta, s);
        const double value = eventValue(model, watch, event, s);
        if (happened(event, value)) {
            right = theta;
            valueRight = value;
            if (lastMoved == 1) valueLeft *= 0.5;
            lastMoved = 1;
        } else {
            left = theta;
            valueLeft = value;
            if (lastMoved == -1) valueRight *= 0.5;
            lastMoved = -1;
        }
    }
    return right;
}

}  // namespace

TerrainUnder terrainUnder(const FallModel& model, const State& s) {
    const GroundModel& ground = model.ground;
    const GeodeticPosition point =
        placeAlongGeodesic(ground.originLatitude, ground.originLongitude,
                           ground.startNorth + s[north], ground.startEast + s[east]);
    return TerrainUnder{terrainHeight(*ground.terrain, point.latitude, point.longitude),
                        point.latitude, point.longitude};
}

double groundValue(const FallModel& model, const State& s) {
    if (model.ground.terrain == nullptr) return -s[up];
    const double aboveSeaLevel = s[up] + model.ground.elevation;
    // Above the raster's highest height the ground cannot be met: a value below 0 of the right
    // size for the event's root finding, without a lookup (and without a fault where the path
    // passes high over the raster's edge or off it). A state that left the finite numbers gives
    // NaN, never an ending, as on the flat ground.
    const double highest = model.ground.terrain->highestHeight;
    if (!(aboveSeaLevel <= highest)) return highest - aboveSeaLevel;
    const TerrainHeight height = terrainUnder(model, s).height;
    // A point without a height ends the fall: the event's root finding then locates where the
    // path first meets the ground or a point without a height, and the driver tells which.
    if (height.status != TerrainStatus::ok) return 0.0;
    return height.height - aboveSeaLevel;
}

bool isEnding(Event event) {
    return event == Event::ground || event == Event::stopAltitude || event == Event::stopAirSpeed ||
           event == Event::burntUp;
}

bool endingHolds(const FallModel& model, const Watch& watch, const State& s, const State& rate,
                 FallEnding& ending) {
    if (groundValue(model, s) >= 0.0) {
        ending = FallEnding::landed;
    } else if (burntUpValue(model, watch, s, &rate) >= 0.0) {
        ending = FallEnding::burntUp;
    } else if ((watch.stopAltitude && s[up] <= watch.stopValue) ||
               (watch.stopAirSpeed && airSpeedOf(model, s) <= watch.stopValue)) {
        ending = FallEnding::stopCondition;
    } else {
        return false;
    }
    return true;
}

FallEnding endingOf(Event event) {
    switch (event) {
        case Event::ground: return FallEnding::landed;
        case Event::burntUp: return FallEnding::burntUp;
        default: return FallEnding::stopCondition;
    }
}

Watch watchOf(const FallModel& model, const IntegrationLoop& loop, double startMass,
              double burntUpFraction, double burntUpTime) {
    Watch watch;
    watch.stopValue = loop.stopValue;
    watch.stopAltitude = loop.stopMode == 1 && loop.stopValue > 0.0;
    watch.stopAirSpeed = loop.stopMode == 3;
    watch.burntUpMass = burntUpFraction * startMass;
    watch.burntUpTime = model.ablation == 0.0 ? 0.0 : burntUpTime;
    watch.events[watch.eventCount++] = Event::ground;
    watch.events[watch.eventCount++] = Event::burntUp;
    if (watch.stopAltitude) watch.events[watch.eventCount++] = Event::stopAltitude;
    if (watch.stopAirSpeed) watch.events[watch.eventCount++] = Event::stopAirSpeed;
    if (model.freezeSegments) {
        watch.events[watch.eventCount++] = Event::rowBelow;
        watch.events[watch.eventCount++] = Event::rowAbove;
    }
    if (model.freezeMach) watch.events[watch.eventCount++] = Event::machKink;
    if (model.freezeAirLayers) {
        watch.events[watch.eventCount++] = Event::layerBelow;
        watch.events[watch.eventCount++] = Event::layerAbove;
    }
    return watch;
}

double firstEventIn(const FallModel& model, const Watch& watch,
                    const ContinuousExtension& extension, double step, const State& s,
                    const State& f0, const State& next, const State& k7, Event& first) {
    State middle;
    extension.at(0.5, middle);
    double firstTheta = 2.0;
    first = Event::ground;
    for (int c = 0; c < watch.eventCount; ++c) {
        const Event event = watch.events[c];
        double theta = 2.0;
        if (event == Event::burntUp) {
            // Tested at the step's ends only, where the derivatives are known: a middle
            // sample would cost an evaluation in every step of an ablating body.
            const double atStart = burntUpValue(model, watch, s, &f0);
            const double atEnd = burntUpValue(model, watch, next, &k7);
            if (happened(event, atEnd)) {
                theta = locateEvent(model, watch, event, extension, step, 0.0, atStart, 1.0, atEnd);
            }
        } else {
            const double atStart = eventValue(model, watch, event, s);
            const double atMiddle = eventValue(model, watch, event, middle);
            if (happened(event, atMiddle)) {
                theta =
                    locateEvent(model, watch, event, extension, step, 0.0, atStart, 0.5, atMiddle);
            } else {
                const double atEnd = eventValue(model, watch, event, next);
                if (happened(event, atEnd)) {
                    theta = locateEvent(model, watch, event, extension, step, 0.5, atMiddle, 1.0,
                                        atEnd);
                }
            }
        }
        if (theta < firstTheta) {
            firstTheta = theta;
            first = event;
        }
    }
    return firstTheta;
}

}  // namespace kestro::adaptive
