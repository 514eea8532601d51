#include "physics/standardAtmosphere.h"

#include <cmath>

#include "base/constants.h"

namespace kestro {
namespace {

// One layer of the standard: linear molecular-scale temperature in geopotential height.
struct AtmosphereLayer {
    double baseHeight;       // m', geopotential height of the layer's base (Table 4)
    double lapseRate;        // K/m', L_b (Table 4)
    double baseTemperature;  // K, T_M at the base
    double basePressure;     // Pa, at the base
};

// Base pressures: the standard's formulas (equations 33a and 33b) carried from 101325 Pa up
// through each layer in 40-digit decimal arithmetic (Python's decimal module) and rounded to the
// nearest double, so that the pressure is continuous at every base to the last bits. The
// standard prints them rounded: 22632.06, 5474.889, 868.0187, 110.9063, 66.93887, 3.956420,
// 0.3733836 Pa.
constexpr AtmosphereLayer layers[] = {
    {0.0, -0.0065, 288.15, 101325.0},
    {11000.0, 0.0, 216.65, 22632.063973462930},
    {20000.0, 0.001, 216.65, 5474.8886696777796},
    {32000.0, 0.0028, 228.65, 868.01868475522733},
    {47000.0, 0.0, 270.65, 110.90630555496588},
    {51000.0, -0.0028, 270.65, 66.938873118687266},
    {71000.0, -0.002, 214.65, 3.9564204280407287},
    // From 84 852 m' (86 km geometric) isothermal, continued upwards (see the header).
    {84852.0, 0.0, 186.946, 0.37338358997621578},
};
constexpr int layerCount = sizeof layers / sizeof layers[0];

// g0 * M0 / R*, K/m': the hydrostatic exponent's constant.
constexpr double gravityOverGasConstant = standardGravity * usaMolecularWeight / usaGasConstant;

}  // namespace

double geopotentialHeight(double geometricHeight) {
    return usaEarthRadius * geometricHeight / (usaEarthRadius + geometricHeight);
}

double standardLayerBase(int index) {
    static_assert(layerCount == standardLayerBaseCount + 1);
    const double h = layers[index + 1].baseHeight;
    return usaEarthRadius * h / (usaEarthRadius - h);  // the geometric height of geopotential h
}

double sutherlandViscosity(double temperature) {
    return sutherlandBeta * temperature * std::sqrt(temperature) /
           (temperature + sutherlandConstant);
}

StandardAtmosphereSample standardAtmosphere(double geometricHeight) {
    const double h = geopotentialHeight(geometricHeight);
    // The layer whose base is the highest at or below h; below 0 the first (continued down).
    int index = 0;
    while (index + 1 < layerCount && h >= layers[index + 1].baseHeight) ++index;
    const AtmosphereLayer& layer = layers[index];
    const double dh = h - layer.baseHeight;

    StandardAtmosphereSample air;
    if (layer.lapseRate == 0.0) {
        air.temperature = layer.baseTemperature;
        air.pressure =
            layer.basePressure * std::exp(-gravityOverGasConstant * dh / layer.baseTemperature);
    } else {
        air.temperature = layer.baseTemperature + layer.lapseRate * dh;
        air.pressure = layer.basePressure * std::pow(layer.baseTemperature / air.temperature,
                                                     gravityOverGasConstant / layer.lapseRate);
    }
    // rho = P M0 / (R* T_M) and c = sqrt(gamma R* T_M / M0): with T_M the molecular weight
    // stays M0, as the standard defines both below 86 km.
    air.density = air.pressure * usaMolecularWeight / (usaGasConstant * air.temperature);
    air.speedOfSound =
        std::sqrt(usaHeatCapacityRatio * usaGasConstant * air.temperature / usaMolecularWeight);
    air.dynamicViscosity = sutherlandViscosity(air.temperature);
    return air;
}

}  // namespace kestro
