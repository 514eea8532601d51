// kestro-field: a strewn field from one event. Flies the event's fall line (mass classes) and its
// Monte Carlo samples on every core, on a shard of a cluster, or merges shards.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/documentation.h"
#include "base/fault.h"
#include "base/fileInput.h"
#include "base/fileOutput.h"
#include "base/numberText.h"
#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldMemory.h"
#include "field/engine/fieldReport.h"
#include "field/engine/fieldSearch.h"
#include "field/engine/fieldUpdate.h"
#include "field/engine/sensitivity.h"
#include "field/engine/shardFormat.h"
#include "field/engine/shardMerge.h"
#include "field/formats/fieldGpx.h"
#include "field/formats/fieldOutputs.h"
#include "field/formats/fieldPage.h"
#include "field/formats/fieldSummary.h"
#include "field/formats/geoJsonWriter.h"
#include "field/formats/gpxReader.h"
#include "field/formats/kmlWriter.h"
#include "field/formats/resultReader.h"
#include "field/formats/sensitivityTable.h"
#include "field/formats/updateFiles.h"
#include "field/pictures/fieldPicture.h"
#include "field/pictures/resultFolder.h"
#include "flight/adaptiveFall.h"
#include "physics/terrain.h"

namespace {

using namespace kestro;

// Used as the prefix of every error and warning line and in the --version text of all three
// commands.
constexpr const char* programName = "kestro-field";
// The exit statuses: 1 for an event, shard, finds file or result folder that is refused, 2 for a
// command line that cannot be used, 3 when the output folder is unusable or cannot be written.
// Help and --version exit with whatever app.exit returns for them.
constexpr int exitInvalidInput = 1;
constexpr int exitUsage = 2;
constexpr int exitOutputFailed = 3;
// A shard header is a few hundred bytes; its samples are bounded by its slice's row count.
constexpr std::size_t shardHeaderLimit = 1u << 20;

void reportFault(const Fault& fault) {
    std::fputs(faultLine(programName, "ERROR", fault).c_str(), stderr);
}

// Every numeric option's first check: nan and the infinities pass any range comparison, so they
// are refused before a range is judged.
const CLI::Validator finiteNumber(
    [](const std::string& text) {
        // CLI11 takes an empty string from a validator as acceptance and any other string as the
        // error message. Because of this, "nan" or "inf" is refused here before CLI::Range judges
        // the value.
        return readsAsNonFiniteNumber(text) ? "'" + text + "' is not a finite number"
                                            : std::string{};
    },
    "");

// The parser's verdict: help and version as CLI11 prints them, a fault as one error line.
int parseFailure(const CLI::App& app, const CLI::ParseError& e) {
    // CLI11 raises help and version requests as parse errors with exit code 0. app.exit prints
    // them in its own way and returns their status.
    if (e.get_exit_code() == 0) return app.exit(e);
    // Every other parse error becomes a single ERROR line without a file position, and the run
    // ends with exitUsage.
    reportFault(Fault{"", 0, std::string(e.what()) + " (see kestro-field --help)"});
    return exitUsage;
}

void reportFaults(const std::vector<Fault>& faults) {
    for (const Fault& fault : faults) reportFault(fault);
}

// What the scenario checks found that does not stop the flight, as a compiler would say it;
// with --strict they are errors and nothing is flown. True when the run may go on.
bool reportWarnings(const std::vector<Fault>& warnings, bool strict) {
    // With --strict, even one warning stops the run: the warnings are printed at the ERROR level
    // and the caller exits before anything is flown or written.
    if (strict && !warnings.empty()) {
        reportFaults(warnings);
        return false;
    }
    // Without --strict, each warning goes out at the warning level and the run goes on. An empty
    // list prints nothing and still returns true.
    for (const Fault& warning : warnings) {
        std::fputs(faultLine(programName, "warning", warning).c_str(), stderr);
    }
    return true;
}

constexpr const char* strictHelp =
    "treat the warnings of the input checks (unit slips and the like) as errors: nothing is "
    "flown or written";

// An empty path stays empty, so an option that was not given (such as --precision) is still seen
// as not given after this call. Other paths are made absolute against the current directory and
// normalized, so "a/./b" comes back as "<cwd>/a/b".
std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string formatFixed(double value, int decimals) {
    // The few bytes of slack beyond maxFixedNumberLength leave room for what appendFixed writes.
    // appendFixed returns one past the last character it wrote, which marks the string's end.
    char buffer[maxFixedNumberLength + 8];
    char* end = appendFixed(buffer, value, decimals, 0);
    return std::string(buffer, end);
}

// A progress line on standard error while the samples fly, when it is a terminal.
// Until the first falls are done it says what is under way (the samples' memory being set up,
// the first falls in flight) rather than a rate of 0; the rate and the time left are the
// average since the start once falls are done.
class Progress {
  public:
    // The line is drawn only when it was asked for and standard error (fd 2) is a terminal.
    // Otherwise no thread is started. The thread starts in the body, after every member (start_
    // included) is initialized, so its first draw sees a valid start time.
    Progress(std::int64_t total, std::int64_t keptBytes, bool show)
        : total_(total), keptBytes_(keptBytes), show_(show && ::isatty(2)) {
        if (show_) thread_ = std::thread([this] { loop(); });
    }
    // Joining here means a Progress left without a finish call never destroys a joinable
    // std::thread, which would call std::terminate.
    ~Progress() { finish(); }
    // Ends the line; `next` (may be empty) is shown on a line of its own after it.
    void finish(const std::string& next = {}) {
        // After the first finish, or when nothing is shown, every later call returns here. This
        // makes the destructor's call harmless.
        if (!show_) return;
        // The drawing thread is stopped and joined before the last draw, so the final count is
        // printed once, and no other thread writes the line at the same time.
        stop_ = true;
        thread_.join();
        draw();
        std::fputc('\n', stderr);
        if (!next.empty()) std::fputs((next + "\n").c_str(), stderr);
        // Setting show_ to false marks the line as ended, so the destructor's finish does nothing.
        show_ = false;
    }
    // The flight code raises this count through the pointer it is given (&progress.done), while
    // the drawing thread reads it. That is why it is atomic.
    std::atomic<std::int64_t> done{0};

  private:
    // The line is redrawn about five times a second until finish sets stop_.
    void loop() {
        while (!stop_) {
            draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    void draw() {
        // The count is read once, so the bar, the count and the rate all agree within one line.
        const std::int64_t now = done.load();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        constexpr int width = 30;
        // The bar is filled in integer arithmetic: with 1000 falls and 250 done, 30 * 250 / 1000 =
        // 7 '#'. With a total of 0 the bar is drawn full.
        const int filled = total_ > 0 ? static_cast<int>(width * now / total_) : width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        // The rest of the 30 places is padded with '.'.
        bar.resize(width, '.');
        std::string state;
        // Until the first fall is counted, the line shows the setup message and the elapsed
        // seconds instead of a rate of 0.
        if (now == 0 && total_ > 0) {
            state = "setting up " + memoryText(keptBytes_) +
                    " for the samples, first falls in flight " + formatFixed(seconds, 0) + " s";
        } else {
            // The rate is the average since start_. For example, 5000 falls in 10 s is 500
            // falls/s, and 45000 remaining falls at that rate is 90 s left.
            const double rate = static_cast<double>(now) / seconds;
            const double left = static_cast<double>(total_ - now) / rate;
            state = formatFixed(rate, 0) + " falls/s  " + formatFixed(left, 0) + " s left";
        }
        // Padded so that a shorter line covers the end of a longer one before it.
        const std::string line = "\r[" + bar + "] " + std::to_string(now) + "/" +
                                 std::to_string(total_) + "  " + state + "          ";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    std::int64_t total_;
    // Used only in the setup message, to show how much memory the samples take.
    std::int64_t keptBytes_;
    bool show_;
    // Written by the thread that calls finish and read by the drawing loop, so it is atomic.
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::thread thread_;
};

// The tolerance is stored for either integrator. A name other than euler or adaptive returns false
// and leaves the method untouched.
bool parseMethod(const std::string& name, double tolerance, FlightMethod& method) {
    if (name == "euler") {
        method.integrator = Integrator::euler;
    } else if (name == "adaptive") {
        method.integrator = Integrator::adaptive;
    } else {
        return false;
    }
    method.tolerance = tolerance;
    return true;
}

// Whether the results may go to `dir` (resultFolder.h), judged before anything is flown.
bool outputFolderUsable(const std::string& dir, bool force) {
    // resultFolderUsable fills in the fault it reports when the folder is refused.
    Fault fault;
    if (!resultFolderUsable(dir, force, fault)) {
        reportFault(fault);
        return false;
    }
    return true;
}

// The whole folder at once: built beside it and swapped in, with interruptions held back until
// the folder is complete or cleaned up.
template <typename Files>
int writeOutputs(const std::string& dir, const Files& files) {
    // Templated so that both a NamedFiles list and the batches from fieldFileBatches can be passed
    // to replaceFolder. `held` lives until the function returns, which covers the whole
    // replacement.
    const DeferredSignals held;
    Fault fault;
    if (!replaceFolder(dir, files, fault)) {
        reportFault(fault);
        return exitOutputFailed;
    }
    return 0;
}

// Shared by the run, merge and update commands.
constexpr const char* forceHelp =
    "replace the -o folder's whole content even when it is not an earlier result of "
    "kestro-field (its files are lost)";

// What the field found, on standard output once its files are in place.
void printSummary(const FieldReport& report, std::size_t warnings, const std::string& folder) {
    // Flushed right away, so the summary is complete on standard output before the command returns
    // its status.
    std::fputs(fieldSummaryText(report, warnings, folder).c_str(), stdout);
    std::fflush(stdout);
}

// --kml-samples, for a run and a merge alike.
void addKmlSamplesOption(CLI::App& app, std::string& name) {
    // IsMember refuses any other name at parse time, so kmlSamplesOf only ever sees these three
    // names.
    app.add_option("--kml-samples", name,
                   "draws shown in field.kml: none, thin (default: at most " +
                       std::to_string(thinKmlDraws) + ", every k-th) or all")
        ->check(CLI::IsMember({"none", "thin", "all"}));
}

// --tile-url, for a run and a merge alike: an online base map for field.html, off by default.
void addTileUrlOption(CLI::App& app, std::string& url) {
    // Left empty unless given, so field.html fetches no tiles by default.
    app.add_option("--tile-url", url,
                   "online XYZ tiles ({z}/{x}/{y}) that field.html offers as a base layer, off "
                   "until switched on (default: none; the page fetches nothing)");
}

// --class-weights and --tile-side, for a run and a merge alike (the merged field's search is made
// from the joined samples, so a merge takes the same choices).
void addSearchOptions(CLI::App& app, std::string& weights, double& tileSide) {
    // Only the text is kept here. searchOptionsOf parses it later, because CLI11 cannot check the
    // powerlaw:S form.
    app.add_option("--class-weights", weights,
                   "how the mass classes share the whole event's search regions and tiles: equal, "
                   "or powerlaw[:S] (default powerlaw:0.5, fragments N(>m) ~ m^-S)");
    // The tile side must be finite and between 10 m and 100 km.
    app.add_option("--tile-side", tileSide, "side of a search tile, m (default 1000)")
        ->check(finiteNumber)
        ->check(CLI::Range(10.0, 100000.0));
}

// The search's options from --class-weights and --tile-side; false after an error line.
bool searchOptionsOf(const std::string& weights, double tileSide, SearchOptions& options) {
    // Refused when parseClassWeighting rejects the text, for example "powerlaw:9", because S must
    // lie within 0..5.
    if (!parseClassWeighting(weights, options)) {
        reportFault(Fault{"", 0,
                          "--class-weights needs equal, powerlaw or powerlaw:S with 0 <= S <= 5, "
                          "not '" +
                              weights + "'"});
        return false;
    }
    // No further check is needed: CLI11 has already judged the range of tileSide.
    options.tileSide = tileSide;
    return true;
}

KmlSamples kmlSamplesOf(const std::string& name) {
    // Any name other than none or all maps to thin. This is also the default name that the callers
    // start with.
    return name == "none" ? KmlSamples::none : name == "all" ? KmlSamples::all : KmlSamples::thin;
}

// Whether the run's estimate fits `limit` (--max-memory), or without one the memory the machine
// has available now; one line on standard error when it does not.
bool memoryFits(const MemoryEstimate& estimate, std::int64_t limit) {
    // A limit of 0 means --max-memory was not given. The machine's available memory is then used
    // as the limit.
    const bool given = limit > 0;
    const std::int64_t available = given ? limit : availableMemory();
    // When the available memory is unknown (0 or less), nothing is refused. With a 2 GB limit, an
    // estimate of 3 GB is refused and one would not be.
    if (available <= 0 || estimate.bytes <= available) return true;
    // The message spells out the estimate as samples times bytes per sample plus the fixed part,
    // so the user sees which input to lower.
    reportFault(Fault{
        "", 0,
        "the field needs about " + memoryText(estimate.bytes) + " of memory (" +
            std::to_string(estimate.samples) + " samples x " +
            std::to_string(estimate.bytesPerSample) + " bytes + " + memoryText(fixedBytes) +
            "), more than " +
            (given
                 ? "the limit of " + memoryText(limit) + " (--max-memory)"
                 : "the " + memoryText(available) + " this machine has available (MemAvailable)") +
            ": lower samples or masscount" + (given ? ", or raise --max-memory" : "")});
    return false;
}

// Reads every shard folder, checks them as one set, reads the event again from where the shards
// flew and confirms it is unchanged, joins the samples, and writes one field as a full run would.
int runMerge(int argc, char** argv) {
    // The description and usage name shown by --help for the merge command.
    CLI::App app{"Joins the partial results of kestro-field shards into the results of one run",
                 "kestro-field merge"};
    std::string outputDir;
    std::vector<std::string> parts;
    MapOptions maps;
    bool quiet = false, force = false, strict = false;
    // The output folder is required; the merge cannot write without one.
    app.add_option("-o,--output", outputDir, "folder for the merged results")->required();
    app.add_option("--grid", maps.gridCell, "cell of the probability grid, m (default 250)")
        ->check(finiteNumber)
        ->check(CLI::Range(1.0, 100000.0));
    // The defaults here match runField's, so a merge given no search options builds the same
    // search as an unsharded run.
    std::string kmlSamplesName = "thin", classWeights = "powerlaw";
    double tileSide = defaultTileSide;
    addKmlSamplesOption(app, kmlSamplesName);
    addTileUrlOption(app, maps.tileUrl);
    addSearchOptions(app, classWeights, tileSide);
    app.add_option("parts", parts, "the shards' folders")->required();
    app.add_flag("-q,--quiet", quiet, "no summary of what the field found");
    app.add_flag("--force", force, forceHelp);
    app.add_flag("--strict", strict, strictHelp);
    app.set_version_flag("--version", std::string(programName) + " " KESTRO_VERSION);
    try {
        // The argument list is shifted by one, so CLI11 takes "merge" as the program name and does
        // not read it as a shard folder.
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        return parseFailure(app, e);
    }
    maps.kmlSamples = kmlSamplesOf(kmlSamplesName);
    SearchOptions search;
    if (!searchOptionsOf(classWeights, tileSide, search)) return exitUsage;
    // The path is made absolute before the folder check, so the check, the write and the summary
    // all name the same folder.
    outputDir = absolutePath(outputDir);
    if (!outputFolderUsable(outputDir, force)) return exitOutputFailed;

    std::vector<ShardPart> shardParts;
    // Every shard is read in full before they are judged together. The first unreadable file ends
    // the merge.
    for (const std::string& part : parts) {
        ShardPart read;
        read.folder = part;
        std::string headerText, why, error;
        // The header is read first: the limit for samples.csv is derived from its begin..end row
        // range.
        if (!readWholeFile(part + "/shard.json", shardHeaderLimit, headerText, why)) {
            reportFault(Fault{part + "/shard.json", 0,
                              "cannot read (" + why + "): not a finished shard folder"});
            return exitInvalidInput;
        }
        if (!parseShardHeader(headerText, read.header, error)) {
            reportFault(Fault{part + "/shard.json", 0, error});
            return exitInvalidInput;
        }
        // For example, a header covering rows 1000..2000 lets samples.csv be as large as
        // shardSamplesByteLimit(1000) allows.
        if (!readWholeFile(part + "/samples.csv",
                           shardSamplesByteLimit(read.header.end - read.header.begin),
                           read.samplesText, why)) {
            reportFault(Fault{part + "/samples.csv", 0, "cannot read: " + why});
            return exitInvalidInput;
        }
        // The shard is moved into the list, so its samples text is not copied.
        shardParts.push_back(std::move(read));
    }
    Fault fault;
    // checkShardSet judges the shards as one set, beyond what each header says about itself.
    if (!checkShardSet(shardParts, fault)) {
        reportFault(fault);
        return exitInvalidInput;
    }
    // Since the parts argument is required, at least one shard was read, so front() exists. After
    // the set check, the first header stands for all of them.
    const ShardHeader& first = shardParts.front().header;
    FieldInputs inputs;
    std::vector<Fault> errors;
    // The event's relative paths (wind profile, Kestro.ini) taken from where the shards flew.
    if (!readFieldInputs(first.eventPath, first.precisionGiven ? first.precisionPath : "", inputs,
                         errors, first.workingDirectory)) {
        reportFaults(errors);
        return exitInvalidInput;
    }
    // Merging is refused when the fingerprint differs: the event, its precision settings or its
    // wind profile no longer match what the shards flew.
    if (inputs.fingerprint != first.fingerprint) {
        reportFault(Fault{first.eventPath, 0,
                          "the event, its precision settings or its wind profile "
                          "changed since the shards were flown"});
        return exitInvalidInput;
    }
    // The warnings come from this new read of the event, so --strict here applies them to the
    // merge as well.
    if (!reportWarnings(inputs.warnings, strict)) return exitInvalidInput;
    inputs.eventPath = absolutePath(inputs.eventPath);
    inputs.precisionPath = absolutePath(inputs.precisionPath);
    // The mass classes are rebuilt from the event that was read again, as a full run builds them.
    const std::vector<MassClass> classes = massClassesOf(inputs);
    std::vector<SampleResult> samples;
    // These counts are passed to mergeShards: the class count, and one more than the ensemble's
    // sample count.
    const FieldCounts counts{static_cast<int>(classes.size()),
                             static_cast<std::int64_t>(inputs.ensemble.samples) + 1};
    if (!mergeShards(shardParts, counts, samples, fault)) {
        reportFault(fault);
        return exitInvalidInput;
    }
    std::vector<SampleOutcome> outcomes;
    outcomes.reserve(samples.size());
    // Each joined sample is reduced to its outcome. Swapping the full results with an empty vector
    // then frees their memory, which clear() would keep as capacity.
    for (const SampleResult& s : samples) outcomes.push_back(outcomeOf(s));
    std::vector<SampleResult>().swap(samples);
    // The method comes from the first shard's header, so the merged report records the method the
    // shards flew with, not a default.
    const FieldReport report =
        buildFieldReport(inputs, classes, std::move(outcomes), first.method, search);
    const int status = writeOutputs(
        outputDir, fieldFileBatches(report, inputs, classes, first.method, KESTRO_VERSION, maps));
    // The summary is printed only after the whole folder is in place, and not with -q.
    if (status == 0 && !quiet) printSummary(report, inputs.warnings.size(), outputDir);
    return status;
}

// Reads one file of searched ground (`file.source`, or its copy `path` in an earlier update) into
// `ground`, counting its tracks and areas into `file` and keeping its bytes in `bytes`. A GPX
// file is a few days of track points at most (maxGpxBytes).
bool readSearched(const std::string& path, SearchedRecord& file, const UtmZone& zone,
                  SearchedGround& ground, std::string& bytes) {
    // The read is capped at maxGpxBytes. A larger or unreadable file is refused with its path.
    std::string why;
    if (!readWholeFile(path, maxGpxBytes, bytes, why)) {
        reportFault(Fault{path, 0, "cannot read (" + why + ")"});
        return false;
    }
    const GpxReadResult read = readGpx(bytes);
    if (!read.error.empty()) {
        reportFault(Fault{path, read.errorLine, read.error});
        return false;
    }
    // The file is projected into the given UTM zone with this file's own sweep and detection.
    const GroundResult own = searchedGround(read, zone, file.sweep, {file.detection});
    if (!own.error.empty()) {
        reportFault(Fault{path, 0, own.error});
        return false;
    }
    // A GPX file that parses but yields neither tracks nor areas is refused, so every searched
    // file adds ground.
    if (own.ground.tracks.empty() && own.ground.areas.empty()) {
        reportFault(Fault{path, 0, "holds no track or route: no searched ground"});
        return false;
    }
    // This file's own counts are recorded, and then its tracks and areas are appended to the
    // shared `ground`, which collects every file in order.
    file.tracks = own.ground.tracks.size();
    file.areas = own.ground.areas.size();
    ground.tracks.insert(ground.tracks.end(), own.ground.tracks.begin(), own.ground.tracks.end());
    ground.areas.insert(ground.areas.end(), own.ground.areas.begin(), own.ground.areas.end());
    return true;
}

// Reads the result folder and the evidence that update already held, adds this update's finds and
// searched files, and weighs the flown worlds by all of it. It writes the new folder in one piece,
// then reports against what the input folder showed.
int runUpdate(int argc, char** argv) {
    CLI::App app{
        "Updates a strewn field from finds and searched ground: weighs its Monte Carlo "
        "worlds by the finds, takes away what the searches would have found, and writes "
        "its regions, search tiles and maps again; an updated field's folder may be updated in "
        "turn",
        "kestro-field update"};
    // kmlSamplesName starts at thin, the same default as for a run and a merge.
    std::string resultDir, outputDir, findsPath, kmlSamplesName = "thin";
    std::vector<std::string> findTexts, searchedPaths;
    std::vector<double> sweeps, detections;
    FindModel model;
    MapOptions maps;
    bool quiet = false, force = false;
    app.add_option("RESULTS", resultDir, "a kestro-field result folder, or an updated one")
        ->required();
    app.add_option("-o,--output", outputDir, "folder for the updated results")->required();
    app.add_option("--find", findTexts, "a find: \"LAT LON KG [LABEL]\" (degrees, kg)");
    app.add_option("--finds", findsPath, "finds, one \"LAT LON KG [LABEL]\" a line (# comments)");
    app.add_option("--searched", searchedPaths,
                   "a GPX file of searched ground: open tracks swept --sweep wide, closed ones "
                   "areas");
    app.add_option("--sweep", sweeps,
                   "sweep width of the --searched tracks, m: once for all, or once per --searched")
        ->check(finiteNumber)
        ->check(CLI::Range(0.1, 10000.0));
    app.add_option("--detection", detections,
                   "probability of detection in the --searched ground, 0..1: once for all, or "
                   "once per --searched")
        ->check(finiteNumber)
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--sigma-find", model.sigmaFind,
                   "one-sigma error of a find's recorded position, m (default 5)")
        ->check(finiteNumber)
        ->check(CLI::Range(0.0, 100000.0));
    app.add_option("--sigma-model", model.sigmaModel,
                   "one-sigma error of a world's landing beyond the worlds' spread, m (default "
                   "100)")
        ->check(finiteNumber)
        ->check(CLI::Range(0.0, 100000.0));
    addKmlSamplesOption(app, kmlSamplesName);
    addTileUrlOption(app, maps.tileUrl);
    app.add_flag("-q,--quiet", quiet, "no report of how the field changed");
    app.add_flag("--force", force, forceHelp);
    app.set_version_flag("--version", std::string(programName) + " " KESTRO_VERSION);
    try {
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        return parseFailure(app, e);
    }
    maps.kmlSamples = kmlSamplesOf(kmlSamplesName);
    // True when both sigmas are 0. Both have already passed the finite check.
    if (!(std::hypot(model.sigmaFind, model.sigmaModel) > 0.0)) {
        reportFault(Fault{"", 0, "--sigma-find and --sigma-model cannot both be 0"});
        return exitUsage;
    }
    const std::size_t files = searchedPaths.size();
    // With no --searched, neither --sweep nor --detection may be given. With three files, each may
    // be given once or three times, so two sweeps are refused.
    auto pairs = [files](std::size_t given) {
        return files == 0 ? given == 0 : given == 1 || given == files;
    };
    if (!pairs(sweeps.size()) || !pairs(detections.size())) {
        reportFault(Fault{"", 0,
                          "each --searched needs a --sweep and a --detection: give each once for "
                          "all, or once per --searched"});
        return exitUsage;
    }
    outputDir = absolutePath(outputDir);
    // Both paths are compared in absolute, normalized form, so writing over the folder being read
    // is refused even when it is named differently, such as "out" against "./out".
    if (absolutePath(resultDir) == outputDir) {
        reportFault(Fault{"", 0, "-o must be another folder than RESULTS, which it reads"});
        return exitUsage;
    }
    if (!outputFolderUsable(outputDir, force)) return exitOutputFailed;

    std::vector<FieldFind> newFinds;
    // Command-line finds come first in newFinds. A single bad --find ends the run with exitUsage.
    for (const std::string& text : findTexts) {
        FieldFind find;
        std::string error;
        if (!parseFindLine(text, find, error)) {
            reportFault(Fault{"", 0, "--find: " + error});
            return exitUsage;
        }
        newFinds.push_back(std::move(find));
    }
    // Counted before the finds file is appended. The error mapping below uses this count to tell
    // command-line finds from file finds.
    const std::size_t commandLineFinds = newFinds.size();
    if (!findsPath.empty()) {
        std::string text, why, error;
        // A finds file is a line per stone: a megabyte holds tens of thousands.
        if (!readWholeFile(findsPath, 1u << 20, text, why)) {
            reportFault(Fault{findsPath, 0, "cannot read (" + why + ")"});
            return exitInvalidInput;
        }
        int line = 0;
        // parseFindsText appends to newFinds and sets `line` to the line that failed.
        if (!parseFindsText(text, newFinds, line, error)) {
            reportFault(Fault{findsPath, line, error});
            return exitInvalidInput;
        }
    }

    // The input folder's field also carries the finds and searched files of earlier updates, when
    // there were any.
    const FieldResultRead read = readFieldResult(resultDir);
    if (!read.error.empty()) {
        reportFault(Fault{read.file, read.line, read.error});
        return exitInvalidInput;
    }
    // The evidence so far, then this update's: each update starts from the flown worlds.
    UpdateRecord record;
    record.version = KESTRO_VERSION;
    record.result = absolutePath(resultDir);
    record.model = model;
    // Finds are ordered as earlier finds, then command-line finds, then finds-file finds. The
    // failedFind mapping below depends on this order.
    record.finds = read.finds;
    record.finds.insert(record.finds.end(), newFinds.begin(), newFinds.end());
    record.newFinds = newFinds.size();
    record.newSearched = files;
    // The zone is chosen from the launch point, so every searched file is projected into the same
    // zone.
    const UtmZone zone = utmZoneOf(read.field.launch);
    SearchedGround ground, earlierGround;
    NamedFiles outputs;
    // Earlier files are read first, then new ones. For example, with 2 earlier files and 1 new
    // one, earlierGround is snapshotted at i = 2, before the new file is added.
    for (std::size_t i = 0; i < read.searched.size() + files; ++i) {
        if (i == read.searched.size()) earlierGround = ground;
        const bool earlier = i < read.searched.size();
        SearchedRecord file;
        std::string path;
        if (earlier) {
            file = read.searched[i];
            // An earlier file is read from its copy in the input folder, with the sweep and
            // detection recorded in its run.json.
            path = resultDir + "/" + file.file;
        } else {
            const std::size_t k = i - read.searched.size();
            path = searchedPaths[k];
            file.source = absolutePath(path);
            file.sweep = sweeps[sweeps.size() == 1 ? 0 : k];
            file.detection = detections[detections.size() == 1 ? 0 : k];
        }
        // Files are named by position, so earlier copies keep their names and new ones continue
        // the count: searched-3.gpx after two.
        file.file = "searched-" + std::to_string(i + 1) + ".gpx";
        std::string bytes;
        if (!readSearched(path, file, zone, ground, bytes)) return exitInvalidInput;
        // The bytes are copied into the output, so the next update can read them from there.
        outputs.emplace_back(file.file, std::move(bytes));
        record.searched.push_back(std::move(file));
    }
    // With no new files, the loop never reaches i == read.searched.size(), so the snapshot is
    // taken here instead.
    if (files == 0) earlierGround = ground;
    // The update always starts from the flown worlds in read.field and applies all the evidence at
    // once, not the previous update's posterior.
    const FieldUpdate update = updateField(read.field, record.finds, ground, model);
    if (!update.error.empty()) {
        // A find's error names where it was given: an earlier update's finds.txt, the finds
        // file, or the command line.
        Fault fault{"", 0, update.error};
        // For example, with 2 earlier finds and 3 command-line finds, failedFind 1 points to
        // finds.txt, 3 to the command line (no file), and 6 to the finds file.
        const std::size_t f = static_cast<std::size_t>(update.failedFind);
        if (update.failedFind >= 0 && f < read.finds.size())
            fault = Fault{resultDir + "/finds.txt", read.finds[f].line, update.error};
        else if (update.failedFind >= 0 && f >= read.finds.size() + commandLineFinds)
            fault = Fault{findsPath, record.finds[f].line, update.error};
        reportFault(fault);
        return exitInvalidInput;
    }
    // When the flown field made no search, there is nothing to update. `skipped` gives the reason.
    if (!update.before.made()) {
        reportFault(
            Fault{resultDir, 0, "the field has no search to update: " + update.before.skipped});
        return exitInvalidInput;
    }

    // The searched ground is passed along so the maps can draw it.
    const FieldReport report = updatedFieldReport(read, record.finds, update, ground);
    const GpxText gpx = fieldGpxText(report);
    // A field.gpx that cannot be written is refused before anything reaches the output folder.
    if (!gpx.error.empty()) {
        reportFault(Fault{"", 0, "field.gpx: " + gpx.error});
        return exitInvalidInput;
    }
    std::string why;
    // The flown field's worlds go with the update, the same bytes as read.
    std::string impacts;
    // impacts.csv is read again and its checksum compared with the one recorded by
    // readFieldResult. When the read succeeds and the checksum differs, `why` stays empty and the
    // file is reported as changed.
    if (!readWholeFile(resultDir + "/impacts.csv", impactsByteLimit(read), impacts, why) ||
        samplesChecksumOf(impacts) != read.impactsChecksum) {
        reportFault(Fault{resultDir + "/impacts.csv", 0,
                          why.empty() ? "changed while it was read" : "cannot read (" + why + ")"});
        return exitInvalidInput;
    }
    // Without any evidence there is nothing to learn: the tiles are the field's own. Made again
    // from impacts.csv, whose positions are rounded to 7 decimals (about 1 cm), their
    // probabilities would differ in the sixth digit; the input's file is kept instead.
    std::string tiles = tilesCsv(report);
    // With neither finds nor searched files (earlier or new), the input's tiles.csv replaces the
    // computed one.
    if (record.finds.empty() && record.searched.empty()) {
        // A tile row is under 200 bytes; a field is well under a million tiles.
        if (!readWholeFile(resultDir + "/tiles.csv", 256u << 20, tiles, why)) {
            reportFault(Fault{resultDir + "/tiles.csv", 0, "cannot read (" + why + ")"});
            return exitInvalidInput;
        }
    }
    // The outputs hold the searched copies first, then these files. Their order does not matter,
    // since the folder is swapped in whole.
    outputs.emplace_back("tiles.csv", std::move(tiles));
    outputs.emplace_back("field.gpx", gpx.text);
    outputs.emplace_back("field.geojson", fieldGeoJsonText(report));
    outputs.emplace_back("field.kml", fieldKmlText(report, maps));
    outputs.emplace_back("field.html", fieldPageText(report, maps));
    std::string pictureError;
    // fieldPictureFiles appends the picture files to `outputs` or sets pictureError.
    if (!fieldPictureFiles(report, outputs, pictureError)) {
        reportFault(Fault{"", 0, "field.png: " + pictureError});
        return exitOutputFailed;
    }
    outputs.emplace_back("impacts.csv", std::move(impacts));
    outputs.emplace_back("finds.txt", findsFileText(record.finds));
    // run.json keeps the flown field's record and every piece of evidence, so the output folder
    // can serve as RESULTS for another update.
    outputs.emplace_back("run.json", updateRunJson(record, read, update));
    // Nothing is written until this point. On failure the output folder is left as it was or
    // cleaned up.
    const int status = writeOutputs(outputDir, outputs);
    // After a failed write, or with -q, no report is printed.
    if (status != 0 || quiet) return status;
    // An update of an update reports against what its input folder showed: the field made again
    // from the earlier evidence alone, under this update's find model.
    FieldUpdate previous;
    // Chained when the input folder already held finds or searched files, meaning it was itself an
    // update.
    const bool chained = !read.finds.empty() || !read.searched.empty();
    // This second updateField call uses only the earlier evidence and the earlier ground snapshot,
    // with this update's model.
    if (chained) previous = updateField(read.field, read.finds, earlierGround, model);
    // When that comparison field cannot be made, the report falls back to the flown field (a null
    // pointer).
    const bool comparable = chained && previous.error.empty() && previous.after.made();
    // read.field.samples is passed as the number of worlds in play.
    std::fputs(updateReportText(outputDir, update, read.field.samples, record,
                                comparable ? &previous.after : nullptr)
                   .c_str(),
               stdout);
    return 0;
}

// Runs the full field: it checks the options, reads the event, estimates memory, flies either
// every sample or one shard's slice across threads, and writes a folder with a full result or a
// partial shard.
int runField(int argc, char** argv) {
    CLI::App app{
        "Strewn field of a meteorite fall: flies the event's mass classes and their Monte "
        "Carlo samples and writes the landings (man kestro-field)",
        programName};
    std::string eventPath, outputDir, precisionPath, shardText, integratorName = "adaptive",
                                                                physicsName = "seed";
    // hardware_concurrency may return 0 when unknown, so at least one thread is used.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The default tolerance is taken from AdaptiveSettings, so it is the same whether or not
    // --tolerance is given.
    double tolerance = AdaptiveSettings{}.relativeTolerance;
    bool sensitivity = false, quiet = false, force = false, strict = false;
    std::string maxMemoryText, kmlSamplesName = "thin", demPath, classWeights = "powerlaw";
    double geoidUndulation = 0.0;
    double tileSide = defaultTileSide;
    MapOptions maps;
    app.add_option("EVENT", eventPath, "event file: a kestro scenario with ensemble keys")
        ->required();
    app.add_option("-o,--output", outputDir, "folder for the results (created when missing)")
        ->required();
    app.add_option("--precision", precisionPath,
                   "precision settings to read instead of ./Kestro.ini");
    app.add_option("--threads", threads, "threads to fly on (default: every core)")
        ->check(finiteNumber)
        ->check(CLI::Range(1, 1024));
    app.add_option("--shard", shardText, "fly only shard K of N (K/N) and write a partial result");
    app.add_option("--integrator", integratorName,
                   "adaptive (default: Dormand-Prince 5(4)) or euler (the kestro RUN loop)")
        ->check(CLI::IsMember({"euler", "adaptive"}));
    app.add_option("--physics", physicsName,
                   "seed (default: the model of kestro RUN), full (standard atmosphere, drag "
                   "curves, vector wind, WGS84 gravity, Coriolis, the Earth's curvature; adaptive "
                   "integrator only), or terms of atmosphere,drag,wind,gravity,rotation,curvature");
    app.add_option("--dem", demPath,
                   "digital elevation model the falls end on: a geographic WGS84 raster of heights "
                   "above mean sea level (adaptive integrator only)");
    // The option is kept so count() can tell an explicit --geoid-undulation 0 from an absent
    // option, which share the value 0.
    CLI::Option* undulationOption =
        app.add_option("--geoid-undulation", geoidUndulation,
                       "the DEM's heights are above the WGS84 ellipsoid: the geoid height there "
                       "(m), subtracted from them")
            ->check(finiteNumber)
            ->check(CLI::Range(-150.0, 150.0));
    app.add_option("--tolerance", tolerance, "relative tolerance of the adaptive integrator")
        ->check(finiteNumber)
        ->check(CLI::Range(smallestTolerance, largestTolerance));
    app.add_option("--grid", maps.gridCell, "cell of the probability grid, m (default 250)")
        ->check(finiteNumber)
        ->check(CLI::Range(1.0, 100000.0));
    app.add_flag("--sensitivity", sensitivity,
                 "print the landing shift per +1 sigma of each uncertainty, largest first");
    app.add_flag("-q,--quiet", quiet, "no progress display and no summary of what the field found");
    app.add_flag("--force", force, forceHelp);
    app.add_flag("--strict", strict, strictHelp);
    addKmlSamplesOption(app, kmlSamplesName);
    addTileUrlOption(app, maps.tileUrl);
    addSearchOptions(app, classWeights, tileSide);
    app.add_option("--max-memory", maxMemoryText,
                   "refuse a field whose memory estimate exceeds SIZE (512M, 2G; default: the "
                   "machine's available memory)");
    app.set_version_flag("--version", std::string(programName) + " " KESTRO_VERSION);
    app.footer(
        "Shards of one field are joined by: kestro-field merge -o DIR PART_DIR...\n"
        "A field is updated from finds and searched ground by: kestro-field update "
        "RESULTS -o DIR --find \"LAT LON KG\"... --searched GPX --sweep M --detection P\n" +
        documentationLine("kestro-field"));
    try {
        // The whole argv is parsed here, since no subcommand word precedes the options.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return parseFailure(app, e);
    }
    FlightMethod method;
    // The return value is not needed: IsMember already restricted the name to euler or adaptive.
    parseMethod(integratorName, tolerance, method);
    std::string physicsError;
    if (!physicsFromName(physicsName, method.physics, physicsError)) {
        reportFault(Fault{"", 0, "--physics: " + physicsError});
        return exitUsage;
    }
    if (!method.physics.seed() && method.integrator == Integrator::euler) {
        // The Euler loop is kestro RUN's own and flies its model only.
        reportFault(Fault{"", 0,
                          "--physics " + physicsName +
                              " flies with the adaptive integrator; the Euler loop flies the "
                              "seed model only"});
        return exitUsage;
    }
    if (!demPath.empty() && method.integrator == Integrator::euler) {
        // The Euler loop is kestro RUN's own, whose ground is the zero of the altitudes.
        reportFault(Fault{"", 0,
                          "--dem needs the adaptive integrator; the Euler loop lands at altitude "
                          "0 only"});
        return exitUsage;
    }
    // An undulation given without a --dem would go unused, so it is refused.
    if (undulationOption->count() > 0 && demPath.empty()) {
        reportFault(Fault{"", 0, "--geoid-undulation refers the heights of a --dem; give one"});
        return exitUsage;
    }
    int shard = 1, shards = 1;
    const bool sharded = !shardText.empty();
    if (sharded) {
        // A trailing character after K/N makes sscanf return 3, so "2/4x" is refused, just like
        // "2" (1) or "a/b" (0).
        char extra = 0;
        if (std::sscanf(shardText.c_str(), "%d/%d%c", &shard, &shards, &extra) != 2 || shards < 1 ||
            shard < 1 || shard > shards || shards > maximumShards) {
            reportFault(Fault{"", 0,
                              "--shard needs K/N with 1 <= K <= N <= " +
                                  std::to_string(maximumShards) + ", not '" + shardText + "'"});
            return exitUsage;
        }
    }
    maps.kmlSamples = kmlSamplesOf(kmlSamplesName);
    SearchOptions search;
    if (!searchOptionsOf(classWeights, tileSide, search)) return exitUsage;
    std::int64_t memoryLimit = 0;
    // An empty text keeps memoryLimit at 0, which memoryFits takes as no limit.
    if (!maxMemoryText.empty() && !parseMemorySize(maxMemoryText, memoryLimit)) {
        reportFault(Fault{
            "", 0, "--max-memory needs a size such as 512M or 2G, not '" + maxMemoryText + "'"});
        return exitUsage;
    }
    if (!outputFolderUsable(outputDir, force)) return exitOutputFailed;

    FieldInputs inputs;
    std::vector<Fault> errors;
    if (!readFieldInputs(eventPath, precisionPath, inputs, errors)) {
        reportFaults(errors);
        return exitInvalidInput;
    }
    // Refused when methodFault reports a method that cannot fly this event, before any memory or
    // DEM work.
    if (const std::string fault = methodFault(inputs, method); !fault.empty()) {
        reportFault(Fault{inputs.eventPath, 0, fault});
        return exitInvalidInput;
    }
    // Warnings are judged only after the method fits the event.
    if (!reportWarnings(inputs.warnings, strict)) return exitInvalidInput;
    inputs.eventPath = absolutePath(inputs.eventPath);
    inputs.precisionPath = absolutePath(inputs.precisionPath);
    // The DEM, read once; every thread reads the one grid.
    TerrainGrid terrain;
    if (!demPath.empty()) {
        std::string terrainError;
        if (!useTerrain(demPath, undulationOption->count() > 0, geoidUndulation, inputs, method,
                        terrain, terrainError)) {
            reportFault(Fault{"", 0, terrainError});
            return exitInvalidInput;
        }
    }
    // sampleCount gives the number of falls in the whole field, not in a shard.
    const std::int64_t total = sampleCount(inputs);
    // A shard needs at least one sample: a field of 10 samples allows at most 10 shards, so
    // --shard 3/12 is refused.
    if (shards > total) {
        reportFault(Fault{"", 0,
                          "--shard " + shardText + ": the field has only " + std::to_string(total) +
                              " samples, so at most " + std::to_string(total) + " shards"});
        return exitUsage;
    }
    // An unsharded run covers 0..total. A shard covers the slice shardRange assigns to K of N.
    const SampleRange range = sharded ? shardRange(total, shard, shards) : SampleRange{0, total};
    // The estimate covers only this run's slice. `sharded` is passed because a shard keeps its
    // samples in another form.
    const MemoryEstimate estimate = estimateMemory(range.end - range.begin, sharded);
    if (!memoryFits(estimate, memoryLimit)) return exitInvalidInput;
    // The sensitivity table is printed before the flight, on standard output.
    if (sensitivity) {
        const std::string table =
            sensitivityTable(inputs.scenario.mass, sensitivityBudget(inputs, method));
        std::fputs(table.c_str(), stdout);
    }

    const std::vector<MassClass> classes = massClassesOf(inputs);
    // An index below 0 means no sample failed on the terrain. The flight code sets it on failure.
    SampleTerrainFault terrainFault;
    if (sharded) {
        std::vector<SampleResult> samples;
        {
            Progress progress(range.end - range.begin, estimate.samples * shardBytesPerSample,
                              !quiet);
            samples = flyEnsembleWhole(inputs, classes, method, range, threads, &progress.done,
                                       &terrainFault);
            // Writing is announced only when no sample failed.
            progress.finish(terrainFault.index < 0 ? "writing the shard's samples" : "");
        }
        if (terrainFault.index >= 0) {
            reportFault(Fault{"", 0, describeSampleTerrainFault(method, terrainFault)});
            return exitInvalidInput;
        }
        ShardHeader header;
        header.version = KESTRO_VERSION;
        header.fingerprint = inputs.fingerprint;
        header.eventPath = inputs.eventPath;
        header.precisionPath = inputs.precisionPath;
        // Records whether --precision was given, so a merge knows to pass an empty precision path
        // and use the default instead.
        header.precisionGiven = !precisionPath.empty();
        // The working directory is recorded so a merge resolves the event's relative paths as this
        // run did.
        header.workingDirectory = std::filesystem::current_path().string();
        header.method = method;
        header.shard = shard;
        header.shards = shards;
        header.begin = range.begin;
        header.end = range.end;
        header.total = total;
        // The samples are written with range.begin as their offset, and their checksum goes into
        // the header.
        std::string samplesText = shardSamplesCsv(samples, range.begin);
        header.samplesChecksum = samplesChecksumOf(samplesText);
        // Both files or neither: the folder is swapped in whole, so that a folder with shard.json
        // holds its samples.csv.
        return writeOutputs(outputDir, NamedFiles{{"samples.csv", std::move(samplesText)},
                                                  {"shard.json", shardHeaderJson(header)}});
    }
    std::vector<SampleOutcome> samples;
    {
        // keptBytesPerSample here matches what an unsharded run keeps per sample, as
        // shardBytesPerSample does for a shard.
        Progress progress(range.end - range.begin, estimate.samples * keptBytesPerSample, !quiet);
        samples =
            flyEnsemble(inputs, classes, method, range, threads, &progress.done, &terrainFault);
        progress.finish(
            terrainFault.index < 0 ? "statistics, maps and pictures: writing the results" : "");
    }
    if (terrainFault.index >= 0) {
        reportFault(Fault{"", 0, describeSampleTerrainFault(method, terrainFault)});
        return exitInvalidInput;
    }
    // The outcomes are moved into the report. The search options are used to build its regions and
    // tiles.
    const FieldReport report =
        buildFieldReport(inputs, classes, std::move(samples), method, search);
    const int status = writeOutputs(
        outputDir, fieldFileBatches(report, inputs, classes, method, KESTRO_VERSION, maps));
    if (status == 0 && !quiet)
        printSummary(report, inputs.warnings.size(), absolutePath(outputDir));
    return status;
}

}  // namespace

// A first argument equal to "merge" or "update" selects that command. Anything else is an ordinary
// run, so an event file named merge must be given as ./merge.
int main(int argc, char** argv) {
    // A file size limit (a full quota) must fail a write, not kill the program mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc >= 2 && std::string(argv[1]) == "merge") return runMerge(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "update") return runUpdate(argc, argv);
    return runField(argc, argv);
}
