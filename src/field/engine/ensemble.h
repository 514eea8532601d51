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
#include "flight/physicsChoice.h"

namespace kestro {

struct Fall;
struct FallInputs;
struct FallState;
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
};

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

// Flies one prepared fall with the chosen method; rows go to `rows` when it has a writer.
FallResult flyWith(const FallInputs& in, FallState& state, const FlightMethod& method,
                   const TrackRowSink& rows);

// Flies the sample of one index from scratch in `fall` and returns its result, with the landing
// placed on the ellipsoid from the event's launch point.
SampleResult flySample(Fall& fall, const FieldInputs& inputs, const std::vector<MassClass>& classes,
                       const FlightMethod& method, std::int64_t index);

// Flies every index of `range` on `threads` threads (at least 1) and keeps what a field's
// statistics, maps and files need of each sample (64 bytes). `done` (may be null) counts the
// finished samples as they finish, for a progress display.
std::vector<SampleOutcome> flyEnsemble(const FieldInputs& inputs,
                                       const std::vector<MassClass>& classes,
                                       const FlightMethod& method, SampleRange range, int threads,
                                       std::atomic<std::int64_t>* done);

// As flyEnsemble, keeping every number of each sample (a shard's samples.csv prints them all).
std::vector<SampleResult> flyEnsembleWhole(const FieldInputs& inputs,
                                           const std::vector<MassClass>& classes,
                                           const FlightMethod& method, SampleRange range,
                                           int threads, std::atomic<std::int64_t>* done);

}  // namespace kestro
