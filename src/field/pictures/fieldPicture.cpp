#include "field/pictures/fieldPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/constants.h"
#include "field/engine/fieldReport.h"
#include "field/engine/mapGeometry.h"
#include "field/pictures/pictureCanvas.h"

namespace kestro {

namespace {

constexpr double minimumHalfSpan = 1.0;  // km: the view covers at least 2 km each way
constexpr double viewPadding = 0.06;     // of the span, around everything drawn
constexpr double sameSpot = 4.0;         // px: nominal landings closer than this share a label

constexpr Colour trackRed{0.75, 0.1, 0.1};
constexpr Colour findRed{0.9, 0.05, 0.05};
constexpr Colour textGrey{0.3, 0.3, 0.3};
constexpr Colour warningRed{0.75, 0.1, 0.1};  // what needs a look before the map is trusted

struct Extent {
    double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    void add(double northKm, double eastKm) {
        if (!std::isfinite(northKm) || !std::isfinite(eastKm)) return;
        west = std::min(west, eastKm);
        east = std::max(east, eastKm);
        south = std::min(south, northKm);
        north = std::max(north, northKm);
    }
};

// Where the stones are: landings, nominal landings, finds, the 2-sigma ellipses and the widest
// search region.
Extent landingExtent(const FieldReport& report) {
    Extent extent;
    for (const SampleOutcome& sample : report.samples)
        if (sampleLanded(sample)) extent.add(sample.north / 1000.0, sample.east / 1000.0);
    for (const FindMeasure& find : report.finds)
        extent.add(find.north / 1000.0, find.east / 1000.0);
    for (const MassClassSummary& summary : report.classes) {
        if (summary.nominalLanded)
            extent.add(summary.nominalNorth / 1000.0, summary.nominalEast / 1000.0);
        if (!classHasEllipse(summary)) continue;
        for (const Offset& point : ellipseOffsets(summary, 2.0))
            extent.add(point.north / 1000.0, point.east / 1000.0);
    }
    // The whole event's widest region, so that no outline is cut by the frame.
    if (report.search.made() && !report.search.all.regions.empty()) {
        for (const Ring& ring : report.search.all.regions.back().rings) {
            for (const LatLon& point : fromUtm(report.search.zone, ring)) {
                const Offset offset = offsetBetween(report.launchLatitude, report.launchLongitude,
                                                    point.latitude, point.longitude);
                extent.add(offset.north / 1000.0, offset.east / 1000.0);
            }
        }
    }
    return extent;
}

// Everything drawn: the landings, the start and the nominal track.
Extent wholeExtent(const FieldReport& report) {
    Extent extent = landingExtent(report);
    extent.add(0.0, 0.0);
    for (const TrackPoint& point : report.nominalTrack)
        extent.add(point.north / 1000.0, point.east / 1000.0);
    return extent;
}

double largestSpan(const Extent& extent) {
    return std::max(
        {extent.east - extent.west, extent.north - extent.south, 2.0 * minimumHalfSpan});
}

// One scale for both axes, `extent` padded and centred in `box`.
MapFrame frameFor(const Extent& extent, const Box& box) {
    const double centreEast = (extent.west + extent.east) / 2.0;
    const double centreNorth = (extent.south + extent.north) / 2.0;
    const double halfEast =
        std::max(minimumHalfSpan, (extent.east - extent.west) / 2.0 * (1.0 + 2.0 * viewPadding));
    const double halfNorth =
        std::max(minimumHalfSpan, (extent.north - extent.south) / 2.0 * (1.0 + 2.0 * viewPadding));
    MapFrame frame;
    frame.box = box;
    frame.scale = std::min(box.width / (2.0 * halfEast), box.height / (2.0 * halfNorth));
    frame.west = centreEast - box.width / 2.0 / frame.scale;
    frame.south = centreNorth - box.height / 2.0 / frame.scale;
    return frame;
}

// The graticule: lines of latitude and longitude at round steps across the map, each a curve on
// the map (whose axes are offsets along the geodesic from the start), traced through
// graticulePoints points and labelled where it leaves the frame: latitudes at the right edge,
// longitudes at the top (the km of the axes keep the left and bottom).
constexpr int graticulePoints = 48;
constexpr int graticuleLines = 8;  // at most this many lines each way, at least a third of it
constexpr Colour graticuleBlue{0.35, 0.55, 0.8};
constexpr double graticuleLabelSize = 17.0;
// Letters' middle above their baseline, of the size: a latitude's label has its middle on its
// line.
constexpr double labelMiddle = 0.36;

struct GeoBounds {
    double south = INFINITY, north = -INFINITY, west = INFINITY, east = -INFINITY;
};

// Longitude `longitude` as the value nearest the start's, so that a view across the 180th
// meridian has an unbroken range.
double unwrappedLongitude(double longitude, double near) {
    while (longitude - near > 180.0) longitude -= 360.0;
    while (longitude - near < -180.0) longitude += 360.0;
    return longitude;
}

// The point of the map at (x, y) px.
GeoPoint pointAt(const FieldReport& report, const MapFrame& frame, double x, double y) {
    const double east = frame.west + (x - frame.box.left) / frame.scale;
    const double north = frame.south + (frame.box.bottom() - y) / frame.scale;
    return placeOffset(report.launchLatitude, report.launchLongitude, north * 1000.0,
                       east * 1000.0);
}

// The least and greatest latitude and longitude along the frame's edges.
GeoBounds viewBounds(const FieldReport& report, const MapFrame& frame) {
    GeoBounds bounds;
    const Box& box = frame.box;
    constexpr int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        const double xs[] = {box.left + f * box.width, box.left + f * box.width, box.left,
                             box.right()};
        const double ys[] = {box.top, box.bottom(), box.top + f * box.height,
                             box.top + f * box.height};
        for (int k = 0; k < 4; ++k) {
            const GeoPoint point = pointAt(report, frame, xs[k], ys[k]);
            const double longitude = unwrappedLongitude(point.longitude, report.launchLongitude);
            bounds.south = std::min(bounds.south, point.latitude);
            bounds.north = std::max(bounds.north, point.latitude);
            bounds.west = std::min(bounds.west, longitude);
            bounds.east = std::max(bounds.east, longitude);
        }
    }
    return bounds;
}

// Where (latitude, longitude) falls on the map, px.
std::pair<double, double> mapPoint(const FieldReport& report, const MapFrame& frame,
                                   double latitude, double longitude) {
    const Offset offset =
        offsetBetween(report.launchLatitude, report.launchLongitude, latitude, longitude);
    return {frame.x(offset.east / 1000.0), frame.y(offset.north / 1000.0)};
}

// A new subpath through `points` (degrees), each placed on the map as mapPoint places it: the
// outline cairo then strokes or fills.
void traceOnMap(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                const std::vector<LatLon>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [x, y] = mapPoint(report, frame, points[i].latitude, points[i].longitude);
        if (i == 0) {
            cairo_move_to(cr, x, y);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
}

// A coordinate as a label: degrees with the step's decimals and the hemisphere's letter
// ("47.32°N", "8.5°E", "0°", "180°").
std::string degreeLabel(double value, double step, bool latitude) {
    std::string text = tickLabel(std::fabs(value), step) + "\xC2\xB0";
    if (std::fabs(value) < step * 1e-9 || (!latitude && std::fabs(std::fabs(value) - 180.0) < 1e-9))
        return text;
    return text + (latitude ? (value > 0.0 ? "N" : "S") : (value > 0.0 ? "E" : "W"));
}

// Longitude folded into (-180, 180].
double foldedLongitude(double longitude) {
    while (longitude > 180.0) longitude -= 360.0;
    while (longitude <= -180.0) longitude += 360.0;
    return longitude;
}

// The value of `parameter` in [low, high] at which `distance` (monotonic in it) changes sign, by
// bisection; NaN when it does not.
template <typename Distance>
double crossing(double low, double high, const Distance& distance) {
    double atLow = distance(low);
    if (!std::isfinite(atLow) || !std::isfinite(distance(high)) ||
        (atLow > 0.0) == (distance(high) > 0.0))
        return NAN;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2.0;
        const double atMiddle = distance(middle);
        if ((atMiddle > 0.0) == (atLow > 0.0)) {
            low = middle;
            atLow = atMiddle;
        } else {
            high = middle;
        }
    }
    return (low + high) / 2.0;
}

// The graticule's lines (light blue, under everything else on the map) and their labels outside
// the frame. Returns the steps in degrees (latitude, longitude) for the legend.
std::pair<double, double> drawGraticule(cairo_t* cr, const FieldReport& report,
                                        const MapFrame& frame) {
    const GeoBounds bounds = viewBounds(report, frame);
    if (!(bounds.north > bounds.south) || !(bounds.east > bounds.west) || bounds.north > 89.5 ||
        bounds.south < -89.5)
        return {NAN, NAN};
    const std::vector<double> latitudes = niceTicks(bounds.south, bounds.north, graticuleLines);
    const std::vector<double> longitudes = niceTicks(bounds.west, bounds.east, graticuleLines);
    const double latitudeStep = latitudes.size() > 1 ? latitudes[1] - latitudes[0] : NAN;
    const double longitudeStep = longitudes.size() > 1 ? longitudes[1] - longitudes[0] : NAN;
    const Box& box = frame.box;
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_clip(cr);
    for (const double latitude : latitudes) {
        for (int i = 0; i <= graticulePoints; ++i) {
            const double longitude =
                bounds.west + (bounds.east - bounds.west) * i / graticulePoints;
            const auto [x, y] = mapPoint(report, frame, latitude, longitude);
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
    }
    for (const double longitude : longitudes) {
        for (int i = 0; i <= graticulePoints; ++i) {
            const double latitude =
                bounds.south + (bounds.north - bounds.south) * i / graticulePoints;
            const auto [x, y] = mapPoint(report, frame, latitude, longitude);
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
    }
    setColour(cr, graticuleBlue, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Labels where each line leaves the frame, found on the curve itself (not on its traced
    // segments), so that the label stands where the coordinate is. A label too near a corner,
    // where the other edge's labels stand, is left out.
    constexpr double cornerRoom = 14.0;  // px
    const double widen = 0.1 * (bounds.east - bounds.west);
    setColour(cr, graticuleBlue);
    for (const double latitude : latitudes) {
        const double longitude = crossing(
            bounds.west - widen, bounds.east + widen,
            [&](double lon) { return mapPoint(report, frame, latitude, lon).first - box.right(); });
        if (!std::isfinite(longitude)) continue;
        const double y = mapPoint(report, frame, latitude, longitude).second;
        if (y < box.top + cornerRoom || y > box.bottom() - cornerRoom) continue;
        cairo_move_to(cr, box.right(), y);
        cairo_line_to(cr, box.right() + 6.0, y);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        drawText(cr, degreeLabel(latitude, latitudeStep, true), box.right() + 9.0,
                 y + labelMiddle * graticuleLabelSize, graticuleLabelSize);
    }
    const double raise = 0.1 * (bounds.north - bounds.south);
    for (const double longitude : longitudes) {
        const double latitude = crossing(
            bounds.south - raise, bounds.north + raise,
            [&](double lat) { return box.top - mapPoint(report, frame, lat, longitude).second; });
        if (!std::isfinite(latitude)) continue;
        const double x = mapPoint(report, frame, latitude, longitude).first;
        if (x < box.left + cornerRoom * 3.0 || x > box.right() - cornerRoom * 3.0) continue;
        cairo_move_to(cr, x, box.top);
        cairo_line_to(cr, x, box.top - 6.0);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        drawText(cr, degreeLabel(foldedLongitude(longitude), longitudeStep, false), x,
                 box.top - 10.0, graticuleLabelSize, Anchor::centre);
    }
    return {latitudeStep, longitudeStep};
}

// A position in decimal degrees with its hemispheres ("47.31000°N 8.52000°E").
std::string positionText(double latitude, double longitude, int decimals) {
    std::string text;
    appendDecimals(text, std::fabs(latitude), decimals);
    text += latitude < 0.0 ? "\xC2\xB0S " : "\xC2\xB0N ";
    longitude = foldedLongitude(longitude);
    appendDecimals(text, std::fabs(longitude), decimals);
    text += longitude < 0.0 ? "\xC2\xB0"
                              "W"
                            : "\xC2\xB0"
                              "E";
    return text;
}

void circle(cairo_t* cr, double x, double y, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, radius, 0.0, 2.0 * pi);
}

// Landings are many small discs of a few colours (one per mass class). Each is a zero-length
// segment that a stroke with round caps draws as a disc of the line width, in cairo and in SVG
// readers alike, and consecutive discs of one colour are one path stroked once: the SVG then holds
// four numbers a disc, where a disc as arcs takes fourteen and a style of its own (cairo prints
// every number with snprintf, the most of the SVG's cost). Discs of one colour that overlap are
// covered once, not darkened where they overlap.
struct Disc {
    double x = 0.0, y = 0.0;
    Colour colour;
};

void drawDiscs(cairo_t* cr, const std::vector<Disc>& discs, double radius, double alpha) {
    cairo_save(cr);
    cairo_set_line_width(cr, 2.0 * radius);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (std::size_t i = 0; i < discs.size(); ++i) {
        cairo_move_to(cr, discs[i].x, discs[i].y);
        cairo_line_to(cr, discs[i].x, discs[i].y);
        const bool last = i + 1 == discs.size();
        if (last || discs[i + 1].colour.red != discs[i].colour.red ||
            discs[i + 1].colour.green != discs[i].colour.green ||
            discs[i + 1].colour.blue != discs[i].colour.blue) {
            setColour(cr, discs[i].colour, alpha);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void star(cairo_t* cr, double x, double y, double radius) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? radius : radius * 0.45;
        const double angle = i * pi / 5.0;
        const double px = x + r * std::sin(angle), py = y - r * std::cos(angle);
        if (i == 0) {
            cairo_move_to(cr, px, py);
        } else {
            cairo_line_to(cr, px, py);
        }
    }
    cairo_close_path(cr);
}

void drawFindMarker(cairo_t* cr, double x, double y) {
    star(cr, x, y, 11.0);
    setColour(cr, findRed);
    cairo_fill_preserve(cr);
    setColour(cr, black);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void drawStartMarker(cairo_t* cr, double x, double y) {
    // A triangle pointing up: the point where the dark flight begins.
    cairo_move_to(cr, x, y - 10.0);
    cairo_line_to(cr, x + 9.0, y + 6.0);
    cairo_line_to(cr, x - 9.0, y + 6.0);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setColour(cr, black);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
}

void drawArrow(cairo_t* cr, double x0, double y0, double x1, double y1, double width) {
    const double angle = std::atan2(y1 - y0, x1 - x0);
    const double head = 4.0 * width + 6.0;
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1 - head * 0.6 * std::cos(angle), y1 - head * 0.6 * std::sin(angle));
    cairo_stroke(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x1 - head * std::cos(angle - 0.4), y1 - head * std::sin(angle - 0.4));
    cairo_line_to(cr, x1 - head * std::cos(angle + 0.4), y1 - head * std::sin(angle + 0.4));
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The nominal mass's ground track as the current path (km east and north on `frame`), points
// that are not finite left out; the caller strokes it in its own style.
void traceTrack(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    bool started = false;
    for (const TrackPoint& point : report.nominalTrack) {
        if (!std::isfinite(point.north) || !std::isfinite(point.east)) continue;
        const double x = frame.x(point.east / 1000.0), y = frame.y(point.north / 1000.0);
        if (started) {
            cairo_line_to(cr, x, y);
        } else {
            cairo_move_to(cr, x, y);
            started = true;
        }
    }
}

void drawAxes(cairo_t* cr, const MapFrame& frame) {
    const Box& box = frame.box;
    const std::vector<double> eastTicks = niceTicks(frame.west, frame.east(), 8);
    const std::vector<double> northTicks = niceTicks(frame.south, frame.north(), 8);
    // Ticks only: the graticule's lines are the map's grid, and two grids would hide the field.
    drawGridAndTicks(
        cr, box, eastTicks, northTicks, [&frame](double v) { return frame.x(v); },
        [&frame](double v) { return frame.y(v); }, false);
    drawText(cr, "km east of the start", box.left + box.width / 2.0, box.bottom() + 56.0, 19.0,
             Anchor::centre);
    cairo_save(cr);
    cairo_translate(cr, box.left - 72.0, box.top + box.height / 2.0);
    cairo_rotate(cr, -pi / 2.0);
    drawText(cr, "km north of the start", 0.0, 0.0, 19.0, Anchor::centre);
    cairo_restore(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_stroke(cr);
}

// The map's furniture (the scale bar, the north arrow and the overview map) stands in the map's
// corners, on a white ground that hides what is under it.
constexpr double furnitureMargin = 12.0;  // px between a corner's box and the frame
constexpr double northWidth = 44.0, northHeight = 86.0;
constexpr double overviewWidth = 360.0, overviewHeight = 270.0;

// The scale bar's length in km: a round length up to 22 % of the map's width.
double scaleBarKm(const MapFrame& frame) {
    return roundLengthBelow(frame.box.width * 0.22 / frame.scale);
}

Box scaleBarSize(const MapFrame& frame) {
    return {0.0, 0.0, scaleBarKm(frame) * frame.scale + 24.0, 56.0};
}

void drawFurnitureGround(cairo_t* cr, const Box& box) {
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
}

void drawScaleBar(cairo_t* cr, const MapFrame& frame, const Box& where) {
    const double lengthKm = scaleBarKm(frame);
    const double length = lengthKm * frame.scale;
    const double x = where.left + 12.0, y = where.top + 36.0;
    drawFurnitureGround(cr, where);
    for (int part = 0; part < 4; ++part) {
        cairo_rectangle(cr, x + part * length / 4.0, y, length / 4.0, 8.0);
        if (part % 2 == 0) {
            setColour(cr, black);
        } else {
            cairo_set_source_rgb(cr, 1, 1, 1);
        }
        cairo_fill(cr);
    }
    setColour(cr, black);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x, y, length, 8.0);
    cairo_stroke(cr);
    std::string label;
    if (lengthKm >= 1.0) {
        appendSignificant(label, lengthKm, 6);
        label += " km";
    } else {
        appendSignificant(label, lengthKm * 1000.0, 6);
        label += " m";
    }
    drawText(cr, "0", x, y - 8.0, 16.0, Anchor::centre);
    drawText(cr, label, x + length, y - 8.0, 16.0, Anchor::centre);
}

// North: the map's axes point north, the arrow says so for a printed sheet.
void drawNorth(cairo_t* cr, const Box& where) {
    drawFurnitureGround(cr, where);
    const double nx = where.left + where.width / 2.0, ny = where.top + 12.0;
    setColour(cr, black);
    drawArrow(cr, nx, ny + 50.0, nx, ny, 3.0);
    drawText(cr, "N", nx, ny + 72.0, 20.0, Anchor::centre, true);
}

// Masses to mark on the colour bar: the decades between the lightest and heaviest class, and
// the two ends.
std::vector<double> legendMasses(const MassRange& range) {
    std::vector<double> masses{range.lightest};
    for (double decade = std::pow(10.0, std::ceil(std::log10(range.lightest)));
         decade < range.heaviest; decade *= 10.0) {
        masses.push_back(decade);
    }
    masses.push_back(range.heaviest);
    return masses;
}

// The checks' warnings, so that a picture shown without its run record still says what looked
// wrong in the inputs: as many as fit, then how many more run.json holds.
void drawWarnings(cairo_t* cr, const FieldReport& report, const Box& box) {
    if (report.warnings.empty()) return;
    const std::size_t count = report.warnings.size();
    setColour(cr, warningRed);
    drawText(cr,
             std::to_string(count) + (count == 1 ? " warning" : " warnings") + " on the inputs:",
             box.left, box.top, 17.0, Anchor::left, true);
    double y = box.top + 24.0;
    std::size_t shown = 0;
    for (const Fault& warning : report.warnings) {
        const std::size_t slash = warning.file.find_last_of('/');
        std::string text =
            slash == std::string::npos ? warning.file : warning.file.substr(slash + 1);
        if (warning.line > 0) text += ":" + std::to_string(warning.line);
        text += ": " + cleanText(warning.text);
        const double bottom = box.bottom() - 26.0;
        if (!drawWrappedText(cr, text, box.left, y, 13.0, box.width, bottom, false).complete) {
            break;
        }
        const WrappedText drawn = drawWrappedText(cr, text, box.left, y, 13.0, box.width, bottom);
        y = drawn.nextY + 6.0;
        ++shown;
    }
    if (shown < count) {
        drawText(cr, std::to_string(count - shown) + " more in run.json", box.left,
                 box.bottom() - 6.0, 13.0);
    }
}

// Beyond this many landed Monte Carlo draws (and with a search) the map shades the whole
// event's regions instead of drawing a dot per landing: 20 000 dots cover the field's core
// solid anyway, and the SVG stays a few megabytes at most.
constexpr int mostLandingDots = 20000;

bool shadesRegions(const FieldReport& report) {
    if (!report.search.made()) return false;
    int landed = 0;
    for (const SampleOutcome& sample : report.samples)
        if (sample.sample != 0 && sampleLanded(sample)) ++landed;
    return landed > mostLandingDots;
}

// Opacity of the grey of searched ground.
constexpr double searchedAlpha = 0.3;

// The search tiles the maps show (those holding 99 %): dark grey, apart from the graticule's
// light blue and the regions' reds.
constexpr Colour tileColour{0.25, 0.25, 0.25};
// Outline colours of the 50, 90 and 99 % regions, from dark red to orange.
constexpr Colour regionColours[regionCount] = {
    {0.60, 0.0, 0.0}, {0.90, 0.15, 0.0}, {1.0, 0.55, 0.0}};

// Fill shades of the 99, 90 and 50 % regions (stacked, so the core is darkest).
constexpr double regionShade[3] = {0.30, 0.22, 0.14};  // alpha of 50, 90, 99 %

// The legend beside the map (so that it covers nothing on it): the colour bar, then an entry for
// each kind of thing the map draws and none for what it does not, the counts, the start's
// position and the map's corners, and the warnings.
void drawLegend(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                std::pair<double, double> graticuleSteps, const Box& panel) {
    const MassRange range = massRange(report);
    double y = panel.top + 20.0;
    drawText(cr, "Mass at the start", panel.left, y, 20.0, Anchor::left, true);
    y += 20.0;
    if (range.heaviest > range.lightest) {
        const double barTop = y, barHeight = 300.0, barLeft = panel.left, barWidth = 30.0;
        constexpr int slices = 120;
        for (int i = 0; i < slices; ++i) {
            // Heavy at the top, as the label above the bar reads from the heaviest down.
            setColour(cr, scaleColour(1.0 - (i + 0.5) / slices));
            cairo_rectangle(cr, barLeft, barTop + barHeight * i / slices, barWidth,
                            barHeight / slices + 0.5);
            cairo_fill(cr);
        }
        setColour(cr, black);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, barLeft, barTop, barWidth, barHeight);
        cairo_stroke(cr);
        std::vector<Box> placed;
        const std::vector<double> masses = legendMasses(range);
        // The ends first, so that a decade too close to one gives way.
        std::vector<double> order{masses.front(), masses.back()};
        order.insert(order.end(), masses.begin() + 1, masses.end() - 1);
        for (const double mass : order) {
            const double ty = barTop + barHeight * (1.0 - massScalePosition(mass, range));
            const Box box =
                measureText(cr, massLabel(mass), barLeft + barWidth + 14.0, ty + 6.0, 17.0);
            if (std::any_of(placed.begin(), placed.end(),
                            [&box](const Box& other) { return box.overlaps(other); }))
                continue;
            placed.push_back(box);
            cairo_move_to(cr, barLeft + barWidth, ty);
            cairo_line_to(cr, barLeft + barWidth + 8.0, ty);
            cairo_stroke(cr);
            drawText(cr, massLabel(mass), barLeft + barWidth + 14.0, ty + 6.0, 17.0);
        }
        y = barTop + barHeight + 40.0;
    } else {
        setColour(cr, scaleColour(0.5));
        cairo_rectangle(cr, panel.left, y, 30.0, 24.0);
        cairo_fill(cr);
        setColour(cr, black);
        drawText(cr, report.classes.empty() ? std::string("none") : massLabel(range.lightest),
                 panel.left + 44.0, y + 18.0, 17.0);
        y += 64.0;
    }

    // The symbols of the map.
    const double sx = panel.left + 16.0, tx = panel.left + 44.0;
    const Colour middle = scaleColour(0.5);
    const auto entry = [&](const std::string& text) {
        setColour(cr, black);
        drawText(cr, text, tx, y + 6.0, 17.0);
        y += 32.0;
    };
    bool anyLanded = false, anyEllipse = false, anyFind = false;
    int nominal = 0;
    for (const SampleOutcome& sample : report.samples)
        anyLanded = anyLanded || (sample.sample != 0 && sampleLanded(sample));
    for (const MassClassSummary& summary : report.classes) {
        anyEllipse = anyEllipse || classHasEllipse(summary);
        if (summary.nominalLanded && std::isfinite(summary.nominalNorth) &&
            std::isfinite(summary.nominalEast))
            ++nominal;
    }
    for (const FindMeasure& find : report.finds)
        anyFind = anyFind || (std::isfinite(find.north) && std::isfinite(find.east));
    if (shadesRegions(report)) {
        cairo_rectangle(cr, sx - 12.0, y - 9.0, 24.0, 18.0);
        cairo_set_source_rgba(cr, 0.9, 0.15, 0.0, regionShade[1]);
        cairo_fill(cr);
        entry("landings, shaded by region");
    } else if (anyLanded) {
        drawDiscs(cr, {{sx, y, middle}}, 3.5, 0.8);
        entry("landing of a sample");
    }
    if (nominal > 0) {
        circle(cr, sx, y, 6.5);
        setColour(cr, middle);
        cairo_fill_preserve(cr);
        setColour(cr, black);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        entry("nominal landing");
    }
    if (nominal >= 2) {
        cairo_move_to(cr, sx - 14.0, y);
        cairo_line_to(cr, sx + 14.0, y);
        setColour(cr, black);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
        entry("fall line, mass labels");
    }
    if (anyEllipse) {
        cairo_save(cr);
        cairo_scale(cr, 1.0, 0.55);
        circle(cr, sx, y / 0.55, 13.0);
        cairo_restore(cr);
        setColour(cr, middle);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
        entry("1\xCF\x83 ellipse (39 %)");
        cairo_save(cr);
        cairo_scale(cr, 1.0, 0.55);
        circle(cr, sx, y / 0.55, 13.0);
        cairo_restore(cr);
        const double dash[] = {6.0, 4.0};
        cairo_set_dash(cr, dash, 2, 0.0);
        setColour(cr, middle);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        entry("2\xCF\x83 ellipse (86 %)");
    }
    if (report.search.made() && !report.search.all.regions.empty()) {
        const char* names[regionCount] = {"50 % region, all classes", "90 % region", "99 % region"};
        for (int r = 0; r < regionCount; ++r) {
            cairo_rectangle(cr, sx - 12.0, y - 8.0, 24.0, 16.0);
            setColour(cr, regionColours[r]);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
            entry(names[r]);
        }
    }
    if (!report.searched.empty()) {
        cairo_rectangle(cr, sx - 12.0, y - 9.0, 24.0, 18.0);
        cairo_set_source_rgba(cr, 0.33, 0.33, 0.33, searchedAlpha);
        cairo_fill(cr);
        entry("searched ground");
    }
    if (report.search.made() && report.search.mappedTiles > 0) {
        cairo_rectangle(cr, sx - 11.0, y - 11.0, 22.0, 22.0);
        setColour(cr, tileColour, 0.75);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        entry("search tile, " + tileRankName(1, report.search.mappedTiles) + " most probable");
    }
    if (anyFind) {
        drawFindMarker(cr, sx, y);
        entry("find");
    }
    drawStartMarker(cr, sx, y);
    entry("start (end of bright flight)");
    setColour(cr, black);
    drawArrow(cr, sx - 14.0, y, sx + 14.0, y, 2.5);
    entry("direction of flight");
    if (report.nominalTrack.size() >= 2) {
        const double trackDash[] = {10.0, 5.0};
        cairo_set_dash(cr, trackDash, 2, 0.0);
        cairo_move_to(cr, sx - 14.0, y);
        cairo_line_to(cr, sx + 14.0, y);
        setColour(cr, trackRed);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
        entry("ground track, " + massLabel(report.nominalMass));
    }
    if (std::isfinite(graticuleSteps.first) && std::isfinite(graticuleSteps.second)) {
        cairo_move_to(cr, sx - 14.0, y);
        cairo_line_to(cr, sx + 14.0, y);
        setColour(cr, graticuleBlue, 0.7);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        std::string text = "latitude every ";
        appendSignificant(text, graticuleSteps.first, 6);
        text += "\xC2\xB0";
        entry(text);
        text = "longitude every ";
        appendSignificant(text, graticuleSteps.second, 6);
        text += "\xC2\xB0";
        y -= 8.0;
        entry(text);
    }

    int samples = 0, landed = 0;
    for (const SampleOutcome& sample : report.samples) {
        ++samples;
        if (sampleLanded(sample)) ++landed;
    }
    y += 10.0;
    setColour(cr, textGrey);
    drawText(cr, std::to_string(landed) + " of " + std::to_string(samples) + " falls landed",
             panel.left, y, 16.0);
    // Where the map is, in the degrees a GPS shows: the start to the metre, the corners to ten.
    y += 28.0;
    setColour(cr, black);
    drawText(cr, "start " + positionText(report.launchLatitude, report.launchLongitude, 5),
             panel.left, y, 15.0);
    // And in UTM, for a GPS or a paper map set to it: the field's zone (the one its search tiles
    // use) or, without a search, the start's own; whole metres.
    const UtmZone zone = report.search.made()
                             ? report.search.zone
                             : utmZoneOf({report.launchLatitude, report.launchLongitude});
    const UtmPoint utm = toUtm(zone, {report.launchLatitude, report.launchLongitude});
    if (std::isfinite(utm.easting) && std::isfinite(utm.northing)) {
        y += 22.0;
        std::string text = "start UTM " + zoneName(zone) + " ";
        appendDecimals(text, utm.easting, 0);
        text += " E ";
        appendDecimals(text, utm.northing, 0);
        text += " N";
        drawText(cr, text, panel.left, y, 15.0);
    }
    const GeoPoint northWest = pointAt(report, frame, frame.box.left, frame.box.top);
    const GeoPoint southEast = pointAt(report, frame, frame.box.right(), frame.box.bottom());
    y += 22.0;
    drawText(cr, "map NW " + positionText(northWest.latitude, northWest.longitude, 4), panel.left,
             y, 15.0);
    y += 22.0;
    drawText(cr, "map SE " + positionText(southEast.latitude, southEast.longitude, 4), panel.left,
             y, 15.0);
    // Down to the foot of the picture: the panel's own foot lines up with the map's.
    const double top = y + 40.0;
    drawWarnings(cr, report, Box{panel.left, top, panel.width, pictureHeight - 12.0 - top});
}

bool insideBox(const Box& inner, const Box& outer) {
    return inner.left > outer.left && inner.right() < outer.right() && inner.top > outer.top &&
           inner.bottom() < outer.bottom();
}

// Ground track of the nominal mass, from the start, dashed red on a white casing so that it
// reads over the dots and the regions.
void drawNominalTrack(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    const double trackDash[] = {10.0, 5.0};
    if (report.nominalTrack.size() >= 2) {
        traceTrack(cr, report, frame);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_set_line_width(cr, 6.0);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        cairo_set_dash(cr, trackDash, 2, 0.0);
        setColour(cr, trackRed);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }
}

// Landings of the Monte Carlo samples, class by class, the widest spread class first: a
// compact class (the heavy ones) drawn last covers only its own small patch, where a wide class
// drawn over it would hide it entirely. Classes of one spread keep their order.
void drawSampleLandings(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                        const MassRange& range) {
    if (shadesRegions(report)) return;
    const std::size_t classCount = report.classes.size();
    std::vector<double> spread(classCount + 1, 0.0);  // the last for samples of no known class
    for (std::size_t c = 0; c < classCount; ++c) {
        const MassClassSummary& summary = report.classes[c];
        if (classHasEllipse(summary)) spread[c] = summary.semiMajor * summary.semiMinor;
    }
    std::vector<std::size_t> order(classCount + 1);
    for (std::size_t c = 0; c <= classCount; ++c) order[c] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&spread](std::size_t a, std::size_t b) { return spread[a] > spread[b]; });
    std::vector<std::vector<Disc>> byClass(classCount + 1);
    for (const SampleOutcome& sample : report.samples) {
        if (sample.sample == 0 || !sampleLanded(sample)) continue;
        const std::size_t c =
            sample.massClass >= 0 && static_cast<std::size_t>(sample.massClass) < classCount
                ? static_cast<std::size_t>(sample.massClass)
                : classCount;
        byClass[c].push_back({frame.x(sample.east / 1000.0), frame.y(sample.north / 1000.0),
                              scaleColour(massScalePosition(startMassOf(report, sample), range))});
    }
    std::vector<Disc> discs;
    discs.reserve(report.samples.size());
    for (const std::size_t c : order)
        discs.insert(discs.end(), byClass[c].begin(), byClass[c].end());
    drawDiscs(cr, discs, 3.5, 0.75);
}

// Ellipses over the landings, 2 sigma dashed under 1 sigma solid, each on a white casing so
// that it shows over the dots of its own colour.
void drawEllipses(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                  const MassRange& range) {
    const double dash[] = {6.0, 4.0};
    for (const MassClassSummary& summary : report.classes) {
        if (!classHasEllipse(summary)) continue;
        const Colour colour = scaleColour(massScalePosition(summary.mass, range));
        for (const int sigmas : {2, 1}) {
            const std::vector<Offset> ring = ellipseOffsets(summary, sigmas);
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const double x = frame.x(ring[i].east / 1000.0),
                             y = frame.y(ring[i].north / 1000.0);
                if (i == 0) {
                    cairo_move_to(cr, x, y);
                } else {
                    cairo_line_to(cr, x, y);
                }
            }
            cairo_close_path(cr);
            cairo_set_dash(cr, dash, sigmas == 2 ? 2 : 0, 0.0);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
            cairo_set_line_width(cr, sigmas == 2 ? 3.5 : 4.5);
            cairo_stroke_preserve(cr);
            setColour(cr, colour);
            cairo_set_line_width(cr, sigmas == 2 ? 1.5 : 2.0);
            cairo_stroke(cr);
        }
    }
    cairo_set_dash(cr, nullptr, 0, 0.0);
}

// The whole event's 99, 90 and 50 % regions as outlines on a white casing, from faint orange to
// dark red, over the landings and ellipses; nothing without a search. Each ring's vertices are
// placed back to offsets from the start along the geodesic, as the landings were placed.
void drawRegions(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    const FieldSearch& search = report.search;
    if (!search.made()) return;
    for (int r = regionCount - 1; r >= 0; --r) {
        for (const Ring& ring : search.all.regions[static_cast<std::size_t>(r)].rings) {
            traceOnMap(cr, report, frame, fromUtm(search.zone, ring));
            cairo_close_path(cr);
        }
        if (shadesRegions(report)) {
            // Even-odd, so that a region's holes stay clear.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            const Colour& c = regionColours[r];
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, regionShade[r]);
            cairo_fill_preserve(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 4.5);
        cairo_stroke_preserve(cr);
        setColour(cr, regionColours[r]);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
}

// Tiles whose rank is written in them: the best ones, as on the page, and only while a tile is
// wide enough on the map for its name.
constexpr int rankedTilesNamed = 20;
constexpr double smallestNamedTile = 36.0;  // px

// A tile's corners on the map, px: placed back to offsets from the start along the geodesic, as
// the landings were placed.
std::array<std::pair<double, double>, 4> tileCorners(const FieldReport& report,
                                                     const MapFrame& frame,
                                                     const SearchTile& tile) {
    std::array<std::pair<double, double>, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i)
        corners[i] = mapPoint(report, frame, tile.corners[i].latitude, tile.corners[i].longitude);
    return corners;
}

// Ground searched already (an updated field): each walk as its strip, as wide on the map as its
// sweep on the ground, each area filled; translucent grey under the tiles and regions, so that
// what was walked reads at a glance and what lies under it still shows.
void drawSearched(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    if (report.searched.empty()) return;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const SearchedPath& path : report.searched) {
        if (path.points.empty()) continue;
        traceOnMap(cr, report, frame, path.points);
        cairo_set_source_rgba(cr, 0.33, 0.33, 0.33, searchedAlpha);
        if (path.sweep > 0.0) {
            // A single point is a disc as wide as the sweep.
            if (path.points.size() == 1) cairo_rel_line_to(cr, 0.0, 0.0);
            cairo_set_line_width(cr, std::max(1.0, path.sweep / 1000.0 * frame.scale));
            cairo_stroke(cr);
        } else {
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// The outlines of the tiles holding 99 %, thin, under the ellipses and regions.
void drawTiles(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    const FieldSearch& search = report.search;
    if (!search.made()) return;
    for (int r = 0; r < search.mappedTiles; ++r) {
        const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(r)];
        traceOnMap(cr, report, frame, {tile.corners.begin(), tile.corners.end()});
        cairo_close_path(cr);
    }
    setColour(cr, tileColour, 0.75);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// The best tiles' names ("T01", as the GPS waypoints and the KML call them) inside a corner of
// their tile, away from the field's middle where the fall line and its labels are: the
// north-west corner, else the first of north-east, south-west and south-east where the name
// overlaps no label already placed; a tile with no free corner goes unnamed. Ranks firstRank to
// lastRank.
void labelTiles(cairo_t* cr, const FieldReport& report, const MapFrame& frame, int firstRank,
                int lastRank, std::vector<Box>& placed) {
    const FieldSearch& search = report.search;
    if (!search.made()) return;
    const int named = std::min({search.mappedTiles, rankedTilesNamed, lastRank});
    for (int r = firstRank - 1; r < named; ++r) {
        const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(r)];
        if (tile.side * frame.scale / 1000.0 < smallestNamedTile) return;
        const auto corners = tileCorners(report, frame, tile);
        const std::string name = tileRankName(tile.rank, search.mappedTiles);
        // Corners 3, 2, 0, 1: north-west, north-east, south-west, south-east; the name inside.
        const struct {
            std::size_t corner;
            double dx, dy;
            Anchor anchor;
        } places[] = {{3, 4.0, 15.0, Anchor::left},
                      {2, -4.0, 15.0, Anchor::right},
                      {0, 4.0, -5.0, Anchor::left},
                      {1, -4.0, -5.0, Anchor::right}};
        for (const auto& place : places) {
            const double x = corners[place.corner].first + place.dx;
            const double y = corners[place.corner].second + place.dy;
            const Box box = measureText(cr, name, x, y, 13.0, place.anchor, true);
            if (std::any_of(placed.begin(), placed.end(),
                            [&box](const Box& other) { return box.overlaps(other); }))
                continue;
            placed.push_back(box);
            // On a white ground rather than a halo: a rectangle is one short path in the SVG,
            // a halo the letters' outlines over again.
            cairo_rectangle(cr, box.left - 2.0, box.top - 1.0, box.width + 4.0, box.height + 2.0);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
            cairo_fill(cr);
            setColour(cr, tileColour);
            drawText(cr, name, x, y, 13.0, place.anchor, true);
            break;
        }
    }
}

// The classes whose nominal fall landed at a finite place, lightest to heaviest.
std::vector<const MassClassSummary*> nominalLandings(const FieldReport& report) {
    std::vector<const MassClassSummary*> nominal;
    for (const MassClassSummary& summary : report.classes)
        if (summary.nominalLanded && std::isfinite(summary.nominalNorth) &&
            std::isfinite(summary.nominalEast))
            nominal.push_back(&summary);
    return nominal;
}

// The fall line through the nominal landings, lightest to heaviest, and their dots.
void drawFallLine(cairo_t* cr, const std::vector<const MassClassSummary*>& nominal,
                  const MapFrame& frame, const MassRange& range) {
    if (nominal.size() >= 2) {
        for (std::size_t i = 0; i < nominal.size(); ++i) {
            const double x = frame.x(nominal[i]->nominalEast / 1000.0);
            const double y = frame.y(nominal[i]->nominalNorth / 1000.0);
            if (i == 0) {
                cairo_move_to(cr, x, y);
            } else {
                cairo_line_to(cr, x, y);
            }
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_set_line_width(cr, 5.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        setColour(cr, black);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
    }
    for (const MassClassSummary* summary : nominal) {
        circle(cr, frame.x(summary->nominalEast / 1000.0), frame.y(summary->nominalNorth / 1000.0),
               6.5);
        setColour(cr, scaleColour(massScalePosition(summary->mass, range)));
        cairo_fill_preserve(cr);
        setColour(cr, black);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
}

// Finds, with a thin line to the nominal landing of their class.
void drawFinds(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    for (const FindMeasure& measure : report.finds) {
        const double x = frame.x(measure.east / 1000.0), y = frame.y(measure.north / 1000.0);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (measure.massClass >= 0 && measure.massClass < static_cast<int>(report.classes.size())) {
            const MassClassSummary& summary = report.classes[measure.massClass];
            if (summary.nominalLanded) {
                const double fineDash[] = {3.0, 3.0};
                cairo_set_dash(cr, fineDash, 2, 0.0);
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, frame.x(summary.nominalEast / 1000.0),
                              frame.y(summary.nominalNorth / 1000.0));
                setColour(cr, findRed);
                cairo_set_line_width(cr, 1.2);
                cairo_stroke(cr);
                cairo_set_dash(cr, nullptr, 0, 0.0);
            }
        }
        drawFindMarker(cr, x, y);
    }
}

// The start and the direction of flight, with the start's label where it fits; the label's box
// joins `placed`.
void drawStart(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
               std::vector<Box>& placed) {
    const Box& box = frame.box;
    const double startX = frame.x(0.0), startY = frame.y(0.0);
    const double azimuth = report.flightAzimuth * pi / 180.0;
    const double dx = std::sin(azimuth), dy = -std::cos(azimuth);
    setColour(cr, black);
    drawArrow(cr, startX + 14.0 * dx, startY + 14.0 * dy, startX + 80.0 * dx, startY + 80.0 * dy,
              3.0);
    drawStartMarker(cr, startX, startY);
    std::string startLabel = "start, ";
    appendDecimals(startLabel, report.launchAltitude / 1000.0, 1);
    startLabel += " km up";
    // Below, above, left or right of the marker: the first place inside the map that keeps clear
    // of the arrow.
    const Box arrowBox{std::min(startX, startX + 80.0 * dx) - 6.0,
                       std::min(startY, startY + 80.0 * dy) - 6.0, std::fabs(80.0 * dx) + 12.0,
                       std::fabs(80.0 * dy) + 12.0};
    const struct {
        double x, y;
        Anchor anchor;
    } startPlaces[] = {{startX, startY + 34.0, Anchor::centre},
                       {startX, startY - 20.0, Anchor::centre},
                       {startX - 18.0, startY + 6.0, Anchor::right},
                       {startX + 18.0, startY + 6.0, Anchor::left},
                       {startX + 14.0, startY + 34.0, Anchor::left},
                       {startX - 14.0, startY + 34.0, Anchor::right}};
    for (const auto& where : startPlaces) {
        const Box candidate =
            measureText(cr, startLabel, where.x, where.y, 17.0, where.anchor, true);
        if (!insideBox(candidate, box) || candidate.overlaps(arrowBox)) continue;
        setColour(cr, black);
        placed.push_back(
            drawText(cr, startLabel, where.x, where.y, 17.0, where.anchor, true, true));
        break;
    }
}

// The finds' labels: up right, up left, down right, down left of the star, the first place
// inside the map and clear of other labels, else the first inside it.
void labelFinds(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                std::vector<Box>& placed) {
    const Box& box = frame.box;
    for (const FindMeasure& measure : report.finds) {
        const double x = frame.x(measure.east / 1000.0), y = frame.y(measure.north / 1000.0);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const std::string text =
            measure.find.label.empty()
                ? "find, " + massLabel(measure.find.mass)
                : cleanText(measure.find.label) + " (" + massLabel(measure.find.mass) + ")";
        const struct {
            double dx, dy;
            Anchor anchor;
        } places[] = {{15.0, -10.0, Anchor::left},
                      {-15.0, -10.0, Anchor::right},
                      {15.0, 26.0, Anchor::left},
                      {-15.0, 26.0, Anchor::right}};
        int chosen = -1, fallback = -1;
        for (int i = 0; i < 4 && chosen < 0; ++i) {
            const Box candidate = measureText(cr, text, x + places[i].dx, y + places[i].dy, 17.0,
                                              places[i].anchor, true);
            if (!insideBox(candidate, box)) continue;
            if (fallback < 0) fallback = i;
            if (std::none_of(placed.begin(), placed.end(),
                             [&candidate](const Box& other) { return candidate.overlaps(other); }))
                chosen = i;
        }
        if (chosen < 0) chosen = fallback < 0 ? 0 : fallback;
        setColour(cr, findRed);
        placed.push_back(drawText(cr, text, x + places[chosen].dx, y + places[chosen].dy, 17.0,
                                  places[chosen].anchor, true, true));
    }
}

// Runs of nominal landings (indices into `nominal`, first to last) that fall on one spot of the
// picture and so share one label ("10 g - 1 kg").
struct LandingGroup {
    std::size_t first, last;
};

std::vector<LandingGroup> landingsOnOneSpot(const std::vector<const MassClassSummary*>& nominal,
                                            const MapFrame& frame) {
    std::vector<LandingGroup> groups;
    for (std::size_t i = 0; i < nominal.size(); ++i) {
        const auto spot = [&frame](const MassClassSummary* s) {
            return std::pair{frame.x(s->nominalEast / 1000.0), frame.y(s->nominalNorth / 1000.0)};
        };
        if (!groups.empty()) {
            const auto [x0, y0] = spot(nominal[groups.back().first]);
            const auto [x1, y1] = spot(nominal[i]);
            if (std::hypot(x1 - x0, y1 - y0) < sameSpot) {
                groups.back().last = i;
                continue;
            }
        }
        groups.push_back({i, i});
    }
    return groups;
}

// The masses along the fall line, the ends before the middle, each on whichever side of the
// line is free.
void labelNominalMasses(cairo_t* cr, const FieldReport& report,
                        const std::vector<const MassClassSummary*>& nominal, const MapFrame& frame,
                        std::vector<Box>& placed) {
    if (nominal.empty()) return;
    const Box& box = frame.box;
    const double azimuth = report.flightAzimuth * pi / 180.0;
    // Perpendicular to the fall line (or to the direction of flight when it is one point).
    double lineEast = std::sin(azimuth), lineNorth = std::cos(azimuth);
    if (nominal.size() >= 2) {
        lineEast = nominal.back()->nominalEast - nominal.front()->nominalEast;
        lineNorth = nominal.back()->nominalNorth - nominal.front()->nominalNorth;
        const double length = std::hypot(lineEast, lineNorth);
        if (length > 0.0) {
            lineEast /= length;
            lineNorth /= length;
        } else {
            lineEast = std::sin(azimuth);
            lineNorth = std::cos(azimuth);
        }
    }
    const double px = lineNorth, py = lineEast;  // on the picture: (x right, y down)
    const std::vector<LandingGroup> groups = landingsOnOneSpot(nominal, frame);
    std::vector<std::size_t> order{0};
    if (groups.size() > 1) order.push_back(groups.size() - 1);
    for (std::size_t i = 1; i + 1 < groups.size(); ++i) order.push_back(i);
    for (const std::size_t g : order) {
        const MassClassSummary* first = nominal[groups[g].first];
        const MassClassSummary* last = nominal[groups[g].last];
        const double x = frame.x(first->nominalEast / 1000.0);
        const double y = frame.y(first->nominalNorth / 1000.0);
        std::string text = massLabel(first->mass);
        if (last != first) text += " \xE2\x80\x93 " + massLabel(last->mass);
        for (const double side : {1.0, -1.0}) {
            const double lx = x + side * px * 22.0, ly = y + side * py * 22.0 + 6.0;
            const Anchor anchor = side * px > 0.35    ? Anchor::left
                                  : side * px < -0.35 ? Anchor::right
                                                      : Anchor::centre;
            const Box candidate = measureText(cr, text, lx, ly, 16.0, anchor, true);
            if (!insideBox(candidate, box) ||
                std::any_of(placed.begin(), placed.end(),
                            [&candidate](const Box& o) { return candidate.overlaps(o); }))
                continue;
            setColour(cr, black);
            placed.push_back(drawText(cr, text, lx, ly, 16.0, anchor, true, true));
            break;
        }
    }
}

// A note across the map when no sample landed.
void drawNoLandingNote(cairo_t* cr, const FieldReport& report, const Box& box) {
    bool anyLanded = false;
    for (const SampleOutcome& sample : report.samples)
        anyLanded = anyLanded || sampleLanded(sample);
    if (anyLanded) return;
    const double x = box.left + box.width / 2.0, y = box.top + box.height / 2.0 - 60.0;
    const Box note = measureText(cr, "no sample landed", x, y, 30.0, Anchor::centre, true);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_rectangle(cr, note.left - 16.0, note.top - 10.0, note.width + 32.0, note.height + 20.0);
    cairo_fill(cr);
    setColour(cr, textGrey);
    drawText(cr, "no sample landed", x, y, 30.0, Anchor::centre, true);
}

// The map: everything drawn inside its box, the labels kept clear of `reserved` and of each
// other, then the note, scale bar and north arrow over it.
// Where the map's furniture stands: the overview map (only with a view zoomed on the field),
// the scale bar and the north arrow, each in a corner of its own.
struct FieldLayout {
    FieldMapView view;
    Box overview, scaleBar, north;
};

// What the furniture must not cover, as points on the map with a weight each: the start and its
// arrow and the finds above all, then the nominal landings and the fall line between them, the
// ground track, the outlines of the search regions, and last each landing.
struct Mark {
    double x = 0.0, y = 0.0, weight = 0.0;
};

constexpr double markSpacing = 8.0;  // px between the marks along a line

void addLine(std::vector<Mark>& marks, double x0, double y0, double x1, double y1, double weight) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    if (!std::isfinite(length)) return;
    const int steps = std::max(1, static_cast<int>(std::ceil(length / markSpacing)));
    for (int i = 0; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        marks.push_back({x0 + f * (x1 - x0), y0 + f * (y1 - y0), weight});
    }
}

std::vector<Mark> marksThatMatter(const FieldReport& report, const MapFrame& frame) {
    std::vector<Mark> marks;
    const double startX = frame.x(0.0), startY = frame.y(0.0);
    const double azimuth = report.flightAzimuth * pi / 180.0;
    addLine(marks, startX, startY, startX + 80.0 * std::sin(azimuth),
            startY - 80.0 * std::cos(azimuth), 1000.0);
    for (const FindMeasure& find : report.finds)
        marks.push_back({frame.x(find.east / 1000.0), frame.y(find.north / 1000.0), 1000.0});
    const std::vector<const MassClassSummary*> nominal = nominalLandings(report);
    for (std::size_t i = 0; i < nominal.size(); ++i) {
        const double x = frame.x(nominal[i]->nominalEast / 1000.0);
        const double y = frame.y(nominal[i]->nominalNorth / 1000.0);
        marks.push_back({x, y, 200.0});
        if (i > 0)
            addLine(marks, frame.x(nominal[i - 1]->nominalEast / 1000.0),
                    frame.y(nominal[i - 1]->nominalNorth / 1000.0), x, y, 100.0);
    }
    for (std::size_t i = 1; i < report.nominalTrack.size(); ++i) {
        const TrackPoint& a = report.nominalTrack[i - 1];
        const TrackPoint& b = report.nominalTrack[i];
        addLine(marks, frame.x(a.east / 1000.0), frame.y(a.north / 1000.0),
                frame.x(b.east / 1000.0), frame.y(b.north / 1000.0), 20.0);
    }
    if (report.search.made()) {
        for (const auto& region : report.search.all.regions)
            for (const Ring& ring : region.rings)
                for (const LatLon& point : fromUtm(report.search.zone, ring)) {
                    const auto [x, y] = mapPoint(report, frame, point.latitude, point.longitude);
                    marks.push_back({x, y, 5.0});
                }
    }
    for (const SampleOutcome& sample : report.samples)
        if (sampleLanded(sample))
            marks.push_back({frame.x(sample.east / 1000.0), frame.y(sample.north / 1000.0), 1.0});
    return marks;
}

double coveredWeight(const std::vector<Mark>& marks, const Box& box) {
    constexpr double room = 6.0;  // px: a mark this near the box is as good as under it
    double weight = 0.0;
    for (const Mark& mark : marks)
        if (mark.x > box.left - room && mark.x < box.right() + room && mark.y > box.top - room &&
            mark.y < box.bottom() + room)
            weight += mark.weight;
    return weight;
}

// A box of `size` in corner `corner` of the frame: 0 top left, 1 top right, 2 bottom left,
// 3 bottom right.
Box inCorner(const Box& frame, const Box& size, int corner) {
    const double left = corner % 2 == 0 ? frame.left + furnitureMargin
                                        : frame.right() - furnitureMargin - size.width;
    const double top =
        corner < 2 ? frame.top + furnitureMargin : frame.bottom() - furnitureMargin - size.height;
    return {left, top, size.width, size.height};
}

const Box mapBox{120.0, 170.0, 1060.0, 930.0};  // the main map's frame on the picture

FieldLayout layoutField(const FieldReport& report) {
    FieldLayout layout;
    // The whole flight when the field fills a fair part of it; else the field, with the start
    // and the track in an overview.
    const Extent field = landingExtent(report);
    const Extent whole = wholeExtent(report);
    layout.view.overview =
        field.west <= field.east && largestSpan(whole) > overviewRatio * largestSpan(field);
    layout.view.frame = frameFor(layout.view.overview ? field : whole, mapBox);
    const MapFrame& frame = layout.view.frame;

    // Every way to give the pieces corners of their own; the one covering the least weight,
    // ties going to the usual places (the overview top left, the scale bar bottom left, north
    // top right).
    const std::vector<Mark> marks = marksThatMatter(report, frame);
    struct Piece {
        Box size;
        int preferred[4];
        Box* placed;
    };
    std::vector<Piece> pieces;
    if (layout.view.overview)
        pieces.push_back({{0, 0, overviewWidth, overviewHeight}, {0, 3, 1, 2}, &layout.overview});
    pieces.push_back({scaleBarSize(frame), {2, 3, 0, 1}, &layout.scaleBar});
    pieces.push_back({{0, 0, northWidth, northHeight}, {1, 0, 3, 2}, &layout.north});
    double covered[3][4];
    int rank[3][4];
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (int c = 0; c < 4; ++c) {
            covered[p][c] = coveredWeight(marks, inCorner(frame.box, pieces[p].size, c));
            rank[p][pieces[p].preferred[c]] = c;
        }
    int corners[3] = {0, 1, 2}, best[3] = {0, 1, 2};
    double bestWeight = INFINITY;
    int bestRank = 0;
    const int count = static_cast<int>(pieces.size());
    for (corners[0] = 0; corners[0] < 4; ++corners[0])
        for (corners[1] = 0; corners[1] < 4; ++corners[1])
            for (corners[2] = 0; corners[2] < (count == 3 ? 4 : 1); ++corners[2]) {
                if (corners[0] == corners[1] ||
                    (count == 3 && (corners[2] == corners[0] || corners[2] == corners[1])))
                    continue;
                double weight = 0.0;
                int ranks = 0;
                for (int p = 0; p < count; ++p) {
                    weight += covered[p][corners[p]];
                    ranks += rank[p][corners[p]];
                }
                if (weight < bestWeight || (weight == bestWeight && ranks < bestRank)) {
                    bestWeight = weight;
                    bestRank = ranks;
                    std::copy(corners, corners + 3, best);
                }
            }
    for (int p = 0; p < count; ++p)
        *pieces[p].placed = inCorner(frame.box, pieces[p].size, best[p]);
    return layout;
}

// The map: everything drawn inside its box, the labels kept clear of `reserved` and of each
// other, then the note, scale bar and north arrow over it. The lines go over the landings,
// each on a white casing, so that no dot hides them.
void drawMap(cairo_t* cr, const FieldReport& report, const FieldLayout& layout,
             const std::vector<Box>& reserved) {
    const MapFrame& frame = layout.view.frame;
    const MassRange range = massRange(report);
    const Box& box = frame.box;
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_clip(cr);
    drawSampleLandings(cr, report, frame, range);
    drawSearched(cr, report, frame);
    drawTiles(cr, report, frame);
    drawEllipses(cr, report, frame, range);
    drawRegions(cr, report, frame);
    drawNominalTrack(cr, report, frame);
    const std::vector<const MassClassSummary*> nominal = nominalLandings(report);
    drawFallLine(cr, nominal, frame, range);
    drawFinds(cr, report, frame);
    std::vector<Box> placed = reserved;
    drawStart(cr, report, frame, placed);
    // Labels: the finds, the best tile (where to go first), the masses along the fall line, then
    // the other tiles where room is left.
    labelFinds(cr, report, frame, placed);
    labelTiles(cr, report, frame, 1, 1, placed);
    labelNominalMasses(cr, report, nominal, frame, placed);
    labelTiles(cr, report, frame, 2, rankedTilesNamed, placed);
    cairo_restore(cr);
    drawNoLandingNote(cr, report, box);
    drawScaleBar(cr, frame, layout.scaleBar);
    drawNorth(cr, layout.north);
}

std::string assumptions(const FieldReport& report) {
    const MassRange range = massRange(report);
    std::string text = std::to_string(report.classes.size()) +
                       (report.classes.size() == 1 ? " mass class" : " mass classes");
    if (!report.classes.empty()) {
        text += range.heaviest > range.lightest
                    ? " from " + massLabel(range.lightest) + " to " + massLabel(range.heaviest)
                    : " of " + massLabel(range.lightest);
    }
    text += ", " + std::to_string(report.ensemble.samples) + " Monte Carlo samples each, seed " +
            std::to_string(report.ensemble.seed);
    // The ellipses named only where the map draws one (an updated field draws none).
    if (std::any_of(report.classes.begin(), report.classes.end(), classHasEllipse))
        text += "; ellipses 1\xCF\x83 and 2\xCF\x83";
    // Named only with a search, so that a picture without one keeps its bytes.
    if (report.search.made())
        text += "; regions of all classes 50 % (dark red), 90 %, 99 % (orange)";
    if (!report.physics.empty()) text += "; " + report.physics + " physics";
    if (!report.air.empty()) text += "; air " + cleanText(report.air);
    if (const std::string ground = groundCaption(report); !ground.empty()) text += "; " + ground;
    return text;
}

// A small map of everything (start, track, landings) with the main map's view marked, for a
// main map zoomed on the landings.
void drawOverview(cairo_t* cr, const FieldReport& report, const MapFrame& main, const Box& inset) {
    cairo_save(cr);
    cairo_rectangle(cr, inset.left, inset.top, inset.width, inset.height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setColour(cr, black);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke_preserve(cr);
    cairo_clip(cr);
    const Box inner{inset.left + 8.0, inset.top + 26.0, inset.width - 16.0, inset.height - 34.0};
    Extent all = wholeExtent(report);
    all.add(main.south, main.west);
    all.add(main.north(), main.east());
    const MapFrame frame = frameFor(all, inner);
    const MassRange range = massRange(report);
    const double trackDash[] = {6.0, 4.0};
    cairo_set_dash(cr, trackDash, 2, 0.0);
    traceTrack(cr, report, frame);
    setColour(cr, trackRed);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    std::vector<Disc> discs;
    discs.reserve(report.samples.size());
    for (const SampleOutcome& sample : report.samples) {
        if (!sampleLanded(sample)) continue;
        discs.push_back({frame.x(sample.east / 1000.0), frame.y(sample.north / 1000.0),
                         scaleColour(massScalePosition(startMassOf(report, sample), range))});
    }
    drawDiscs(cr, discs, 1.5, 0.8);
    // The main map's view.
    setColour(cr, black);
    cairo_set_line_width(cr, 1.5);
    const double left = frame.x(main.west), right = frame.x(main.east());
    const double top = frame.y(main.north()), bottom = frame.y(main.south);
    cairo_rectangle(cr, left, top, std::max(right - left, 3.0), std::max(bottom - top, 3.0));
    cairo_stroke(cr);
    const double startX = frame.x(0.0), startY = frame.y(0.0);
    const double azimuth = report.flightAzimuth * pi / 180.0;
    drawArrow(cr, startX + 8.0 * std::sin(azimuth), startY - 8.0 * std::cos(azimuth),
              startX + 40.0 * std::sin(azimuth), startY - 40.0 * std::cos(azimuth), 2.0);
    drawStartMarker(cr, startX, startY);
    std::string caption = "overview, ";
    appendDecimals(caption, largestSpan(all), 0);
    caption += " km across";
    drawText(cr, caption, inset.left + 8.0, inset.top + 18.0, 15.0, Anchor::left, true);
    cairo_restore(cr);
}

void drawFieldPicture(cairo_t* cr, const FieldReport& report) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    setColour(cr, black);
    const double width = pictureWidth - 60.0;
    drawFittedText(cr, "Strewn field: " + cleanText(report.eventName), 30.0, 48.0, 30.0, width,
                   true);
    setColour(cr, textGrey);
    drawFittedText(cr, "Wind: " + cleanText(report.windSource), 30.0, 84.0, 19.0, width);
    drawFittedText(cr, assumptions(report), 30.0, 112.0, 19.0, width);

    const FieldLayout layout = layoutField(report);
    const MapFrame& frame = layout.view.frame;
    std::vector<Box> reserved{layout.scaleBar, layout.north};
    if (layout.view.overview) reserved.push_back(layout.overview);
    const std::pair<double, double> steps = drawGraticule(cr, report, frame);
    drawAxes(cr, frame);
    drawMap(cr, report, layout, reserved);
    if (layout.view.overview) drawOverview(cr, report, frame, layout.overview);
    drawLegend(cr, report, frame, steps, Box{1290.0, 150.0, 290.0, 1038.0});
}

}  // namespace

FieldMapView fieldMapView(const FieldReport& report) {
    return layoutField(report).view;
}

bool fieldPictureFiles(const FieldReport& report, PictureFiles& files, std::string& error) {
    return renderPictureFiles(
        "field", [&report](cairo_t* cr) { drawFieldPicture(cr, report); }, files, error);
}

}  // namespace kestro
