#include "field/pictures/fieldPicture.h"

#include <algorithm>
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
constexpr double zoomRatio = 2.0;  // the map zooms on the landings when all is this much wider
constexpr double sameSpot = 4.0;   // px: nominal landings closer than this share a label

constexpr Colour trackRed{0.75, 0.1, 0.1};
constexpr Colour findRed{0.9, 0.05, 0.05};
constexpr Colour textGrey{0.3, 0.3, 0.3};
constexpr Colour warningRed{0.75, 0.1, 0.1};  // what needs a look before the map is trusted

// The map's frame: km east and north of the start mapped onto a box, one scale for both axes.
struct MapFrame {
    Box box;
    double west = 0.0;   // km at the box's left edge
    double south = 0.0;  // km at its bottom edge
    double scale = 1.0;  // px per km
    double x(double eastKm) const { return box.left + (eastKm - west) * scale; }
    double y(double northKm) const { return box.bottom() - (northKm - south) * scale; }
    double east() const { return west + box.width / scale; }
    double north() const { return south + box.height / scale; }
};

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
    drawGridAndTicks(
        cr, box, eastTicks, northTicks, [&frame](double v) { return frame.x(v); },
        [&frame](double v) { return frame.y(v); });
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

void drawScaleBarAndNorth(cairo_t* cr, const MapFrame& frame) {
    const Box& box = frame.box;
    const double lengthKm = roundLengthBelow(box.width * 0.22 / frame.scale);
    const double length = lengthKm * frame.scale;
    const double x = box.left + 24.0, y = box.bottom() - 30.0;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, x - 12.0, y - 36.0, length + 24.0, 56.0);
    cairo_fill(cr);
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

    // North: the map's axes point north, the arrow says so for a printed sheet.
    const double nx = box.right() - 40.0, ny = box.top + 30.0;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, nx - 22.0, ny - 12.0, 44.0, 86.0);
    cairo_fill(cr);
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

// Fill shades of the 99, 90 and 50 % regions (stacked, so the core is darkest).
constexpr double regionShade[3] = {0.30, 0.22, 0.14};  // alpha of 50, 90, 99 %

void drawLegend(cairo_t* cr, const FieldReport& report, const Box& panel) {
    const MassRange range = massRange(report);
    double y = panel.top + 20.0;
    drawText(cr, "Mass at the start", panel.left, y, 20.0, Anchor::left, true);
    y += 20.0;
    if (range.heaviest > range.lightest) {
        const double barTop = y, barHeight = 360.0, barLeft = panel.left, barWidth = 30.0;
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
        y += 34.0;
    };
    if (shadesRegions(report)) {
        cairo_rectangle(cr, sx - 12.0, y - 9.0, 24.0, 18.0);
        cairo_set_source_rgba(cr, 0.9, 0.15, 0.0, regionShade[1]);
        cairo_fill(cr);
        entry("landings, shaded by region");
    } else {
        drawDiscs(cr, {{sx, y, middle}}, 3.5, 0.8);
        entry("landing of a sample");
    }
    circle(cr, sx, y, 6.5);
    setColour(cr, middle);
    cairo_fill_preserve(cr);
    setColour(cr, black);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    entry("nominal landing");
    cairo_move_to(cr, sx - 14.0, y);
    cairo_line_to(cr, sx + 14.0, y);
    setColour(cr, black);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    entry("fall line, mass labels");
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
    drawFindMarker(cr, sx, y);
    entry("find");
    drawStartMarker(cr, sx, y);
    entry("start (end of bright flight)");
    setColour(cr, black);
    drawArrow(cr, sx - 14.0, y, sx + 14.0, y, 2.5);
    entry("direction of flight");
    const double trackDash[] = {10.0, 5.0};
    cairo_set_dash(cr, trackDash, 2, 0.0);
    cairo_move_to(cr, sx - 14.0, y);
    cairo_line_to(cr, sx + 14.0, y);
    setColour(cr, trackRed);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    entry("ground track, " + massLabel(report.nominalMass));

    int samples = 0, landed = 0;
    for (const SampleOutcome& sample : report.samples) {
        ++samples;
        if (sampleLanded(sample)) ++landed;
    }
    y += 10.0;
    setColour(cr, textGrey);
    drawText(cr, std::to_string(landed) + " of " + std::to_string(samples) + " falls landed",
             panel.left, y, 16.0);
    // Down to the foot of the picture: the panel's own foot lines up with the map's.
    const double top = y + 44.0;
    drawWarnings(cr, report, Box{panel.left, top, panel.width, pictureHeight - 12.0 - top});
}

bool insideBox(const Box& inner, const Box& outer) {
    return inner.left > outer.left && inner.right() < outer.right() && inner.top > outer.top &&
           inner.bottom() < outer.bottom();
}

// Ground track of the nominal mass, from the start.
void drawNominalTrack(cairo_t* cr, const FieldReport& report, const MapFrame& frame) {
    const double trackDash[] = {10.0, 5.0};
    if (report.nominalTrack.size() >= 2) {
        cairo_set_dash(cr, trackDash, 2, 0.0);
        traceTrack(cr, report, frame);
        setColour(cr, trackRed);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }
}

// Landings of the Monte Carlo samples, class by class.
void drawSampleLandings(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
                        const MassRange& range) {
    if (shadesRegions(report)) return;
    std::vector<Disc> discs;
    discs.reserve(report.samples.size());
    for (const SampleOutcome& sample : report.samples) {
        if (sample.sample == 0 || !sampleLanded(sample)) continue;
        discs.push_back({frame.x(sample.east / 1000.0), frame.y(sample.north / 1000.0),
                         scaleColour(massScalePosition(startMassOf(report, sample), range))});
    }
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
    const Colour colours[regionCount] = {{0.60, 0.0, 0.0}, {0.90, 0.15, 0.0}, {1.0, 0.55, 0.0}};
    for (int r = regionCount - 1; r >= 0; --r) {
        for (const Ring& ring : search.all.regions[static_cast<std::size_t>(r)].rings) {
            const std::vector<LatLon> points = fromUtm(search.zone, ring);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Offset offset = offsetBetween(report.launchLatitude, report.launchLongitude,
                                                    points[i].latitude, points[i].longitude);
                const double x = frame.x(offset.east / 1000.0), y = frame.y(offset.north / 1000.0);
                if (i == 0) {
                    cairo_move_to(cr, x, y);
                } else {
                    cairo_line_to(cr, x, y);
                }
            }
            cairo_close_path(cr);
        }
        if (shadesRegions(report)) {
            // Even-odd, so that a region's holes stay clear.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            const Colour& c = colours[r];
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, regionShade[r]);
            cairo_fill_preserve(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        cairo_set_line_width(cr, 4.5);
        cairo_stroke_preserve(cr);
        setColour(cr, colours[r]);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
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
void drawMap(cairo_t* cr, const FieldReport& report, const MapFrame& frame,
             const std::vector<Box>& reserved) {
    const MassRange range = massRange(report);
    const Box& box = frame.box;
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_clip(cr);
    drawNominalTrack(cr, report, frame);
    drawSampleLandings(cr, report, frame, range);
    drawEllipses(cr, report, frame, range);
    drawRegions(cr, report, frame);
    const std::vector<const MassClassSummary*> nominal = nominalLandings(report);
    drawFallLine(cr, nominal, frame, range);
    drawFinds(cr, report, frame);
    std::vector<Box> placed = reserved;
    drawStart(cr, report, frame, placed);
    // Labels: finds first, then the masses along the fall line.
    labelFinds(cr, report, frame, placed);
    labelNominalMasses(cr, report, nominal, frame, placed);
    cairo_restore(cr);
    drawNoLandingNote(cr, report, box);
    drawScaleBarAndNorth(cr, frame);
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
            std::to_string(report.ensemble.seed) + "; ellipses 1\xCF\x83 and 2\xCF\x83";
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

    // The whole flight when the landings fill a fair part of it; else the landings, with the
    // start and the track in an overview.
    const Box mapBox{120.0, 140.0, 1130.0, 970.0};
    const Extent landings = landingExtent(report);
    const bool zoom = landings.west <= landings.east &&
                      largestSpan(wholeExtent(report)) > zoomRatio * largestSpan(landings);
    const MapFrame frame = frameFor(zoom ? landings : wholeExtent(report), mapBox);
    std::vector<Box> reserved;
    Box inset;
    if (zoom) {
        // In the top left or bottom right corner (the others hold north and the scale bar),
        // whichever covers fewer landings.
        constexpr double insetWidth = 360.0, insetHeight = 270.0, margin = 12.0;
        const Box corners[] = {{mapBox.left + margin, mapBox.top + margin, insetWidth, insetHeight},
                               {mapBox.right() - margin - insetWidth,
                                mapBox.bottom() - margin - insetHeight, insetWidth, insetHeight}};
        int covered[2] = {0, 0};
        for (const SampleOutcome& sample : report.samples) {
            if (!sampleLanded(sample)) continue;
            const double x = frame.x(sample.east / 1000.0), y = frame.y(sample.north / 1000.0);
            for (int i = 0; i < 2; ++i)
                if (x >= corners[i].left && x <= corners[i].right() && y >= corners[i].top &&
                    y <= corners[i].bottom())
                    ++covered[i];
        }
        inset = corners[covered[1] < covered[0] ? 1 : 0];
        reserved.push_back(inset);
    }
    drawAxes(cr, frame);
    drawMap(cr, report, frame, reserved);
    if (zoom) drawOverview(cr, report, frame, inset);
    drawLegend(cr, report, Box{1290.0, 150.0, 290.0, 950.0});
}

}  // namespace

bool fieldPictureFiles(const FieldReport& report, PictureFiles& files, std::string& error) {
    return renderPictureFiles(
        "field", [&report](cairo_t* cr) { drawFieldPicture(cr, report); }, files, error);
}

}  // namespace kestro
