#include "field/formats/kmlWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "field/engine/fieldReport.h"

namespace kestro {

namespace {

// Grid cells are coloured in this many steps of their share of the densest cell.
constexpr int gridShades = 5;

std::string xmlText(const std::string& text) {
    std::string out;
    for (const char c : cleanText(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// KML colours are aabbggrr in hexadecimal.
std::string kmlColour(const Colour& colour, int alpha) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const int value : {alpha, static_cast<int>(std::lround(colour.blue * 255)),
                            static_cast<int>(std::lround(colour.green * 255)),
                            static_cast<int>(std::lround(colour.red * 255))}) {
        const int clamped = std::clamp(value, 0, 255);
        out += hex[clamped >> 4];
        out += hex[clamped & 15];
    }
    return out;
}

// Longitude, latitude on the ground; the trajectory adds its altitude above the ground.
void appendCoordinate(std::string& out, const GeoPoint& point) {
    appendDecimals(out, point.longitude, degreeDecimals);
    out += ',';
    appendDecimals(out, point.latitude, degreeDecimals);
}

void appendCoordinate(std::string& out, const GeoPoint& point, double altitude) {
    appendCoordinate(out, point);
    out += ',';
    appendDecimals(out, altitude, metreDecimals);
}

std::string pointPlacemark(const std::string& name, const std::string& style,
                           const std::string& description, const GeoPoint& point) {
    std::string out = "<Placemark>";
    if (!name.empty()) out += "<name>" + xmlText(name) + "</name>";
    if (!description.empty()) out += "<description>" + xmlText(description) + "</description>";
    out += "<styleUrl>#" + style + "</styleUrl><Point><coordinates>";
    appendCoordinate(out, point);
    out += "</coordinates></Point></Placemark>\n";
    return out;
}

std::string ringPlacemark(const std::string& name, const std::string& style,
                          std::vector<GeoPoint> ring) {
    ring.push_back(ring.front());
    std::string out = "<Placemark><name>" + xmlText(name) + "</name><styleUrl>#" + style +
                      "</styleUrl><Polygon><tessellate>1</tessellate><outerBoundaryIs>"
                      "<LinearRing><coordinates>";
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) out += ' ';
        appendCoordinate(out, ring[i]);
    }
    out += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    return out;
}

std::string style(const std::string& id, const std::string& body) {
    return "<Style id=\"" + id + "\">" + body + "</Style>\n";
}

std::string iconStyle(const std::string& colour, const char* scale, const char* icon) {
    return "<IconStyle><color>" + colour + "</color><scale>" + scale +
           "</scale><Icon><href>http://maps.google.com/mapfiles/kml/shapes/" + icon +
           "</href></Icon></IconStyle>";
}

std::string numberText(double value, int digits) {
    std::string out;
    appendDecimals(out, value, digits);
    return out;
}

std::string describeSample(const FieldReport& report, const SampleOutcome& sample) {
    std::string out =
        "class " + std::to_string(sample.massClass) + ", sample " + std::to_string(sample.sample) +
        ": " + massLabel(startMassOf(report, sample)) + " at the start, " +
        massLabel(sample.finalMass) + " at the end, " + fallEndingName(sample.ending) + " after " +
        numberText(sample.time, 1) + " s at " + numberText(sample.speed, 1) + " m/s; " +
        numberText(sample.north, metreDecimals) + " m north, " +
        numberText(sample.east, metreDecimals) + " m east of the start";
    return out;
}

// The place `north` and `east` m from the start.
GeoPoint placeFromStart(const FieldReport& report, double north, double east) {
    return placeOffset(report.launchLatitude, report.launchLongitude, north, east);
}

// The XML declaration, the document's opening, its name and its description.
std::string documentHead(const FieldReport& report) {
    const std::string samplesText =
        std::to_string(report.classes.size()) + " mass classes, " +
        std::to_string(report.ensemble.samples) + " samples per class, seed " +
        std::to_string(report.ensemble.seed) +
        (report.physics.empty() ? std::string() : ", " + report.physics + " physics") +
        (report.air.empty() ? std::string() : ", air " + report.air) +
        (groundCaption(report).empty() ? std::string() : ", " + groundCaption(report));
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
    out += "<name>" + xmlText(report.eventName) + "</name>\n";
    out += "<description>" +
           xmlText("Strewn field of " + report.eventName + ". Wind: " + report.windSource + "; " +
                   samplesText + ". Ellipses: 1 and 2 sigma of the landings per mass class.") +
           "</description>\n";
    return out;
}

// Styles: start, trajectory, fall line, finds, landings and ellipses per class, grid shades.
std::string documentStyles(const FieldReport& report, const MassRange& range) {
    std::string out;
    out += style("start", iconStyle("ff0000ff", "1.2", "triangle.png") +
                              "<LabelStyle><scale>1</scale></LabelStyle>");
    out += style("trajectory",
                 "<LineStyle><color>ff0000ff</color><width>3</width></LineStyle>"
                 "<PolyStyle><color>400000ff</color></PolyStyle>");
    out += style("fall-line", "<LineStyle><color>ffffffff</color><width>2</width></LineStyle>");
    out += style("find", iconStyle("ff00ffff", "1.2", "star.png") +
                             "<LabelStyle><color>ff00ffff</color></LabelStyle>");
    out += style("not-landed", iconStyle("ff808080", "0.5", "cross-hairs.png") +
                                   "<LabelStyle><scale>0</scale></LabelStyle>");
    for (const MassClassSummary& summary : report.classes) {
        const std::string colour =
            kmlColour(scaleColour(massScalePosition(summary.mass, range)), 255);
        const std::string id = std::to_string(summary.massClass);
        out += style("landing-" + id, iconStyle(colour, "0.5", "shaded_dot.png") +
                                          "<LabelStyle><scale>0</scale></LabelStyle>");
        out += style("nominal-" + id, iconStyle(colour, "1.0", "placemark_circle.png") +
                                          "<LabelStyle><scale>0.9</scale></LabelStyle>");
        out += style("ellipse-" + id, "<LineStyle><color>" + colour +
                                          "</color><width>2</width></LineStyle>"
                                          "<PolyStyle><fill>0</fill></PolyStyle>");
    }
    if (report.search.made()) {
        out += style("search-tile",
                     "<LineStyle><color>ff0000ff</color><width>2</width></LineStyle>"
                     "<PolyStyle><color>200000ff</color></PolyStyle>");
        // Strong to faint by share: 50 % red, 90 % orange, 99 % yellow, outlines only.
        const char* colours[regionCount] = {"ff0000ff", "ff007fff", "ff00ffff"};
        for (int r = 0; r < regionCount; ++r) {
            out += style("region-" + std::to_string(r),
                         std::string("<LineStyle><color>") + colours[r] +
                             "</color><width>2</width></LineStyle>"
                             "<PolyStyle><fill>0</fill></PolyStyle>");
        }
    }
    for (int shade = 0; shade < gridShades; ++shade) {
        // From a faint to a strong orange, by the cell's share of the densest cell.
        const int alpha = 40 + shade * 40;
        out += style("grid-" + std::to_string(shade),
                     "<LineStyle><color>80007fff</color><width>1</width></LineStyle>"
                     "<PolyStyle><color>" +
                         kmlColour({1.0, 0.5, 0.0}, alpha) + "</color></PolyStyle>");
    }
    return out;
}

// The start, where the dark flight begins, and the nominal fall above the ground.
std::string startAndTrajectoryFolder(const FieldReport& report) {
    std::string out = "<Folder><name>Start and trajectory</name>\n";
    out += pointPlacemark(
        "Start", "start",
        "End of the bright flight, " + numberText(report.launchAltitude / 1000.0, 2) +
            " km above the ground; flying towards " + numberText(report.flightAzimuth, 1) + " deg",
        {report.launchLatitude, report.launchLongitude});
    std::string coordinates;
    int trackPoints = 0;
    for (const TrackPoint& point : report.nominalTrack) {
        if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude) ||
            !std::isfinite(point.altitude))
            continue;
        if (trackPoints++ > 0) coordinates += ' ';
        appendCoordinate(coordinates, {point.latitude, point.longitude}, point.altitude);
    }
    if (trackPoints >= 2) {
        out += "<Placemark><name>Trajectory of " + xmlText(massLabel(report.nominalMass)) +
               "</name><styleUrl>#trajectory</styleUrl><LineString><extrude>1</extrude>"
               "<altitudeMode>relativeToGround</altitudeMode><coordinates>" +
               coordinates + "</coordinates></LineString></Placemark>\n";
    }
    out += "</Folder>\n";
    return out;
}

// The line through the nominal landings; empty when fewer than two landed.
std::string fallLineFolder(const FieldReport& report, const MassRange& range) {
    std::string fallLine;
    int fallLinePoints = 0;
    for (const MassClassSummary& summary : report.classes) {
        if (!summary.nominalLanded || !std::isfinite(summary.nominalLatitude) ||
            !std::isfinite(summary.nominalLongitude))
            continue;
        if (fallLinePoints++ > 0) fallLine += ' ';
        appendCoordinate(fallLine, {summary.nominalLatitude, summary.nominalLongitude});
    }
    if (fallLinePoints < 2) return {};
    return "<Folder><name>Fall line</name>\n<Placemark><name>Fall line</name><description>" +
           xmlText("Nominal landings from " + massLabel(range.lightest) + " to " +
                   massLabel(range.heaviest)) +
           "</description><styleUrl>#fall-line</styleUrl><LineString><tessellate>1"
           "</tessellate><coordinates>" +
           fallLine + "</coordinates></LineString></Placemark>\n</Folder>\n";
}

// A folder per mass class: its ellipses and its landings. `anyNotLanded` tells whether a sample
// of a class ended in the air at a place.
std::string massClassFolders(const FieldReport& report, std::int64_t stride, bool& anyNotLanded) {
    std::string out;
    anyNotLanded = false;
    // Said only when draws are left out, so that a field shown whole reads as before.
    const std::string thinned = stride == 1   ? std::string()
                                : stride == 0 ? "; its draws are not shown (--kml-samples none)"
                                              : "; one draw in every " + std::to_string(stride) +
                                                    " is shown (--kml-samples all shows them all)";
    for (const MassClassSummary& summary : report.classes) {
        const std::string id = std::to_string(summary.massClass);
        const std::string label = massLabel(summary.mass);
        out += "<Folder><name>" + xmlText(label) + "</name><description>" +
               xmlText("Mass class " + id + ": " + std::to_string(summary.landed) + " of " +
                       std::to_string(summary.samples) + " samples landed" + thinned) +
               "</description>\n";
        if (classHasEllipse(summary)) {
            for (const int sigmas : {1, 2}) {
                std::vector<GeoPoint> ring;
                for (const Offset& offset : ellipseOffsets(summary, sigmas))
                    ring.push_back(placeFromStart(report, offset.north, offset.east));
                out += ringPlacemark(label + (sigmas == 1 ? " 1 sigma" : " 2 sigma"),
                                     "ellipse-" + id, ring);
            }
        }
        for (const SampleOutcome& sample : report.samples) {
            if (sample.massClass != summary.massClass || !kmlShowsSample(sample, stride)) continue;
            if (!sampleLanded(sample)) {
                anyNotLanded = anyNotLanded ||
                               (std::isfinite(sample.latitude) && std::isfinite(sample.longitude));
                continue;
            }
            const bool nominal = sample.sample == 0;
            out += pointPlacemark(
                nominal ? label : std::string(), (nominal ? "nominal-" : "landing-") + id,
                describeSample(report, sample), {sample.latitude, sample.longitude});
        }
        out += "</Folder>\n";
    }
    return out;
}

// Where the samples that ended in the air ended.
std::string notLandedFolder(const FieldReport& report, std::int64_t stride) {
    std::string out =
        "<Folder><name>Not landed</name><description>Samples that ended in the air: "
        "where their flight ended, above the ground</description>\n";
    for (const SampleOutcome& sample : report.samples) {
        if (!kmlShowsSample(sample, stride) || sampleLanded(sample) ||
            !std::isfinite(sample.latitude) || !std::isfinite(sample.longitude))
            continue;
        out += pointPlacemark(std::string(), "not-landed", describeSample(report, sample),
                              {sample.latitude, sample.longitude});
    }
    out += "</Folder>\n";
    return out;
}

// The finds with their distances from the landings; empty when none is on the earth.
std::string findsFolder(const FieldReport& report) {
    bool anyFind = false;
    std::string finds;
    for (const FindMeasure& measure : report.finds) {
        const FieldFind& find = measure.find;
        if (!(std::fabs(find.latitude) <= 90.0) || !(std::fabs(find.longitude) <= 180.0)) continue;
        anyFind = true;
        const std::string name =
            (find.label.empty() ? std::string("Find") : find.label) + " " + massLabel(find.mass);
        std::string description = "Find of " + massLabel(find.mass);
        if (measure.massClass >= 0 && measure.massClass < static_cast<int>(report.classes.size())) {
            description += ": " + numberText(measure.toNominal, 0) +
                           " m from the nominal landing of " +
                           massLabel(report.classes[measure.massClass].mass) + ", " +
                           numberText(measure.toMean, 0) + " m from the mean landing";
            if (std::isfinite(measure.sigmaDistance))
                description += " (" + numberText(measure.sigmaDistance, 2) + " sigma)";
        }
        finds += pointPlacemark(name, "find", description, {find.latitude, find.longitude});
    }
    if (!anyFind) return {};
    return "<Folder><name>Finds</name>\n" + finds + "</Folder>\n";
}

// The probability grid, each cell shaded by its share of the densest; empty without cells.
std::string gridFolder(const FieldReport& report, const MapOptions& options) {
    const std::vector<GridCell> grid = probabilityGrid(report, options.gridCell);
    if (grid.empty()) return {};
    double densest = 0.0;
    for (const GridCell& cell : grid) densest = std::max(densest, cell.share);
    const double size = options.gridCell;
    std::string out =
        "<Folder><name>Probability grid</name><description>" +
        xmlText("Share of the landed samples per cell of " + numberText(size, 0) + " m") +
        "</description>\n";
    for (const GridCell& cell : grid) {
        const double south = cell.south, north = cell.south + size;
        const double west = cell.west, east = cell.west + size;
        const int shade = std::min(gridShades - 1,
                                   static_cast<int>(std::floor(cell.share / densest * gridShades)));
        std::string name;
        appendSignificant(name, cell.share * 100.0, 3);
        name += " %";
        out += ringPlacemark(
            name, "grid-" + std::to_string(shade),
            {placeFromStart(report, south, west), placeFromStart(report, south, east),
             placeFromStart(report, north, east), placeFromStart(report, north, west)});
    }
    out += "</Folder>\n";
    return out;
}

// The outline of a ring of the zone's grid, as KML coordinates.
std::string ringCoordinates(const UtmZone& zone, const Ring& ring) {
    std::string out = "<LinearRing><coordinates>";
    const std::vector<LatLon> points = fromUtm(zone, ring);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) out += ' ';
        appendCoordinate(out, {points[i].latitude, points[i].longitude});
    }
    return out + "</coordinates></LinearRing>";
}

// The tiles holding 99 %, by rank, each with its probability.
std::string searchTilesFolder(const FieldReport& report) {
    const FieldSearch& search = report.search;
    std::string out =
        "<Folder><name>Search tiles</name><description>" +
        xmlText("Squares of " +
                [&] {
                    std::string side;
                    appendSignificant(side, search.options.tileSide, 6);
                    return side;
                }() +
                " m of UTM zone " + zoneName(search.zone) +
                " ranked by probability: 50 % in the first " + std::to_string(search.half.tiles) +
                ", 90 % in the first " + std::to_string(search.most.tiles) + ", 99 % in these " +
                std::to_string(search.mappedTiles)) +
        "</description>\n";
    for (int r = 0; r < search.mappedTiles; ++r) {
        const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(r)];
        std::string description = "Tile " + std::to_string(tile.rank) + ": ";
        appendSignificant(description, tile.probability * 100.0, 3);
        description += " %, with the tiles before it ";
        appendSignificant(description, tile.cumulative * 100.0, 3);
        description += " %";
        std::vector<GeoPoint> ring;
        for (const LatLon& corner : tile.corners)
            ring.push_back({corner.latitude, corner.longitude});
        ring.push_back(ring.front());
        out += "<Placemark><name>" +
               xmlText(tileRankName(tile.rank, search.mappedTiles) + " " + tile.id) +
               "</name><description>" + xmlText(description) +
               "</description><styleUrl>#search-tile</styleUrl><Polygon><tessellate>1</tessellate>"
               "<outerBoundaryIs><LinearRing><coordinates>";
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (i > 0) out += ' ';
            appendCoordinate(out, ring[i]);
        }
        out += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    }
    return out + "</Folder>\n";
}

// A folder of the 50, 90 and 99 % regions of the whole event or of one class.
std::string regionsFolder(const FieldReport& report, const ClassRegions& of) {
    const FieldSearch& search = report.search;
    const bool all = of.massClass < 0;
    const std::string label =
        all ? std::string("all classes")
            : massLabel(report.classes[static_cast<std::size_t>(of.massClass)].mass);
    std::string description =
        all ? "Highest-density regions of the whole event, classes weighted " +
                  classWeightingName(search.options)
            : "Highest-density regions of mass class " + std::to_string(of.massClass) + " (" +
                  numberText(of.weight * 100.0, 1) + " % of the event)";
    std::string out = "<Folder><name>" + xmlText("Regions, " + label) + "</name><description>" +
                      xmlText(description) + "</description>\n";
    for (std::size_t r = 0; r < of.regions.size(); ++r) {
        const HighestDensityRegion& region = of.regions[r];
        const std::vector<std::vector<Ring>> polygons = ringPolygons(region.rings);
        if (polygons.empty()) continue;
        std::string name = numberText(region.share * 100.0, 0);
        name += " %";
        std::string text = "Holds ";
        appendSignificant(text, region.heldShare * 100.0, 4);
        text += " % over " + numberText(region.area * 1.0e-6, 2) + " km2";
        out += "<Placemark><name>" + xmlText(name) + "</name><description>" + xmlText(text) +
               "</description><styleUrl>#region-" + std::to_string(r) + "</styleUrl>";
        if (polygons.size() > 1) out += "<MultiGeometry>";
        for (const std::vector<Ring>& polygon : polygons) {
            out += "<Polygon><tessellate>1</tessellate><outerBoundaryIs>" +
                   ringCoordinates(search.zone, polygon.front()) + "</outerBoundaryIs>";
            for (std::size_t h = 1; h < polygon.size(); ++h)
                out += "<innerBoundaryIs>" + ringCoordinates(search.zone, polygon[h]) +
                       "</innerBoundaryIs>";
            out += "</Polygon>";
        }
        if (polygons.size() > 1) out += "</MultiGeometry>";
        out += "</Placemark>\n";
    }
    return out + "</Folder>\n";
}

// The search: its tiles, then the regions of the whole event and of each class; empty without.
std::string searchFolders(const FieldReport& report) {
    if (!report.search.made()) return {};
    std::string out = searchTilesFolder(report);
    out += regionsFolder(report, report.search.all);
    for (const ClassRegions& of : report.search.classes) out += regionsFolder(report, of);
    return out;
}

}  // namespace

std::string fieldKmlText(const FieldReport& report, const MapOptions& options) {
    const MassRange range = massRange(report);
    std::string out = documentHead(report);
    out += documentStyles(report, range);
    out += startAndTrajectoryFolder(report);
    out += fallLineFolder(report, range);
    bool anyNotLanded = false;
    const std::int64_t stride = kmlDrawStride(report, options.kmlSamples);
    out += massClassFolders(report, stride, anyNotLanded);
    if (anyNotLanded) out += notLandedFolder(report, stride);
    out += findsFolder(report);
    out += gridFolder(report, options);
    out += searchFolders(report);
    out += "</Document>\n</kml>\n";
    return out;
}

}  // namespace kestro
