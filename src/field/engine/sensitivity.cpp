#include "field/engine/sensitivity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "base/constants.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/fieldStatistics.h"
#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"

namespace kestro {

namespace {

// Four significant digits, as small fractions (0.0014) and large lengths (300 m) both need.
std::string withUnit(double value, const char* unit) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4);
    return std::string(buffer, result.ptr) + " " + unit;
}

}  // namespace

std::vector<SensitivityRow> sensitivityBudget(const FieldInputs& original,
                                              const FlightMethod& method) {
    // One class, the event's own mass, its wind moved as a whole.
    FieldInputs inputs = original;
    inputs.ensemble.sigma.windPerRow = false;
    inputs.ensemble.sigma.tnn = 0.0;  // prepareSample would draw it: each fall sets its own below
    inputs.ensemble.sigma.cubicity = 0.0;  // the same
    inputs.ensemble.density = 0.0;
    inputs.ensemble.massCount = 1;
    inputs.ensemble.lowestMass = inputs.ensemble.highestMass = inputs.scenario.mass;
    const MassClass nominal = massClassesOf(inputs).front();
    const FieldUncertainties& sigma = original.ensemble.sigma;
    const double along = flightAzimuthOf(inputs) * (pi / 180.0);
    const auto fall = std::make_unique<Fall>();

    struct Landing {
        double north, east;
        bool landed;
    };
    double tnnShift = 0.0;       // K added to the event's tnn for the fall being flown
    double cubicityShift = 0.0;  // added to the event's cubicity, the sum kept in 0..1
    auto fly = [&](const SampleInputs& drawn) {
        inputs.scenario.tnn =
            tnnShift != 0.0 ? original.scenario.tnn + tnnShift : original.scenario.tnn;
        inputs.ensemble.cubicity = std::clamp(original.ensemble.cubicity + cubicityShift, 0.0, 1.0);
        prepareSample(fall->in, inputs, nominal, drawn, 1);
        const FallResult end =
            flyWith(fall->in, fall->state, method,
                    groundOf(inputs, method, drawn.startNorth, drawn.startEast), TrackRowSink{});
        return Landing{drawn.startNorth + end.north, drawn.startEast + end.east,
                       end.ending == FallEnding::landed};
    };
    const SampleInputs base = drawSampleInputs(inputs, nominal, 0);

    std::vector<SensitivityRow> rows;
    auto add = [&](const char* name, double sd, const char* unit, auto&& apply) {
        if (!(sd > 0.0)) return;
        SampleInputs plus = base;
        apply(plus, sd);
        const Landing up = fly(plus);
        SampleInputs minus = base;
        apply(minus, -sd);
        const Landing down = fly(minus);
        tnnShift = 0.0;
        cubicityShift = 0.0;
        const double dn = 0.5 * (up.north - down.north);
        const double de = 0.5 * (up.east - down.east);
        SensitivityRow row;
        row.quantity = name;
        row.sigma = withUnit(sd, unit);
        row.along = dn * std::cos(along) + de * std::sin(along);
        row.across = -dn * std::sin(along) + de * std::cos(along);
        row.total = std::hypot(dn, de);
        row.landed = up.landed && down.landed;
        rows.push_back(row);
    };
    add("start north", sigma.position, "m", [](SampleInputs& s, double d) { s.startNorth += d; });
    add("start east", sigma.position, "m", [](SampleInputs& s, double d) { s.startEast += d; });
    add("start altitude", sigma.altitude, "m", [](SampleInputs& s, double d) { s.altitude += d; });
    add("start speed", sigma.speed, "m/s", [](SampleInputs& s, double d) { s.speed += d; });
    add("inclination", sigma.inclination, "deg",
        [](SampleInputs& s, double d) { s.inclination += d; });
    add("azimuth", sigma.azimuth, "deg", [](SampleInputs& s, double d) { s.azimuth += d; });
    add("drag coefficient", sigma.dragCoefficient, "(fraction)",
        [](SampleInputs& s, double d) { s.dragFactor = 1.0 + d; });
    add("body density", sigma.density, "(fraction)", [&](SampleInputs& s, double d) {
        s.density = nominal.density * (1.0 + d);
        s.diameter = sphereDiameterMm(s.mass, s.density);
    });
    add("wind speed", sigma.windSpeed, "(fraction)",
        [](SampleInputs& s, double d) { s.windSpeedFactor = 1.0 + d; });
    add("wind direction", sigma.windDirection, "deg",
        [](SampleInputs& s, double d) { s.windDirectionShift = d; });
    add("sea-level tnn", sigma.tnn, "K", [&](SampleInputs&, double d) { tnnShift = d; });
    add("shape (cubicity)", sigma.cubicity, "(fraction)",
        [&](SampleInputs&, double d) { cubicityShift = d; });
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const SensitivityRow& a, const SensitivityRow& b) { return a.total > b.total; });
    return rows;
}

}  // namespace kestro
