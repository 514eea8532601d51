// Strewn fields made by hand for the map and picture tests: a small one whose every number is
// chosen, a realistic one with many classes and Gaussian scatter, and the degenerate ensembles.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"

namespace kestro::test {

// `mass` is the class's start mass (report.classes holds it for the writers).
inline SampleOutcome fixtureSample(const FieldReport& report, int massClass, int sample,
                                   double mass, double north, double east,
                                   FallEnding ending = FallEnding::landed) {
    SampleOutcome result;
    result.massClass = static_cast<std::int16_t>(massClass);
    result.sample = sample;
    result.ending = ending;
    result.finalMass = mass * 0.9;
    result.time = 100.0 + 10.0 * massClass + sample;
    result.speed = 30.0 + 5.0 * massClass;
    result.north = north;
    result.east = east;
    // The lead's runner places landings the same way: the geodesic from the launch point.
    const GeoPoint point = placeOffset(report.launchLatitude, report.launchLongitude, north, east);
    result.latitude = point.latitude;
    result.longitude = point.longitude;
    return result;
}

// Mean, covariance and 1-sigma ellipse of a class from its landed Monte Carlo samples, and its
// nominal landing.
inline void summariseClasses(FieldReport& report) {
    for (MassClassSummary& summary : report.classes) {
        std::vector<const SampleOutcome*> landed;
        for (const SampleOutcome& sample : report.samples) {
            if (sample.massClass != summary.massClass) continue;
            if (sample.sample == 0) {
                summary.nominalLanded = sample.ending == FallEnding::landed;
                summary.nominalNorth = summary.nominalLanded ? sample.north : NAN;
                summary.nominalEast = summary.nominalLanded ? sample.east : NAN;
                summary.nominalLatitude = summary.nominalLanded ? sample.latitude : NAN;
                summary.nominalLongitude = summary.nominalLanded ? sample.longitude : NAN;
                summary.nominalFinalMass = sample.finalMass;
                continue;
            }
            ++summary.samples;
            if (sample.ending == FallEnding::landed) landed.push_back(&sample);
        }
        summary.landed = static_cast<int>(landed.size());
        if (landed.empty()) {
            summary.meanNorth = summary.meanEast = NAN;
            summary.semiMajor = summary.semiMinor = summary.orientation = NAN;
            continue;
        }
        double n = 0.0, e = 0.0;
        for (const SampleOutcome* sample : landed) {
            n += sample->north;
            e += sample->east;
        }
        n /= static_cast<double>(landed.size());
        e /= static_cast<double>(landed.size());
        summary.meanNorth = n;
        summary.meanEast = e;
        const GeoPoint mean = placeOffset(report.launchLatitude, report.launchLongitude, n, e);
        summary.meanLatitude = mean.latitude;
        summary.meanLongitude = mean.longitude;
        if (landed.size() < 2) {
            summary.semiMajor = summary.semiMinor = summary.orientation = NAN;
            continue;
        }
        double nn = 0.0, ne = 0.0, ee = 0.0;
        for (const SampleOutcome* sample : landed) {
            nn += (sample->north - n) * (sample->north - n);
            ne += (sample->north - n) * (sample->east - e);
            ee += (sample->east - e) * (sample->east - e);
        }
        const double count = static_cast<double>(landed.size() - 1);
        summary.covarianceNN = nn / count;
        summary.covarianceNE = ne / count;
        summary.covarianceEE = ee / count;
        const double mid = (summary.covarianceNN + summary.covarianceEE) / 2.0;
        const double half =
            std::hypot((summary.covarianceNN - summary.covarianceEE) / 2.0, summary.covarianceNE);
        summary.semiMajor = std::sqrt(mid + half);
        summary.semiMinor = std::sqrt(std::max(0.0, mid - half));
        // Angle of the major axis from the north axis towards east.
        double orientation =
            0.5 *
            std::atan2(2.0 * summary.covarianceNE, summary.covarianceNN - summary.covarianceEE) *
            180.0 / 3.14159265358979323846;
        if (orientation < 0.0) orientation += 180.0;
        summary.orientation = orientation;
    }
}

// A simple, fixed generator of normal deviates (a 64-bit LCG and Box-Muller): the fixtures
// look random and are the same on every machine.
class FixtureNormal {
  public:
    explicit FixtureNormal(std::uint64_t seed) : state_(seed) {}
    double next() {
        const double u1 = (static_cast<double>(step() >> 11) + 1.0) / 9007199254740993.0;
        const double u2 = static_cast<double>(step() >> 11) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
    }

  private:
    std::uint64_t step() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }
    std::uint64_t state_;
};

// A nominal dark-flight track: the horizontal speed decays, the descent speed tends to a
// terminal value; one point per second and the landing.
inline std::vector<TrackPoint> fixtureTrack(const FieldReport& report, double startSpeed,
                                            double terminalSpeed) {
    std::vector<TrackPoint> track;
    const double azimuth = report.flightAzimuth * 3.14159265358979323846 / 180.0;
    double altitude = report.launchAltitude, along = 0.0;
    constexpr double decay = 8.0;  // s
    for (int t = 0;; ++t) {
        const double fade = std::exp(-t / decay);
        const double horizontal = startSpeed * 0.6 * fade;
        const double descent = terminalSpeed + (startSpeed * 0.8 - terminalSpeed) * fade;
        TrackPoint point;
        point.time = t;
        point.altitude = altitude;
        point.north = along * std::cos(azimuth);
        point.east = along * std::sin(azimuth);
        point.speed = std::hypot(horizontal, descent);
        const GeoPoint place =
            placeOffset(report.launchLatitude, report.launchLongitude, point.north, point.east);
        point.latitude = place.latitude;
        point.longitude = place.longitude;
        if (altitude - descent <= 0.0) {
            // The landing within the next second, by linear interpolation of the altitude.
            const double f = altitude / descent;
            track.push_back(point);
            point.time = t + f;
            point.altitude = 0.0;
            along += horizontal * f;
            point.north = along * std::cos(azimuth);
            point.east = along * std::sin(azimuth);
            const GeoPoint end =
                placeOffset(report.launchLatitude, report.launchLongitude, point.north, point.east);
            point.latitude = end.latitude;
            point.longitude = end.longitude;
            track.push_back(point);
            return track;
        }
        track.push_back(point);
        altitude -= descent;
        along += horizontal;
    }
}

// Three classes (10 g, 100 g, 1 kg) with three Monte Carlo samples each, flying east from
// 48 N 11 E; one 10 g sample burns up; one find near the 1 kg class.
inline FieldReport smallFieldReport() {
    FieldReport report;
    report.eventName = "Small \"test\" <fall> & co";
    report.windSource = "constant 5.0 m/s from 270.0 deg";
    report.launchLatitude = 48.0;
    report.launchLongitude = 11.0;
    report.launchAltitude = 20000.0;
    report.flightAzimuth = 90.0;
    report.nominalMass = 0.1;
    report.ensemble.name = report.eventName;
    report.ensemble.lowestMass = 0.01;
    report.ensemble.highestMass = 1.0;
    report.ensemble.massCount = 3;
    report.ensemble.samples = 3;
    report.ensemble.seed = 18446744073709551557ULL;  // the largest 64-bit prime
    const double masses[] = {0.01, 0.1, 1.0};
    // Landings (north, east) in m: nominal first, then the Monte Carlo draws.
    const double landings[3][4][2] = {
        {{-200.0, 3000.0}, {-250.0, 2900.0}, {-150.0, 3150.0}, {0.0, 0.0}},
        {{-100.0, 5000.0}, {-180.0, 4700.0}, {-20.0, 5300.0}, {-100.0, 5050.0}},
        {{0.0, 8000.0}, {30.0, 7600.0}, {-40.0, 8500.0}, {10.0, 7900.0}},
    };
    for (int c = 0; c < 3; ++c) {
        MassClassSummary summary;
        summary.massClass = c;
        summary.mass = masses[c];
        summary.diameter = 20.0 * (c + 1);
        report.classes.push_back(summary);
        for (int s = 0; s < 4; ++s) {
            const bool burnt = c == 0 && s == 3;
            report.samples.push_back(
                fixtureSample(report, c, s, masses[c], landings[c][s][0], landings[c][s][1],
                              burnt ? FallEnding::burntUp : FallEnding::landed));
        }
    }
    summariseClasses(report);
    FindMeasure find;
    find.find.mass = 0.85;
    find.find.label = "Stone A";
    find.north = 120.0;
    find.east = 8100.0;
    const GeoPoint at =
        placeOffset(report.launchLatitude, report.launchLongitude, find.north, find.east);
    find.find.latitude = at.latitude;
    find.find.longitude = at.longitude;
    find.massClass = 2;
    const MassClassSummary& cls = report.classes[2];
    find.toNominal = std::hypot(find.north - cls.nominalNorth, find.east - cls.nominalEast);
    find.toMean = std::hypot(find.north - cls.meanNorth, find.east - cls.meanEast);
    find.sigmaDistance = NAN;  // the writers must cope with a find measured without spread
    find.along = find.east - cls.meanEast;
    find.across = -(find.north - cls.meanNorth);
    report.finds.push_back(find);
    report.nominalTrack = fixtureTrack(report, 2500.0, 60.0);
    return report;
}

struct PreviewShape {
    int classes = 16;
    int samples = 60;
    double lightest = 0.001;  // kg
    double heaviest = 10.0;   // kg
    double windDrift = 1.0;   // factor on the sideways drift of the light masses
    double scatter = 1.0;     // factor on the scatter
    bool finds = true;
    double azimuth = 58.0;     // degrees, direction of flight
    double approach = 8000.0;  // m from the start to the lightest class's fall, along the flight
};

// A realistic field: classes from 1 g to 10 kg along a fall line about 10 km long (the heavy
// masses fly furthest), Gaussian scatter growing for the light masses, drift by the wind to
// the right of the flight, two finds.
inline FieldReport previewFieldReport(const std::string& name, const PreviewShape& shape) {
    FieldReport report;
    report.eventName = name;
    report.windSource = shape.windDrift > 0.0 ? "profile winds/sounding-2026-12-01.txt" : "no wind";
    report.launchLatitude = 47.31;
    report.launchLongitude = 8.52;
    report.launchAltitude = 22000.0;
    report.flightAzimuth = shape.azimuth;
    report.nominalMass = shape.classes > 1 ? 1.0 : shape.lightest;
    report.ensemble.name = name;
    report.ensemble.lowestMass = shape.lightest;
    report.ensemble.highestMass = shape.heaviest;
    report.ensemble.massCount = shape.classes;
    report.ensemble.samples = shape.samples;
    report.ensemble.seed = 20261212;
    FixtureNormal normal(report.ensemble.seed);
    const double azimuth = report.flightAzimuth * 3.14159265358979323846 / 180.0;
    const double alongN = std::cos(azimuth), alongE = std::sin(azimuth);
    const double rightN = -alongE, rightE = alongN;
    for (int c = 0; c < shape.classes; ++c) {
        const double f = shape.classes > 1 ? static_cast<double>(c) / (shape.classes - 1) : 0.5;
        const double mass = shape.lightest * std::pow(shape.heaviest / shape.lightest, f);
        MassClassSummary summary;
        summary.massClass = c;
        summary.mass = mass;
        summary.diameter = std::cbrt(mass / 3500.0 * 6.0 / 3.14159265358979323846) * 1000.0;
        report.classes.push_back(summary);
        const double along = shape.approach + 10000.0 * f;
        const double right = shape.windDrift * 1500.0 * (1.0 - f);
        const double spreadAlong = shape.scatter * (500.0 - 250.0 * f);
        const double spreadRight = shape.scatter * (220.0 - 140.0 * f);
        for (int s = 0; s <= shape.samples; ++s) {
            const double da = s == 0 ? 0.0 : normal.next() * spreadAlong;
            const double dr = s == 0 ? 0.0 : normal.next() * spreadRight;
            const double a = along + da, r = right + dr;
            report.samples.push_back(fixtureSample(report, c, s, mass, a * alongN + r * rightN,
                                                   a * alongE + r * rightE));
        }
    }
    summariseClasses(report);
    if (shape.finds && shape.classes >= 8) {
        const struct {
            double mass, along, right;
            const char* label;
        } finds[] = {{0.0223, shape.approach + 3100.0, 1050.0, "Farm track"},
                     {2.4, shape.approach + 7600.0, 380.0, "Main mass"}};
        for (const auto& made : finds) {
            FindMeasure find;
            find.find.mass = made.mass;
            find.find.label = made.label;
            find.north = made.along * alongN + made.right * rightN;
            find.east = made.along * alongE + made.right * rightE;
            const GeoPoint at =
                placeOffset(report.launchLatitude, report.launchLongitude, find.north, find.east);
            find.find.latitude = at.latitude;
            find.find.longitude = at.longitude;
            // The class nearest in log mass.
            int best = 0;
            for (int c = 1; c < shape.classes; ++c)
                if (std::fabs(std::log(report.classes[c].mass / made.mass)) <
                    std::fabs(std::log(report.classes[best].mass / made.mass)))
                    best = c;
            const MassClassSummary& cls = report.classes[best];
            find.massClass = best;
            find.toNominal = std::hypot(find.north - cls.nominalNorth, find.east - cls.nominalEast);
            find.toMean = std::hypot(find.north - cls.meanNorth, find.east - cls.meanEast);
            find.sigmaDistance = find.toMean / cls.semiMajor;
            report.finds.push_back(find);
        }
    }
    report.nominalTrack = fixtureTrack(report, 3000.0, 55.0);
    // Stretch the nominal track so that it ends at the 1 kg class's nominal landing.
    double endNorth = report.nominalTrack.back().north, endEast = report.nominalTrack.back().east;
    for (const MassClassSummary& summary : report.classes) {
        if (std::fabs(std::log10(summary.mass / report.nominalMass)) < 0.2 &&
            summary.nominalLanded) {
            endNorth = summary.nominalNorth;
            endEast = summary.nominalEast;
        }
    }
    // The fixture's track runs straight along the flight; turn and stretch it onto the line
    // from the start to that landing.
    const double trackLength =
        std::hypot(report.nominalTrack.back().north, report.nominalTrack.back().east);
    for (TrackPoint& point : report.nominalTrack) {
        const double fraction = std::hypot(point.north, point.east) / trackLength;
        point.north = fraction * endNorth;
        point.east = fraction * endEast;
        const GeoPoint place =
            placeOffset(report.launchLatitude, report.launchLongitude, point.north, point.east);
        point.latitude = place.latitude;
        point.longitude = place.longitude;
    }
    return report;
}

// The degenerate ensembles: every sample at one point, one sample, no sample landed.
inline FieldReport allAtOnePointReport() {
    FieldReport report =
        previewFieldReport("All at one point", {4, 10, 0.01, 1.0, 1.0, 1.0, false});
    for (SampleOutcome& sample : report.samples)
        sample = fixtureSample(report, sample.massClass, sample.sample, startMassOf(report, sample),
                               5000.0, 7000.0);
    report.classes.clear();
    for (int c = 0; c < 4; ++c) {
        MassClassSummary summary;
        summary.massClass = c;
        summary.mass = 0.01 * std::pow(100.0, c / 3.0);
        report.classes.push_back(summary);
    }
    summariseClasses(report);
    report.nominalTrack = fixtureTrack(report, 2000.0, 50.0);
    return report;
}

inline FieldReport oneSampleReport() {
    FieldReport report = previewFieldReport("One sample", {1, 0, 0.5, 0.5, 1.0, 1.0, false});
    return report;
}

inline FieldReport noneLandedReport() {
    FieldReport report = previewFieldReport("None landed", {3, 5, 0.001, 0.01, 1.0, 1.0, false});
    for (SampleOutcome& sample : report.samples) sample.ending = FallEnding::timeLimit;
    for (MassClassSummary& summary : report.classes) {
        summary = MassClassSummary{summary.massClass, summary.mass, summary.diameter};
    }
    summariseClasses(report);
    report.nominalTrack.resize(40);  // the nominal fall stopped in the air as well
    return report;
}

}  // namespace kestro::test
