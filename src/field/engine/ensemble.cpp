#include "field/engine/ensemble.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "base/numberText.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/geodesy.h"
#include "flight/adaptiveFall.h"
#include "flight/fall.h"
#include "flight/fallRecords.h"
#include "physics/terrain.h"

namespace kestro {

namespace {
// Indices a thread takes at a time: few enough to balance light and heavy falls, enough that
// the shared counter is not touched per fall.
constexpr std::int64_t chunkSize = 8;
}  // namespace

std::int64_t sampleCount(const FieldInputs& inputs) {
    return static_cast<std::int64_t>(inputs.ensemble.massCount) *
           (static_cast<std::int64_t>(inputs.ensemble.samples) + 1);
}

SampleRange shardRange(std::int64_t total, int shard, int shards) {
    return SampleRange{total * (shard - 1) / shards, total * shard / shards};
}

namespace {

// The terms by name, in the order of their names.
struct PhysicsTerm {
    const char* name;
    bool PhysicsChoice::*on;
};
constexpr PhysicsTerm physicsTerms[] = {
    {"atmosphere", &PhysicsChoice::standardAtmosphere},
    {"drag", &PhysicsChoice::dragCurves},
    {"wind", &PhysicsChoice::vectorWind},
    {"gravity", &PhysicsChoice::normalGravity},
    {"rotation", &PhysicsChoice::coriolis},
    {"curvature", &PhysicsChoice::curvedEarth},
};

}  // namespace

bool physicsFromName(const std::string& name, PhysicsChoice& physics, std::string& error) {
    physics = PhysicsChoice{};
    if (name == "seed") return true;
    if (name == "full") {
        physics = fullPhysics();
        return true;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t comma = name.find(',', start);
        if (comma == std::string::npos) comma = name.size();
        const std::string term = name.substr(start, comma - start);
        bool known = false;
        for (const PhysicsTerm& t : physicsTerms) {
            if (term == t.name) {
                physics.*t.on = true;
                known = true;
            }
        }
        if (!known) {
            error = "'" + name +
                    "' is not a physical model: seed, full, or terms of atmosphere, drag, wind, "
                    "gravity, rotation, curvature separated by commas";
            physics = PhysicsChoice{};
            return false;
        }
        start = comma + 1;
    }
    return true;
}

std::string methodFault(const FieldInputs& inputs, const FlightMethod& method) {
    const FieldEnsemble& e = inputs.ensemble;
    const bool shaped = e.cubicity > 0.0 || e.sigma.cubicity > 0.0;
    if (shaped && !method.physics.dragCurves) {
        return "cubicity, shape and sigcubicity shape the drag curves of --physics full or drag; "
               "the "
               "seed model's drag has no shape";
    }
    if (!e.air.empty() && !method.physics.standardAtmosphere) {
        return "air gives the air of the atmosphere term of --physics full or atmosphere; the "
               "seed model's air is the polytrope from tnn";
    }
    if ((e.tumble != 1.0 || e.sigma.tumble > 0.0) && !method.physics.dragCurves) {
        return "tumble and sigtumble scale the frontal area of the drag curves of --physics full "
               "or drag; the seed model's drag has no shape";
    }
    return {};
}

std::string physicsName(const PhysicsChoice& physics) {
    if (physics.seed()) return "seed";
    if (physics == fullPhysics()) return "full";
    std::string name;
    for (const PhysicsTerm& t : physicsTerms) {
        if (!(physics.*t.on)) continue;
        if (!name.empty()) name += ',';
        name += t.name;
    }
    return name;
}

GroundModel groundOf(const FieldInputs& inputs, const FlightMethod& method, double startNorth,
                     double startEast) {
    GroundModel ground;
    ground.elevation = inputs.ensemble.elevation;
    ground.terrain = method.terrain;
    ground.originLatitude = degreesFromRadians(inputs.scenario.lat);
    ground.originLongitude = degreesFromRadians(inputs.scenario.lon);
    ground.startNorth = startNorth;
    ground.startEast = startEast;
    return ground;
}

namespace {

// "latitude -29.255749, longitude 137.546445": degrees to 6 decimals (0.1 m), as the summary
// prints landings.
std::string pointText(double latitude, double longitude) {
    return "latitude " + decimalsText(latitude, 6) + ", longitude " + decimalsText(longitude, 6);
}

}  // namespace

std::string describeSampleTerrainFault(const FlightMethod& method, const SampleTerrainFault& f) {
    const TerrainFault& fault = f.fault;
    const std::string& file = method.terrain != nullptr ? method.terrain->path : method.dem;
    std::string line =
        file + ": no height at " + pointText(fault.latitude, fault.longitude) +
        " on the path of mass class " + std::to_string(f.massClass + 1) +
        (f.sample == 0 ? ", its nominal fall" : ", sample " + std::to_string(f.sample));
    line += fault.status == TerrainStatus::noData
                ? " (a void of the raster, a cell without data): fill the voids there"
                : " (outside the raster): the DEM must cover every path below its highest "
                  "height";
    return line;
}

std::string terrainStartFault(const FieldInputs& inputs, const FlightMethod& method) {
    if (method.terrain == nullptr) return {};
    const double start = inputs.scenario.alt + inputs.ensemble.elevation;  // m above sea level
    if (start > method.terrain->highestHeight) return {};
    const double latitude = degreesFromRadians(inputs.scenario.lat);
    const double longitude = degreesFromRadians(inputs.scenario.lon);
    const TerrainHeight under = terrainHeight(*method.terrain, latitude, longitude);
    const std::string& file = method.terrain->path;
    if (under.status != TerrainStatus::ok) {
        return file + ": no height under the start, " + pointText(latitude, longitude) +
               (under.status == TerrainStatus::noData
                    ? " (a void of the raster, a cell without data)"
                    : " (outside the raster), which starts below the raster's highest height");
    }
    if (under.height < start) return {};
    return file + ": the terrain under the start (" + pointText(latitude, longitude) + ") is " +
           shortestText(under.height) + " m above sea level, not below the start's " +
           shortestText(start) + " m (alt + elevation)";
}

bool useTerrain(const std::string& path, bool undulationGiven, double undulation,
                const FieldInputs& inputs, FlightMethod& method, TerrainGrid& grid,
                std::string& error) {
    TerrainOptions options;
    // The grid adds its undulation to every height: a DEM above the ellipsoid comes down to the
    // geoid, mean sea level, by N.
    options.geoidUndulation = undulationGiven ? -undulation : 0.0;
    TerrainLoad load = loadTerrain(path, options);
    if (!load.ok) {
        error = load.error;
        return false;
    }
    grid = std::move(load.grid);
    method.dem = std::filesystem::absolute(path).lexically_normal().string();
    method.undulationGiven = undulationGiven;
    method.geoidUndulation = undulationGiven ? undulation : 0.0;
    method.terrain = &grid;
    error = terrainStartFault(inputs, method);
    return error.empty();
}

FallResult flyWith(const FallInputs& in, FallState& state, const FlightMethod& method,
                   const GroundModel& ground, const TrackRowSink& rows) {
    if (method.integrator == Integrator::euler) return flyFall(in, state, rows);
    AdaptiveSettings settings;
    settings.relativeTolerance = method.tolerance;
    settings.physics = method.physics;
    settings.ground = ground;
    return flyFallAdaptive(in, state, settings, nullptr, rows);
}

SampleResult flySample(Fall& fall, const FieldInputs& inputs, const std::vector<MassClass>& classes,
                       const FlightMethod& method, std::int64_t index) {
    const std::int64_t perClass = static_cast<std::int64_t>(inputs.ensemble.samples) + 1;
    SampleResult result;
    result.massClass = static_cast<int>(index / perClass);
    result.sample = static_cast<int>(index % perClass);
    const MassClass& massClass = classes[static_cast<std::size_t>(result.massClass)];
    result.inputs = drawSampleInputs(inputs, massClass, result.sample);
    prepareSample(fall.in, inputs, massClass, result.inputs, result.sample);
    result.fall =
        flyWith(fall.in, fall.state, method,
                groundOf(inputs, method, result.inputs.startNorth, result.inputs.startEast),
                TrackRowSink{});
    result.north = result.inputs.startNorth + result.fall.north;
    result.east = result.inputs.startEast + result.fall.east;
    const GeoPoint point =
        placeOffset(degreesFromRadians(inputs.scenario.lat),
                    degreesFromRadians(inputs.scenario.lon), result.north, result.east);
    result.latitude = point.latitude;
    result.longitude = point.longitude;
    return result;
}

namespace {

// Flies the indices of `range` and stores keep(result) of each at its index.
// A terrain fault (terrainFault, may be null) keeps the lowest index that met one.
template <typename Kept, typename Keep>
std::vector<Kept> flyKeeping(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                             const FlightMethod& method, SampleRange range, int threads,
                             std::atomic<std::int64_t>* done, SampleTerrainFault* terrainFault,
                             Keep keep) {
    const std::int64_t count = std::max<std::int64_t>(range.end - range.begin, 0);
    std::vector<Kept> results(static_cast<std::size_t>(count));
    std::atomic<std::int64_t> next{0};
    std::mutex faultLock;  // taken only by a sample that met a terrain fault
    auto work = [&] {
        const auto fall = std::make_unique<Fall>();
        for (;;) {
            const std::int64_t first = next.fetch_add(chunkSize);
            if (first >= count) break;
            const std::int64_t last = std::min(first + chunkSize, count);
            for (std::int64_t i = first; i < last; ++i) {
                const std::int64_t index = range.begin + i;
                const SampleResult result = flySample(*fall, inputs, classes, method, index);
                // The fall's own record tells where its path had no ground.
                const TerrainFault& fault = fall->state.terrainFault;
                if (fault.status != TerrainStatus::ok && terrainFault != nullptr) {
                    const std::lock_guard<std::mutex> hold(faultLock);
                    if (terrainFault->index < 0 || index < terrainFault->index) {
                        *terrainFault =
                            SampleTerrainFault{index, result.massClass, result.sample, fault};
                    }
                }
                results[static_cast<std::size_t>(i)] = keep(result);
            }
            if (done != nullptr) done->fetch_add(last - first);
        }
    };
    const int workers =
        static_cast<int>(std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(count, 1)));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(workers - 1));
    for (int t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    return results;
}

}  // namespace

std::vector<SampleOutcome> flyEnsemble(const FieldInputs& inputs,
                                       const std::vector<MassClass>& classes,
                                       const FlightMethod& method, SampleRange range, int threads,
                                       std::atomic<std::int64_t>* done,
                                       SampleTerrainFault* terrainFault) {
    return flyKeeping<SampleOutcome>(inputs, classes, method, range, threads, done, terrainFault,
                                     [](const SampleResult& s) { return outcomeOf(s); });
}

std::vector<SampleResult> flyEnsembleWhole(const FieldInputs& inputs,
                                           const std::vector<MassClass>& classes,
                                           const FlightMethod& method, SampleRange range,
                                           int threads, std::atomic<std::int64_t>* done,
                                           SampleTerrainFault* terrainFault) {
    return flyKeeping<SampleResult>(inputs, classes, method, range, threads, done, terrainFault,
                                    [](const SampleResult& s) { return s; });
}

}  // namespace kestro
