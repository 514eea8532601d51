#include "field/pictures/pictureCanvas.h"

#include <cairo-svg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kestro {

namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The big-endian 32-bit numbers of PNG's chunks.
void appendBigEndian(std::string& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

// One PNG chunk: length, type, data and the CRC of type and data.
void appendChunk(std::string& out, const char (&type)[5], const unsigned char* data,
                 std::size_t length) {
    appendBigEndian(out, static_cast<std::uint32_t>(length));
    const std::size_t typeAt = out.size();
    out.append(type, 4);
    if (length > 0) out.append(reinterpret_cast<const char*>(data), length);
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(out.data() + typeAt),
                                   static_cast<uInt>(4 + length))));
}

// The rows of a finished ARGB32 image surface (premultiplied, native byte order) as PNG scanlines
// with filter type 0 (none): RGB when every pixel is opaque, else straight RGBA, unpremultiplied
// as cairo's own PNG writer does, so that the pixels are the same.
struct Scanlines {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    int channels = 3;
    // Only for RGBA, which does not fit in the surface's own rows. Not value-initialised:
    // zeroing megabytes that are written next would cost a tenth of the encoding.
    std::unique_ptr<unsigned char[]> own;
};

bool everyPixelOpaque(const unsigned char* data, int width, int height, int stride) {
    std::uint32_t allAlpha = 0xff000000u;
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {  // no early exit, so that the compiler vectorises it
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, source + 4 * x, sizeof pixel);
            allAlpha &= pixel;
        }
    }
    return (allAlpha >> 24) == 0xff;
}

Scanlines scanlines(cairo_surface_t* image) {
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const std::size_t pixels = static_cast<std::size_t>(width);
    Scanlines out;
    if (everyPixelOpaque(data, width, height, stride)) {
        // Opaque pictures (all of kestro's, on a white ground) become RGB rows in the surface's
        // own memory, front to back: a row of 1 + 3 * width bytes never reaches past the pixels
        // not yet read (4 * width or more a row), and the row's filter byte is written once
        // the row is read. No second picture-sized buffer, no fresh pages to fault in.
        unsigned char* to = data;
        for (int y = 0; y < height; ++y) {
            const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
            unsigned char* filter = to++;
            for (std::size_t x = 0; x < pixels; ++x, to += 3) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, source + 4 * x, sizeof pixel);
                to[0] = static_cast<unsigned char>(pixel >> 16);
                to[1] = static_cast<unsigned char>(pixel >> 8);
                to[2] = static_cast<unsigned char>(pixel);
            }
            *filter = 0;  // none
        }
        out.bytes = data;
        out.size = static_cast<std::size_t>(to - data);
        return out;
    }

    out.size = (1 + 4 * pixels) * static_cast<std::size_t>(height);
    out.channels = 4;
    out.own = std::make_unique_for_overwrite<unsigned char[]>(out.size);
    out.bytes = out.own.get();
    unsigned char* to = out.own.get();
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
        *to++ = 0;
        for (std::size_t x = 0; x < pixels; ++x, to += 4) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, source + 4 * x, sizeof pixel);
            const std::uint32_t alpha = pixel >> 24;
            to[3] = static_cast<unsigned char>(alpha);
            if (alpha == 0xff || alpha == 0) {
                to[0] = static_cast<unsigned char>(pixel >> 16);
                to[1] = static_cast<unsigned char>(pixel >> 8);
                to[2] = static_cast<unsigned char>(pixel);
                continue;
            }
            const auto straight = [alpha](std::uint32_t channel) {
                return static_cast<unsigned char>((channel * 255 + alpha / 2) / alpha);
            };
            to[0] = straight((pixel >> 16) & 0xff);
            to[1] = straight((pixel >> 8) & 0xff);
            to[2] = straight(pixel & 0xff);
        }
    }
    return out;
}

}  // namespace

bool encodePng(cairo_surface_t* image, std::string& out) {
    cairo_surface_flush(image);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return false;
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const Scanlines rows = scanlines(image);
    // The whole image is compressed in one call at zlib's fastest level. Unfiltered rows (filter
    // type 0) compress these pictures (large areas of one colour, thin lines, text) better than
    // rows filtered with type 1 (sub), and cost no pass over the rows: a third less processor
    // time than libpng's sub filter and run-length matching (27 against 41 ms for the bundled
    // example's two pictures, in smaller files). libdeflate's fastest level takes fewer
    // instructions (200 M against 332 M) but more processor time (34 ms).
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(rows.size));
    const auto packed = std::make_unique_for_overwrite<unsigned char[]>(bound);
    stream.next_in = const_cast<Bytef*>(rows.bytes);
    stream.avail_in = static_cast<uInt>(rows.size);
    stream.next_out = packed.get();
    stream.avail_out = static_cast<uInt>(bound);
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const std::size_t packedSize = stream.total_out;
    deflateEnd(&stream);
    if (!finished || packedSize > 0x7fffffffu) return false;  // a chunk holds < 2^31 bytes

    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.append(reinterpret_cast<const char*>(signature), sizeof signature);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // Bit depth 8; colour type 2 (RGB) or 6 (RGBA); deflate; filter method 0 (a filter type per
    // row); no interlace.
    header += {8, static_cast<char>(rows.channels == 3 ? 2 : 6), 0, 0, 0};
    appendChunk(out, "IHDR", reinterpret_cast<const unsigned char*>(header.data()), header.size());
    appendChunk(out, "IDAT", packed.get(), packedSize);
    appendChunk(out, "IEND", nullptr, 0);
    return true;
}

namespace {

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

// The strings drawn on the SVG surface, for its text layer; attached to the SVG's cairo context
// under textLayerKey (only its address counts).
struct TextRun {
    std::string text;
    double x = 0.0, y = 0.0;  // pt, left end of the baseline on the page
    double width = 0.0;       // pt along the baseline
    double size = 0.0;        // pt
    double angle = 0.0;       // degrees, clockwise on the page (the rotated axis titles)
};
const cairo_user_data_key_t textLayerKey{};

void noteTextRun(cairo_t* cr, const std::string& text, double left, double y, double width,
                 double size) {
    auto* runs = static_cast<std::vector<TextRun>*>(cairo_get_user_data(cr, &textLayerKey));
    if (runs == nullptr || text.empty()) return;
    double x0 = left, y0 = y, x1 = left + width, y1 = y;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double length = std::hypot(x1 - x0, y1 - y0);
    const double angle = std::atan2(y1 - y0, x1 - x0) * 180.0 / 3.14159265358979323846;
    runs->push_back({text, x0, y0, length, size, std::fabs(angle) < 1e-9 ? 0.0 : angle});
}

void appendXmlText(std::string& out, const std::string& text) {
    for (const char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// The text layer as one group, closing the document: `svg` ends with cairo's "</svg>".
void appendTextLayer(std::string& svg, const std::vector<TextRun>& runs) {
    const std::string::size_type end = svg.rfind("</svg>");
    if (end == std::string::npos || runs.empty()) return;
    std::string layer = "<g style=\"fill:rgb(0%,0%,0%);fill-opacity:0;font-family:sans-serif;\">\n";
    for (const TextRun& run : runs) {
        layer += "<text x=\"";
        appendDecimals(layer, run.x, 2);
        layer += "\" y=\"";
        appendDecimals(layer, run.y, 2);
        layer += "\" font-size=\"";
        appendDecimals(layer, run.size, 2);
        layer += "\" textLength=\"";
        appendDecimals(layer, run.width, 2);
        layer += "\" lengthAdjust=\"spacingAndGlyphs\"";
        if (run.angle != 0.0) {
            layer += " transform=\"rotate(";
            appendDecimals(layer, run.angle, 2);
            layer += " ";
            appendDecimals(layer, run.x, 2);
            layer += " ";
            appendDecimals(layer, run.y, 2);
            layer += ")\"";
        }
        layer += ">";
        appendXmlText(layer, run.text);
        layer += "</text>\n";
    }
    layer += "</g>\n";
    svg.insert(end, layer);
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
    std::vector<TextRun> runs;
    cairo_set_user_data(cr, &textLayerKey, &runs, nullptr);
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
    appendTextLayer(svg, runs);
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
        // The outline of the letters, stroked wide in white; the letters themselves are shown as
        // text over it, which the SVG keeps as references to its glyphs rather than a second
        // copy of every outline.
        cairo_text_path(cr, text.c_str());
        cairo_save(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_set_line_width(cr, size * 0.22);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        cairo_restore(cr);
        cairo_move_to(cr, box.left, y);
    }
    cairo_show_text(cr, text.c_str());
    noteTextRun(cr, text, box.left, y, box.width, size);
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
                      const std::function<double(double)>& yOf, bool gridLines) {
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1.0;
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1.0;
    setColour(cr, gridGrey);
    cairo_set_line_width(cr, 1.0);
    for (const double tick : gridLines ? xTicks : std::vector<double>{}) {
        cairo_move_to(cr, xOf(tick), box.top);
        cairo_line_to(cr, xOf(tick), box.bottom());
    }
    for (const double tick : gridLines ? yTicks : std::vector<double>{}) {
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
