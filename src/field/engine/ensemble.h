// Flies the samples of a strewn field on several threads. Each thread holds its own run
// context, allocated once; a sample's result is stored at its index, so that the results are the
// same bytes whatever the number of threads and however the indices are split into shards.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "field/engine/fieldEvent.h"
#include "field/engine/fieldTypes.h"
#include "flight/fallRecords.h"
#include "flight/physicsChoice.h"

namespace kestro {

struct Fall;
struct FallInputs;
struct FallState;
struct GroundModel;
struct TerrainGrid;
struct TrackRowSink;

// How the falls are integrated.
enum class Integrator { euler, adaptive };

// The physical model the falls are flown with, by name: "seed", the model of kestro RUN; "full",
// every sounder term of the physics library (fullPhysics in flight/physicsChoice.h); or the terms
// taken on their own, a comma-separated list of atmosphere, drag, wind, gravity and rotation, so
// that each term's shift of the landing can be measured. Any term needs the adaptive integrator.
// False, with the reason, for a name that is none of these.
bool physicsFromName(const std::string& name, PhysicsChoice& physics, std::string& error);
// The name physicsFromName reads back: seed, full, or the terms in the order above.
std::string physicsName(const PhysicsChoice& physics);

// The relative tolerances the adaptive integrator is offered (--tolerance): tighter than 1e-14
// is below the rounding of a double's sums, looser than 1e-2 is no integration worth the name.
constexpr double smallestTolerance = 1e-14;
constexpr double largestTolerance = 1e-2;

struct FlightMethod {
    Integrator integrator = Integrator::adaptive;
    double tolerance = 1e-6;  // relative tolerance of the adaptive integrator
    PhysicsChoice physics;    // the seed model unless chosen
    // The digital elevation model the falls end on (--dem), adaptive integrator only: its file
    // as given (empty: none, the ground is the zero of the altitudes), the geoid undulation
    // subtracted from its heights (--geoid-undulation, for a raster of heights above the
    // ellipsoid; 0 and not given: heights above mean sea level as given) and the raster, loaded
    // once and read by every thread (null in a merge, which flies nothing).
    std::string dem;
    double geoidUndulation = 0.0;  // m
    bool undulationGiven = false;
    const TerrainGrid* terrain = nullptr;
};

// The ground a sample starting `startNorth` and `startEast` metres from the event's launch point
// lands on: the event's elevation and the method's terrain.
GroundModel groundOf(const FieldInputs& inputs, const FlightMethod& method, double startNorth,
                     double startEast);

// Where a sample's path met a place the terrain has no height for (the fault), and which sample:
// the lowest index among the samples that met one, so that the message is the same whatever the
// threads.
struct SampleTerrainFault {
    std::int64_t index = -1;  // -1: no sample met one
    int massClass = 0;
    int sample = 0;
    TerrainFault fault;
};

// The one error line of a sample's terrain fault: the DEM's file, the point and the sample.
std::string describeSampleTerrainFault(const FlightMethod& method, const SampleTerrainFault& f);

// Reads the DEM at `path` into `grid` (absolute `method.dem` recorded, the grid shared by
// every fall of `method`), its heights less `undulation` when `undulationGiven`, and checks the
// event's start over it (terrainStartFault). False with one line naming the file and the cause.
bool useTerrain(const std::string& path, bool undulationGiven, double undulation,
                const FieldInputs& inputs, FlightMethod& method, TerrainGrid& grid,
                std::string& error);

// Why the event's nominal start cannot be flown over the method's terrain, or "": its altitude
// above sea level must be above the terrain under it (looked up only when it is not above the
// raster's highest height).
std::string terrainStartFault(const FieldInputs& inputs, const FlightMethod& method);

// The samples of a field are numbered class by class: index = massClass * (samples + 1) + sample,
// sample 0 being the class's nominal fall.
struct SampleRange {
    std::int64_t begin = 0;  // first index flown
    std::int64_t end = 0;    // one past the last
};

std::int64_t sampleCount(const FieldInputs& inputs);

// Why the event cannot be flown with `method`, or "": a shape (cubicity, sigcubicity) needs the
// drag curves, which the seed model's drag does not have.
std::string methodFault(const FieldInputs& inputs, const FlightMethod& method);

// The indices of shard `shard` (1-based) of `shards`: the K-th of N nearly equal consecutive
// slices, floor(total * (K - 1) / N) up to floor(total * K / N).
SampleRange shardRange(std::int64_t total, int shard, int shards);

// Flies one prepared fall with the chosen method on `ground`; rows go to `rows` when it has a
// writer.
FallResult flyWith(const FallInputs& in, FallState& state, const FlightMethod& method,
                   const GroundModel& ground, const TrackRowSink& rows);

// Flies the sample of one index from scratch in `fall` and returns its result, with the landing
// placed on the ellipsoid from the event's launch point; fall.state.terrainFault tells whether
// its path met a place the terrain has no height for.
SampleResult flySample(Fall& fall, const FieldInputs& inputs, const std::vector<MassClass>& classes,
                       const FlightMethod& method, std::int64_t index);

// Flies every index of `range` on `threads` threads (at least 1) and keeps what a field's
// statistics, maps and files need of each sample (64 bytes). `done` (may be null) counts the
// finished samples as they finish, for a progress display. `terrainFault` (may be null) gets the
// first sample whose path met a place the terrain has no height for.
std::vector<SampleOutcome> flyEnsemble(const FieldInputs& inputs,
                                       const std::vector<MassClass>& classes,
                                       const FlightMethod& method, SampleRange range, int threads,
                                       std::atomic<std::int64_t>* done,
                                       SampleTerrainFault* terrainFault = nullptr);

// As flyEnsemble, keeping every number of each sample (a shard's samples.csv prints them all).
std::vector<SampleResult> flyEnsembleWhole(const FieldInputs& inputs,
                                           const std::vector<MassClass>& classes,
                                           const FlightMethod& method, SampleRange range,
                                           int threads, std::atomic<std::int64_t>* done,
                                           SampleTerrainFault* terrainFault = nullptr);

}  // namespace kestro
