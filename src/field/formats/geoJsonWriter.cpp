#include "field/formats/geoJsonWriter.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace kestro {

namespace {

// The properties object of one feature, written member by member.
class Properties {
  public:
    explicit Properties(const char* kind) {
        text_ = "{\"kind\":\"";
        text_ += kind;
        text_ += '"';
    }
    Properties& text(const char* key, const std::string& value) {
        name(key);
        appendJsonString(text_, value);
        return *this;
    }
    Properties& integer(const char* key, long long value) {
        name(key);
        text_ += std::to_string(value);
        return *this;
    }
    // A number with `decimals` digits after the point (negative: `-decimals` significant
    // digits); null when it is not finite, which JSON cannot say otherwise.
    Properties& number(const char* key, double value, int digits) {
        name(key);
        appendNumber(text_, value, digits);
        return *this;
    }
    Properties& numbers(const char* key, const std::vector<double>& values, int digits) {
        name(key);
        text_ += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) text_ += ',';
            appendNumber(text_, values[i], digits);
        }
        text_ += ']';
        return *this;
    }
    std::string done() const { return text_ + "}"; }

  private:
    static void appendNumber(std::string& out, double value, int digits) {
        if (!std::isfinite(value)) {
            out += "null";
        } else if (digits >= 0) {
            appendDecimals(out, value, digits);
        } else {
            // A point even on whole numbers, so that readers that guess a column's type from
            // its values take a mass of 1 kg for a real number.
            const std::size_t start = out.size();
            appendSignificant(out, value, -digits);
            if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
        }
    }
    void name(const char* key) {
        text_ += ",\"";
        text_ += key;
        text_ += "\":";
    }
    std::string text_;
};

constexpr int significant6 = -massDigits;  // Properties::number: six significant digits

void appendPosition(std::string& out, const GeoPoint& point) {
    out += '[';
    appendDecimals(out, point.longitude, degreeDecimals);
    out += ',';
    appendDecimals(out, point.latitude, degreeDecimals);
    out += ']';
}

void appendPositions(std::string& out, const std::vector<GeoPoint>& points) {
    out += '[';
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += ',';
        appendPosition(out, points[i]);
    }
    out += ']';
}

std::string pointGeometry(const GeoPoint& point) {
    std::string out = "{\"type\":\"Point\",\"coordinates\":";
    appendPosition(out, point);
    return out + "}";
}

std::string lineGeometry(const std::vector<GeoPoint>& points) {
    std::string out = "{\"type\":\"LineString\",\"coordinates\":";
    appendPositions(out, points);
    return out + "}";
}

// `ring` counter-clockwise and not closed; the first position is repeated at the end.
std::string polygonGeometry(std::vector<GeoPoint> ring) {
    ring.push_back(ring.front());
    std::string out = "{\"type\":\"Polygon\",\"coordinates\":[";
    appendPositions(out, ring);
    return out + "]}";
}

void appendFeature(std::string& out, bool& first, const std::string& properties,
                   const std::string& geometry) {
    out += first ? "\n" : ",\n";
    first = false;
    out += "{\"type\":\"Feature\",\"properties\":";
    out += properties;
    out += ",\"geometry\":";
    out += geometry;
    out += '}';
}

std::string collectionStart(const char* name) {
    return std::string("{\"type\":\"FeatureCollection\",\"name\":\"") + name + "\",\"features\":[";
}

// Polygons of closed rings (outer ring first, then its holes), placed from the zone's grid.
std::string multiPolygonGeometry(const UtmZone& zone,
                                 const std::vector<std::vector<Ring>>& polygons) {
    std::string out = "{\"type\":\"MultiPolygon\",\"coordinates\":[";
    for (std::size_t p = 0; p < polygons.size(); ++p) {
        if (p > 0) out += ',';
        out += '[';
        for (std::size_t r = 0; r < polygons[p].size(); ++r) {
            if (r > 0) out += ',';
            std::vector<GeoPoint> ring;
            for (const LatLon& point : fromUtm(zone, polygons[p][r]))
                ring.push_back({point.latitude, point.longitude});
            appendPositions(out, ring);
        }
        out += ']';
    }
    return out + "]}";
}

// The search tiles the maps show (those holding 99 %) and every region of the whole event and of
// each class, after the other features.
void appendSearch(std::string& out, bool& first, const FieldReport& report) {
    const FieldSearch& search = report.search;
    if (!search.made()) return;
    for (int r = 0; r < search.mappedTiles; ++r) {
        const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(r)];
        std::vector<GeoPoint> ring;
        for (const LatLon& corner : tile.corners)
            ring.push_back({corner.latitude, corner.longitude});
        appendFeature(out, first,
                      Properties("search-tile")
                          .integer("rank", tile.rank)
                          .text("id", tile.id)
                          .number("probability", tile.probability, significant6)
                          .number("cumulative", tile.cumulative, significant6)
                          .number("area_m2", tile.area, 0)
                          .done(),
                      polygonGeometry(ring));
    }
    auto regions = [&](const ClassRegions& of) {
        const bool all = of.massClass < 0;
        const std::string label =
            all ? std::string("all")
                : massLabel(report.classes[static_cast<std::size_t>(of.massClass)].mass);
        for (const HighestDensityRegion& region : of.regions) {
            const std::vector<std::vector<Ring>> polygons = ringPolygons(region.rings);
            if (polygons.empty()) continue;
            appendFeature(out, first,
                          Properties("region")
                              .text("class", label)
                              .integer("mass_class", of.massClass)
                              .number("class_share", of.weight, significant6)
                              .number("share", region.share, 2)
                              .number("held_share", region.heldShare, significant6)
                              .number("area_m2", region.area, 0)
                              .done(),
                          multiPolygonGeometry(search.zone, polygons));
        }
    };
    regions(search.all);
    for (const ClassRegions& of : search.classes) regions(of);
}

// A position RFC 7946 allows; anything else (a find typed with 190 degrees) is left out.
bool finitePoint(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

}  // namespace

std::string fieldGeoJsonText(const FieldReport& report) {
    std::string out = collectionStart("field");
    bool first = true;
    const GeoPoint launch{report.launchLatitude, report.launchLongitude};
    const auto place = [&report](double north, double east) {
        return placeOffset(report.launchLatitude, report.launchLongitude, north, east);
    };

    Properties start("start");
    start.text("event", report.eventName)
        .text("wind_source", report.windSource)
        .number("altitude_m", report.launchAltitude, metreDecimals)
        .number("flight_azimuth_deg", report.flightAzimuth, 2)
        .number("nominal_mass_kg", report.nominalMass, significant6)
        .integer("mass_classes", static_cast<long long>(report.classes.size()))
        .integer("samples_per_class", report.ensemble.samples)
        // As text: a 64-bit seed does not survive a reader that parses doubles.
        .text("seed", std::to_string(report.ensemble.seed));
    // Named only when it is not the seed model, so that a seed map keeps its bytes.
    if (!report.physics.empty()) start.text("physics", report.physics);
    // Likewise the ground: the DEM's file and the event's elevation, when given.
    if (!report.dem.empty()) {
        start.text("dem", std::filesystem::path(report.dem).filename().string());
        if (report.undulationGiven) {
            start.number("geoid_undulation_m", report.geoidUndulation, metreDecimals);
        }
    }
    if (report.ensemble.elevationGiven) {
        start.number("elevation_m", report.ensemble.elevation, metreDecimals);
    }
    appendFeature(out, first, start.done(), pointGeometry(launch));

    std::vector<GeoPoint> track;
    std::vector<double> trackAltitudes;
    for (const TrackPoint& point : report.nominalTrack) {
        if (!finitePoint(point.latitude, point.longitude)) continue;
        track.push_back({point.latitude, point.longitude});
        trackAltitudes.push_back(point.altitude);
    }
    if (track.size() >= 2) {
        appendFeature(out, first,
                      Properties("ground-track")
                          .number("mass_kg", report.nominalMass, significant6)
                          .number("duration_s", report.nominalTrack.back().time, 2)
                          .numbers("altitudes_m", trackAltitudes, metreDecimals)
                          .done(),
                      lineGeometry(track));
    }

    std::vector<GeoPoint> fallLine;
    std::vector<double> fallLineMasses;
    for (const MassClassSummary& summary : report.classes) {
        if (!summary.nominalLanded ||
            !finitePoint(summary.nominalLatitude, summary.nominalLongitude))
            continue;
        fallLine.push_back({summary.nominalLatitude, summary.nominalLongitude});
        fallLineMasses.push_back(summary.mass);
    }
    if (fallLine.size() >= 2) {
        appendFeature(
            out, first,
            Properties("fall-line").numbers("masses_kg", fallLineMasses, significant6).done(),
            lineGeometry(fallLine));
    }

    for (const MassClassSummary& summary : report.classes) {
        if (!classHasEllipse(summary)) continue;
        for (const int sigmas : {1, 2}) {
            std::vector<GeoPoint> ring;
            for (const Offset& offset : ellipseOffsets(summary, sigmas))
                ring.push_back(place(offset.north, offset.east));
            appendFeature(out, first,
                          Properties("ellipse")
                              .integer("mass_class", summary.massClass)
                              .number("mass_kg", summary.mass, significant6)
                              .text("label", massLabel(summary.mass))
                              .integer("sigma", sigmas)
                              .number("containment",
                                      sigmas == 1 ? containmentOneSigma : containmentTwoSigma, 3)
                              .number("semi_major_m", sigmas * summary.semiMajor, metreDecimals)
                              .number("semi_minor_m", sigmas * summary.semiMinor, metreDecimals)
                              .number("orientation_deg", summary.orientation, 2)
                              .integer("landed", summary.landed)
                              .done(),
                          polygonGeometry(ring));
        }
    }

    for (const SampleOutcome& sample : report.samples) {
        if (!finitePoint(sample.latitude, sample.longitude)) continue;
        appendFeature(out, first,
                      Properties("impact")
                          .integer("mass_class", sample.massClass)
                          .integer("sample", sample.sample)
                          .number("mass_kg", startMassOf(report, sample), significant6)
                          .number("final_mass_kg", sample.finalMass, significant6)
                          .number("flight_time_s", sample.time, 2)
                          .number("impact_speed_m_s", sample.speed, 2)
                          .text("ending", fallEndingName(sample.ending))
                          .number("north_m", sample.north, metreDecimals)
                          .number("east_m", sample.east, metreDecimals)
                          .done(),
                      pointGeometry({sample.latitude, sample.longitude}));
    }

    for (const FindMeasure& measure : report.finds) {
        const FieldFind& find = measure.find;
        if (!finitePoint(find.latitude, find.longitude)) continue;
        Properties properties("find");
        properties.text("label", find.label)
            .number("mass_kg", find.mass, significant6)
            .integer("mass_class", measure.massClass);
        const bool measured =
            measure.massClass >= 0 && measure.massClass < static_cast<int>(report.classes.size());
        properties.number("class_mass_kg", measured ? report.classes[measure.massClass].mass : NAN,
                          significant6);
        properties.number("to_nominal_m", measure.toNominal, metreDecimals)
            .number("to_mean_m", measure.toMean, metreDecimals)
            .number("sigma_distance", measure.sigmaDistance, 2)
            .number("along_m", measure.along, metreDecimals)
            .number("across_m", measure.across, metreDecimals);
        appendFeature(out, first, properties.done(),
                      pointGeometry({find.latitude, find.longitude}));
    }
    appendSearch(out, first, report);
    out += "\n]}\n";
    return out;
}

std::string gridGeoJsonText(const FieldReport& report, const MapOptions& options) {
    std::string out = collectionStart("grid");
    bool first = true;
    const double cell = options.gridCell;
    for (const GridCell& gridCell : probabilityGrid(report, cell)) {
        const double south = gridCell.south, north = gridCell.south + cell;
        const double west = gridCell.west, east = gridCell.west + cell;
        const auto place = [&report](double n, double e) {
            return placeOffset(report.launchLatitude, report.launchLongitude, n, e);
        };
        // South-west, south-east, north-east, north-west: counter-clockwise.
        const std::vector<GeoPoint> ring{place(south, west), place(south, east), place(north, east),
                                         place(north, west)};
        appendFeature(out, first,
                      Properties("grid-cell")
                          .integer("row", gridCell.row)
                          .integer("column", gridCell.column)
                          .number("south_m", south, metreDecimals)
                          .number("west_m", west, metreDecimals)
                          .number("cell_m", cell, metreDecimals)
                          .integer("count", gridCell.count)
                          .number("share", gridCell.share, significant6)
                          .number("lightest_kg", gridCell.lightest, significant6)
                          .number("heaviest_kg", gridCell.heaviest, significant6)
                          .done(),
                      polygonGeometry(ring));
    }
    out += first ? "]}\n" : "\n]}\n";
    return out;
}

void appendJsonString(std::string& out, const std::string& text, bool insideScript) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : cleanText(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (insideScript && (c == '<' || c == '>' || c == '&'))) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace kestro
