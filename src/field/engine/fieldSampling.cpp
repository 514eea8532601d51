/*
 * Draws the random inputs of each sample of a strewn field and loads them into the records one
 * fall is flown from. normalDeviate turns a (seed, sample, quantity) triple into a standard normal
 * deviate from one Philox block, so draws share no state between samples. drawSampleInputs uses it
 * for a mass class's scalar quantities and returns sample 0 at its nominal values. prepareSample
 * then copies the event's records into FallInputs and applies those draws, and also draws tnn,
 * cubicity and tumble itself. Last, it perturbs the wind profile rows: first by a speed factor and
 * direction shift, then by height-correlated wind vectors added through addWindVector.
 * prepareSample reads the SampleInputs that drawSampleInputs made for the same sample and class.
 */
#include "field/engine/fieldSampling.h"

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "environment/environmentSample.h"
#include "environment/windProfile.h"
#include "field/engine/geodesy.h"
#include "flight/fallRecords.h"

namespace kestro {

namespace {

constexpr double twoToMinus53 = 1.0 / 9007199254740992.0;

// (x >> 11) * 2^-53 + 2^-54: the 53-bit uniform in (0, 1), never 0, so that its log is finite.
double openUniform(std::uint64_t x) {
    // x >> 11 keeps the top 53 bits, an integer from 0 to 2^53 - 1. Scaling and adding half a step
    // puts the result between 2^-54 and 1 - 2^-54, so it never reaches either end.
    return static_cast<double>(x >> 11) * twoToMinus53 + 0.5 * twoToMinus53;
}

// For example, sigma 0.2 and deviate -5 give 1 + 0.2 * (-5) = 0, which is raised to 0.05.
double factor(double sigma, double deviate) {
    return std::max(1.0 + sigma * deviate, smallestFactor);
}

}  // namespace

double normalDeviate(std::uint64_t seed, std::uint64_t sample, std::uint32_t quantity) {
    using Philox = r123::Philox4x32;
    // The sample's 64 bits fill the first two counter words and the quantity fills the third; the
    // fourth is fixed at 0. The seed's 64 bits are the key. Changing either the sample or the
    // quantity gives an unrelated block.
    const Philox::ctr_type counter = {{static_cast<std::uint32_t>(sample),
                                       static_cast<std::uint32_t>(sample >> 32), quantity, 0u}};
    const Philox::key_type key = {
        {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
    const Philox::ctr_type block = Philox{}(counter, key);
    // The four 32-bit outputs are paired into two 64-bit words, one for each uniform.
    const std::uint64_t first = (static_cast<std::uint64_t>(block[0]) << 32) | block[1];
    const std::uint64_t second = (static_cast<std::uint64_t>(block[2]) << 32) | block[3];
    const double u1 = openUniform(first);
    const double u2 = openUniform(second);
    // Only the cosine branch of Box-Muller is kept, so each quantity costs exactly one block and
    // never shares it with another quantity.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(twoPi * u2);
}

// Mass is never drawn. Start offsets, altitude, speed, inclination and azimuth move additively,
// while drag and density move as clamped factors. Each quantity with a sigma of 0 is left
// untouched.
SampleInputs drawSampleInputs(const FieldInputs& inputs, const MassClass& massClass, int sample) {
    const ScenarioParameters& s = inputs.scenario;
    const FieldUncertainties& sigma = inputs.ensemble.sigma;
    SampleInputs drawn;
    drawn.mass = massClass.mass;
    drawn.diameter = massClass.diameter;
    drawn.density = massClass.density;
    drawn.altitude = s.alt;
    drawn.speed = s.vel;
    drawn.inclination = s.inc;
    drawn.azimuth = s.azi;
    if (sample == 0) return drawn;

    const std::uint64_t seed = inputs.ensemble.seed;
    const auto k = static_cast<std::uint64_t>(sample);
    // Only uncertainties above 0 draw, so that a zero sigma leaves the nominal value's bits.
    auto n = [&](double sd, SampleQuantity q) {
        return sd > 0.0 ? normalDeviate(seed, k, q) : 0.0;
    };
    // With sigma.position at 0 the lambda returns 0, so both start offsets become exactly 0
    // without a draw.
    drawn.startNorth = sigma.position * n(sigma.position, drawStartNorth);
    drawn.startEast = sigma.position * n(sigma.position, drawStartEast);
    if (sigma.altitude > 0.0)
        drawn.altitude = s.alt + sigma.altitude * n(sigma.altitude, drawAltitude);
    if (sigma.speed > 0.0) drawn.speed = s.vel + sigma.speed * n(sigma.speed, drawSpeed);
    if (sigma.inclination > 0.0) {
        drawn.inclination = s.inc + sigma.inclination * n(sigma.inclination, drawInclination);
    }
    if (sigma.azimuth > 0.0) drawn.azimuth = s.azi + sigma.azimuth * n(sigma.azimuth, drawAzimuth);
    if (sigma.dragCoefficient > 0.0) {
        drawn.dragFactor =
            factor(sigma.dragCoefficient, n(sigma.dragCoefficient, drawDragCoefficient));
    }
    if (sigma.density > 0.0) {
        drawn.density = massClass.density * factor(sigma.density, n(sigma.density, drawDensity));
        // A redrawn density restates the diameter as that of a sphere of the class's mass.
        // prepareSample sees that it differs from the class's diameter and uses it.
        drawn.diameter = sphereDiameterMm(drawn.mass, drawn.density);
    }
    // With windPerRow set, speed and direction are drawn per row in prepareSample instead, and
    // these two fields keep the values SampleInputs starts with.
    if (!sigma.windPerRow) {
        if (sigma.windSpeed > 0.0) {
            drawn.windSpeedFactor =
                std::max(1.0 + sigma.windSpeed * n(sigma.windSpeed, drawWindSpeed), 0.0);
        }
        if (sigma.windDirection > 0.0) {
            drawn.windDirectionShift =
                sigma.windDirection * n(sigma.windDirection, drawWindDirection);
        }
    }
    return drawn;
}

// Sample 0 keeps the event's scenario, drag and tumble factors and copies the wind rows unchanged.
// Every other sample also takes its drawn start, factors and wind perturbations.
void prepareSample(FallInputs& in, const FieldInputs& inputs, const MassClass& massClass,
                   const SampleInputs& drawn, int sample) {
    // Every input is put in place here, and a flight starts from a fresh state (setUpFall), so
    // that a sample never depends on the one flown before it in the same records.
    in.precision = inputs.precision;
    in.scenario = inputs.scenario;
    in.factors = SampleFactors{};
    in.factors.cubicity = inputs.ensemble.cubicity;
    in.factors.tumble = inputs.ensemble.tumble;
    in.air = inputs.air.get();
    ScenarioParameters& s = in.scenario;
    s.mass = drawn.mass;
    // The nominal fall, or an unchanged diameter, uses the class's own value in metres so its bits
    // are exact. Only a diameter redrawn from density is converted from millimetres by 0.001.
    s.dia = sample == 0 || drawn.diameter == massClass.diameter ? massClass.diameterMetres
                                                                : drawn.diameter * 0.001;
    if (sample != 0) {
        s.alt = drawn.altitude;
        s.inc = drawn.inclination;
        s.azi = drawn.azimuth;
        if (drawn.speed != s.vel) {
            // The same ablation coefficient -2 ln(1 - loss) / vel^2 at the drawn speed.
            const double keep = std::log1p(-std::min(std::max(s.loss, 0.0), 0.9999));
            const double scaled = keep * (drawn.speed * drawn.speed) / (s.vel * s.vel);
            if (s.loss > 0.0 && std::isfinite(scaled)) s.loss = -std::expm1(scaled);
            s.vel = drawn.speed;
        }
        in.factors.drag = drawn.dragFactor;
        // These scale and turn the constant wind by the sample-wide factor and shift.
        s.wvel = s.wvel * drawn.windSpeedFactor;
        s.wazi = s.wazi + drawn.windDirectionShift;
        const FieldUncertainties& sigma = inputs.ensemble.sigma;
        if (sigma.tnn > 0.0) {
            s.tnn = s.tnn + sigma.tnn * normalDeviate(inputs.ensemble.seed,
                                                      static_cast<std::uint64_t>(sample), drawTnn);
        }
        // Like tnn, drawn here and kept in no SampleInputs; held to the shapes the curves span.
        if (sigma.cubicity > 0.0) {
            const double drawnCubicity =
                inputs.ensemble.cubicity +
                sigma.cubicity * normalDeviate(inputs.ensemble.seed,
                                               static_cast<std::uint64_t>(sample), drawCubicity);
            // The drawn cubicity is clamped to [0, 1]; a draw of -0.3 becomes 0.
            in.factors.cubicity = std::clamp(drawnCubicity, 0.0, 1.0);
        }
        if (sigma.tumble > 0.0) {
            const double drawnTumble =
                inputs.ensemble.tumble +
                sigma.tumble * normalDeviate(inputs.ensemble.seed,
                                             static_cast<std::uint64_t>(sample), drawTumble);
            in.factors.tumble = std::clamp(drawnTumble, smallestTumbleFactor, largestTumbleFactor);
        }
    }

    // The rows are copied for every sample, the nominal one included. This way a FallInputs reused
    // from one sample to the next never keeps the previous sample's perturbed winds.
    WindProfile& profile = in.windProfile;
    const int count = static_cast<int>(inputs.windRows.size());
    std::copy(inputs.windRows.begin(), inputs.windRows.end(), profile.rows);
    profile.count = count;
    if (sample == 0 || count == 0) return;
    const FieldUncertainties& sigma = inputs.ensemble.sigma;
    const std::uint64_t seed = inputs.ensemble.seed;
    const auto k = static_cast<std::uint64_t>(sample);
    for (int r = 0; r < count; ++r) {
        WindProfileRow& row = profile.rows[r];
        double speedFactor = drawn.windSpeedFactor;
        double shift = drawn.windDirectionShift;
        if (sigma.windPerRow) {
            // Each row owns two quantities, speed at windRowBase + 2r and direction at the next
            // one, so row 3 draws quantities 70 and 71.
            const auto q = static_cast<std::uint32_t>(windRowBase + 2 * r);
            if (sigma.windSpeed > 0.0) {
                speedFactor = std::max(1.0 + sigma.windSpeed * normalDeviate(seed, k, q), 0.0);
            }
            if (sigma.windDirection > 0.0) {
                shift = sigma.windDirection * normalDeviate(seed, k, q + 1);
            }
        }
        row.speed = row.speed * speedFactor;
        row.azimuth = row.azimuth + shift;
    }
    if (inputs.windSigmaRows.empty()) return;
    const double correlation = inputs.ensemble.windByHeight.correlation;
    double east = 0.0;  // the sequences' values at the row below
    double north = 0.0;
    for (int r = 0; r < count; ++r) {
        const auto q = static_cast<std::uint32_t>(windHeightBase + 2 * r);
        // Both deviates are drawn for every row, including rows whose sigma is 0, so each row's
        // deviates do not depend on which rows carry uncertainty.
        const double newEast = normalDeviate(seed, k, q);
        const double newNorth = normalDeviate(seed, k, q + 1);
        if (r == 0) {
            east = newEast;
            north = newNorth;
        } else {
            // The rows must ascend in altitude for rho to stay at or below 1. For example, rows
            // 1000 m apart with a correlation of 2000 m give rho = e^-0.5 = 0.607 and fresh =
            // 0.795. Because rho^2 + fresh^2 = 1, the sequence keeps unit variance.
            const double rho =
                std::exp(-(profile.rows[r].altitude - profile.rows[r - 1].altitude) / correlation);
            const double fresh = std::sqrt(1.0 - rho * rho);
            east = rho * east + fresh * newEast;
            north = rho * north + fresh * newNorth;
        }
        const WindSigmaRow& sd = inputs.windSigmaRows[static_cast<std::size_t>(r)];
        // A row without uncertainty keeps its bits: restating it from its vector would not.
        if (sd.east > 0.0 || sd.north > 0.0) {
            addWindVector(profile.rows[r], sd.east * east, sd.north * north);
        }
    }
}

void addWindVector(WindProfileRow& row, double east, double north) {
    const Vector3 wind = windVectorOf(row.azimuth, row.speed);
    // windVectorOf's x is taken as the north component and z as the east one.
    const double windNorth = wind.x + north;
    const double windEast = wind.z + east;
    row.speed = std::hypot(windNorth, windEast);
    // The vector points where the wind blows to; the azimuth names where it comes from.
    const double azimuth = degreesFromRadians(std::atan2(-windEast, -windNorth));
    // std::remainder keeps the change within [-180, 180]. For example, a row at 350 degrees whose
    // new direction is 10 becomes 350 + remainder(-340, 360) = 350 + 20 = 370, not 10.
    row.azimuth = row.azimuth + std::remainder(azimuth - row.azimuth, 360.0);
}

}  // namespace kestro
