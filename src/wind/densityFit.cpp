// The sea-level temperature tnn fitted to a sounding's densities.
#include "wind/densityFit.h"

#include <algorithm>
#include <cmath>

#include "environment/environmentSample.h"

namespace kestro {

namespace {

struct Search {
    bool found = false;
    double tnn = 0.0;
};

// The least-squares tnn of the points [begin, end), summed in their order.
Search searchTnn(std::vector<DensityPoint>::const_iterator begin,
                 std::vector<DensityPoint>::const_iterator end) {
    Search search;
    double best = INFINITY;
    const int lowest = static_cast<int>(std::lround(fitLowestTnn * 10.0));
    const int highest = static_cast<int>(std::lround(fitHighestTnn * 10.0));
    for (int tenths = lowest; tenths <= highest; ++tenths) {
        const double tnn = tenths / 10.0;
        double sum = 0.0;
        for (auto p = begin; p != end; ++p) {
            const double model = airDensityAt(tnn, p->altitude);
            if (model <= 0.0) {
                sum = INFINITY;
                break;
            }
            const double difference = std::log(model / p->density);
            sum += difference * difference;
        }
        if (sum < best) {
            best = sum;
            search.tnn = tnn;
            search.found = true;
        }
    }
    return search;
}

// tnn of the lower and the upper half of the levels by altitude.
void fitHalves(std::vector<DensityPoint> used, DensityFit& fit) {
    const std::size_t half = (used.size() + 1) / 2;
    if (half < static_cast<std::size_t>(minimumHalfLevels)) return;
    std::stable_sort(used.begin(), used.end(), [](const DensityPoint& a, const DensityPoint& b) {
        return a.altitude < b.altitude;
    });
    const Search lower = searchTnn(used.begin(), used.begin() + static_cast<long>(half));
    const Search upper = searchTnn(used.end() - static_cast<long>(half), used.end());
    if (!lower.found || !upper.found) return;
    fit.halfLevels = static_cast<int>(half);
    fit.lowerTnn = lower.tnn;
    fit.upperTnn = upper.tnn;
    auto atLimit = [](double tnn) { return tnn == fitLowestTnn || tnn == fitHighestTnn; };
    if (atLimit(lower.tnn) || atLimit(upper.tnn)) {
        fit.halfAtLimit = true;
        return;
    }
    fit.spreadFound = true;
    // Both are multiples of 0.1: in tenths, half their difference rounded up.
    const long tenths = std::lround(std::fabs(upper.tnn - lower.tnn) * 10.0);
    fit.tnnSpread = static_cast<double>((tenths + 1) / 2) / 10.0;
}

}  // namespace

DensityFit fitDensityTemperature(const std::vector<DensityPoint>& points,
                                 std::optional<double> top) {
    DensityFit fit;
    std::vector<DensityPoint> used;
    for (const DensityPoint& p : points) {
        if (p.altitude >= 0.0 && (!top || p.altitude <= *top) && p.density > 0.0 &&
            std::isfinite(p.density)) {
            used.push_back(p);
            fit.top = std::max(fit.top, p.altitude);
        }
    }
    fit.levels = static_cast<int>(used.size());
    if (used.empty()) return fit;
    const Search search = searchTnn(used.begin(), used.end());
    if (!search.found) return fit;
    fit.found = true;
    fit.tnn = search.tnn;
    fit.atLimit = fit.tnn == fitLowestTnn || fit.tnn == fitHighestTnn;
    double squares = 0.0;
    for (const DensityPoint& p : used) {
        const double error = 100.0 * (airDensityAt(fit.tnn, p.altitude) / p.density - 1.0);
        squares += error * error;
        if (std::fabs(error) > std::fabs(fit.worstPercent)) {
            fit.worstPercent = error;
            fit.worstAltitude = p.altitude;
        }
    }
    fit.rmsPercent = std::sqrt(squares / static_cast<double>(used.size()));
    fitHalves(std::move(used), fit);
    return fit;
}

bool fitIsPoor(const DensityFit& fit) {
    return fit.found && fit.rmsPercent > poorFitRmsPercent;
}

}  // namespace kestro
