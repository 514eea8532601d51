// The convergence study's driver: flies one scenario with the Euler loop at 10 and 1 ms, with
// the adaptive integrator at tolerances 1e-4 ... 1e-13, and with the Euler loop at fine time
// steps for a Richardson extrapolation, and prints one tab-separated line per method: ending,
// end time, landing north and east, distance to the reference (the adaptive integrator at
// 1e-12), force evaluations, rejected steps, steps ended at kinks and microseconds of processor
// time per fall.
//
//   kestro_convergence [--quick] <scenario> [<Kestro.ini>]  (wind profile paths relative to cwd)
//
// --quick, for studies over many scenarios: the reference is the adaptive integrator at 1e-11,
// and only Euler at 1 ms, the adaptive integrator at 1e-4 ... 1e-11 and the Richardson
// extrapolation of Euler crossings at 1/4, 1/8 and 1/16 ms (to second order, three levels) are
// flown, without timing (us_per_fall 0); --quick --no-richardson leaves out the extrapolation.
//
// Bench-only: the fine Euler runs set the loop's time step after the set-up, which no program
// of the project does.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "environment/windProfile.h"
#include "flight/adaptiveFall.h"
#include "flight/fall.h"
#include "flight/fallRecords.h"
#include "settings/lineInput.h"
#include "settings/precisionSettings.h"
#include "settings/scenarioParameters.h"

namespace {

using namespace kestro;

struct Landing {
    FallEnding ending = FallEnding::timeLimit;
    double time = 0.0;
    double north = 0.0;
    double east = 0.0;
    long evaluations = 0;
    long rejected = 0;
    long kinkStops = 0;
    double microseconds = 0.0;
};

// Seconds of processor time this thread has used: on a machine shared with other work, the
// fall's own cost, which wall-clock time is not.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Repeats `fly` for a quarter of a second of processor time; returns microseconds per call.
template <typename Fly>
double microsecondsPerFall(Fly&& fly) {
    long count = 0;
    const double start = threadSeconds();
    double elapsed = 0.0;
    do {
        fly();
        ++count;
        elapsed = threadSeconds() - start;
    } while (elapsed < 0.25);
    return 1e6 * elapsed / static_cast<double>(count);
}

Landing eulerLanding(Fall& fall, bool fine, bool timed) {
    fall.in.precision.hpdt = fine;
    Landing landing;
    FallResult result = flyFall(fall.in, fall.state);
    if (timed) {
        landing.microseconds = microsecondsPerFall([&] { result = flyFall(fall.in, fall.state); });
    }
    landing.ending = result.ending;
    landing.time = result.time;
    landing.north = result.north;
    landing.east = result.east;
    // One evaluation of the forces per step: the steps are the updates to the end time, plus
    // the last step, which ended the fall before its update unless the time limit ended it.
    landing.evaluations = std::lround(result.time / fall.state.loop.timeStep) +
                          (result.ending == FallEnding::timeLimit ? 0 : 1);
    fall.in.precision.hpdt = true;
    return landing;
}

Landing adaptiveLanding(Fall& fall, const AdaptiveSettings& settings, bool timed = true) {
    Landing landing;
    AdaptiveStatistics statistics;
    FallResult result = flyFallAdaptive(fall.in, fall.state, settings, &statistics);
    if (timed) {
        landing.microseconds = microsecondsPerFall(
            [&] { result = flyFallAdaptive(fall.in, fall.state, settings, &statistics); });
    }
    landing.ending = result.ending;
    landing.time = result.time;
    landing.north = result.north;
    landing.east = result.east;
    landing.evaluations = statistics.forceEvaluations;
    landing.rejected = statistics.rejectedSteps;
    landing.kinkStops = statistics.kinkStops;
    return landing;
}

// Every state of a fine Euler run, to interpolate its ground crossing: the row sink sees each
// step when the row interval is 0.
struct StepRecord {
    const FallState* state = nullptr;  // the fall being flown, read at each row
    Vector3 previous{};
    Vector3 previousVelocity{};
    Vector3 current{};
    Vector3 currentVelocity{};
    long steps = 0;
};

void recordStep(void* target, const TrackColumns&) {
    auto* record = static_cast<StepRecord*>(target);
    record->previous = record->current;
    record->previousVelocity = record->currentVelocity;
    record->current = record->state->flight.position;
    record->currentVelocity = record->state->flight.velocity;
    ++record->steps;
}

// The Euler loop at `timeStep`, its landing interpolated linearly between the last two steps
// (the Euler polygon's own crossing of altitude 0), so that its error is first order in the
// time step with a smooth coefficient, as an extrapolation needs.
Landing eulerCrossing(Fall& fall, double timeStep) {
    StepRecord record;
    record.state = &fall.state;
    setUpFall(fall.in, fall.state);
    fall.state.loop.timeStep = timeStep;
    fall.state.loop.rowInterval = 0.0;
    runIntegrationLoop(fall.in, fall.state, TrackRowSink{recordStep, &record});
    Landing landing;
    landing.ending = fall.state.loop.ending;
    landing.evaluations = record.steps;
    if (fall.state.loop.ending != FallEnding::landed) {
        landing.time = fall.state.flight.time;
        landing.north = fall.state.flight.position.x;
        landing.east = fall.state.flight.position.z;
        return landing;
    }
    // The step that went below the ground was clamped: its altitude again, by the same update.
    const Vector3& before = record.previous;
    const double below = before.y + record.previousVelocity.y * timeStep;
    const double fraction = before.y / (before.y - below);
    landing.time = fall.state.flight.time - timeStep + fraction * timeStep;
    landing.north = before.x + fraction * (fall.state.flight.position.x - before.x);
    landing.east = before.z + fraction * (fall.state.flight.position.z - before.z);
    return landing;
}

void print(const char* method, const std::string& parameter, const Landing& landing,
           const Landing& reference) {
    const double dn = landing.north - reference.north;
    const double de = landing.east - reference.east;
    std::printf("%s\t%s\t%s\t%.6f\t%.4f\t%.4f\t%.4g\t%ld\t%ld\t%ld\t%.1f\n", method,
                parameter.c_str(), fallEndingName(landing.ending), landing.time, landing.north,
                landing.east, std::sqrt(dn * dn + de * de), landing.evaluations, landing.rejected,
                landing.kinkStops, landing.microseconds);
}

const char* header =
    "method\tparameter\tending\ttime_s\tnorth_m\teast_m\toff_m\tevaluations\trejected\t"
    "kink_stops\tus_per_fall\n";

// The quick study of one scenario (see the top of the file).
// With `physics` other than the seed model only the adaptive integrator flies (the Euler loop
// flies the seed model alone), against its own landing at 1e-11.
void quickStudy(Fall& fall, bool richardson, const PhysicsChoice& physics) {
    AdaptiveSettings settings;
    settings.relativeTolerance = 1e-11;
    settings.physics = physics;
    const Landing reference = adaptiveLanding(fall, settings, false);
    std::printf("%s", header);
    if (!physics.seed()) richardson = false;
    if (physics.seed()) print("euler", "1ms", eulerLanding(fall, true, false), reference);
    for (int exponent = 4; exponent <= 11; ++exponent) {
        settings.relativeTolerance = std::pow(10.0, -exponent);
        print("adaptive", "1e-" + std::to_string(exponent), adaptiveLanding(fall, settings, false),
              reference);
    }
    if (!richardson) return;
    // Euler's landing error is a smooth series in the time step: L(h) = L + a h + b h^2 + ...
    // 2 L(h/2) - L(h) cancels a, and (4 R(h/2) - R(h)) / 3 of two of those cancels b.
    Landing level[3];
    for (int i = 0; i < 3; ++i)
        level[i] = eulerCrossing(fall, 0.00025 / static_cast<double>(1 << i));
    Landing first[2];
    for (int i = 0; i < 2; ++i) {
        first[i] = level[i + 1];
        first[i].north = 2.0 * level[i + 1].north - level[i].north;
        first[i].east = 2.0 * level[i + 1].east - level[i].east;
        first[i].time = 2.0 * level[i + 1].time - level[i].time;
    }
    Landing second = level[2];
    second.north = (4.0 * first[1].north - first[0].north) / 3.0;
    second.east = (4.0 * first[1].east - first[0].east) / 3.0;
    second.time = (4.0 * first[1].time - first[0].time) / 3.0;
    second.evaluations = level[0].evaluations + level[1].evaluations + level[2].evaluations;
    print("richardson2", "0.25ms", second, reference);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    bool richardson = true;
    PhysicsChoice physics;
    while (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-') {
        const std::string option = argv[1];
        if (option == "--quick") {
            quick = true;
        } else if (option == "--no-richardson") {
            richardson = false;
        } else if (option == "--full-physics") {
            physics = fullPhysics();
        } else {
            std::fprintf(stderr, "kestro_convergence: ERROR: %s: unknown option\n", argv[1]);
            return 64;
        }
        ++argv;
        --argc;
    }
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: kestro_convergence [--quick [--no-richardson] [--full-physics]] <scenario> "
            "[<Kestro.ini>]\n");
        return 64;
    }
    auto fall = std::make_unique<Fall>();
    resetFall(*fall);
    LineBuffer lines;
    if (argc >= 3) {
        TextInput precision;
        if (!openRegularTextInput(precision, argv[2])) {
            std::fprintf(stderr, "kestro_convergence: ERROR: %s: cannot be opened\n", argv[2]);
            return 66;
        }
        readPrecisionSettings(fall->in.precision, lines, precision);
        closeTextInput(precision);
    }
    TextInput scenario;
    if (!openTextInput(scenario, argv[1])) {
        std::fprintf(stderr, "kestro_convergence: ERROR: %s: cannot be opened\n", argv[1]);
        return 66;
    }
    const bool valid = readScenarioParameters(fall->in.scenario, lines, scenario).accepted();
    closeTextInput(scenario);
    if (valid && fall->in.scenario.wdata)
        loadWindProfile(fall->in.windProfile, fall->in.scenario, lines);
    if (!valid || !windProfileIsFinite(fall->in.windProfile)) {
        std::fprintf(stderr, "kestro_convergence: ERROR: %s: scenario invalid\n", argv[1]);
        return 65;
    }

    if (quick) {
        quickStudy(*fall, richardson, physics);
        return 0;
    }
    AdaptiveSettings settings;
    settings.relativeTolerance = 1e-12;
    const Landing reference = adaptiveLanding(*fall, settings);

    std::printf("%s", header);
    print("euler", "10ms", eulerLanding(*fall, false, true), reference);
    print("euler", "1ms", eulerLanding(*fall, true, true), reference);
    for (int exponent = 4; exponent <= 13; ++exponent) {
        settings.relativeTolerance = std::pow(10.0, -exponent);
        print("adaptive", "1e-" + std::to_string(exponent), adaptiveLanding(*fall, settings),
              reference);
    }
    const AdaptiveSettings defaults;
    AdaptiveSettings plain = defaults;
    plain.stepsEndAtWindRows = false;
    plain.stepsEndAtMachKink = false;
    char tolerance[32];
    std::snprintf(tolerance, sizeof tolerance, "1e-%.0f", -std::log10(defaults.relativeTolerance));
    print("adaptive-default", tolerance, adaptiveLanding(*fall, defaults), reference);
    print("adaptive-through-kinks", tolerance, adaptiveLanding(*fall, plain), reference);

    // Richardson: 2 L(dt/2) - L(dt) cancels the first-order term of the Euler landing.
    std::vector<Landing> fine;
    for (double timeStep = 0.001; timeStep >= 0.0000625 * 0.99; timeStep *= 0.5) {
        fine.push_back(eulerCrossing(*fall, timeStep));
        char label[32];
        std::snprintf(label, sizeof label, "%gms", timeStep * 1000.0);
        print("euler-crossing", label, fine.back(), reference);
    }
    for (std::size_t i = 1; i < fine.size(); ++i) {
        Landing extrapolated = fine[i];
        extrapolated.time = 2.0 * fine[i].time - fine[i - 1].time;
        extrapolated.north = 2.0 * fine[i].north - fine[i - 1].north;
        extrapolated.east = 2.0 * fine[i].east - fine[i - 1].east;
        extrapolated.evaluations = fine[i].evaluations + fine[i - 1].evaluations;
        char label[32];
        std::snprintf(label, sizeof label, "%gms",
                      0.001 * std::pow(0.5, static_cast<double>(i)) * 1000.0);
        print("richardson", label, extrapolated, reference);
    }
    return 0;
}
