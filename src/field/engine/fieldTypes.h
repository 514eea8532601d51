// The records of a strewn field: the event as understood, each sample's drawn inputs and end
// state, the statistics per mass class, the finds measured against them, the nominal track.
// Plain values, so that a shard's slice, a merged run and an unsplit run compare as data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fault.h"
#include "field/engine/fieldSearch.h"
#include "flight/fall.h"

namespace kestro {

// One-sigma uncertainties of an event; 0 leaves a quantity at its nominal value.
struct FieldUncertainties {
    double position = 0.0;         // m, horizontal start position, each of north and east
    double altitude = 0.0;         // m, start altitude
    double speed = 0.0;            // m/s, start speed
    double inclination = 0.0;      // degrees
    double azimuth = 0.0;          // degrees
    double dragCoefficient = 0.0;  // fraction of the drag coefficient
    double density = 0.0;          // fraction of the body density
    double windSpeed = 0.0;        // fraction of the wind speed
    double windDirection = 0.0;    // degrees
    bool windPerRow = false;       // draw the wind of every profile row on its own
    double tnn = 0.0;              // K, the sea-level temperature tnn of the density model
    double cubicity = 0.0;         // of the shape, 0 sphere .. 1 cube (drawn values kept in 0..1)
    double tumble = 0.0;           // of the frontal-area factor (drawn values kept in 0.5..2)
};

// A recovered stone.
struct FieldFind {
    double latitude = 0.0;   // degrees, WGS84
    double longitude = 0.0;  // degrees, WGS84
    double mass = 0.0;       // kg
    std::string label;       // free text from the event file
    int line = 0;            // line of the event file
};

// The wind's uncertainty by height: a 1-sigma per profile row, drawn per sample as a sequence
// correlated over height (exp(-|dz| / correlation)) and added to each row's wind vector.
struct WindByHeight {
    std::string path;               // the windsigma or wind2 file as the event names it; "": none
    bool secondProfile = false;     // `path` is a second profile (wind2), not rows of sigma
    double correlation = 2000.0;    // m, e-folding length of the correlation over height
    bool correlationGiven = false;  // windcorrelation given (refused without a file)
};
// The frontal-area factor of a tumbling stone (tumble, and every drawn value) is held to
// 0.5..2. A convex body averaged over all orientations shows a quarter of its surface (Cauchy):
// a tumbling cube 1.5 times its face, the face the cube curve is referred to, and a cube corner on
// sqrt(3) = 1.73 times; 2 leaves room above that for an elongated stone. 0.5 is its reciprocal: a
// stone flying stably with its smallest side forward, half the reference area.
constexpr double smallestTumbleFactor = 0.5;
constexpr double largestTumbleFactor = 2.0;

// What the event file asks for beyond the nominal fall.
struct FieldEnsemble {
    std::string name;          // event name for titles and the run record
    double lowestMass = 0.0;   // kg, lightest mass class
    double highestMass = 0.0;  // kg, heaviest mass class
    int massCount = 1;         // mass classes, log-spaced from lowest to highest
    double density = 0.0;      // kg/m^3 of every mass class; 0: the nominal body density
    int samples = 0;           // Monte Carlo samples per mass class (besides the nominal one)
    std::uint64_t seed = 1;    // master seed of every random number
    FieldUncertainties sigma;  // one-sigma uncertainties
    // Shape between the sphere (0) and the cube (1), flown by the published drag curves
    // (--physics full or drag); the seed model's drag has no shape.
    double cubicity = 0.0;
    std::string air;    // the air key's file as the event names it (the sounding's air), or empty
    std::string shape;  // the shape key's name (sphere, cube) when given, setting the cubicity
    // Factor on the frontal area of a tumbling, irregular stone, for the same curves (1: the
    // cross-section the curves are referred to).
    double tumble = 1.0;
    // Above a wind profile that ends below the start, fly on in its top row's wind; otherwise
    // such a profile is refused.
    bool holdWindAboveTop = false;
    WindByHeight windByHeight;
    // m above mean sea level of the zero of the altitudes (alt, the wind profile's rows): where
    // a DEM's heights are measured from, and what the standard atmosphere and normal gravity add
    // to an altitude. 0, the zero at sea level, unless given.
    double elevation = 0.0;
    bool elevationGiven = false;
    std::vector<FieldFind> finds;
};

// The inputs one sample flew with (after drawing), in the units of the event file.
struct SampleInputs {
    double mass = 0.0;                // kg
    double diameter = 0.0;            // mm
    double density = 0.0;             // kg/m^3
    double startNorth = 0.0;          // m, start offset from the event's launch point
    double startEast = 0.0;           // m
    double altitude = 0.0;            // m
    double speed = 0.0;               // m/s
    double inclination = 0.0;         // degrees
    double azimuth = 0.0;             // degrees
    double dragFactor = 1.0;          // factor on the drag coefficient
    double windSpeedFactor = 1.0;     // factor on every wind speed (whole profile)
    double windDirectionShift = 0.0;  // degrees added to every wind azimuth (whole profile)
};

// One sample's outcome. Offsets are from the event's launch point (start offset included).
struct SampleResult {
    int massClass = 0;  // 0 = lightest
    int sample = 0;     // 0 = nominal, 1.. = Monte Carlo draws
    SampleInputs inputs;
    FallResult fall;        // end state in the model's own frame (from the sample's start vertical)
    double north = 0.0;     // m, landing offset from the event's launch point
    double east = 0.0;      // m
    double latitude = 0.0;  // degrees, WGS84 (geodesic from the launch point)
    double longitude = 0.0;  // degrees, WGS84
};

// What a strewn field keeps of one sample for its statistics, maps and files: 64 bytes, every
// number the outputs print at full precision. The drawn inputs are not kept: they are a pure
// function of the seed, the mass class and the sample (drawSampleInputs) and are drawn again
// where a file prints them; the start mass is the class's.
struct SampleOutcome {
    double north = 0.0;          // m, landing offset from the event's launch point
    double east = 0.0;           // m
    double latitude = 0.0;       // degrees, WGS84 (geodesic from the launch point)
    double longitude = 0.0;      // degrees, WGS84
    double finalMass = 0.0;      // kg, mass at the end of the flight
    double time = 0.0;           // s, flight time
    double speed = 0.0;          // m/s over ground at the end
    std::int32_t sample = 0;     // 0 = nominal, 1.. = Monte Carlo draws (at most 10^7)
    std::int16_t massClass = 0;  // 0 = lightest (at most 1000 classes)
    FallEnding ending = FallEnding::timeLimit;
};
static_assert(sizeof(SampleOutcome) == 64, "the memory estimate counts 64 bytes a sample");

// The part of a flown sample that a field keeps.
inline SampleOutcome outcomeOf(const SampleResult& s) {
    SampleOutcome o;
    o.north = s.north;
    o.east = s.east;
    o.latitude = s.latitude;
    o.longitude = s.longitude;
    o.finalMass = s.fall.mass;
    o.time = s.fall.time;
    o.speed = s.fall.speed;
    o.sample = s.sample;
    o.massClass = static_cast<std::int16_t>(s.massClass);
    o.ending = s.fall.ending;
    return o;
}

// Statistics of one mass class over its Monte Carlo samples that landed.
struct MassClassSummary {
    int massClass = 0;
    double mass = 0.0;          // kg, start mass of the class
    double diameter = 0.0;      // mm
    double nominalNorth = 0.0;  // m, the nominal sample's landing (NaN when it did not land)
    double nominalEast = 0.0;
    double nominalLatitude = 0.0;
    double nominalLongitude = 0.0;
    bool nominalLanded = false;
    double nominalFinalMass = 0.0;  // kg
    int samples = 0;                // Monte Carlo samples of the class
    int landed = 0;                 // of them, how many landed
    double meanNorth = 0.0;         // m, mean landing of the landed samples
    double meanEast = 0.0;
    double meanLatitude = 0.0;  // degrees
    double meanLongitude = 0.0;
    double covarianceNN = 0.0;  // m^2, sample covariance (n - 1)
    double covarianceNE = 0.0;
    double covarianceEE = 0.0;
    double semiMajor = 0.0;  // m, 1-sigma ellipse
    double semiMinor = 0.0;  // m
    double orientation =
        0.0;  // degrees, azimuth of the major axis from north through east, [0, 180)
};

// A find measured against the mass class nearest to its mass (in log mass).
struct FindMeasure {
    FieldFind find;
    int massClass = -1;
    double north = 0.0;  // m, the find's offset from the launch point
    double east = 0.0;
    double toNominal = 0.0;      // m, distance to the class's nominal landing
    double toMean = 0.0;         // m, distance to the class's mean landing
    double sigmaDistance = 0.0;  // Mahalanobis distance from the mean (NaN without spread)
    double along = 0.0;          // m, find minus mean along the direction of flight
    double across = 0.0;         // m, to the right of the direction of flight
};

// Ground searched before an update, as the maps draw it: a walked track (the strip `sweep` wide
// along `points`) or an area (inside the ring `points`, sweep 0).
struct SearchedPath {
    std::vector<LatLon> points;  // WGS84 degrees
    double sweep = 0.0;          // m, width of the searched strip; 0 for an area
    double detection = 0.0;      // probability of detection, 0..1
};

// One row of the nominal fall's track: the state once per simulated second and at the end.
struct TrackPoint {
    double time = 0.0;       // s
    double altitude = 0.0;   // m
    double north = 0.0;      // m
    double east = 0.0;       // m
    double speed = 0.0;      // m/s over ground
    double latitude = 0.0;   // degrees, WGS84
    double longitude = 0.0;  // degrees, WGS84
};

// Everything the writers of a strewn field need, gathered once after the statistics.
struct FieldReport {
    std::string eventName;         // from the event's name key, else the file name
    std::string windSource;        // "constant 12.0 m/s from 270.0 deg" or the profile's path
    double launchLatitude = 0.0;   // degrees, the event's start point
    double launchLongitude = 0.0;  // degrees
    double launchAltitude = 0.0;   // m above the ground
    double flightAzimuth = 0.0;    // degrees, direction of travel (azi + 180), [0, 360)
    double nominalMass = 0.0;      // kg, the event's own mass
    FieldEnsemble ensemble;
    std::vector<SampleOutcome> samples;     // by mass class, then sample index
    std::vector<MassClassSummary> classes;  // lightest first
    std::vector<FindMeasure> finds;
    std::vector<TrackPoint> nominalTrack;  // the event's own fall, start to end
    std::vector<Fault> warnings;           // what the checks of the inputs found, kept with them
    // The physical model flown when it is not the seed model (kestro RUN's), e.g. "full"; empty
    // for the seed model, whose maps and pictures name none.
    std::string physics;
    // The sounding's air file flown in place of the standard atmosphere (the event's air key as
    // written), named beside the physics in the pictures' captions; empty without it.
    std::string air;
    // The DEM the falls ended on (--dem, its path; empty: none) and the geoid undulation taken
    // from its heights, when given.
    std::string dem;
    double geoidUndulation = 0.0;  // m
    bool undulationGiven = false;
    // Where to search: regions and tiles from the Monte Carlo landings (none without samples).
    FieldSearch search;
    // Ground searched already (an updated field's evidence; none for a flown field).
    std::vector<SearchedPath> searched;
};

}  // namespace kestro
