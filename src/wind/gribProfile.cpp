// Forecast and reanalysis grids in GRIB through ecCodes.
#include "wind/gribProfile.h"

#include <eccodes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "base/numberText.h"
#include "wind/windVector.h"

namespace kestro {

namespace {

constexpr double gridTolerance = 1e-9;  // degrees; a point this close to a grid edge is on it

// The interpolated fields of one pressure level at one validity time.
struct PointLevel {
    double u = missingValue;            // m/s toward east
    double v = missingValue;            // m/s toward north
    double height = missingValue;       // m, geopotential height
    double temperature = missingValue;  // K
    double humidity = missingValue;     // relative humidity, fraction (the field r is percent)
};

// Pressure levels by pressure (Pa), and these by validity time (s since 1970).
using LevelsByPressure = std::map<double, PointLevel>;
using FieldsByTime = std::map<std::int64_t, LevelsByPressure>;

struct HandleDeleter {
    void operator()(codes_handle* handle) const { codes_handle_delete(handle); }
};
using Handle = std::unique_ptr<codes_handle, HandleDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void ignoreLog(const codes_context*, int, const char*) {}

std::string stringKey(codes_handle* handle, const char* key) {
    char text[128] = {};
    std::size_t length = sizeof text;
    if (codes_get_string(handle, key, text, &length) != 0) return {};
    return text;
}

std::string describeDegrees(double value) {
    return significantText(value, 6);
}

// Bilinear interpolation of one message's field at the requested point; an empty error on
// success.
struct Interpolated {
    double value = missingValue;
    std::string error;
};

Interpolated interpolateAtPoint(codes_handle* handle, const GribRequest& request) {
    Interpolated result;
    const std::string gridType = stringKey(handle, "gridType");
    if (gridType != "regular_ll") {
        result.error = "grid type " + (gridType.empty() ? std::string("unknown") : gridType) +
                       "; only regular_ll grids are read";
        return result;
    }
    long ni = 0, nj = 0, iNegative = 0, jPositive = 0, jConsecutive = 0, bitmap = 0;
    double lat1 = 0.0, lon1 = 0.0, di = 0.0, dj = 0.0, missing = 0.0;
    int status = 0;
    for (const auto& [key, value] : {std::pair<const char*, long*>{"Ni", &ni},
                                     {"Nj", &nj},
                                     {"iScansNegatively", &iNegative},
                                     {"jScansPositively", &jPositive},
                                     {"jPointsAreConsecutive", &jConsecutive}}) {
        status = status != 0 ? status : codes_get_long(handle, key, value);
    }
    for (const auto& [key, value] :
         {std::pair<const char*, double*>{"latitudeOfFirstGridPointInDegrees", &lat1},
          {"longitudeOfFirstGridPointInDegrees", &lon1},
          {"iDirectionIncrementInDegrees", &di},
          {"jDirectionIncrementInDegrees", &dj}}) {
        status = status != 0 ? status : codes_get_double(handle, key, value);
    }
    if (status != 0) {
        result.error = codes_get_error_message(status);
        return result;
    }
    codes_get_long(handle, "bitmapPresent", &bitmap);
    codes_get_double(handle, "missingValue", &missing);
    if (ni < 1 || nj < 1 || ni > 1000000 || nj > 1000000 || jConsecutive != 0 || !(di >= 0.0) ||
        !(dj >= 0.0) || (ni > 1 && di == 0.0) || (nj > 1 && dj == 0.0)) {
        result.error = "grid description not supported (Ni, Nj, increments or scanning mode)";
        return result;
    }
    std::size_t size = 0;
    if ((status = codes_get_size(handle, "values", &size)) != 0) {
        result.error = codes_get_error_message(status);
        return result;
    }
    if (size != static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj)) {
        result.error = "the field has " + std::to_string(size) + " values, the grid " +
                       std::to_string(ni * nj);
        return result;
    }
    std::vector<double> values(size);
    if ((status = codes_get_double_array(handle, "values", values.data(), &size)) != 0) {
        result.error = codes_get_error_message(status);
        return result;
    }

    // Column position: east of the first column, within one turn.
    double x = iNegative != 0 ? lon1 - request.longitude : request.longitude - lon1;
    x = std::fmod(x, 360.0);
    if (x < 0.0) x += 360.0;
    const bool global = ni > 1 && static_cast<double>(ni) * di >= 360.0 - gridTolerance;
    const double lastX = static_cast<double>(ni - 1) * di;
    if (!global && x > lastX + gridTolerance) {
        if (x > 360.0 - gridTolerance) {
            x = 0.0;  // a hair west of the first column: on it
        } else {
            result.error = "longitude " + describeDegrees(request.longitude) +
                           " outside the grid (" + describeDegrees(lon1) + " to " +
                           describeDegrees(iNegative != 0 ? lon1 - lastX : lon1 + lastX) + ")";
            return result;
        }
    }
    const double y = jPositive != 0 ? request.latitude - lat1 : lat1 - request.latitude;
    const double lastY = static_cast<double>(nj - 1) * dj;
    if (!(y >= -gridTolerance && y <= lastY + gridTolerance)) {
        result.error = "latitude " + describeDegrees(request.latitude) + " outside the grid (" +
                       describeDegrees(lat1) + " to " +
                       describeDegrees(jPositive != 0 ? lat1 + lastY : lat1 - lastY) + ")";
        return result;
    }
    const double fi =
        ni > 1 ? std::min(x / di, global ? static_cast<double>(ni) : lastX / di) : 0.0;
    const double fj = nj > 1 ? std::clamp(y / dj, 0.0, static_cast<double>(nj - 1)) : 0.0;
    long i0 = static_cast<long>(std::floor(fi));
    long j0 = static_cast<long>(std::floor(fj));
    if (!global) i0 = std::min(i0, std::max(ni - 2, 0L));
    j0 = std::min(j0, std::max(nj - 2, 0L));
    const double a = fi - static_cast<double>(i0);  // weight of the next column
    const double b = fj - static_cast<double>(j0);  // weight of the next row
    const long i1 = ni == 1 ? i0 : (i0 + 1) % ni;
    const long j1 = nj == 1 ? j0 : j0 + 1;
    i0 %= ni;
    auto at = [&](long i, long j, double weight) {
        const double v = values[static_cast<std::size_t>(j * ni + i)];
        if (weight == 0.0) return 0.0;
        if (bitmap != 0 && v == missing) return missingValue;
        return weight * v;
    };
    result.value = at(i0, j0, (1.0 - a) * (1.0 - b)) + at(i1, j0, a * (1.0 - b)) +
                   at(i0, j1, (1.0 - a) * b) + at(i1, j1, a * b);
    return result;
}

double blend(double early, double late, double weight) {
    return early + (late - early) * weight;
}

}  // namespace

Sounding readGribProfile(const std::string& path, const GribRequest& request) {
    Sounding sounding;
    codes_context_set_logging_proc(codes_context_get_default(), ignoreLog);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return failSounding(sounding, 0, "cannot open");

    FieldsByTime fields;
    long messages = 0;
    long skipped = 0;
    bool anyWind = false;
    while (true) {
        int status = 0;
        Handle handle(codes_handle_new_from_file(nullptr, file.get(), PRODUCT_GRIB, &status));
        if (!handle) {
            if (status == 0 || status == CODES_END_OF_FILE) break;
            return failSounding(
                sounding, 0,
                "message " + std::to_string(messages + 1) + ": " + codes_get_error_message(status));
        }
        ++messages;
        const std::string name = stringKey(handle.get(), "shortName");
        const std::string levelType = stringKey(handle.get(), "typeOfLevel");
        const bool wanted =
            name == "u" || name == "v" || name == "gh" || name == "z" || name == "t" || name == "r";
        const bool hectopascal = levelType == "isobaricInhPa";
        if (!wanted || (!hectopascal && levelType != "isobaricInPa")) {
            ++skipped;
            continue;
        }
        long level = 0, date = 0, hourMinute = 0;
        if ((status = codes_get_long(handle.get(), "level", &level)) != 0 ||
            (status = codes_get_long(handle.get(), "validityDate", &date)) != 0 ||
            (status = codes_get_long(handle.get(), "validityTime", &hourMinute)) != 0) {
            return failSounding(
                sounding, 0,
                "message " + std::to_string(messages) + ": " + codes_get_error_message(status));
        }
        SoundingTime time;
        time.year = static_cast<int>(date / 10000);
        time.month = static_cast<int>(date / 100 % 100);
        time.day = static_cast<int>(date % 100);
        time.hour = static_cast<int>(hourMinute / 100);
        time.minute = static_cast<int>(hourMinute % 100);
        const Interpolated point = interpolateAtPoint(handle.get(), request);
        if (!point.error.empty()) {
            return failSounding(
                sounding, 0,
                "message " + std::to_string(messages) + " (" + name + "): " + point.error);
        }
        const double pressure = static_cast<double>(level) * (hectopascal ? 100.0 : 1.0);
        PointLevel& stored = fields[secondsSinceEpoch(time)][pressure];
        if (name == "u") stored.u = point.value;
        if (name == "v") stored.v = point.value;
        if (name == "gh") stored.height = point.value;
        if (name == "z" && std::isnan(stored.height)) stored.height = point.value / standardGravity;
        if (name == "t") stored.temperature = point.value;
        if (name == "r") stored.humidity = point.value * 0.01;
        anyWind = anyWind || name == "u" || name == "v";
    }
    if (messages == 0) return failSounding(sounding, 0, "no GRIB message");
    if (!anyWind) {
        return failSounding(
            sounding, 0,
            "no wind (u and v) on pressure levels in " + std::to_string(messages) + " messages");
    }
    if (skipped > 0) {
        sounding.notes.push_back(
            {{},
             0,
             std::to_string(skipped) + " messages of other variables or level types skipped"});
    }

    // The time: the requested one, or the earliest of the file.
    const std::int64_t first = fields.begin()->first;
    const std::int64_t last = fields.rbegin()->first;
    std::int64_t wanted = first;
    if (request.time) {
        wanted = secondsSinceEpoch(*request.time);
        if (wanted < first || wanted > last) {
            return failSounding(sounding, 0,
                                "time " + describeTime(*request.time) +
                                    " outside the file's validity times (" +
                                    describeTime(timeFromSeconds(first)) + " to " +
                                    describeTime(timeFromSeconds(last)) + ")");
        }
    } else if (fields.size() > 1) {
        sounding.notes.push_back({{},
                                  0,
                                  "the file holds " + std::to_string(fields.size()) +
                                      " validity times; using the earliest, " +
                                      describeTime(timeFromSeconds(first)) +
                                      " (choose one with --time)"});
    }
    auto later = fields.lower_bound(wanted);  // at or after the time; exists as wanted <= last
    LevelsByPressure chosen;
    if (later->first == wanted) {
        chosen = later->second;
    } else {
        const auto earlier = std::prev(later);
        const double weight = static_cast<double>(wanted - earlier->first) /
                              static_cast<double>(later->first - earlier->first);
        if (request.blend == TimeBlend::nearest) {
            const auto nearest = weight <= 0.5 ? earlier : later;
            chosen = nearest->second;
            sounding.notes.push_back({{},
                                      0,
                                      "using the fields of the nearest time, " +
                                          describeTime(timeFromSeconds(nearest->first))});
        } else {
            for (const auto& [pressure, early] : earlier->second) {
                const auto match = later->second.find(pressure);
                if (match == later->second.end()) continue;
                const PointLevel& late = match->second;
                chosen[pressure] = {blend(early.u, late.u, weight), blend(early.v, late.v, weight),
                                    blend(early.height, late.height, weight),
                                    blend(early.temperature, late.temperature, weight),
                                    blend(early.humidity, late.humidity, weight)};
            }
            sounding.notes.push_back({{},
                                      0,
                                      "linear in time between " +
                                          describeTime(timeFromSeconds(earlier->first)) + " and " +
                                          describeTime(timeFromSeconds(later->first))});
        }
    }
    for (auto level = chosen.rbegin(); level != chosen.rend(); ++level) {
        const PointLevel& p = level->second;
        SoundingLevel out;
        out.pressure = level->first;
        out.height = p.height;
        out.temperature = p.temperature;
        out.humidity = p.humidity;
        if (std::isfinite(p.u) && std::isfinite(p.v)) {
            const WindFrom wind = windFromComponents(p.u, p.v);
            out.direction = wind.direction;
            out.speed = wind.speed;
        }
        sounding.levels.push_back(out);
    }
    return sounding;
}

}  // namespace kestro
