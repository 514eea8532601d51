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

// The wind by height as one row: each row's east and north wind is moved by -1 and +1 of its
// sigma on its own (central differences, as every other input), and the shifts are combined
// with the draws' correlation exp(-|z_i - z_j| / L) into the landing's 1-sigma spread along and
// across the direction of flight: var = sum_ij rho_ij d_i d_j per component, the components
// independent. A random profile has no sign, so along and across are spreads, both >= 0, and the
// total is hypot(along, across) as for every other row. Rows whose segment below lies wholly
// above the start cannot move the landing and are not flown.
template <typename Fly>
SensitivityRow windByHeightRow(const FieldInputs& original, FieldInputs& inputs,
                               const SampleInputs& base, double along, Fly&& fly) {
    const std::vector<WindSigmaRow>& sigma = original.windSigmaRows;
    const std::vector<WindProfileRow>& rows = original.windRows;
    const double correlation = original.ensemble.windByHeight.correlation;
    const std::size_t count = rows.size();
    // Per row and component, the landing's shift per +1 sigma, along and across.
    std::vector<double> alongShift(2 * count, 0.0);
    std::vector<double> acrossShift(2 * count, 0.0);
    bool landed = true;
    for (std::size_t r = 0; r < count; ++r) {
        if (r > 0 && rows[r - 1].altitude >= original.scenario.alt) break;
        for (int component = 0; component < 2; ++component) {
            const double sd = component == 0 ? sigma[r].east : sigma[r].north;
            if (!(sd > 0.0)) continue;
            auto moved = [&](double d) {
                addWindVector(inputs.windRows[r], component == 0 ? d : 0.0,
                              component == 0 ? 0.0 : d);
                const auto landing = fly(base);
                inputs.windRows[r] = rows[r];
                return landing;
            };
            const auto up = moved(sd);
            const auto down = moved(-sd);
            const double dn = 0.5 * (up.north - down.north);
            const double de = 0.5 * (up.east - down.east);
            alongShift[2 * r + component] = dn * std::cos(along) + de * std::sin(along);
            acrossShift[2 * r + component] = -dn * std::sin(along) + de * std::cos(along);
            landed = landed && up.landed && down.landed;
        }
    }
    double alongVariance = 0.0;
    double acrossVariance = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            const double rho =
                std::exp(-std::fabs(rows[i].altitude - rows[j].altitude) / correlation);
            for (std::size_t c = 0; c < 2; ++c) {
                alongVariance += rho * alongShift[2 * i + c] * alongShift[2 * j + c];
                acrossVariance += rho * acrossShift[2 * i + c] * acrossShift[2 * j + c];
            }
        }
    }
    SensitivityRow row;
    row.quantity = "wind by height";
    // The sigma where it is the same at every row, else the largest, as "<=2 m/s".
    double largest = 0.0;
    bool uniform = true;
    for (const WindSigmaRow& s : sigma) {
        largest = std::max({largest, s.east, s.north});
        uniform = uniform && s.east == sigma.front().east && s.north == sigma.front().east;
    }
    row.sigma =
        (uniform ? "" : "<=") + withUnit(largest, "m/s") + " L=" + withUnit(correlation, "m");
    row.along = std::sqrt(std::max(alongVariance, 0.0));
    row.across = std::sqrt(std::max(acrossVariance, 0.0));
    row.total = std::hypot(row.along, row.across);
    row.landed = landed;
    row.spread = true;
    return row;
}

}  // namespace

std::vector<SensitivityRow> sensitivityBudget(const FieldInputs& original,
                                              const FlightMethod& method) {
    // One class, the event's own mass, its wind moved as a whole.
    FieldInputs inputs = original;
    inputs.ensemble.sigma.windPerRow = false;
    inputs.ensemble.sigma.tnn = 0.0;  // prepareSample would draw it: each fall sets its own below
    inputs.ensemble.sigma.cubicity = 0.0;  // the same
    inputs.windSigmaRows.clear();          // the same: the wind by height is moved row by row below
    inputs.ensemble.sigma.tumble = 0.0;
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
    double tumbleShift = 0.0;    // added to the event's tumble factor, the sum kept in 0.5..2
    auto fly = [&](const SampleInputs& drawn) {
        inputs.scenario.tnn =
            tnnShift != 0.0 ? original.scenario.tnn + tnnShift : original.scenario.tnn;
        inputs.ensemble.cubicity = std::clamp(original.ensemble.cubicity + cubicityShift, 0.0, 1.0);
        inputs.ensemble.tumble = std::clamp(original.ensemble.tumble + tumbleShift,
                                            smallestTumbleFactor, largestTumbleFactor);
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
        tumbleShift = 0.0;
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
    if (!original.windSigmaRows.empty()) {
        rows.push_back(windByHeightRow(original, inputs, base, along, fly));
    }
    add("tumbling area", sigma.tumble, "(factor)",
        [&](SampleInputs&, double d) { tumbleShift = d; });
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const SensitivityRow& a, const SensitivityRow& b) { return a.total > b.total; });
    return rows;
}

}  // namespace kestro
