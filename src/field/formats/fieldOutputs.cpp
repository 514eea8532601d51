#include "field/formats/fieldOutputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/csvRow.h"
#include "base/numberText.h"
#include "field/engine/fieldSampling.h"
#include "field/engine/geodesy.h"
#include "flight/fall.h"

namespace kestro {

namespace {

const double notANumber = std::nan("");

}  // namespace

std::string impactsCsv(const FieldReport& report, const FieldInputs& inputs,
                       const std::vector<MassClass>& classes) {
    std::string out =
        "mass_class,sample,mass_kg,diameter_mm,density_kg_m3,start_north_m,start_east_m,"
        "altitude_m,speed_m_s,inclination_deg,azimuth_deg,drag_factor,wind_speed_factor,"
        "wind_direction_shift_deg,final_mass_kg,north_m,east_m,latitude_deg,longitude_deg,"
        "flight_time_s,impact_speed_m_s,ending\n";
    const bool perRow = report.ensemble.sigma.windPerRow;
    for (const SampleOutcome& s : report.samples) {
        const SampleInputs in =
            drawSampleInputs(inputs, classes[static_cast<std::size_t>(s.massClass)], s.sample);
        const bool drawnPerRow = perRow && s.sample != 0;
        CsvRow{out}
            .i(s.massClass)
            .i(s.sample)
            .g(in.mass)
            .f(in.diameter, 3)
            .f(in.density, 1)
            .f(in.startNorth, 2)
            .f(in.startEast, 2)
            .f(in.altitude, 2)
            .f(in.speed, 3)
            .f(in.inclination, 4)
            .f(in.azimuth, 4)
            .f(in.dragFactor, 5)
            .f(drawnPerRow ? notANumber : in.windSpeedFactor, 5)
            .f(drawnPerRow ? notANumber : in.windDirectionShift, 4)
            .g(s.finalMass)
            .f(s.north, 2)
            .f(s.east, 2)
            .f(s.latitude, 7)
            .f(s.longitude, 7)
            .f(s.time, 2)
            .f(s.speed, 3)
            .t(fallEndingName(s.ending))
            .end();
    }
    return out;
}

std::string fallLineCsv(const FieldReport& report) {
    std::string out =
        "mass_class,mass_kg,diameter_mm,nominal_final_mass_kg,nominal_landed,nominal_north_m,"
        "nominal_east_m,nominal_latitude_deg,nominal_longitude_deg,samples,landed,not_landed,"
        "mean_north_m,mean_east_m,mean_latitude_deg,mean_longitude_deg,sigma_major_m,"
        "sigma_minor_m,major_axis_azimuth_deg\n";
    for (const MassClassSummary& c : report.classes) {
        CsvRow{out}
            .i(c.massClass)
            .g(c.mass)
            .f(c.diameter, 3)
            .g(c.nominalFinalMass)
            .t(c.nominalLanded ? "true" : "false")
            .f(c.nominalNorth, 2)
            .f(c.nominalEast, 2)
            .f(c.nominalLatitude, 7)
            .f(c.nominalLongitude, 7)
            .i(c.samples)
            .i(c.landed)
            .i(c.samples - c.landed)
            .f(c.meanNorth, 2)
            .f(c.meanEast, 2)
            .f(c.meanLatitude, 7)
            .f(c.meanLongitude, 7)
            .f(c.semiMajor, 2)
            .f(c.semiMinor, 2)
            .f(c.orientation, 2)
            .end();
    }
    return out;
}

std::string findsCsv(const FieldReport& report) {
    std::string out =
        "label,latitude_deg,longitude_deg,mass_kg,mass_class,class_mass_kg,north_m,east_m,"
        "to_nominal_m,to_mean_m,along_m,across_m,sigmas\n";
    for (const FindMeasure& m : report.finds) {
        const double classMass = m.massClass >= 0
                                     ? report.classes[static_cast<std::size_t>(m.massClass)].mass
                                     : notANumber;
        CsvRow{out}
            .t(m.find.label)
            .f(m.find.latitude, 7)
            .f(m.find.longitude, 7)
            .g(m.find.mass)
            .i(m.massClass)
            .g(classMass)
            .f(m.north, 2)
            .f(m.east, 2)
            .f(m.toNominal, 2)
            .f(m.toMean, 2)
            .f(m.along, 2)
            .f(m.across, 2)
            .f(m.sigmaDistance, 3)
            .end();
    }
    return out;
}

std::string tilesCsv(const FieldReport& report) {
    std::string out =
        "rank,id,sw_latitude_deg,sw_longitude_deg,se_latitude_deg,se_longitude_deg,"
        "ne_latitude_deg,ne_longitude_deg,nw_latitude_deg,nw_longitude_deg,probability,"
        "cumulative_probability,area_m2\n";
    if (!report.search.made()) return out;
    for (const SearchTile& tile : report.search.tiles.tiles) {
        CsvRow row{out};
        row.i(tile.rank).t(tile.id);
        for (const LatLon& corner : tile.corners) row.f(corner.latitude, 7).f(corner.longitude, 7);
        row.g(tile.probability).g(tile.cumulative).f(tile.area, 0).end();
    }
    return out;
}

std::string runRecordJson(const FieldInputs& inputs, const std::vector<MassClass>& classes,
                          const RunRecordContext& context) {
    using Json = nlohmann::ordered_json;
    const ScenarioParameters& s = inputs.scenario;
    const FieldEnsemble& e = inputs.ensemble;
    Json record;
    record["program"] = "kestro-field";
    record["version"] = context.version;
    record["event"] = {{"path", inputs.eventPath}, {"name", e.name}};
    record["fingerprint"] = [&] {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(inputs.fingerprint));
        return std::string(hex);
    }();
    record["precision_settings"] = {
        {"path", inputs.precisionPath.empty() ? Json(nullptr) : Json(inputs.precisionPath)},
        {"hpdt", inputs.precision.hpdt},
        {"hperad", inputs.precision.hperad},
        {"hpwnd", inputs.precision.hpwnd},
        {"hpg", inputs.precision.hpg},
        {"tmax_s", inputs.precision.tmax},
    };
    record["integrator"] = {
        {"method", context.method.integrator == Integrator::euler ? "euler" : "adaptive"},
        {"time_step_s", context.method.integrator == Integrator::euler
                            ? Json(inputs.precision.hpdt ? 0.001 : 0.01)
                            : Json(nullptr)},
        {"relative_tolerance", context.method.integrator == Integrator::adaptive
                                   ? Json(context.method.tolerance)
                                   : Json(nullptr)},
    };
    // The seed model (kestro RUN's) is named by leaving this out, so that its run record is the
    // bytes it always was.
    const PhysicsChoice& physics = context.method.physics;
    if (!physics.seed()) {
        auto term = [](bool on, const char* sound, const char* seed) {
            return std::string(on ? sound : seed);
        };
        record["physics"] = {
            {"model", physicsName(physics)},
            {"atmosphere",
             term(physics.standardAtmosphere,
                  e.elevationGiven
                      ? "U.S. Standard Atmosphere 1976 by height above sea level (alt + the "
                        "event's elevation): density, speed of sound (Mach), Sutherland viscosity "
                        "(Reynolds)"
                      : "U.S. Standard Atmosphere 1976 by height above the ground taken as sea "
                        "level: density, speed of sound (Mach), Sutherland viscosity (Reynolds)",
                  "seed: polytrope from tnn, speed of sound 343 m/s")},
            {"drag", term(physics.dragCurves,
                          "published sphere and cube curves over Mach number blended by the "
                          "event's cubicity, with the low-Reynolds factor, on the frontal "
                          "area times the event's tumble factor",
                          "seed: the smaller of two Mach candidates")},
            {"wind_between_rows",
             term(physics.vectorWind, "interpolated as a vector (north and east components)",
                  "seed: azimuth and speed interpolated")},
            {"gravity", term(physics.normalGravity,
                             "WGS84 normal gravity at the start's latitude and the body's height",
                             "seed: sea-level gravity by the radius ratio")},
            {"rotation",
             term(physics.coriolis, "Coriolis acceleration in the local frame of the start",
                  "seed: none")},
            {"frame",
             term(physics.curvedEarth,
                  "north/east arcs on the ground from the start, up the height, on a sphere of the "
                  "start's mean radius of curvature (metric terms, wind turned by the meridians' "
                  "convergence, gravity at the body's latitude); placed on WGS84 along geodesics",
                  "seed: flat local north/east/up from the start, placed on WGS84 along "
                  "geodesics")},
        };
    }
    // The ground, when it is not the default zero at sea level (left out then, for the bytes).
    const FlightMethod& method = context.method;
    if (!method.dem.empty() || e.elevationGiven) {
        record["ground"] = {
            {"dem", method.dem.empty() ? Json(nullptr) : Json(method.dem)},
            {"dem_heights",
             method.dem.empty()
                 ? Json(nullptr)
                 : Json(method.undulationGiven
                            ? "above the WGS84 ellipsoid, less the geoid undulation: above mean "
                              "sea level"
                            : "above mean sea level (the geoid), as the raster gives them")},
            {"geoid_undulation_m",
             method.undulationGiven ? Json(method.geoidUndulation) : Json(nullptr)},
            {"elevation_m", e.elevation},
            {"ends_on", method.dem.empty()
                            ? "altitude 0: the zero of alt, at elevation_m above mean sea level"
                            : "the DEM's surface under the body, bilinear between cell centres"},
        };
    }
    record["scenario"] = {
        {"lat_deg", degreesFromRadians(s.lat)},
        {"lon_deg", degreesFromRadians(s.lon)},
        {"alt_m", s.alt},
        {"vel_m_s", s.vel},
        {"inc_deg", s.inc},
        {"azi_deg", s.azi},
        {"mass_kg", s.mass},
        {"dia_mm", s.dia * 1000.0},
        {"body_density_kg_m3", inputs.nominalDensity},
        {"loss_percent", s.loss * 100.0},
        {"cwx", s.cwx},
        {"cw", s.cw},
        {"tnn_degC", s.tnn},
        {"stopflag", s.stopflag},
        {"stopval", s.stopval},
    };
    if (s.wdata) {
        record["wind"] = {{"source", "profile"},
                          {"path", inputs.windPath},
                          {"rows", inputs.windRows.size()},
                          {"lowest_m", inputs.windRows.front().altitude},
                          {"highest_m", inputs.windRows.back().altitude},
                          {"interpolated", inputs.precision.hpwnd},
                          // "hold" when the event accepted a top below the start.
                          {"windabovetop", e.holdWindAboveTop ? Json("hold") : Json(nullptr)}};
    } else {
        record["wind"] = {{"source", "constant"}, {"wazi_deg", s.wazi}, {"wvel_m_s", s.wvel}};
    }
    // Only when given, so that every other record keeps its bytes.
    if (inputs.air) {
        record["air"] = {
            {"path", e.air},
            {"rows", inputs.air->rows.size()},
            {"lowest_m", inputs.air->rows.front().altitude},
            {"highest_m", inputs.air->rows.back().altitude},
            {"between_rows", "temperature linear, ln pressure linear, humid-air density"},
            {"above_top",
             "U.S. Standard Atmosphere 1976 from the height of the top row's "
             "pressure, its density ratio and temperature difference faded to none "
             "over 5000 m"}};
    }
    const FieldUncertainties& u = e.sigma;
    record["ensemble"] = {
        {"mass_classes", e.massCount},
        {"lowest_mass_kg", e.lowestMass},
        {"highest_mass_kg", e.highestMass},
        {"density_kg_m3", e.density > 0.0 ? Json(e.density) : Json(nullptr)},
        {"samples_per_class", e.samples},
        {"seed", e.seed},
        {"random_numbers",
         "Philox4x32-10 keyed by the seed, counter (sample, quantity); "
         "Box-Muller on two 53-bit uniforms"},
        {"sigma",
         {{"position_m", u.position},
          {"altitude_m", u.altitude},
          {"speed_m_s", u.speed},
          {"inclination_deg", u.inclination},
          {"azimuth_deg", u.azimuth},
          {"drag_coefficient_fraction", u.dragCoefficient},
          {"density_fraction", u.density},
          {"wind_speed_fraction", u.windSpeed},
          {"wind_direction_deg", u.windDirection},
          {"wind_per_row", u.windPerRow}}},
    };
    // Only when drawn, so that the record of an event without sigtnn keeps its bytes.
    if (u.tnn > 0.0) record["ensemble"]["sigma"]["tnn_K"] = u.tnn;
    // The shape only when given, for the same reason.
    if (e.cubicity > 0.0) record["ensemble"]["cubicity"] = e.cubicity;
    if (u.cubicity > 0.0) record["ensemble"]["sigma"]["cubicity"] = u.cubicity;
    // The wind by height only when given, for the same reason.
    if (const WindByHeight& h = e.windByHeight; !h.path.empty()) {
        double east = 0.0;
        double north = 0.0;
        for (const WindSigmaRow& row : inputs.windSigmaRows) {
            east = std::max(east, row.east);
            north = std::max(north, row.north);
        }
        record["ensemble"]["sigma"]["wind_by_height"] = {
            {h.secondProfile ? "wind2" : "windsigma", h.path},
            {"correlation_m", h.correlation},
            {"largest_east_m_s", east},
            {"largest_north_m_s", north}};
    }
    if (!e.shape.empty()) record["ensemble"]["shape"] = e.shape;
    if (e.tumble != 1.0) record["ensemble"]["tumble"] = e.tumble;
    if (u.tumble > 0.0) record["ensemble"]["sigma"]["tumble"] = u.tumble;
    Json classList = Json::array();
    for (const MassClass& c : classes) {
        classList.push_back(
            {{"mass_kg", c.mass}, {"dia_mm", c.diameter}, {"density_kg_m3", c.density}});
    }
    record["mass_classes"] = classList;
    Json finds = Json::array();
    for (const FieldFind& f : e.finds) {
        finds.push_back({{"label", f.label},
                         {"lat_deg", f.latitude},
                         {"lon_deg", f.longitude},
                         {"mass_kg", f.mass}});
    }
    record["finds"] = finds;
    // What the checks of the inputs found and the run flew on with, kept beside the results.
    Json warnings = Json::array();
    for (const Fault& w : inputs.warnings) {
        warnings.push_back({{"file", w.file}, {"line", w.line}, {"text", w.text}});
    }
    record["warnings"] = warnings;
    record["geodesy"] = "north/east offsets placed on WGS84 along geodesics from the launch point";
    if (context.search != nullptr) {
        const FieldSearch& search = *context.search;
        auto cover = [](const ShareCover& c) {
            return Json{{"tiles", c.tiles}, {"area_m2", c.area}, {"probability", c.held}};
        };
        Json weights = Json::array();
        for (const double w : search.classWeights) weights.push_back(w);
        record["search"] = {
            {"made", search.made()},
            {"skipped", search.made() ? Json(nullptr) : Json(search.skipped)},
            {"class_weights", classWeightingName(search.options)},
            {"class_shares", weights},
            {"density",
             "Gaussian kernels, Scott's rule on each class's weighted covariance "
             "(H = n^(-1/3) S), at least one grid cell wide"},
            {"utm_zone", zoneName(search.zone)},
            {"grid_cell_m", search.cellSide},
            {"tile_side_m", search.options.tileSide},
            {"tiles_holding_50", search.made() ? cover(search.half) : Json(nullptr)},
            {"tiles_holding_90", search.made() ? cover(search.most) : Json(nullptr)},
        };
    }
    return record.dump(2) + "\n";
}

std::vector<std::pair<std::string, std::string>> fieldFiles(const FieldReport& report,
                                                            const FieldInputs& inputs,
                                                            const std::vector<MassClass>& classes,
                                                            const std::string& version,
                                                            const FlightMethod& method) {
    std::vector<std::pair<std::string, std::string>> files;
    files.emplace_back("impacts.csv", impactsCsv(report, inputs, classes));
    files.emplace_back("fallline.csv", fallLineCsv(report));
    files.emplace_back("finds.csv", findsCsv(report));
    files.emplace_back("tiles.csv", tilesCsv(report));
    files.emplace_back(
        "run.json",
        runRecordJson(inputs, classes, RunRecordContext{version, method, &report.search}));
    return files;
}

}  // namespace kestro
