#include "flight/fall.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "environment/earthAndGravity.h"
#include "environment/windProfile.h"
#include "flight/bodyModel.h"
#include "flight/flightState.h"
#include "flight/runContext.h"

namespace kestro {

namespace {

constexpr double pi = 3.141592653589793;
// Below this (m/s) in both horizontal components the motion counts as vertical: azimuth 0.
constexpr double verticalMotionThreshold = 0.0000001;

// Radians to degrees: multiply by 180, then by 1/pi, the order of the track table.
double radiansToDegrees(double radians) {
    return radians * 180.0 * (1.0 / pi);
}

}  // namespace

const char* fallEndingName(FallEnding ending) {
    switch (ending) {
        case FallEnding::landed: return "landed";
        case FallEnding::stopCondition: return "stopped";
        case FallEnding::burntUp: return "burnt-up";
        case FallEnding::timeLimit: return "time-limit";
        case FallEnding::notFinite: return "not-finite";
        case FallEnding::stalled: return "stalled";
    }
    return "not-finite";
}

void applyRunDefaults(RunContext& run) {
    run.precision = PrecisionSettings{};    // all switches on, tmax 0
    run.scenario = ScenarioParameters{};    // cw 0.7, cwx true, tnn 15, the rest 0, false, empty
    run.environment = EnvironmentSample{};  // 9.808 m/s^2 and 6371000 m
    // A context may serve several runs: nothing of an earlier run may leak into this one.
    std::fill(std::begin(run.windProfile.rows), std::end(run.windProfile.rows), WindProfileRow{});
    run.windProfile.count = 0;
    run.windProfile.cursor = 0;
    run.body = BodyModel{};
    run.flight = FlightState{};
    run.outputFormat = OutputFormat{};
    run.loop = IntegrationLoop{};
    run.stepCache = StepCache{};
}

void setUpFall(RunContext& run) {
    setUpEarthAndGravity(run);  // earth radius, then sea-level gravity; one call does both
    setUpTimeStepAndLimit(run);
    setUpBody(run);
    setUpFlightState(run);
    resetWindCursor(run);
    setUpStopCondition(run);
    run.flight.time = 0.0;
    run.loop.sinceLastRow = 0.0;
}

FallResult fallResultOf(const RunContext& run) {
    // The same expressions, in the same order, as the track table's columns.
    const FlightState& flight = run.flight;
    const double x = flight.position.x;
    const double z = flight.position.z;
    const Vector3& v = flight.velocity;
    const double radius = run.environment.earthRadius;

    FallResult result;
    result.time = flight.time;
    result.altitude = flight.position.y;
    result.latitude = radiansToDegrees(x / radius + run.scenario.lat);
    result.longitude =
        radiansToDegrees(z / (radius * std::cos(run.scenario.lat)) + run.scenario.lon);
    result.north = x;
    result.east = z;
    result.distance = std::sqrt(x * x + z * z);
    result.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    double azimuth = 0.0;
    if (std::fabs(v.x) >= verticalMotionThreshold || std::fabs(v.z) >= verticalMotionThreshold) {
        azimuth = radiansToDegrees(std::atan2(-v.z, -v.x));
    }
    if (azimuth < 0.0) azimuth += 360.0;
    const double q = result.speed == 0.0 ? 0.0 : v.y / result.speed;
    result.inclination = radiansToDegrees(-std::asin(q));
    result.azimuth = azimuth;
    result.mass = flight.currentMass;
    result.dragCoefficient = run.body.dragCoefficient;
    result.bodyDensity = run.body.bodyDensity;
    result.initialMass = run.scenario.mass;

    result.ending = run.loop.ending;
    const double values[] = {
        result.time, result.altitude,        result.latitude,    result.longitude,  result.north,
        result.east, result.distance,        result.inclination, result.azimuth,    result.speed,
        result.mass, result.dragCoefficient, result.bodyDensity, result.initialMass};
    for (const double value : values) {
        if (!std::isfinite(value)) result.ending = FallEnding::notFinite;
    }
    return result;
}

FallResult flyFall(RunContext& run, const TrackRowSink& rows) {
    setUpFall(run);
    runIntegrationLoop(run, rows);
    return fallResultOf(run);
}

}  // namespace kestro
