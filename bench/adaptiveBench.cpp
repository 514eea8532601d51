// Falls per second of the adaptive integrator on the typical fall of a strewn field (1 kg,
// 81.7 mm at 3500 kg/m^3, from 30 km at 3 km/s, 45 degrees down, constant wind), on one and two
// threads, each thread with its own run context made once; and the same fall with the Euler
// loop at 1 ms for the force evaluations it takes, and with the full physical model (standard
// atmosphere, drag curves, WGS84 gravity, Coriolis) beside the seed model. The counters: falls per
// second of wall time (all threads together), force evaluations per fall.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "flight/adaptiveFall.h"
#include "flight/fall.h"
#include "flight/fallRecords.h"
#include "settings/lineInput.h"
#include "settings/scenarioParameters.h"

namespace {

using namespace kestro;

constexpr const char* typicalFall =
    "lat=48\nlon=11\nalt=30000\nvel=3000\ninc=45\nazi=90\nmass=1\ndia=81.7\ncwx=true\n"
    "wazi=270\nwvel=12\n";

// The records of the typical fall, read as a scenario file would be.
std::unique_ptr<Fall> typicalRun() {
    auto run = std::make_unique<Fall>();
    resetFall(*run);
    LineBuffer lines;
    TextInput input;
    input.file = fmemopen(const_cast<char*>(typicalFall), std::strlen(typicalFall), "r");
    if (input.file == nullptr || !readScenarioParameters(run->in.scenario, lines, input).accepted())
        std::abort();
    closeTextInput(input);
    return run;
}

void adaptiveTypicalFall(benchmark::State& state, bool full) {
    const auto run = typicalRun();
    AdaptiveSettings settings;
    if (full) settings.physics = fullPhysics();
    AdaptiveStatistics statistics;
    for (auto _ : state) {
        const FallResult result = flyFallAdaptive(run->in, run->state, settings, &statistics);
        benchmark::DoNotOptimize(result.east);
    }
    state.SetItemsProcessed(state.iterations());
    // Per fall: the same on every thread, so averaged over the threads rather than summed.
    state.counters["evaluations"] = benchmark::Counter(
        static_cast<double>(statistics.forceEvaluations), benchmark::Counter::kAvgThreads);
    state.counters["rejected"] = benchmark::Counter(static_cast<double>(statistics.rejectedSteps),
                                                    benchmark::Counter::kAvgThreads);
}

void eulerTypicalFall(benchmark::State& state) {
    const auto run = typicalRun();
    FallResult result;
    for (auto _ : state) {
        result = flyFall(run->in, run->state);
        benchmark::DoNotOptimize(result.east);
    }
    state.SetItemsProcessed(state.iterations());
    // One evaluation per step: the updates to the landing time, and the step that landed.
    state.counters["evaluations"] =
        static_cast<double>(static_cast<long>(result.time / run->state.loop.timeStep + 0.5) + 1);
}

}  // namespace

BENCHMARK_CAPTURE(adaptiveTypicalFall, seed, false)
    ->Name("adaptive_typical_fall")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(2);
BENCHMARK_CAPTURE(adaptiveTypicalFall, full, true)
    ->Name("adaptive_typical_fall_full_physics")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1);
BENCHMARK(eulerTypicalFall)->Name("euler_1ms_typical_fall")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
