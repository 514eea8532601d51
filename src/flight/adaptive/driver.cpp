// The driver of the adaptive integrator: takes Dormand-Prince steps under the step-size
// controller, ends a step at the first event inside it (a step that meets a kink is taken again
// to end on it), restarts after a kink, and writes the track rows from the continuous extension.
#include <algorithm>
#include <cmath>

#include "flight/adaptive/dormandPrince.h"
#include "flight/adaptive/events.h"
#include "flight/adaptive/forceModel.h"
#include "flight/adaptive/stepControl.h"
#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"

namespace kestro::adaptive {

namespace {

// Puts a state vector into the fall's records with everything the step of the Euler loop
// derives from it (wind, air density, drag, gravity, force, acceleration), so that a track row
// or the summary shows the same quantities.
void describeState(const FallInputs& in, FallState& state, const State& s, double time) {
    FlightState& flight = state.flight;
    flight.position = Vector3{s[north], s[up], s[east]};
    flight.velocity = Vector3{s[velocityNorth], s[velocityUp], s[velocityEast]};
    flight.currentMass = s[massIndex] > 0.0 ? s[massIndex] : 0.0;
    flight.time = time;
    evaluateForces(in, state, s[up]);
}

void writeRow(const FallInputs& in, FallState& state, const TrackRowSink& rows, const State& s,
              double time) {
    describeState(in, state, s, time);
    rows.writeRow(rows.target, trackColumnsOf(in.scenario, state));
}

// The track rows due inside the accepted step from time t of size `step`, up to `end` (and at
// `end` itself when `atEnd`), from the continuous extension. `nextRow` counts the rows written.
void writeRowsUpTo(const FallInputs& in, FallState& state, const TrackRowSink& rows,
                   const ContinuousExtension& extension, double t, double step, double end,
                   bool atEnd, long& nextRow) {
    const double interval = state.loop.rowInterval;
    State sample;
    for (double rowTime = static_cast<double>(nextRow) * interval;
         rowTime < end || (atEnd && rowTime == end);
         rowTime = static_cast<double>(++nextRow) * interval) {
        extension.at((rowTime - t) / step, sample);
        writeRow(in, state, rows, sample, rowTime);
    }
}

// Fixes the mode after the kink `kink` that a step has just been ended on. The step's end lies on
// the kink to within the step's local error, possibly a hair short of it, so the mode is the one
// the motion enters on the kink itself: the segment beyond a crossed row, the other Mach
// candidate.
void enterModeBeyond(FallModel& model, Event kink, const State& s) {
    State on = s;
    if (kink == Event::rowBelow) on[up] = model.segment.lower;
    if (kink == Event::rowAbove) on[up] = model.segment.upper;
    if (kink == Event::layerBelow) on[up] = model.airLayer.lower;
    if (kink == Event::layerAbove) on[up] = model.airLayer.upper;
    const bool wasBelowMachKink = model.mode.belowMachKink;
    settleMode(model, on);
    if (kink == Event::machKink) model.mode.belowMachKink = !wasBelowMachKink;
}

// The first stage after a kink the step was ended on, in the mode already fixed for beyond it.
// True when an ending holds there already (a row at altitude 0 located a hair before the
// ground); otherwise the stop counts as a kink stop and the fall goes on.
bool restartAfterKink(const FallModel& model, const Watch& watch, const State& s, State& f0,
                      FallEnding& ending, AdaptiveStatistics& counts) {
    derivative(model, s, f0);
    ++counts.forceEvaluations;
    if (endingHolds(model, watch, s, f0, ending)) return true;
    ++counts.kinkStops;
    return false;
}

}  // namespace

}  // namespace kestro::adaptive

namespace kestro {

[[gnu::hot]] FallResult flyFallAdaptive(const FallInputs& in, FallState& state,
                                        const AdaptiveSettings& settings,
                                        AdaptiveStatistics* statistics, const TrackRowSink& rows) {
    using namespace adaptive;
    setUpFall(in, state);
    AdaptiveStatistics counts;
    FallModel model = modelOf(in, state, settings.stepsEndAtWindRows, settings.stepsEndAtMachKink,
                              settings.physics, settings.ground);
    const IntegrationLoop& loop = state.loop;
    const double tolerance = settings.relativeTolerance;
    const double startMass = state.flight.currentMass;
    const State scales = {settings.positionScale,        settings.positionScale,
                          settings.positionScale,        settings.velocityScale,
                          settings.velocityScale,        settings.velocityScale,
                          settings.massScale * startMass};
    const Watch watch =
        watchOf(model, loop, startMass, settings.burntUpFraction, settings.burntUpTime);
    // The run ends at the time limit, or earlier at a stop time; the Euler loop tests the time
    // limit first, so a stop time equal to it is the time limit.
    const bool stopAtTime = loop.stopMode == 2 && loop.stopValue < loop.timeLimit;
    const double endTime = stopAtTime ? loop.stopValue : loop.timeLimit;

    const FlightState& start = state.flight;
    State s = {start.position.x, start.position.y, start.position.z, start.velocity.x,
               start.velocity.y, start.velocity.z, startMass};
    double t = 0.0;
    settleMode(model, s);
    const bool writesRows = rows.writeRow != nullptr;
    long nextRow = 1;  // whole seconds written so far + 1

    FallEnding ending = FallEnding::timeLimit;
    State f0;
    Stages k;
    State next, error;
    ContinuousExtension extension;
    Stages kinkStages;  // of a step taken again to end at a kink
    State atKink;
    ContinuousExtension kinkExtension;
    derivative(model, s, f0);
    ++counts.forceEvaluations;
    // The endings that hold at the start end the fall there, as in the Euler loop's first step
    // (a stop altitude at or below the ground is met as the ground).
    bool ended = endingHolds(model, watch, s, f0, ending);
    if (!ended && loop.stopMode == 2 && t >= loop.stopValue) {
        ending = FallEnding::stopCondition;
        ended = true;
    }
    if (!ended && writesRows) writeRow(in, state, rows, s, t);

    double h = 0.0;
    StepController controller;
    bool lastErrorFinite = true;
    if (!ended) {
        h = firstStepSize(model, s, f0, scales, tolerance, endTime - t, counts.forceEvaluations);
    }

    while (!ended) {
        if (counts.acceptedSteps + counts.rejectedSteps >= settings.stepLimit) {
            ending = FallEnding::stalled;
            break;
        }
        const double remaining = endTime - t;
        const bool toTheEnd = h >= remaining;
        const double step = toTheEnd ? remaining : h;
        if (!(step > 1e-12 * std::max(1.0, t))) {
            // Too short to advance the time: the state or the error left the finite numbers, or
            // the fall is stiffer than an explicit method can follow.
            ending = std::isfinite(step) && lastErrorFinite ? FallEnding::stalled
                                                            : FallEnding::notFinite;
            break;
        }

        dormandPrinceStep(model, s, f0, step, k, next, error);
        counts.forceEvaluations += 6;
        const double norm = errorNorm(error, s, next, scales, tolerance);
        lastErrorFinite = std::isfinite(norm);
        const StepDecision decision = controlStep(controller, step, norm);
        if (!decision.accepted) {
            ++counts.rejectedSteps;
            h = decision.nextSize;
            continue;
        }
        ++counts.acceptedSteps;
        extensionOf(s, next, f0, k, step, extension);

        Event first = Event::ground;
        const double firstTheta =
            firstEventIn(model, watch, extension, step, s, f0, next, k.k7, first);
        if (firstTheta < 1.0 && !isEnding(first)) {
            // A kink inside the step: the step is taken again from its start to the kink, so
            // that the state the next mode starts from is a step's end under the error control
            // rather than a point of the extension, whose error the control does not see (with
            // a kink at every row of a dense profile, that error would grow with the rows).
            const double kinkStep = firstTheta * step;
            dormandPrinceStep(model, s, f0, kinkStep, kinkStages, atKink, error);
            counts.forceEvaluations += 6;
            const double kinkNorm = errorNorm(error, s, atKink, scales, tolerance);
            if (!(kinkNorm <= 1.0)) {
                // Rare (the shorter step's estimate is normally the smaller): retry shorter.
                ++counts.rejectedSteps;
                h = controlStep(controller, kinkStep, kinkNorm).nextSize;
                continue;
            }
            extensionOf(s, atKink, f0, kinkStages, kinkStep, kinkExtension);
            const double kinkTime = t + kinkStep;
            if (writesRows) {
                writeRowsUpTo(in, state, rows, kinkExtension, t, kinkStep, kinkTime, false,
                              nextRow);
            }
            s = atKink;
            t = kinkTime;
            // A new mode from here, and a fresh first stage for it. An ending located a hair
            // later than a kink at the same place (a row at altitude 0) holds already.
            enterModeBeyond(model, first, s);
            if (restartAfterKink(model, watch, s, f0, ending, counts)) break;
            h = decision.nextSize;
            continue;
        }
        if (firstTheta <= 1.0) {
            State atEvent;
            if (firstTheta == 1.0) {
                atEvent = next;
            } else {
                extension.at(firstTheta, atEvent);
            }
            const double eventTime = t + firstTheta * step;
            if (writesRows) {
                writeRowsUpTo(in, state, rows, extension, t, step, eventTime, false, nextRow);
            }
            s = atEvent;
            t = eventTime;
            if (isEnding(first)) {
                ending = endingOf(first);
                break;
            }
            // A kink at the step's end: a new mode from here, and a fresh first stage for it.
            settleMode(model, s);
            if (restartAfterKink(model, watch, s, f0, ending, counts)) break;
            h = decision.nextSize;
            continue;
        }

        const double stepEnd = toTheEnd ? endTime : t + step;
        if (writesRows) {
            writeRowsUpTo(in, state, rows, extension, t, step, stepEnd, !toTheEnd, nextRow);
        }
        s = next;
        f0 = k.k7;
        t = stepEnd;
        h = decision.nextSize;
        if (toTheEnd) {
            ending = stopAtTime ? FallEnding::stopCondition : FallEnding::timeLimit;
            break;
        }
    }

    // Over a terrain the ground event also ends the fall at a point without a height: then the
    // path has no ground to land on, and the fall ends as notFinite with the point named.
    double surface = 0.0;  // m above the zero, where a landed body lies
    if (ending == FallEnding::landed && settings.ground.terrain != nullptr) {
        const TerrainUnder under = terrainUnder(model, s);
        if (under.height.status == TerrainStatus::ok) {
            surface = under.height.height - settings.ground.elevation;
        } else {
            ending = FallEnding::notFinite;
            // A position that left the finite numbers is no place on the raster to name.
            if (std::isfinite(under.latitude) && std::isfinite(under.longitude)) {
                state.terrainFault =
                    TerrainFault{under.height.status, under.latitude, under.longitude};
            }
        }
    }
    describeState(in, state, s, t);
    // On the ground as the Euler loop puts it (over a terrain on its height there, which the
    // located state is within the event's resolution of); the rest of the state as located.
    if (ending == FallEnding::landed) state.flight.position.y = surface;
    state.loop.ending = ending;
    if (writesRows) rows.writeRow(rows.target, trackColumnsOf(in.scenario, state));
    counts.forceEvaluations += model.eventEvaluations;
    if (statistics != nullptr) *statistics = counts;
    return fallResultOf(in, state);
}

}  // namespace kestro
