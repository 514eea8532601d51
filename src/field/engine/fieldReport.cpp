/*
 * Assembles the report of a flown strewn field. buildFieldReport copies the event's description
 * and summarizes each mass class from the flown samples, then measures the finds and takes
 * ownership of the samples. It then flies the nominal fall again to record its track and plans the
 * search from the stored landings. The track is gathered through a row sink whose callback places
 * each row on the globe. describeWind and groundCaption turn the inputs into single lines of text.
 */
#include "field/engine/fieldReport.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "base/numberText.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/fieldStatistics.h"
#include "field/engine/geodesy.h"
#include "field/engine/mapGeometry.h"
#include "flight/adaptiveFall.h"
#include "flight/fallRecords.h"

namespace kestro {

namespace {

// Target of the track sink: the vector that rows are appended to, and the launch point in degrees
// from which each row's north and east offsets are placed.
struct TrackCollector {
    std::vector<TrackPoint>* points;
    double latitude;
    double longitude;
};

void collectRow(void* target, const TrackColumns& state) {
    const TrackCollector& collector = *static_cast<TrackCollector*>(target);
    TrackPoint point;
    point.time = state.time;
    point.altitude = state.altitude;
    point.north = state.north;
    point.east = state.east;
    point.speed = state.speed;
    const GeoPoint placed =
        placeOffset(collector.latitude, collector.longitude, state.north, state.east);
    point.latitude = placed.latitude;
    point.longitude = placed.longitude;
    collector.points->push_back(point);
}

std::string describeWind(const FieldInputs& inputs) {
    // With a wind profile, the caption names the path as the event gave it and the number of rows
    // in use.
    if (inputs.scenario.wdata) {
        return "wind profile " + inputs.windPath + " (" + std::to_string(inputs.windRows.size()) +
               " rows)";
    }
    char speed[maxFixedNumberLength + 8];
    char azimuth[maxFixedNumberLength + 8];
    *appendFixed(speed, inputs.scenario.wvel, 1, 0) = '\0';
    *appendFixed(azimuth, inputs.scenario.wazi, 1, 0) = '\0';
    return std::string("constant wind ") + speed + " m/s from " + azimuth + " deg";
}

}  // namespace

FieldSearch searchOf(const FieldReport& report, const SearchOptions& options) {
    std::vector<double> masses;
    for (const MassClassSummary& c : report.classes) masses.push_back(c.mass);
    const LatLon launch{report.launchLatitude, report.launchLongitude};
    // With no samples the search is still built from the launch and the masses alone, and it is
    // marked skipped with the reason the report shows.
    if (report.ensemble.samples == 0) {
        FieldSearch search = searchField(launch, masses, {}, options);
        search.skipped = "the field has no Monte Carlo samples (samples = 0)";
        return search;
    }
    std::vector<SearchLanding> landings;
    for (const SampleOutcome& s : report.samples) {
        // Sample index 0, the index nominalTrack draws its inputs with, is left out, as are
        // samples that did not land. Only landed samples with a nonzero index guide the search.
        if (s.sample == 0 || !sampleLanded(s)) continue;
        landings.push_back({s.latitude, s.longitude, s.massClass});
    }
    return searchField(launch, masses, landings, options);
}

std::vector<TrackPoint> nominalTrack(const FieldInputs& inputs, const FlightMethod& method) {
    // A private copy narrowed to one class: with massCount 1 and lowest equal to highest,
    // massClassesOf returns exactly the scenario's mass, with density zeroed in the copy.
    FieldInputs own = inputs;
    own.ensemble.density = 0.0;
    own.ensemble.massCount = 1;
    own.ensemble.lowestMass = own.ensemble.highestMass = inputs.scenario.mass;
    const MassClass massClass = massClassesOf(own).front();
    const auto fall = std::make_unique<Fall>();
    // Inputs are drawn for sample index 0 of that class. The fall is flown with the sink, so every
    // row it emits becomes a track point.
    prepareSample(fall->in, own, massClass, drawSampleInputs(own, massClass, 0), 0);
    std::vector<TrackPoint> points;
    TrackCollector collector{&points, degreesFromRadians(inputs.scenario.lat),
                             degreesFromRadians(inputs.scenario.lon)};
    TrackRowSink sink;
    sink.writeRow = collectRow;
    sink.target = &collector;
    const FallResult end =
        flyWith(fall->in, fall->state, method, groundOf(own, method, 0.0, 0.0), sink);
    // The end state, when the loop's last row was not already it (the time limit).
    if (points.empty() || points.back().time != end.time) {
        // trackColumnsOf turns the final state into the same columns the sink receives, so the
        // last point is placed like every other.
        collectRow(&collector, trackColumnsOf(fall->in.scenario, fall->state));
    }
    return points;
}

std::string groundCaption(const FieldReport& report) {
    std::string text;
    // The caption joins the DEM's file name, its undulation when given, and the zero-altitude
    // elevation with a comma, for example "DEM x.tif, alt zero at 120 m above sea level". It is
    // empty when none of these is set.
    if (!report.dem.empty()) {
        text = "DEM " + std::filesystem::path(report.dem).filename().string();
        if (report.undulationGiven) {
            text += " (geoid undulation " + shortestText(report.geoidUndulation) + " m)";
        }
    }
    if (report.ensemble.elevationGiven) {
        if (!text.empty()) text += ", ";
        text += "alt zero at " + shortestText(report.ensemble.elevation) + " m above sea level";
    }
    return text;
}

FieldReport buildFieldReport(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                             std::vector<SampleOutcome> samples, const FlightMethod& method,
                             const SearchOptions& search) {
    FieldReport report;
    report.eventName = inputs.ensemble.name;
    report.windSource = describeWind(inputs);
    report.warnings = inputs.warnings;
    if (!method.physics.seed()) report.physics = physicsName(method.physics);
    report.air = inputs.ensemble.air;
    report.dem = method.dem;
    report.geoidUndulation = method.geoidUndulation;
    report.undulationGiven = method.undulationGiven;
    report.launchLatitude = degreesFromRadians(inputs.scenario.lat);
    report.launchLongitude = degreesFromRadians(inputs.scenario.lon);
    report.launchAltitude = inputs.scenario.alt;
    report.flightAzimuth = flightAzimuthOf(inputs);
    report.nominalMass = inputs.scenario.mass;
    report.ensemble = inputs.ensemble;
    // Order matters here. The classes are summarized from `samples` before it is moved into the
    // report, and finds are measured from those summaries. searchOf reads report.samples, so it
    // must stay after the move.
    report.classes = summarizeClasses(inputs, classes, samples);
    report.finds = measureFinds(inputs, report.classes, report.flightAzimuth);
    report.samples = std::move(samples);
    report.nominalTrack = nominalTrack(inputs, method);
    report.search = searchOf(report, search);
    return report;
}

}  // namespace kestro
