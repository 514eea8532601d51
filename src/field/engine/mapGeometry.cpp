#include "field/engine/mapGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/constants.h"

namespace kestro {

bool sampleLanded(const SampleOutcome& sample) {
    return sample.ending == FallEnding::landed && std::isfinite(sample.north) &&
           std::isfinite(sample.east) && std::isfinite(sample.latitude) &&
           std::isfinite(sample.longitude);
}

double startMassOf(const FieldReport& report, const SampleOutcome& sample) {
    const auto c = static_cast<std::size_t>(sample.massClass);
    return c < report.classes.size() ? report.classes[c].mass
                                     : std::numeric_limits<double>::quiet_NaN();
}

std::int64_t kmlDrawStride(const FieldReport& report, KmlSamples which) {
    if (which == KmlSamples::none) return 0;
    if (which == KmlSamples::all) return 1;
    // Draws per class (the largest class's count) and classes, from the samples themselves.
    std::vector<std::int64_t> perClass(report.classes.size(), 0);
    std::int64_t draws = 0;
    for (const SampleOutcome& sample : report.samples) {
        if (sample.sample == 0) continue;
        ++draws;
        const auto c = static_cast<std::size_t>(sample.massClass);
        if (c < perClass.size()) ++perClass[c];
    }
    if (draws <= thinKmlDraws) return 1;
    // Each class keeps ceil(n / k) of its n draws; the least k whose sum fits.
    const auto kept = [&perClass](std::int64_t k) {
        std::int64_t sum = 0;
        for (const std::int64_t n : perClass) sum += (n + k - 1) / k;
        return sum;
    };
    std::int64_t stride = (draws + thinKmlDraws - 1) / thinKmlDraws;
    while (kept(stride) > thinKmlDraws) ++stride;
    return stride;
}

bool kmlShowsSample(const SampleOutcome& sample, std::int64_t stride) {
    if (sample.sample == 0) return true;
    return stride > 0 && (sample.sample - 1) % stride == 0;
}

bool classHasEllipse(const MassClassSummary& summary) {
    return summary.landed >= 2 && std::isfinite(summary.semiMajor) &&
           std::isfinite(summary.semiMinor) && std::isfinite(summary.orientation) &&
           std::isfinite(summary.meanNorth) && std::isfinite(summary.meanEast) &&
           summary.semiMinor >= smallestSemiMinor;
}

std::vector<Offset> ellipseOffsets(const MassClassSummary& summary, double sigmas) {
    const double major = sigmas * summary.semiMajor;
    const double minor = sigmas * summary.semiMinor;
    const double theta = summary.orientation / degreesPerRadian;
    // Unit vectors (east, north): u along the major axis at the azimuth theta, v a quarter turn
    // counter-clockwise from u, so that the ring runs counter-clockwise (u x v = +1).
    const double uEast = std::sin(theta), uNorth = std::cos(theta);
    const double vEast = -uNorth, vNorth = uEast;
    std::vector<Offset> ring;
    ring.reserve(ellipseVertices);
    for (int i = 0; i < ellipseVertices; ++i) {
        const double t = 2.0 * pi * i / ellipseVertices;
        const double a = major * std::cos(t), b = minor * std::sin(t);
        ring.push_back({summary.meanNorth + a * uNorth + b * vNorth,
                        summary.meanEast + a * uEast + b * vEast});
    }
    return ring;
}

std::vector<GridCell> probabilityGrid(const FieldReport& report, double cellSize) {
    std::vector<GridCell> cells;
    if (!(cellSize > 0.0) || !std::isfinite(cellSize)) return cells;
    std::map<std::pair<long, long>, GridCell> byIndex;  // ordered: rows, then columns
    int total = 0;
    for (const SampleOutcome& sample : report.samples) {
        if (sample.sample < 1 || !sampleLanded(sample)) continue;
        const double row = std::floor(sample.north / cellSize);
        const double column = std::floor(sample.east / cellSize);
        // A landing a billion cells away is no place to search; it would overflow the index.
        if (std::fabs(row) > 1e9 || std::fabs(column) > 1e9) continue;
        const std::pair<long, long> key{static_cast<long>(row), static_cast<long>(column)};
        GridCell& cell = byIndex[key];
        const double mass = startMassOf(report, sample);
        if (cell.count == 0) {
            cell.row = key.first;
            cell.column = key.second;
            cell.south = row * cellSize;
            cell.west = column * cellSize;
            cell.lightest = mass;
            cell.heaviest = mass;
        }
        cell.lightest = std::min(cell.lightest, mass);
        cell.heaviest = std::max(cell.heaviest, mass);
        ++cell.count;
        ++total;
    }
    cells.reserve(byIndex.size());
    for (auto& entry : byIndex) {
        entry.second.share = static_cast<double>(entry.second.count) / total;
        cells.push_back(entry.second);
    }
    return cells;
}

MassRange massRange(const FieldReport& report) {
    MassRange range;
    bool first = true;
    for (const MassClassSummary& summary : report.classes) {
        if (!(summary.mass > 0.0) || !std::isfinite(summary.mass)) continue;
        range.lightest = first ? summary.mass : std::min(range.lightest, summary.mass);
        range.heaviest = first ? summary.mass : std::max(range.heaviest, summary.mass);
        first = false;
    }
    return range;
}

double massScalePosition(double mass, const MassRange& range) {
    if (!(range.heaviest > range.lightest) || !(range.lightest > 0.0) || !(mass > 0.0)) return 0.5;
    const double position =
        std::log(mass / range.lightest) / std::log(range.heaviest / range.lightest);
    return std::clamp(position, 0.0, 1.0);
}

Colour scaleColour(double position) {
    // Stops of the viridis map at 0, 0.22, 0.44, 0.66 and 0.88 of its length.
    static constexpr Colour stops[] = {{0.267, 0.005, 0.329},
                                       {0.255, 0.255, 0.529},
                                       {0.153, 0.498, 0.557},
                                       {0.196, 0.714, 0.478},
                                       {0.647, 0.855, 0.208}};
    constexpr int last = static_cast<int>(std::size(stops)) - 1;
    const double x = std::clamp(std::isfinite(position) ? position : 0.5, 0.0, 1.0) * last;
    const int i = std::min(static_cast<int>(x), last - 1);
    const double f = x - i;
    const Colour& a = stops[i];
    const Colour& b = stops[i + 1];
    return {a.red + (b.red - a.red) * f, a.green + (b.green - a.green) * f,
            a.blue + (b.blue - a.blue) * f};
}

std::string massLabel(double kilograms) {
    std::string text;
    // Three significant digits; from 100 up the integer, so that no exponent form appears.
    const auto threeDigits = [&text](double value) {
        if (value >= 99.95) {
            appendDecimals(text, value, 0);
        } else {
            appendSignificant(text, value, 3);
        }
    };
    const double grams = kilograms * 1000.0;
    if (grams < 999.5) {
        threeDigits(grams);
        text += " g";
    } else {
        threeDigits(kilograms);
        text += " kg";
    }
    return text;
}

std::string cleanText(const std::string& text) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            const bool control = lead < 0x20 || lead == 0x7F;
            out += control && lead != '\t' && lead != '\n' && lead != '\r'
                       ? ' '
                       : static_cast<char>(lead);
            ++i;
            continue;
        }
        // Length and smallest code point of a sequence by its lead byte (RFC 3629).
        std::size_t length = 0;
        unsigned long code = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1Fu, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0Fu, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07u, smallest = 0x10000;
        }
        bool valid = length > 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0u) == 0x80u;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        valid =
            valid && code >= smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

}  // namespace kestro
