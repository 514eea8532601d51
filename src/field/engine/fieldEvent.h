// The event file of a strewn field: a scenario in kestro's own syntax, read by the scenario
// reader so that the nominal fall is the one `kestro RUN` flies, plus the ensemble keys that
// `kestro RUN` ignores. Reading it judges every line and says what is wrong where.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/fault.h"
#include "environment/windProfile.h"
#include "field/engine/fieldTypes.h"
#include "physics/soundingAir.h"
#include "settings/precisionSettings.h"
#include "settings/scenarioParameters.h"

namespace kestro {

// The 1-sigma of a profile row's wind, each horizontal component on its own.
struct WindSigmaRow {
    double east = 0.0;   // m/s
    double north = 0.0;  // m/s
};

// Everything a strewn field is flown from, as understood.
struct FieldInputs {
    std::string eventPath;
    std::string precisionPath;  // the Kestro.ini read, or empty when there was none
    std::string windPath;       // the wind profile read (as the event names it), or empty
    PrecisionSettings precision;
    ScenarioParameters scenario;           // the nominal scenario as the scenario reader leaves it
    std::vector<WindProfileRow> windRows;  // rows in use; empty with the constant wind
    FieldEnsemble ensemble;
    // m/s, the 1-sigma of the east and north wind at each row of windRows (windsigma or wind2);
    // empty when neither is given.
    std::vector<WindSigmaRow> windSigmaRows;
    double nominalDensity = 0.0;  // kg/m^3, from the scenario's mass and diameter
    // What the scenario checks found that does not stop the flight, for the user to read.
    std::vector<Fault> warnings;
    // FNV-1a hash of the bytes of the event, precision settings and wind profile read, so that
    // the shards of one strewn field can be told from those of another.
    std::uint64_t fingerprint = 0;
    // The sounding's air of the event's air key, read once and shared read-only by every fall;
    // null without the key.
    std::shared_ptr<const SoundingAir> air;
};

// A mass class of the fall line: start mass and the diameter that the density gives it.
struct MassClass {
    double mass = 0.0;            // kg
    double diameter = 0.0;        // mm, as a scenario file would state it
    double diameterMetres = 0.0;  // m, what the scenario reader makes of that diameter
    double density = 0.0;         // kg/m^3
};

// The ensemble keys, each with its unit and default, for the documentation and the checker.
struct FieldKey {
    const char* name;
    const char* unit;
    const char* meaning;
};
extern const FieldKey fieldKeys[];
extern const int fieldKeyCount;

// Reads the event at `eventPath`. The precision settings come from `precisionPath` when it is
// not empty (then it must be readable), else from "Kestro.ini" in the folder when that is a
// regular file, as `kestro RUN` reads it. Relative paths (the event's, the precision settings',
// the wind profile the event names) are taken from `folder`; an empty one is the working
// directory. The paths kept in `inputs` are the event's and precision settings' as read, and the
// wind profile's as the event names it. The scenario checks of kestro-check run on
// the same files: their errors refuse the event, their warnings are kept in inputs.warnings.
// False, with the faults in `errors` (one per line at most), when anything cannot be read, is
// out of range or is refused by the checks. The event and the precision settings are each read
// once: the readers parse those bytes, and the fingerprint is taken over the same bytes.
bool readFieldInputs(const std::string& eventPath, const std::string& precisionPath,
                     FieldInputs& inputs, std::vector<Fault>& errors,
                     const std::string& folder = {});

// The mass classes, lightest first: `massCount` masses log-spaced from the lowest to the
// highest (both exact), each with the diameter of a sphere of the class density.
std::vector<MassClass> massClassesOf(const FieldInputs& inputs);

// Diameter (mm) of a sphere of `mass` (kg) and `density` (kg/m^3), and the density of a sphere
// of `mass` and diameter `diameterMm`, both as the body model computes volumes.
double sphereDiameterMm(double mass, double density);
double sphereDensity(double mass, double diameterMm);

}  // namespace kestro
