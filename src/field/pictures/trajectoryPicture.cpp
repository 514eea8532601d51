#include "field/pictures/trajectoryPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/constants.h"
#include "field/engine/fieldReport.h"
#include "field/engine/mapGeometry.h"
#include "field/pictures/pictureCanvas.h"

namespace kestro {

namespace {

constexpr double landedBelow = 1.0;  // m: a track ending this close to the ground has landed

constexpr Colour textGrey{0.3, 0.3, 0.3};
constexpr Colour curveBlue{0.13, 0.3, 0.62};
constexpr Colour brightEndOrange{0.93, 0.45, 0.0};
constexpr Colour landingGreen{0.1, 0.5, 0.2};

// A plot panel: data ranges mapped onto a box, each axis with its own scale.
struct Panel {
    Box box;
    double xLow = 0.0, xHigh = 1.0, yLow = 0.0, yHigh = 1.0;
    double x(double value) const { return box.left + (value - xLow) / (xHigh - xLow) * box.width; }
    double y(double value) const {
        return box.bottom() - (value - yLow) / (yHigh - yLow) * box.height;
    }
};

// From zero (or the lowest value when it is below zero) to a little above the highest, never
// an empty range.
void fitRange(const std::vector<double>& values, double& low, double& high) {
    low = 0.0;
    high = 0.0;
    for (const double value : values) {
        if (!std::isfinite(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    const double span = high - low;
    high += span > 0.0 ? span * 0.05 : 1.0;
}

void drawPanelAxes(cairo_t* cr, const Panel& panel, const std::string& xTitle,
                   const std::string& yTitle) {
    const Box& box = panel.box;
    const std::vector<double> xTicks = niceTicks(panel.xLow, panel.xHigh, 10);
    const std::vector<double> yTicks = niceTicks(panel.yLow, panel.yHigh, 6);
    drawGridAndTicks(
        cr, box, xTicks, yTicks, [&panel](double v) { return panel.x(v); },
        [&panel](double v) { return panel.y(v); });
    drawText(cr, xTitle, box.left + box.width / 2.0, box.bottom() + 56.0, 19.0, Anchor::centre);
    cairo_save(cr);
    cairo_translate(cr, box.left - 76.0, box.top + box.height / 2.0);
    cairo_rotate(cr, -pi / 2.0);
    drawText(cr, yTitle, 0.0, 0.0, 19.0, Anchor::centre);
    cairo_restore(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_stroke(cr);
}

// The curve's points on the picture, px, the points that are not finite left out.
std::vector<std::pair<double, double>> curvePoints(const Panel& panel,
                                                   const std::vector<double>& xs,
                                                   const std::vector<double>& ys) {
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (std::isfinite(xs[i]) && std::isfinite(ys[i]))
            points.emplace_back(panel.x(xs[i]), panel.y(ys[i]));
    return points;
}

void drawCurve(cairo_t* cr, const Panel& panel,
               const std::vector<std::pair<double, double>>& points) {
    cairo_save(cr);
    cairo_rectangle(cr, panel.box.left, panel.box.top, panel.box.width, panel.box.height);
    cairo_clip(cr);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0) {
            cairo_move_to(cr, points[i].first, points[i].second);
        } else {
            cairo_line_to(cr, points[i].first, points[i].second);
        }
    }
    setColour(cr, curveBlue);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Whether the segment from a to b passes through `box` (Liang and Barsky's clipping).
bool segmentCrosses(const Box& box, std::pair<double, double> a, std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.first - box.left, box.right() - a.first, a.second - box.top,
                         box.bottom() - a.second};
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
        if (enter > leave) return false;
    }
    return true;
}

bool crossesCurve(const Box& box, const std::vector<std::pair<double, double>>& curve) {
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (segmentCrosses(box, curve[i - 1], curve[i])) return true;
    return curve.size() == 1 && segmentCrosses(box, curve[0], curve[0]);
}

// `text` inside the panel where the curve is not, for a mark of `radius` px at (x, y): right or
// left of the mark, then ever further above and below it, the first place that keeps clear of
// the curve (by `clearance` px, about the halo's width), of the mark and of the labels already
// placed; when none does, the first place inside the panel. A label that stands away from its
// mark gets a thin leader line to it.
void placeLabel(cairo_t* cr, const Panel& panel, double x, double y, double radius,
                const std::string& text, double size, bool bold, const Colour& colour,
                const std::vector<std::pair<double, double>>& curve, std::vector<Box>& placed) {
    constexpr double clearance = 5.0;  // px
    const Box mark{x - radius - 2.0, y - radius - 2.0, 2.0 * radius + 4.0, 2.0 * radius + 4.0};
    const double side = radius + 8.0;  // px from the mark's centre to the label's near end
    const double drop = size * 0.33;   // baseline below the mark for the letters' middle on it
    struct Place {
        double dx, dy;
        Anchor anchor;
    };
    std::vector<Place> places;
    for (int step = 0; step < 24; ++step) {
        // Beside the mark, then below and above it by turns, a line and a third further each
        // time.
        const double dy =
            step % 2 == 0 ? drop + size * 0.67 * step : drop - size * 0.67 * (step + 1);
        for (const double dx : {side, -side})
            places.push_back({dx, dy, dx > 0.0 ? Anchor::left : Anchor::right});
    }
    int chosen = -1, fallback = -1;
    for (int i = 0; i < static_cast<int>(places.size()) && chosen < 0; ++i) {
        const Box box =
            measureText(cr, text, x + places[i].dx, y + places[i].dy, size, places[i].anchor, bold);
        if (box.left < panel.box.left + 4.0 || box.right() > panel.box.right() - 4.0 ||
            box.top < panel.box.top + 4.0 || box.bottom() > panel.box.bottom() - 4.0)
            continue;
        if (fallback < 0) fallback = i;
        const Box clear{box.left - clearance, box.top - clearance, box.width + 2.0 * clearance,
                        box.height + 2.0 * clearance};
        if (clear.overlaps(mark) || crossesCurve(clear, curve) ||
            std::any_of(placed.begin(), placed.end(),
                        [&clear](const Box& other) { return clear.overlaps(other); }))
            continue;
        chosen = i;
    }
    if (chosen < 0) chosen = fallback < 0 ? 0 : fallback;
    const Place& where = places[static_cast<std::size_t>(chosen)];
    setColour(cr, colour);
    const Box box = drawText(cr, text, x + where.dx, y + where.dy, size, where.anchor, bold, true);
    placed.push_back(box);
    if (chosen >= 2) {
        // From the mark's edge to the label's near end, at the letters' middle.
        const double ly = box.top + box.height * 0.45;
        const double lx = where.dx > 0.0 ? box.left - 3.0 : box.right() + 3.0;
        const double length = std::hypot(lx - x, ly - y);
        if (length > radius + 2.0) {
            cairo_move_to(cr, x + (lx - x) * radius / length, y + (ly - y) * radius / length);
            cairo_line_to(cr, lx, ly);
            cairo_set_line_width(cr, 1.0);
            cairo_stroke(cr);
        }
    }
}

// A marked point with its label, placed by placeLabel.
void drawMark(cairo_t* cr, const Panel& panel, double xValue, double yValue, const Colour& colour,
              const std::string& text, const std::vector<std::pair<double, double>>& curve,
              std::vector<Box>& placed) {
    if (!std::isfinite(xValue) || !std::isfinite(yValue)) return;
    const double x = panel.x(xValue), y = panel.y(yValue);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, 8.0, 0.0, 2.0 * pi);
    setColour(cr, colour);
    cairo_fill_preserve(cr);
    setColour(cr, black);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    placeLabel(cr, panel, x, y, 8.0, text, 18.0, true, colour, curve, placed);
}

// Marks of the time since the start along the altitude-speed curve, at 1, 2 and 5 times powers
// of ten seconds, so that the panel still tells how soon the braking is over. A mark closer than
// 36 px to the one before or to the ends is left out.
void drawTimeMarks(cairo_t* cr, const Panel& panel, const std::vector<double>& times,
                   const std::vector<double>& speeds, const std::vector<double>& altitudes,
                   const std::vector<std::pair<double, double>>& curve, std::vector<Box>& placed) {
    if (times.size() < 2 || !std::isfinite(times.front()) || !std::isfinite(times.back())) return;
    const double first = times.front(), last = times.back();
    std::vector<std::pair<double, double>> taken{
        {panel.x(speeds.front()), panel.y(altitudes.front())},
        {panel.x(speeds.back()), panel.y(altitudes.back())}};
    std::size_t i = 1;
    for (double decade = 1.0; decade < last - first; decade *= 10.0) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double t = first + factor * decade;
            if (t >= last) break;
            while (i + 1 < times.size() && times[i] < t) ++i;
            const double span = times[i] - times[i - 1];
            if (!(span > 0.0)) continue;
            const double f = (t - times[i - 1]) / span;
            const double speed = speeds[i - 1] + f * (speeds[i] - speeds[i - 1]);
            const double altitude = altitudes[i - 1] + f * (altitudes[i] - altitudes[i - 1]);
            if (!std::isfinite(speed) || !std::isfinite(altitude)) continue;
            const double x = panel.x(speed), y = panel.y(altitude);
            if (std::any_of(taken.begin(), taken.end(), [x, y](const auto& other) {
                    return std::hypot(other.first - x, other.second - y) < 36.0;
                }))
                continue;
            taken.emplace_back(x, y);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, 4.0, 0.0, 2.0 * pi);
            setColour(cr, black);
            cairo_fill(cr);
            std::string text;
            appendSignificant(text, factor * decade, 6);
            placeLabel(cr, panel, x, y, 4.0, text + " s", 15.0, false, textGrey, curve, placed);
        }
    }
}

void drawTrajectoryPicture(cairo_t* cr, const FieldReport& report) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    std::vector<double> times, altitudes, distances, speeds;
    double distance = 0.0;
    for (std::size_t i = 0; i < report.nominalTrack.size(); ++i) {
        const TrackPoint& point = report.nominalTrack[i];
        if (i > 0) {
            const TrackPoint& before = report.nominalTrack[i - 1];
            const double step = std::hypot(point.north - before.north, point.east - before.east);
            if (std::isfinite(step)) distance += step;
        }
        times.push_back(point.time);
        altitudes.push_back(point.altitude / 1000.0);
        distances.push_back(distance / 1000.0);
        speeds.push_back(point.speed);
    }
    // m, straight over the ground from the start to the track's end.
    double fromStart = 0.0;
    if (!report.nominalTrack.empty()) {
        const TrackPoint& first = report.nominalTrack.front();
        const TrackPoint& end = report.nominalTrack.back();
        fromStart = std::hypot(end.north - first.north, end.east - first.east);
    }

    const double width = pictureWidth - 60.0;
    setColour(cr, black);
    drawFittedText(cr, "Nominal fall: " + cleanText(report.eventName), 30.0, 48.0, 30.0, width,
                   true);
    setColour(cr, textGrey);
    std::string subtitle = massLabel(report.nominalMass) + " from " +
                           decimalsText(report.launchAltitude / 1000.0, 1) +
                           " km above the ground, flying towards " +
                           decimalsText(report.flightAzimuth, 0) + "\xC2\xB0";
    if (!report.nominalTrack.empty()) {
        const TrackPoint& end = report.nominalTrack.back();
        subtitle += std::fabs(end.altitude) <= landedBelow
                        ? "; lands after " + decimalsText(end.time, 1) + " s at " +
                              decimalsText(end.speed, 1) + " m/s, " +
                              decimalsText(fromStart / 1000.0, 2) + " km from the start"
                        : "; the track ends " + decimalsText(end.altitude / 1000.0, 2) +
                              " km above the ground after " + decimalsText(end.time, 1) + " s";
    }
    drawFittedText(cr, subtitle, 30.0, 84.0, 19.0, width);
    drawFittedText(
        cr,
        "Wind: " + cleanText(report.windSource) +
            (report.physics.empty() ? std::string() : "; " + report.physics + " physics") +
            (report.air.empty() ? std::string() : "; air " + cleanText(report.air)) +
            (groundCaption(report).empty() ? std::string() : "; " + groundCaption(report)),
        30.0, 112.0, 19.0, width);

    Panel top;
    top.box = Box{140.0, 150.0, 1400.0, 400.0};
    fitRange(distances, top.xLow, top.xHigh);
    fitRange(altitudes, top.yLow, top.yHigh);
    // Speed against altitude, not against time: the meteoroid sheds most of its speed in the
    // first seconds, high up, and then falls for minutes near its terminal speed, so a time
    // axis squeezes the deceleration against its left edge; against altitude the braking
    // fills the upper part of the panel and the slow fall the rest, on the same altitudes as
    // the panel above.
    Panel bottom;
    bottom.box = Box{140.0, 680.0, 1400.0, 400.0};
    fitRange(speeds, bottom.xLow, bottom.xHigh);
    fitRange(altitudes, bottom.yLow, bottom.yHigh);
    drawPanelAxes(cr, top, "distance over the ground (km)", "altitude (km)");
    drawPanelAxes(cr, bottom, "speed (m/s)", "altitude (km)");

    if (report.nominalTrack.empty()) {
        setColour(cr, textGrey);
        drawText(cr, "no track", top.box.left + top.box.width / 2.0,
                 top.box.top + top.box.height / 2.0, 30.0, Anchor::centre, true);
        return;
    }
    const auto path = curvePoints(top, distances, altitudes);
    const auto braking = curvePoints(bottom, speeds, altitudes);
    drawCurve(cr, top, path);
    drawCurve(cr, bottom, braking);

    const std::size_t last = report.nominalTrack.size() - 1;
    const bool landed = std::fabs(report.nominalTrack[last].altitude) <= landedBelow;
    const std::string brightEnd = "end of bright flight";
    const std::string endText = landed ? "landing" : "end of the track";
    const Colour endColour = landed ? landingGreen : textGrey;
    std::vector<Box> placed;
    drawMark(cr, top, distances[0], altitudes[0], brightEndOrange,
             brightEnd + ", " + decimalsText(altitudes[0], 1) + " km", path, placed);
    drawMark(cr, bottom, speeds[0], altitudes[0], brightEndOrange,
             brightEnd + ", " + decimalsText(speeds[0], 0) + " m/s", braking, placed);
    if (last > 0) {
        // The panel's axis is the path over the ground, which a curving track makes longer
        // than the straight distance from the start that a searcher paces out.
        drawMark(cr, top, distances[last], altitudes[last], endColour,
                 endText + " after " + decimalsText(distances[last], 2) + " km of path, " +
                     decimalsText(fromStart / 1000.0, 2) + " km from the start",
                 path, placed);
        drawMark(cr, bottom, speeds[last], altitudes[last], endColour,
                 endText + " after " + decimalsText(times[last], 1) + " s, " +
                     decimalsText(speeds[last], 1) + " m/s",
                 braking, placed);
    }
    drawTimeMarks(cr, bottom, times, speeds, altitudes, braking, placed);
}

}  // namespace

bool trajectoryPictureFiles(const FieldReport& report, PictureFiles& files, std::string& error) {
    return renderPictureFiles(
        "trajectory", [&report](cairo_t* cr) { drawTrajectoryPicture(cr, report); }, files, error);
}

}  // namespace kestro
