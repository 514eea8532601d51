// Drawing the pictures of a strewn field with cairo: one set of drawing calls rendered to a PNG
// and to an SVG of the same size, text that fits, and the ticks and frames of plots.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "field/engine/mapGeometry.h"

namespace kestro {

constexpr int pictureWidth = 1600;   // px of the PNG, pt of the SVG
constexpr int pictureHeight = 1200;  // px, pt
constexpr const char* pictureFont = "sans-serif";

// Named file contents, to be written together.
using PictureFiles = std::vector<std::pair<std::string, std::string>>;

// Runs `draw` on a PNG surface and on an SVG surface of pictureWidth x pictureHeight and appends
// (<stem>.png, bytes) and (<stem>.svg, bytes) to `files`. cairo writes the SVG's letters as glyph
// outlines, which a reader can neither search nor copy: every string drawn with drawText is also
// written once more as an invisible <text> element (fill-opacity 0) over its drawn letters, at
// the same place and width (x the left end of the text, y its baseline, textLength its width,
// all in pt), so that a browser finds "47.32" with its search and copies a coordinate.
bool renderPictureFiles(const std::string& stem, const std::function<void(cairo_t*)>& draw,
                        PictureFiles& files, std::string& error);

// Appends the PNG file of a finished ARGB32 image surface to `out`: 8-bit RGB when every pixel is
// opaque, else RGBA with straight (not premultiplied) alpha; the pixels are those cairo's own PNG
// writer would give. Returns false (and appends nothing) for another format or a failed surface.
// The surface is used up: an opaque one's memory holds the PNG rows afterwards.
bool encodePng(cairo_surface_t* image, std::string& out);

// A rectangle on the picture, in px from the top left corner.
struct Box {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool overlaps(const Box& other) const {
        return left < other.right() && other.left < right() && top < other.bottom() &&
               other.top < bottom();
    }
};

enum class Anchor { left, centre, right };

void setColour(cairo_t* cr, const Colour& colour, double alpha = 1.0);

// Draws `text` with its baseline at y and its anchor at x; returns the box it covers. With
// `halo`, a white outline behind the letters keeps them readable over lines and dots.
Box drawText(cairo_t* cr, const std::string& text, double x, double y, double size,
             Anchor anchor = Anchor::left, bool bold = false, bool halo = false);

// The box `text` would cover, without drawing it.
Box measureText(cairo_t* cr, const std::string& text, double x, double y, double size,
                Anchor anchor = Anchor::left, bool bold = false);

// `text` at the largest size up to `size` (down to 60 % of it) that fits in `width`; shortened
// with an ellipsis if even that is too wide.
Box drawFittedText(cairo_t* cr, const std::string& text, double x, double y, double size,
                   double width, bool bold = false);

// `text` in lines of at most `width`, broken at blanks (a longer word stands on a line of its
// own), the first baseline at y and the next ones `size` * 1.3 below. Stops before a baseline
// would pass `bottom`; returns the baseline after the last line and whether all fitted. With
// `draw` false it only measures, so that a caller can leave out a text that would not fit whole.
struct WrappedText {
    double nextY = 0.0;
    bool complete = true;
};
WrappedText drawWrappedText(cairo_t* cr, const std::string& text, double x, double y, double size,
                            double width, double bottom, bool draw = true);

// Tick values from `low` to `high` at a round step (1, 2 or 5 times a power of ten) giving
// about `wanted` ticks.
std::vector<double> niceTicks(double low, double high, int wanted);

constexpr Colour black{0.0, 0.0, 0.0};
constexpr Colour gridGrey{0.86, 0.86, 0.86};  // grid lines behind the data

// Grey grid lines across `box` at the ticks (unless `gridLines` is false), then black tick marks
// on its bottom and left sides with their labels; xOf and yOf place a value on the picture.
void drawGridAndTicks(cairo_t* cr, const Box& box, const std::vector<double>& xTicks,
                      const std::vector<double>& yTicks, const std::function<double(double)>& xOf,
                      const std::function<double(double)>& yOf, bool gridLines = true);

// A tick label with as many decimals as the step needs ("0", "2.5", "-10").
std::string tickLabel(double value, double step);

// A round length (1, 2 or 5 times a power of ten) no longer than `most`.
double roundLengthBelow(double most);

}  // namespace kestro
