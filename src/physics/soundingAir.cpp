#include "physics/soundingAir.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "base/numberText.h"
#include "physics/humidAir.h"
#include "physics/standardAtmosphere.h"

namespace kestro {

namespace {

// Rows a file may hold: a fine sounding has some thousands, and the limit bounds the memory a
// hostile file takes (as kestro-wind's readers bound their levels).
constexpr std::size_t mostSoundingAirRows = 200000;

constexpr double coldestAir = 150.0;      // K
constexpr double warmestAir = 350.0;      // K
constexpr double pressureLatitude = 4.0;  // the factor a row's pressure may lie off the standard's

// m/s from K: the speed of sound of dry air with the standard's gas constant and ratio of heat
// capacities. Vapour raises it by under 0.3 % at the humidity of the warmest ground air, which
// moves the drag coefficient by far less than the curves' own uncertainty.
double soundSpeedOf(double temperature) {
    return std::sqrt(usaHeatCapacityRatio * usaGasConstant * temperature / usaMolecularWeight);
}

double vapourOf(double temperature, double humidity) {
    return std::isnan(humidity) ? 0.0 : vapourPressureFromRelativeHumidity(temperature, humidity);
}

SoundingAirSample sampleOf(double temperature, double pressure, double humidity) {
    SoundingAirSample s;
    s.temperature = temperature;
    s.density = humidAirDensity(temperature, pressure, vapourOf(temperature, humidity));
    s.speedOfSound = soundSpeedOf(temperature);
    s.dynamicViscosity = sutherlandViscosity(temperature);
    return s;
}

// The standard's height (m) whose pressure is `pressure`, by bisection: the pressure falls
// strictly with height from -5 km to far above any sounding.
double standardHeightOfPressure(double pressure) {
    double low = -5000.0, high = 150000.0;
    for (int i = 0; i < 200 && high - low > 1e-6; ++i) {
        const double middle = 0.5 * (low + high);
        if (standardAtmosphere(middle).pressure > pressure) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return 0.5 * (low + high);
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r';
}

// The numbers of one line; false when a field is not a number.
bool numbersOf(std::string_view line, double (&numbers)[5], int& count) {
    count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSeparator(line[at])) ++at;
        if (at == line.size()) break;
        std::size_t end = at;
        while (end < line.size() && !isSeparator(line[end])) ++end;
        if (count == 5) return false;
        std::string_view field = line.substr(at, end - at);
        double value = 0.0;
        if (field == "nan" || field == "NaN" || field == "NAN") {
            value = std::nan("");
        } else {
            if (field.front() == '+') field.remove_prefix(1);
            const auto [stop, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc{} || stop != field.data() + field.size() ||
                !std::isfinite(value)) {
                return false;
            }
        }
        numbers[count++] = value;
        at = end;
    }
    return true;
}

}  // namespace

double relativeHumidityFromDewPoint(double temperature, double dewPoint) {
    return vapourPressureFromDewPoint(dewPoint) / saturationVapourPressure(temperature);
}

std::string soundingAirText(const std::vector<SoundingAirRow>& rows) {
    std::string text =
        "# altitude temperature pressure humidity\n"
        "# m above the ground, K, Pa, relative humidity 0 to 1 (nan: none in the source)\n";
    for (const SoundingAirRow& row : rows) {
        appendDecimalsWithoutMinusZero(text, row.altitude, 2);
        text += ' ';
        appendDecimalsWithoutMinusZero(text, row.temperature, 2);
        text += ' ';
        appendDecimalsWithoutMinusZero(text, row.pressure, 1);
        text += ' ';
        appendDecimalsWithoutMinusZero(text, row.humidity, 4);
        text += '\n';
    }
    return text;
}

bool readSoundingAir(const std::string& text, SoundingAir& air, long& faultLine,
                     std::string& fault) {
    air = SoundingAir{};
    long lineNumber = 0;
    std::size_t start = 0;
    auto fail = [&](long line, std::string why) {
        faultLine = line;
        fault = std::move(why);
        return false;
    };
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++lineNumber;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        double n[5] = {};
        int count = 0;
        if (!numbersOf(line, n, count) || count < 3 || count > 4 || std::isnan(n[0]) ||
            std::isnan(n[1]) || std::isnan(n[2])) {
            return fail(lineNumber,
                        "not a row of altitude (m), temperature (K), pressure (Pa) and an "
                        "optional relative humidity (0 to 1 or nan): '" +
                            std::string(line.substr(0, 60)) + "'");
        }
        if (air.rows.size() == mostSoundingAirRows) {
            return fail(lineNumber, "more than 200000 rows of air");
        }
        SoundingAirRow row{n[0], n[1], n[2], count == 4 ? n[3] : std::nan("")};
        if (!(row.temperature > 0.0)) return fail(lineNumber, "temperature not above 0 K");
        if (!(row.pressure > 0.0)) return fail(lineNumber, "pressure not above 0 Pa");
        // The air below 86 km is never colder than about 170 K (the summer mesopause) nor warmer
        // than about 330 K (the hottest ground): outside 150..350 K the column is degrees
        // Celsius, or another column.
        if (!(row.temperature >= coldestAir && row.temperature <= warmestAir)) {
            return fail(lineNumber, "temperature " + shortestText(row.temperature) +
                                        " K is not air's (150 to 350 K; degrees Celsius?)");
        }
        // Weather moves the pressure at a height by a few per cent of the standard's; a factor
        // of 4 also allows a zero up to 9 km above sea level. hPa or kPa are 100 and 1000 times
        // off.
        const double standard = standardAtmosphere(row.altitude).pressure;
        if (!(row.pressure >= standard / pressureLatitude &&
              row.pressure <= standard * pressureLatitude)) {
            return fail(lineNumber, "pressure " + shortestText(row.pressure) + " Pa at " +
                                        shortestText(row.altitude) +
                                        " m is far from the standard atmosphere's " +
                                        decimalsText(standard, 0) + " Pa (hPa or kPa?)");
        }
        if (!std::isnan(row.humidity) && !(row.humidity >= 0.0 && row.humidity <= 1.0)) {
            return fail(lineNumber, "relative humidity outside 0 to 1 (a percentage?)");
        }
        if (!air.rows.empty() && !(row.altitude > air.rows.back().altitude)) {
            return fail(lineNumber, "altitudes do not ascend");
        }
        if (!air.rows.empty() && !(row.pressure < air.rows.back().pressure)) {
            return fail(lineNumber, "pressure does not fall with altitude");
        }
        air.rows.push_back(row);
        air.logPressure.push_back(std::log(row.pressure));
    }
    if (air.rows.size() < 2) return fail(0, "fewer than two rows of air");
    const SoundingAirRow& top = air.rows.back();
    air.joinHeight = standardHeightOfPressure(top.pressure);
    const StandardAtmosphereSample standard = standardAtmosphere(air.joinHeight);
    air.topDensityRatio =
        sampleOf(top.temperature, top.pressure, top.humidity).density / standard.density;
    air.topTemperatureShift = top.temperature - standard.temperature;
    return true;
}

SoundingAirSample soundingAirAt(const SoundingAir& air, double altitude) {
    const std::vector<SoundingAirRow>& rows = air.rows;
    const SoundingAirRow& top = rows.back();
    if (altitude > top.altitude) {
        const double above = altitude - top.altitude;
        const double s = std::min(above / soundingAirJoinDepth, 1.0);
        const double fade = 1.0 - s * s * (3.0 - 2.0 * s);  // 1 at the top, 0 from the join's end
        const StandardAtmosphereSample standard = standardAtmosphere(air.joinHeight + above);
        SoundingAirSample sample;
        sample.temperature = standard.temperature + air.topTemperatureShift * fade;
        sample.density = standard.density * (1.0 + (air.topDensityRatio - 1.0) * fade);
        sample.speedOfSound = soundSpeedOf(sample.temperature);
        sample.dynamicViscosity = sutherlandViscosity(sample.temperature);
        return sample;
    }
    // The layer [i, i + 1] holding the altitude; the lowest one below the first row.
    const auto upper =
        std::upper_bound(rows.begin(), rows.end(), altitude,
                         [](double a, const SoundingAirRow& row) { return a < row.altitude; });
    std::size_t i = upper == rows.begin() ? 0 : static_cast<std::size_t>(upper - rows.begin()) - 1;
    i = std::min(i, rows.size() - 2);
    const SoundingAirRow& low = rows[i];
    const SoundingAirRow& high = rows[i + 1];
    const double w = (altitude - low.altitude) / (high.altitude - low.altitude);
    const double temperature = low.temperature + (high.temperature - low.temperature) * w;
    const double pressure =
        std::exp(air.logPressure[i] + (air.logPressure[i + 1] - air.logPressure[i]) * w);
    double humidity = std::nan("");
    if (!std::isnan(low.humidity) && !std::isnan(high.humidity)) {
        humidity = std::clamp(low.humidity + (high.humidity - low.humidity) * w, 0.0, 1.0);
    } else if (!std::isnan(low.humidity)) {
        humidity = low.humidity;
    } else if (!std::isnan(high.humidity)) {
        humidity = high.humidity;
    }
    return sampleOf(temperature, pressure, humidity);
}

}  // namespace kestro
