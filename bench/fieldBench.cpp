// Speed of a strewn field: falls per second through the ensemble runner on one and two threads,
// and the same falls flown directly with flyFall on prepared run contexts, so that what the
// ensemble adds to a fall (drawing, preparing, placing on the ellipsoid, threads) shows as the
// difference. Counters: "falls/s" and "step" (wall time per integration step). After the runs the
// program prints the speed-up of two threads over one and the ensemble's overhead per fall, from
// the least time of each benchmark's repetitions (on a shared machine the least disturbed run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldSampling.h"
#include "flight/fall.h"
#include "flight/fallRecords.h"

namespace {

using namespace kestro;

// A typical fall: 1 kg of stone (3500 kg/m^3) from 30 km at 3 km/s, 45 degrees, Mach drag,
// constant wind; every precision switch on (the defaults: 1 ms step). dia is the sphere's,
// 2000 * (3 / (4 pi 3500))^(1/3) mm = 81.7 mm (bc -l); density=3500 makes the classes agree.
// One mass class of the nominal fall and 63 samples with small uncertainties: 64 falls.
constexpr const char* eventText =
    "lat=48\nlon=11\nalt=30000\nvel=3000\ninc=45\nazi=90\nmass=1\ndia=81.72\nloss=0\n"
    "cwx=true\nwazi=270\nwvel=10\n"
    "masscount=1\ndensity=3500\nsamples=63\nseed=42\n"
    "sigpos=100\nsigalt=200\nsigvel=30\nsiginc=0.5\nsigazi=0.5\nsigcw=0.02\nsigwvel=0.1\n"
    "sigwazi=5\n";
constexpr double timeStep = 0.001;  // s, hpdt on

// The event read once from files in a scratch folder, and the steps its falls take.
struct BenchField {
    FieldInputs inputs;
    std::vector<MassClass> classes;
    std::int64_t falls = 0;
    double steps = 0.0;  // over all falls

    BenchField() {
        std::string folder =
            (std::filesystem::temp_directory_path() / "kestro-field-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) std::abort();
        const std::string eventPath = folder + "/event.txt";
        const std::string precisionPath = folder + "/Kestro.ini";
        std::ofstream(eventPath) << eventText;
        std::ofstream(precisionPath) << "";  // every switch at its default
        std::vector<Fault> errors;
        const bool read = readFieldInputs(eventPath, precisionPath, inputs, errors);
        std::filesystem::remove_all(folder);
        if (!read) std::abort();
        classes = massClassesOf(inputs);
        falls = sampleCount(inputs);
        for (const SampleOutcome& r :
             flyEnsemble(inputs, classes, FlightMethod{}, SampleRange{0, falls}, 1, nullptr)) {
            if (r.ending != FallEnding::landed) std::abort();
            steps += stepsOf(r.time);
        }
    }

    // Steps of a fall that landed at `time`: the time is the running sum of the steps, so the
    // number of updates is how often the step must be added to reach it, and the landing step
    // writes its row without updating.
    static double stepsOf(double time) {
        double updates = 0.0;
        for (double t = 0.0; t < time; t = t + timeStep) updates += 1.0;
        return updates + 1.0;
    }
};

const BenchField& benchField() {
    static const BenchField field;
    return field;
}

// Both per iteration, divided by the wall time: falls per second, and (inverted) the seconds
// per step, which the console shows with an SI prefix ("38.2n" is 38.2 ns).
void setCounters(benchmark::State& state, const BenchField& field) {
    state.counters["falls/s"] = benchmark::Counter(static_cast<double>(field.falls),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["step"] = benchmark::Counter(
        field.steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same 64 falls, each in its own records prepared once, flown with flyFall alone.
void flyFallAlone(benchmark::State& state) {
    const BenchField& field = benchField();
    const std::int64_t perClass = field.inputs.ensemble.samples + 1;
    std::vector<std::unique_ptr<Fall>> falls;
    std::vector<FallResult> first;
    for (std::int64_t i = 0; i < field.falls; ++i) {
        auto fall = std::make_unique<Fall>();
        resetFall(*fall);
        const MassClass& massClass = field.classes[static_cast<std::size_t>(i / perClass)];
        const int sample = static_cast<int>(i % perClass);
        prepareSample(fall->in, field.inputs, massClass,
                      drawSampleInputs(field.inputs, massClass, sample), sample);
        first.push_back(flyFall(fall->in, fall->state));
        falls.push_back(std::move(fall));
    }
    // A fall flown again must fly the same, or the two costs would not compare.
    for (std::size_t i = 0; i < falls.size(); ++i) {
        const FallResult again = flyFall(falls[i]->in, falls[i]->state);
        if (again.time != first[i].time || again.north != first[i].north) std::abort();
    }
    for (auto _ : state) {
        for (const auto& fall : falls) {
            const FallResult result = flyFall(fall->in, fall->state);
            benchmark::DoNotOptimize(result.north);
        }
    }
    setCounters(state, field);
}

void flyThroughEnsemble(benchmark::State& state) {
    const BenchField& field = benchField();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::vector<SampleOutcome> results =
            flyEnsemble(field.inputs, field.classes, FlightMethod{}, SampleRange{0, field.falls},
                        threads, nullptr);
        benchmark::DoNotOptimize(results.data());
    }
    setCounters(state, field);
}

double leastOf(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// The console report, keeping the least wall and CPU time per iteration of each benchmark (from
// its repetitions, or from its "min" aggregate when only aggregates are reported).
class LeastTimeReporter : public benchmark::ConsoleReporter {
  public:
    struct Least {
        double wall = 0.0;  // s per iteration
        double cpu = 0.0;   // s per iteration: of the process for flyEnsemble, else the thread
    };
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "min") continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const Least now{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
            auto [entry, added] = least.emplace(run.run_name.str(), now);
            if (!added) {
                entry->second.wall = std::min(entry->second.wall, now.wall);
                entry->second.cpu = std::min(entry->second.cpu, now.cpu);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
    std::map<std::string, Least> least;
};

}  // namespace

BENCHMARK(flyFallAlone)
    ->Name("flyFall_alone")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", leastOf);
BENCHMARK(flyThroughEnsemble)
    ->Name("flyEnsemble")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ComputeStatistics("min", leastOf);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    LeastTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto find = [&](const char* name) {
        const auto entry = reporter.least.find(name);
        return entry == reporter.least.end() ? LeastTimeReporter::Least{std::nan(""), std::nan("")}
                                             : entry->second;
    };
    const auto alone = find("flyFall_alone/real_time");
    const auto one = find("flyEnsemble/threads:1/process_time/real_time");
    const auto two = find("flyEnsemble/threads:2/process_time/real_time");
    const BenchField& field = benchField();
    const double falls = static_cast<double>(field.falls);
    std::printf("\n%lld falls of %.0f steps on average; least time of the repetitions\n",
                static_cast<long long>(field.falls), field.steps / falls);
    std::printf("%-24s %10s %10s %12s\n", "", "falls/s", "ns/step", "CPU ns/step");
    const auto row = [&](const char* what, LeastTimeReporter::Least t) {
        std::printf("%-24s %10.1f %10.2f %12.2f\n", what, falls / t.wall,
                    t.wall / field.steps * 1e9, t.cpu / field.steps * 1e9);
    };
    row("flyFall alone", alone);
    row("flyEnsemble, 1 thread", one);
    row("flyEnsemble, 2 threads", two);
    // With one thread the ensemble flies on the benchmark's own thread, so its CPU time is the
    // whole work and is not disturbed by other programs sharing the cores.
    std::printf("ensemble overhead per fall: %+.2f %% CPU, %+.2f %% wall (limit 10 %%)\n",
                (one.cpu / alone.cpu - 1.0) * 100.0, (one.wall / alone.wall - 1.0) * 100.0);
    std::printf("speed-up on 2 threads: %.2fx wall (goal 1.9x)\n", one.wall / two.wall);
    // What the second thread costs in work (contention, waiting for the last chunk is not
    // counted): the speed-up an otherwise idle pair of cores would give, at most.
    std::printf("CPU work on 2 threads: %+.2f %% over 1 thread (at most %.2fx on idle cores)\n",
                (two.cpu / one.cpu - 1.0) * 100.0, 2.0 * one.cpu / two.cpu);
    return 0;
}
