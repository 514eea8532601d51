// kestro's Python module (imported as kestro._core; the package kestro wraps it): the library's
// own readers, flights, strewn fields, checks and wind conversion, called as the programs call
// them. Nothing of the model or of a file format is written here: text in, the library's
// records and text out. Flights and fields run without the interpreter lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fault.h"
#include "base/fileOutput.h"
#include "check/scenarioCheck.h"
#include "field/engine/ensemble.h"
#include "field/engine/fieldEvent.h"
#include "field/engine/fieldReport.h"
#include "field/formats/fieldOutputs.h"
#include "field/pictures/resultFolder.h"
#include "flight/fall.h"
#include "physics/terrain.h"
#include "wind/densityFit.h"
#include "wind/gribProfile.h"
#include "wind/igraSounding.h"
#include "wind/inputFormat.h"
#include "wind/namedColumnCsv.h"
#include "wind/profileAssembly.h"
#include "wind/soundingTime.h"
#include "wind/wyomingSounding.h"

namespace py = pybind11;
using namespace kestro;

namespace {

// What stops a call, as the programs would print it: one fault per line ("FILE:LINE: TEXT").
struct Failure : std::runtime_error {
    explicit Failure(const std::vector<Fault>& faults) : std::runtime_error(joined(faults)) {}
    explicit Failure(const Fault& fault) : Failure(std::vector<Fault>{fault}) {}
    static std::string joined(const std::vector<Fault>& faults) {
        std::string text;
        for (const Fault& fault : faults) {
            if (!text.empty()) text += '\n';
            text += faultText(fault);
        }
        return text;
    }
};

std::vector<std::string> faultTexts(const std::vector<Fault>& faults) {
    std::vector<std::string> texts;
    for (const Fault& fault : faults) texts.push_back(faultText(fault));
    return texts;
}

std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    return std::filesystem::absolute(path).lexically_normal().string();
}

const char* severityName(Severity severity) {
    return severity == Severity::error ? "error" : "warning";
}

// The file a finding is about, named as kestro-field names it.
std::string findingFile(const CheckReport& report, const Finding& finding) {
    switch (finding.file) {
        case CheckedFile::scenario: return report.scenarioPath;
        case CheckedFile::precisionSettings: return report.precisionPath;
        case CheckedFile::windProfile: return report.wind.path;
    }
    return report.scenarioPath;
}

// The checker's report on a scenario given as a path (bytes empty) or as its text.
CheckReport checkOf(const std::string& path, const std::optional<std::string>& bytes,
                    const std::string& precisionPath) {
    return bytes ? checkScenario(path.c_str(), *bytes, precisionPath.c_str())
                 : checkScenario(path.c_str(), precisionPath.c_str());
}

py::list findingsOf(const CheckReport& report) {
    py::list findings;
    for (const Finding& finding : report.findings) {
        py::dict record;
        record["file"] = findingFile(report, finding);
        record["line"] = finding.line;
        record["key"] = finding.key;
        record["severity"] = severityName(finding.severity);
        record["text"] = finding.text;
        findings.append(record);
    }
    return findings;
}

py::list check(const std::string& path, const std::optional<std::string>& bytes,
               const std::string& precisionPath) {
    const CheckReport report = checkOf(path, bytes, precisionPath);
    if (!report.scenarioOpened)
        throw Failure(Fault{path, 0, "cannot open: " + report.whyNotOpened});
    return findingsOf(report);
}

void collectRow(void* target, const TrackColumns& row) {
    static_cast<std::vector<TrackColumns>*>(target)->push_back(row);
}

constexpr py::ssize_t trackColumnCount = sizeof(TrackColumns) / sizeof(double);
static_assert(sizeof(TrackColumns) == 15 * sizeof(double), "the track's columns are doubles");

// One fall as kestro RUN flies it: the scenario's findings (errors raise), the end state and,
// when asked, every track row as an (n, 15) array of TrackColumns' doubles in their order.
py::tuple fly(const std::string& path, const std::optional<std::string>& bytes,
              const std::string& precisionPath, bool track) {
    const CheckReport report = checkOf(path, bytes, precisionPath);
    if (!report.scenarioOpened)
        throw Failure(Fault{path, 0, "cannot open: " + report.whyNotOpened});
    std::vector<Fault> errors;
    for (const Finding& finding : report.findings) {
        if (finding.severity == Severity::error) {
            errors.push_back({findingFile(report, finding), finding.line, finding.text});
        }
    }
    if (!report.valid && errors.empty()) {
        errors.push_back({path, 0, firstRefusal(report.verdict)});
    }
    if (!errors.empty()) throw Failure(errors);
    auto fall = std::make_unique<Fall>();
    fall->in = *report.inputs;
    std::vector<TrackColumns> rows;
    FallResult result;
    {
        py::gil_scoped_release released;
        const TrackRowSink sink = track ? TrackRowSink{collectRow, &rows} : TrackRowSink{};
        result = flyFall(fall->in, fall->state, sink);
    }
    // kestro RUN prints no summary line that is not finite numbers throughout (status 70).
    for (const double value :
         {result.time, result.altitude, result.latitude, result.longitude, result.north,
          result.east, result.distance, result.inclination, result.azimuth, result.speed,
          result.mass, result.dragCoefficient, result.bodyDensity, result.initialMass}) {
        if (!std::isfinite(value)) {
            throw Failure(Fault{path, 0,
                                "the flight left the finite numbers (an overflow, a NaN): no "
                                "summary, as kestro RUN gives none"});
        }
    }
    py::dict summary;
    summary["ending"] = fallEndingName(result.ending);
    summary["time_s"] = result.time;
    summary["altitude_m"] = result.altitude;
    summary["latitude_deg"] = result.latitude;
    summary["longitude_deg"] = result.longitude;
    summary["north_m"] = result.north;
    summary["east_m"] = result.east;
    summary["distance_m"] = result.distance;
    summary["inclination_deg"] = result.inclination;
    summary["azimuth_deg"] = result.azimuth;
    summary["speed_m_s"] = result.speed;
    summary["mass_kg"] = result.mass;
    summary["drag_coefficient"] = result.dragCoefficient;
    summary["body_density_kg_m3"] = result.bodyDensity;
    summary["initial_mass_kg"] = result.initialMass;
    py::array_t<double> table({static_cast<py::ssize_t>(rows.size()), trackColumnCount});
    if (!rows.empty()) {
        std::memcpy(table.mutable_data(), rows.data(), rows.size() * sizeof(TrackColumns));
    }
    return py::make_tuple(summary, findingsOf(report), table);
}

// A flown strewn field and what made it: the report the field's writers take.
struct FieldRun {
    FieldInputs inputs;
    std::vector<MassClass> classes;
    FlightMethod method;
    FieldReport report;
    TerrainGrid terrain;  // the DEM, when one is given; method.terrain points here
};

std::shared_ptr<FieldRun> field(const std::string& eventPath, const std::string& precisionPath,
                                int threads, const std::string& integrator, double tolerance,
                                const std::string& physics, const std::string& dem,
                                std::optional<double> geoidUndulation,
                                const std::string& classWeights, double tileSide) {
    auto run = std::make_shared<FieldRun>();
    SearchOptions search;
    if (!parseClassWeighting(classWeights, search)) {
        throw Failure(Fault{"", 0,
                            "class_weights needs equal, powerlaw or powerlaw:S with 0 <= S <= 5, "
                            "not '" +
                                classWeights + "'"});
    }
    if (!(tileSide >= 10.0 && tileSide <= 100000.0)) {
        throw Failure(Fault{"", 0, "tile_side outside 10 to 100000 m"});
    }
    search.tileSide = tileSide;
    if (integrator == "euler") {
        run->method.integrator = Integrator::euler;
    } else if (integrator == "adaptive") {
        run->method.integrator = Integrator::adaptive;
    } else {
        throw Failure(Fault{"", 0, "integrator '" + integrator + "': adaptive or euler"});
    }
    if (!(tolerance >= smallestTolerance && tolerance <= largestTolerance)) {
        throw Failure(Fault{"", 0, "tolerance outside 1e-14 to 1e-2"});
    }
    run->method.tolerance = tolerance;
    std::string physicsError;
    if (!physicsFromName(physics, run->method.physics, physicsError)) {
        throw Failure(Fault{"", 0, "physics " + physicsError});
    }
    if (!run->method.physics.seed() && run->method.integrator == Integrator::euler) {
        // The Euler loop is kestro RUN's own and flies its model only.
        throw Failure(Fault{"", 0,
                            "physics " + physics +
                                " flies with the adaptive integrator; the Euler loop flies the "
                                "seed model only"});
    }
    if (!dem.empty() && run->method.integrator == Integrator::euler) {
        throw Failure(
            Fault{"", 0, "dem needs the adaptive integrator; the Euler loop lands at altitude 0"});
    }
    if (geoidUndulation && dem.empty()) {
        throw Failure(Fault{"", 0, "geoid_undulation refers the heights of a dem; give one"});
    }
    if (geoidUndulation && !(std::fabs(*geoidUndulation) <= 150.0)) {
        throw Failure(Fault{"", 0, "geoid_undulation outside -150 to 150 m"});
    }
    if (threads == 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (threads < 1 || threads > 1024) throw Failure(Fault{"", 0, "threads outside 1 to 1024"});
    std::vector<Fault> errors;
    {
        py::gil_scoped_release released;
        if (readFieldInputs(eventPath, precisionPath, run->inputs, errors)) {
            if (const std::string fault = methodFault(run->inputs, run->method); !fault.empty()) {
                errors.push_back({run->inputs.eventPath, 0, fault});
            }
        }
        std::string terrainError;
        if (errors.empty() && !dem.empty() &&
            !useTerrain(dem, geoidUndulation.has_value(), geoidUndulation.value_or(0.0),
                        run->inputs, run->method, run->terrain, terrainError)) {
            errors.push_back({"", 0, terrainError});
        }
        if (errors.empty()) {
            // As kestro-field records them in run.json.
            run->inputs.eventPath = absolutePath(run->inputs.eventPath);
            run->inputs.precisionPath = absolutePath(run->inputs.precisionPath);
            run->classes = massClassesOf(run->inputs);
            const SampleRange range{0, sampleCount(run->inputs)};
            SampleTerrainFault terrainFault;
            std::vector<SampleOutcome> samples = flyEnsemble(
                run->inputs, run->classes, run->method, range, threads, nullptr, &terrainFault);
            if (terrainFault.index >= 0) {
                errors.push_back({"", 0, describeSampleTerrainFault(run->method, terrainFault)});
            } else {
                run->report = buildFieldReport(run->inputs, run->classes, std::move(samples),
                                               run->method, search);
            }
        }
    }
    if (!errors.empty()) throw Failure(errors);
    return run;
}

// Writes every file kestro-field writes for the field into `folder`, replacing its content when
// it is an earlier result (or `force`), all at once.
void writeField(const FieldRun& run, const std::string& folder, bool force, double grid,
                const std::string& kmlSamples, const std::string& tileUrl) {
    MapOptions maps;
    maps.tileUrl = tileUrl;
    if (!(grid >= 1.0 && grid <= 100000.0))
        throw Failure(Fault{"", 0, "grid outside 1 to 100000 m"});
    maps.gridCell = grid;
    if (kmlSamples == "none") {
        maps.kmlSamples = KmlSamples::none;
    } else if (kmlSamples == "thin") {
        maps.kmlSamples = KmlSamples::thin;
    } else if (kmlSamples == "all") {
        maps.kmlSamples = KmlSamples::all;
    } else {
        throw Failure(Fault{"", 0, "kml_samples '" + kmlSamples + "': none, thin or all"});
    }
    Fault fault;
    const std::string dir = absolutePath(folder);
    if (!resultFolderUsable(dir, force, fault)) throw Failure(fault);
    bool written = false;
    {
        py::gil_scoped_release released;
        written = replaceFolder(
            dir,
            fieldFileBatches(run.report, run.inputs, run.classes, run.method, KESTRO_VERSION, maps),
            fault);
    }
    if (!written) throw Failure(fault);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// kestro-wind's conversion of one input: the profile's rows (altitude m, azimuth deg, speed m/s,
// temperature K) as an (n, 4) array, the profile's text, the notes and the tnn fit.
py::dict convertWind(const std::string& input, const std::string& formatName,
                     std::optional<double> ground, std::optional<double> top,
                     std::optional<double> latitude, std::optional<double> longitude,
                     const std::string& timeText, const std::string& blend) {
    auto usage = [](const std::string& text) { throw Failure(Fault{"", 0, text}); };
    std::optional<SoundingTime> time;
    if (!timeText.empty()) {
        SoundingTime parsed;
        if (!parseSoundingTime(timeText, parsed)) {
            usage("time " + timeText + ": not a time such as 2015-11-27T12:00 or 2015112712");
        }
        time = parsed;
    }
    if (top && !(*top > 0.0)) usage("top: not above the ground");
    InputFormat format{};
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(input.c_str(), "rb"));
        if (!file)
            throw Failure(Fault{input, 0, std::string("cannot open: ") + std::strerror(errno)});
        if (!formatName.empty()) {
            const std::optional<InputFormat> named = kestro::formatFromName(formatName);
            if (!named) usage("format " + formatName + ": not a format");
            format = *named;
        } else {
            std::string head(formatHeadLength, '\0');
            head.resize(std::fread(head.data(), 1, head.size(), file.get()));
            const std::optional<InputFormat> recognised = recogniseFormat(head);
            if (!recognised) {
                throw Failure(Fault{input, 0,
                                    "cannot tell the format (Wyoming text, IGRA 2, GRIB, "
                                    "named-column table); give format"});
            }
            format = *recognised;
        }
    }
    if (format == InputFormat::grib && (!latitude || !longitude)) {
        usage("a GRIB input needs lat and lon");
    }
    Sounding sounding;
    AssembledProfile profile;
    DensityFit fit;
    const double fitTop = top.value_or(defaultFitTop);
    {
        py::gil_scoped_release released;
        if (format == InputFormat::grib) {
            GribRequest request;
            request.latitude = *latitude;
            request.longitude = *longitude;
            request.time = time;
            request.blend = blend == "nearest" ? TimeBlend::nearest : TimeBlend::linear;
            sounding = readGribProfile(input, request);
        } else {
            std::unique_ptr<std::FILE, FileCloser> file(std::fopen(input.c_str(), "rb"));
            if (!file) {
                failSounding(sounding, 0, std::string("cannot open: ") + std::strerror(errno));
            } else if (format == InputFormat::wyoming) {
                sounding = readWyomingSounding(file.get());
            } else if (format == InputFormat::igra2) {
                sounding = readIgraSounding(file.get(), time);
            } else {
                sounding = readNamedColumnCsv(file.get());
            }
        }
        if (!sounding.failed) {
            profile = assembleProfile(sounding, ground);
            if (!profile.failed) fit = fitDensityTemperature(profile.density, fitTop);
        }
    }
    if (sounding.failed) throw Failure(Fault{input, sounding.error.line, sounding.error.text});
    if (profile.failed) throw Failure(Fault{input, 0, profile.error});
    std::vector<Fault> notes = sounding.notes;
    notes.insert(notes.end(), profile.notes.begin(), profile.notes.end());
    for (Fault& note : notes) note.file = input;
    py::array_t<double> rows({static_cast<py::ssize_t>(profile.rows.size()), py::ssize_t{4}});
    auto cells = rows.mutable_unchecked<2>();
    for (std::size_t i = 0; i < profile.rows.size(); ++i) {
        const auto r = static_cast<py::ssize_t>(i);
        cells(r, 0) = profile.rows[i].altitude;
        cells(r, 1) = profile.rows[i].azimuth;
        cells(r, 2) = profile.rows[i].speed;
        cells(r, 3) = profile.rows[i].temperature;
    }
    py::dict result;
    result["rows"] = rows;
    result["text"] = profileText(profile);
    result["ground_m"] = profile.ground;
    result["notes"] = faultTexts(notes);
    py::dict fitRecord;
    fitRecord["found"] = fit.found;
    fitRecord["tnn_degC"] = fit.found ? py::object(py::float_(fit.tnn)) : py::none();
    fitRecord["rms_percent"] = fit.rmsPercent;
    fitRecord["worst_percent"] = fit.worstPercent;
    fitRecord["worst_altitude_m"] = fit.worstAltitude;
    fitRecord["at_limit"] = fit.atLimit;
    fitRecord["levels"] = fit.levels;
    fitRecord["top_m"] = fit.top;
    fitRecord["poor"] = fitIsPoor(fit);
    fitRecord["sigtnn_K"] = fit.spreadFound ? py::object(py::float_(fit.tnnSpread)) : py::none();
    result["fit"] = fitRecord;
    return result;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "kestro's library, as the programs call it (use the package kestro)";
    m.attr("__version__") = KESTRO_VERSION;
    py::register_exception<Failure>(m, "Error", PyExc_ValueError);
    m.attr("track_columns_count") = trackColumnCount;
    m.def("check", &check, py::arg("path"), py::arg("text"), py::arg("precision"));
    m.def("fly", &fly, py::arg("path"), py::arg("text"), py::arg("precision"), py::arg("track"));
    py::class_<FieldRun, std::shared_ptr<FieldRun>>(m, "FieldRun")
        .def("impacts_csv",
             [](const FieldRun& run) { return impactsCsv(run.report, run.inputs, run.classes); })
        .def("fallline_csv", [](const FieldRun& run) { return fallLineCsv(run.report); })
        .def("finds_csv", [](const FieldRun& run) { return findsCsv(run.report); })
        .def("run_json",
             [](const FieldRun& run) {
                 return runRecordJson(
                     run.inputs, run.classes,
                     RunRecordContext{KESTRO_VERSION, run.method, &run.report.search});
             })
        .def("warnings", [](const FieldRun& run) { return faultTexts(run.inputs.warnings); })
        .def("write", &writeField, py::arg("folder"), py::arg("force"), py::arg("grid"),
             py::arg("kml_samples"), py::arg("tile_url"));
    m.def("field", &field, py::arg("event"), py::arg("precision"), py::arg("threads"),
          py::arg("integrator"), py::arg("tolerance"), py::arg("physics"), py::arg("dem"),
          py::arg("geoid_undulation"), py::arg("class_weights"), py::arg("tile_side"));
    m.def("convert_wind", &convertWind, py::arg("path"), py::arg("format"), py::arg("ground"),
          py::arg("top"), py::arg("lat"), py::arg("lon"), py::arg("time"), py::arg("blend"));
}
