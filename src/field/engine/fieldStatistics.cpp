/*
 * Summarises a strewn field's landings per mass class and measures the finds against those
 * summaries. flightAzimuthOf gives the direction of travel. summarizeClasses records each class's
 * nominal landing, then makes two passes over the samples: one for the mean offset of the landed
 * Monte Carlo samples, one for their sample covariance. The dispersion ellipse's axes and
 * orientation follow from that covariance. measureFinds matches each find to the class nearest in
 * log mass and places it against that class's nominal and mean points, along and across the
 * flight, and in units of its covariance. Any value that cannot be formed is left as NaN.
 */
#include "field/engine/fieldStatistics.h"

#include <cmath>
#include <limits>

#include "base/constants.h"
#include "field/engine/geodesy.h"

namespace kestro {

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double flightAzimuthOf(const FieldInputs& inputs) {
    // The event's azimuth is turned by half a turn into [0, 360): 250 gives 70, and -200 gives
    // fmod(-20, 360) = -20, which becomes 340.
    double azimuth = std::fmod(inputs.scenario.azi + 180.0, 360.0);
    if (azimuth < 0.0) azimuth += 360.0;
    return azimuth;
}

std::vector<MassClassSummary> summarizeClasses(const FieldInputs& inputs,
                                               const std::vector<MassClass>& classes,
                                               const std::vector<SampleOutcome>& samples) {
    const double latitude = degreesFromRadians(inputs.scenario.lat);
    const double longitude = degreesFromRadians(inputs.scenario.lon);
    std::vector<MassClassSummary> summaries(classes.size());
    for (std::size_t c = 0; c < classes.size(); ++c) {
        MassClassSummary& summary = summaries[c];
        summary.massClass = static_cast<int>(c);
        summary.mass = classes[c].mass;
        summary.diameter = classes[c].diameter;
        // Everything starts as NaN, so a class with no landing reports no position or spread.
        summary.nominalNorth = summary.nominalEast = notANumber;
        summary.nominalLatitude = summary.nominalLongitude = notANumber;
        summary.meanNorth = summary.meanEast = notANumber;
        summary.meanLatitude = summary.meanLongitude = notANumber;
        summary.covarianceNN = summary.covarianceNE = summary.covarianceEE = notANumber;
        summary.semiMajor = summary.semiMinor = summary.orientation = notANumber;
    }
    // Sums in index order: the same additions in the same order whatever split the run had.
    std::vector<double> sumNorth(classes.size(), 0.0);
    std::vector<double> sumEast(classes.size(), 0.0);
    for (const SampleOutcome& sample : samples) {
        MassClassSummary& summary = summaries[static_cast<std::size_t>(sample.massClass)];
        const bool landed = sample.ending == FallEnding::landed;
        // The nominal fall is recorded apart and never counts toward samples, landed or the sums.
        if (sample.sample == 0) {
            summary.nominalLanded = landed;
            summary.nominalFinalMass = sample.finalMass;
            if (landed) {
                summary.nominalNorth = sample.north;
                summary.nominalEast = sample.east;
                summary.nominalLatitude = sample.latitude;
                summary.nominalLongitude = sample.longitude;
            }
            continue;
        }
        ++summary.samples;
        if (!landed) continue;
        ++summary.landed;
        sumNorth[static_cast<std::size_t>(sample.massClass)] += sample.north;
        sumEast[static_cast<std::size_t>(sample.massClass)] += sample.east;
    }
    for (std::size_t c = 0; c < classes.size(); ++c) {
        MassClassSummary& summary = summaries[c];
        if (summary.landed == 0) continue;
        summary.meanNorth = sumNorth[c] / summary.landed;
        summary.meanEast = sumEast[c] / summary.landed;
        const GeoPoint mean = placeOffset(latitude, longitude, summary.meanNorth, summary.meanEast);
        summary.meanLatitude = mean.latitude;
        summary.meanLongitude = mean.longitude;
    }
    std::vector<double> nn(classes.size(), 0.0), ne(classes.size(), 0.0), ee(classes.size(), 0.0);
    // The second pass subtracts the finished means, which avoids subtracting large sums of
    // squares.
    for (const SampleOutcome& sample : samples) {
        if (sample.sample == 0 || sample.ending != FallEnding::landed) continue;
        const auto c = static_cast<std::size_t>(sample.massClass);
        const double dn = sample.north - summaries[c].meanNorth;
        const double de = sample.east - summaries[c].meanEast;
        nn[c] += dn * dn;
        ne[c] += dn * de;
        ee[c] += de * de;
    }
    for (std::size_t c = 0; c < classes.size(); ++c) {
        MassClassSummary& summary = summaries[c];
        // The divisor is landed - 1, so at least two landings are needed.
        if (summary.landed < 2) continue;
        const double n = summary.landed - 1;
        const double a = nn[c] / n;
        const double b = ne[c] / n;
        const double d = ee[c] / n;
        summary.covarianceNN = a;
        summary.covarianceNE = b;
        summary.covarianceEE = d;
        // Eigenvalues of [[a, b], [b, d]] and the direction of the larger one.
        const double half = 0.5 * (a + d);
        const double root = std::hypot(0.5 * (a - d), b);
        summary.semiMajor = std::sqrt(half + root);
        summary.semiMinor = std::sqrt(std::max(half - root, 0.0));
        double orientation = 0.5 * std::atan2(2.0 * b, a - d) * (180.0 / pi);
        if (orientation < 0.0) orientation += 180.0;
        if (orientation >= 180.0) orientation -= 180.0;
        summary.orientation = orientation;
    }
    return summaries;
}

std::vector<FindMeasure> measureFinds(const FieldInputs& inputs,
                                      const std::vector<MassClassSummary>& classes,
                                      double flightAzimuth) {
    const double latitude = degreesFromRadians(inputs.scenario.lat);
    const double longitude = degreesFromRadians(inputs.scenario.lon);
    const double along = flightAzimuth * (pi / 180.0);
    std::vector<FindMeasure> measures;
    for (const FieldFind& find : inputs.ensemble.finds) {
        FindMeasure measure;
        measure.find = find;
        const Offset offset = offsetBetween(latitude, longitude, find.latitude, find.longitude);
        measure.north = offset.north;
        measure.east = offset.east;
        double best = std::numeric_limits<double>::infinity();
        for (const MassClassSummary& summary : classes) {
            // A find is compared with the mass the class's nominal fall landed with, falling back
            // to the class's starting mass.
            const double landedMass = summary.nominalLanded && summary.nominalFinalMass > 0.0
                                          ? summary.nominalFinalMass
                                          : summary.mass;
            // For example, a 0.03 kg find against classes of 0.01 and 0.1 kg gives gaps ln 3 =
            // 1.10 and ln 3.33 = 1.20, so the first class is chosen. On a tie, the earlier class
            // is kept.
            const double gap = std::fabs(std::log(landedMass) - std::log(find.mass));
            if (gap < best) {
                best = gap;
                measure.massClass = summary.massClass;
            }
        }
        measure.toNominal = measure.toMean = measure.sigmaDistance = notANumber;
        measure.along = measure.across = notANumber;
        // When no class was matched (massClass below 0), every distance stays NaN.
        if (measure.massClass < 0) {
            measures.push_back(measure);
            continue;
        }
        const MassClassSummary& summary = classes[static_cast<std::size_t>(measure.massClass)];
        if (summary.nominalLanded) {
            measure.toNominal = std::hypot(measure.north - summary.nominalNorth,
                                           measure.east - summary.nominalEast);
        }
        const bool haveMean = summary.landed > 0;
        // If no sample landed, the nominal point is the reference. That point is itself NaN when
        // the nominal fall did not land, so along and across come out NaN.
        const double refNorth = haveMean ? summary.meanNorth : summary.nominalNorth;
        const double refEast = haveMean ? summary.meanEast : summary.nominalEast;
        if (haveMean) measure.toMean = std::hypot(measure.north - refNorth, measure.east - refEast);
        const double dn = measure.north - refNorth;
        const double de = measure.east - refEast;
        // Along is positive in the direction of travel, and across is positive to its right.
        // Flying north, along is dn and across is de.
        measure.along = dn * std::cos(along) + de * std::sin(along);
        measure.across = -dn * std::sin(along) + de * std::cos(along);
        const double det = summary.covarianceNN * summary.covarianceEE -
                           summary.covarianceNE * summary.covarianceNE;
        if (summary.landed >= 2 && det > 0.0) {
            // q is the offset's quadratic form with the inverse covariance. For example, variances
            // 4 (north) and 1 (east) with dn = 2 and de = 0 give q = 1 * 4 / 4 = 1, one sigma. A
            // degenerate covariance (det 0) leaves NaN.
            const double q =
                (summary.covarianceEE * dn * dn - 2.0 * summary.covarianceNE * dn * de +
                 summary.covarianceNN * de * de) /
                det;
            measure.sigmaDistance = std::sqrt(q);
        }
        measures.push_back(measure);
    }
    return measures;
}

}  // namespace kestro
