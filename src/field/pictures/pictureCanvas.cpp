#include "field/pictures/pictureCanvas.h"

#include <cairo-svg.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestro {

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// Whether every pixel of an ARGB32 image surface is opaque: cairo's own PNG writer then writes
// RGB without alpha, and so does encodePng.
bool isOpaque(cairo_surface_t* image) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, source + 4 * x, sizeof pixel);
            if ((pixel >> 24) != 0xff) return false;
        }
    }
    return true;
}

// The rows of a finished ARGB32 image surface (premultiplied, native byte order) as RGB when it
// is opaque, else as straight RGBA, unpremultiplied as cairo's own PNG writer does, so that the
// pixels are the same; png and info are set up. Returns false when libpng failed.
bool writePngRows(png_structp png, png_infop info, cairo_surface_t* image, bool opaque,
                  std::vector<unsigned char>& row) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The encoding, not the drawing, cost most of a field's picture time with libpng's defaults
    // (level 6, every filter tried on every row). The pictures are large areas of one colour:
    // run-length matching at the fastest level after one filter encodes them several times
    // faster, for files 1.5 to 2 times as large (a few hundred kB).
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const int channels = opaque ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, source + 4 * x, sizeof pixel);
            const std::uint32_t alpha = pixel >> 24;
            unsigned char* out = row.data() + channels * x;
            if (alpha == 0xff || alpha == 0) {
                out[0] = static_cast<unsigned char>(pixel >> 16);
                out[1] = static_cast<unsigned char>(pixel >> 8);
                out[2] = static_cast<unsigned char>(pixel);
                if (!opaque) out[3] = static_cast<unsigned char>(alpha);
                continue;
            }
            const auto straight = [alpha](std::uint32_t channel) {
                return static_cast<unsigned char>((channel * 255 + alpha / 2) / alpha);
            };
            out[0] = straight((pixel >> 16) & 0xff);
            out[1] = straight((pixel >> 8) & 0xff);
            out[2] = straight(pixel & 0xff);
            out[3] = static_cast<unsigned char>(alpha);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

// Encodes a finished ARGB32 image surface as PNG into `out`.
bool encodePng(cairo_surface_t* image, std::string& out) {
    cairo_surface_flush(image);
    std::vector<unsigned char> row(4 *
                                   static_cast<std::size_t>(cairo_image_surface_get_width(image)));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, appendPngBytes, noFlush);
        written = writePngRows(png, info, image, isOpaque(image), row);
    }
    png_destroy_write_struct(&png, &info);
    return written;
}

void selectFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, pictureFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

double anchoredLeft(double x, double width, Anchor anchor) {
    switch (anchor) {
        case Anchor::left: return x;
        case Anchor::centre: return x - width / 2.0;
        case Anchor::right: return x - width;
    }
    return x;
}

}  // namespace

bool renderPictureFiles(const std::string& stem, const std::function<void(cairo_t*)>& draw,
                        PictureFiles& files, std::string& error) {
    std::string png;
    std::string svg;
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pictureWidth, pictureHeight);
    cairo_t* cr = cairo_create(image);
    draw(cr);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status == CAIRO_STATUS_SUCCESS && !encodePng(image, png)) {
        status = CAIRO_STATUS_WRITE_ERROR;
    }
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = stem + ".png: cannot draw: " + cairo_status_to_string(status);
        return false;
    }

    cairo_surface_t* vector =
        cairo_svg_surface_create_for_stream(appendToString, &svg, pictureWidth, pictureHeight);
    cr = cairo_create(vector);
    draw(cr);
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(vector);  // the document is complete only once the surface finishes
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(vector);
    cairo_surface_destroy(vector);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = stem + ".svg: cannot draw: " + cairo_status_to_string(status);
        return false;
    }
    // cairo numbers its surfaces from a counter of the process ("surface270"): the same picture
    // drawn later in the same process would differ in that one name, which nothing refers to.
    static constexpr char surfaceId[] = "<g id=\"surface";
    const std::string::size_type id = svg.find(surfaceId);
    if (id != std::string::npos) {
        const std::string::size_type digits = id + sizeof surfaceId - 1;
        const std::string::size_type end = svg.find('"', digits);
        if (end != std::string::npos) svg.replace(digits, end - digits, "1");
    }
    files.emplace_back(stem + ".png", std::move(png));
    files.emplace_back(stem + ".svg", std::move(svg));
    return true;
}

void setColour(cairo_t* cr, const Colour& colour, double alpha) {
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, alpha);
}

Box measureText(cairo_t* cr, const std::string& text, double x, double y, double size,
                Anchor anchor, bool bold) {
    selectFont(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const double left = anchoredLeft(x, extents.x_advance, anchor);
    // The box of a line of text: from the ascent above the baseline to the descent below.
    return {left, y - size * 0.8, extents.x_advance, size * 1.05};
}

WrappedText drawWrappedText(cairo_t* cr, const std::string& text, double x, double y, double size,
                            double width, double bottom, bool draw) {
    WrappedText result{y, true};
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        const std::string word = text.substr(start, blank - start);
        start = blank + 1;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && measureText(cr, longer, x, 0.0, size).width > width) {
            if (result.nextY > bottom) return {result.nextY, false};
            if (draw) drawText(cr, line, x, result.nextY, size);
            result.nextY += size * 1.3;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) {
        if (result.nextY > bottom) return {result.nextY, false};
        if (draw) drawText(cr, line, x, result.nextY, size);
        result.nextY += size * 1.3;
    }
    return result;
}

Box drawText(cairo_t* cr, const std::string& text, double x, double y, double size, Anchor anchor,
             bool bold, bool halo) {
    const Box box = measureText(cr, text, x, y, size, anchor, bold);
    cairo_save(cr);
    cairo_move_to(cr, box.left, y);
    if (halo) {
        cairo_text_path(cr, text.c_str());
        cairo_save(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_set_line_width(cr, size * 0.22);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        cairo_restore(cr);
        cairo_fill(cr);
    } else {
        cairo_show_text(cr, text.c_str());
    }
    cairo_restore(cr);
    return box;
}

Box drawFittedText(cairo_t* cr, const std::string& text, double x, double y, double size,
                   double width, bool bold) {
    double fitted = size;
    while (fitted > size * 0.6 &&
           measureText(cr, text, x, y, fitted, Anchor::left, bold).width > width)
        fitted *= 0.95;
    std::string shown = text;
    while (!shown.empty() &&
           measureText(cr, shown, x, y, fitted, Anchor::left, bold).width > width) {
        // Drop whole UTF-8 characters from the end, then mark the cut.
        if (shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "\xE2\x80\xA6") == 0)
            shown.erase(shown.size() - 3);
        do {
            shown.pop_back();
        } while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0u) == 0x80u);
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0u) shown.pop_back();
        shown += "\xE2\x80\xA6";
    }
    return drawText(cr, shown, x, y, fitted, Anchor::left, bold);
}

std::vector<double> niceTicks(double low, double high, int wanted) {
    std::vector<double> ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || wanted < 1) return ticks;
    const double raw = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw) break;
    }
    for (double k = std::ceil(low / step); k * step <= high + step * 1e-9; k += 1.0) {
        const double value = k * step;
        ticks.push_back(value == 0.0 ? 0.0 : value);  // no "-0"
    }
    return ticks;
}

std::string tickLabel(double value, double step) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    std::string out;
    appendDecimals(out, std::fabs(value) < step * 1e-9 ? 0.0 : value, decimals);
    return out;
}

double roundLengthBelow(double most) {
    if (!(most > 0.0) || !std::isfinite(most)) return 0.0;
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    for (const double factor : {5.0, 2.0, 1.0})
        if (factor * power <= most) return factor * power;
    return power;
}

void drawGridAndTicks(cairo_t* cr, const Box& box, const std::vector<double>& xTicks,
                      const std::vector<double>& yTicks, const std::function<double(double)>& xOf,
                      const std::function<double(double)>& yOf) {
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1.0;
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1.0;
    setColour(cr, gridGrey);
    cairo_set_line_width(cr, 1.0);
    for (const double tick : xTicks) {
        cairo_move_to(cr, xOf(tick), box.top);
        cairo_line_to(cr, xOf(tick), box.bottom());
    }
    for (const double tick : yTicks) {
        cairo_move_to(cr, box.left, yOf(tick));
        cairo_line_to(cr, box.right(), yOf(tick));
    }
    cairo_stroke(cr);
    setColour(cr, black);
    for (const double tick : xTicks) {
        cairo_move_to(cr, xOf(tick), box.bottom());
        cairo_line_to(cr, xOf(tick), box.bottom() + 6.0);
        cairo_stroke(cr);
        drawText(cr, tickLabel(tick, xStep), xOf(tick), box.bottom() + 26.0, 17.0, Anchor::centre);
    }
    for (const double tick : yTicks) {
        cairo_move_to(cr, box.left - 6.0, yOf(tick));
        cairo_line_to(cr, box.left, yOf(tick));
        cairo_stroke(cr);
        drawText(cr, tickLabel(tick, yStep), box.left - 10.0, yOf(tick) + 6.0, 17.0, Anchor::right);
    }
}

}  // namespace kestro
