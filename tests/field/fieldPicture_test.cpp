// The pictures of a strewn field: PNG and SVG of the stated size, the same bytes for the same
// report, drawn for realistic and for degenerate ensembles. The pictures of the preview fixtures
// are also kept in the build folder (field-previews/) to be looked at.

#include "field/pictures/fieldPicture.h"

#include <cairo.h>
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "field/engine/geodesy.h"
#include "field/engine/utmProjection.h"
#include "field/pictures/pictureCanvas.h"
#include "field/pictures/trajectoryPicture.h"
#include "fieldFileWriting.h"
#include "fieldFixtures.h"
#include "fieldMapChecks.h"
#include "support/testSupport.h"

// fontconfig, under cairo's text, keeps its font caches for the life of the process; only FcFini
// frees them, which no library may call while another part of the program might draw. Read by
// LeakSanitizer in the sanitizer build, unused otherwise.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace kestro::test {
namespace {

struct Case {
    const char* name;
    FieldReport (*make)();
};

FieldReport example() {
    return previewFieldReport("Preview fall 2026-12-01", PreviewShape{});
}
FieldReport singleMass() {
    return previewFieldReport("Single mass", {1, 200, 0.25, 0.25, 1.0, 1.0, false});
}
FieldReport noWind() {
    return previewFieldReport("No wind", {8, 60, 0.001, 10.0, 0.0, 0.6, true});
}
FieldReport twoClassesFarApart() {
    return previewFieldReport("Two classes", {2, 30, 0.001, 100.0, 1.0, 0.2, false});
}

const Case cases[] = {
    {"fixture-16-classes", example},
    {"small", smallFieldReport},
    {"single-mass", singleMass},
    {"no-wind", noWind},
    {"two-classes", twoClassesFarApart},
    {"all-at-one-point", allAtOnePointReport},
    {"one-sample", oneSampleReport},
    {"none-landed", noneLandedReport},
    // The whole event's regions drawn over the landings.
    {"search", [] { return withSearch(example()); }},
    {"two-classes-search", [] { return withSearch(twoClassesFarApart()); }},
};

TEST(FieldPictures, DrawPngAndSvgOfTheStatedSizeForEveryKindOfEnsemble) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldReport report = c.make();
        TempDir dir;
        std::string error;
        ASSERT_TRUE(drawFieldPictures(report, dir.path(), error)) << error;
        ASSERT_TRUE(drawTrajectoryPictures(report, dir.path(), error)) << error;
        expectPictures(dir.path(), "field");
        expectPictures(dir.path(), "trajectory");

        // Kept for a look at what a search team would get.
        const std::string preview = std::string(KESTRO_FIELD_PREVIEW_DIR) + "/" + c.name;
        std::filesystem::create_directories(preview);
        ASSERT_TRUE(drawFieldPictures(report, preview, error)) << error;
        ASSERT_TRUE(drawTrajectoryPictures(report, preview, error)) << error;
    }
}

TEST(FieldPictures, SameReportGivesTheSameBytes) {
    const FieldReport report = example();
    TempDir first, second;
    std::string error;
    ASSERT_TRUE(drawFieldPictures(report, first.path(), error)) << error;
    ASSERT_TRUE(drawTrajectoryPictures(report, first.path(), error)) << error;
    ASSERT_TRUE(drawFieldPictures(report, second.path(), error)) << error;
    ASSERT_TRUE(drawTrajectoryPictures(report, second.path(), error)) << error;
    for (const char* name : {"field.png", "field.svg", "trajectory.png", "trajectory.svg"}) {
        EXPECT_TRUE(readFile(first.file(name)) == readFile(second.file(name))) << name;
    }
}

// What an XML parser finds in an SVG picture: whether it is well-formed, and the landing discs,
// each a zero-length segment ("M x y L x y") in a path stroked with round caps `width` wide.
struct SvgDiscs {
    bool wellFormed = false;
    int discs = 0;
};

SvgDiscs readSvg(const std::string& svg, const std::string& width) {
    struct State {
        std::string widthStyle;
        int discs = 0;
    } state{"stroke-width:" + width + ";"};
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetStartElementHandler(parser,
                               [](void* data, const XML_Char* name, const XML_Char** attributes) {
                                   auto* s = static_cast<State*>(data);
                                   if (std::string(name) != "path") return;
                                   std::string style, path;
                                   for (int i = 0; attributes[i] != nullptr; i += 2) {
                                       if (std::string(attributes[i]) == "style")
                                           style = attributes[i + 1];
                                       if (std::string(attributes[i]) == "d")
                                           path = attributes[i + 1];
                                   }
                                   if (style.find("stroke-linecap:round") == std::string::npos ||
                                       style.find(s->widthStyle) == std::string::npos)
                                       return;
                                   std::istringstream in(path);
                                   std::string m, x0, y0, l, x1, y1;
                                   while (in >> m >> x0 >> y0 >> l >> x1 >> y1)
                                       if (m == "M" && l == "L" && x0 == x1 && y0 == y1) ++s->discs;
                               });
    SvgDiscs found;
    found.wellFormed =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    found.discs = state.discs;
    XML_ParserFree(parser);
    return found;
}

// Both SVG pictures are well-formed XML, and the field's map holds one disc per landed Monte
// Carlo sample (the nominal falls have their own marks), plus the one of the legend, which has
// that entry only when a sample landed.
TEST(FieldPictures, SvgIsWellFormedAndHoldsEveryLanding) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldReport report = c.make();
        PictureFiles files;
        std::string error;
        ASSERT_TRUE(fieldPictureFiles(report, files, error)) << error;
        ASSERT_TRUE(trajectoryPictureFiles(report, files, error)) << error;
        int landed = 0;
        for (const SampleOutcome& sample : report.samples)
            if (sample.sample != 0 && sampleLanded(sample)) ++landed;
        for (const auto& [name, bytes] : files) {
            if (name.find(".svg") == std::string::npos) continue;
            const SvgDiscs svg = readSvg(bytes, "7");
            EXPECT_TRUE(svg.wellFormed) << name;
            EXPECT_EQ(svg.discs, name == "field.svg" ? landed + (landed > 0 ? 1 : 0) : 0) << name;
        }
    }
}

// Past 20 000 landed draws a field with a search shades its regions instead of drawing a dot a
// landing (the legend says so); without a search the same field still draws every dot.
TEST(FieldPictures, PastTwentyThousandLandingsTheRegionsAreShadedInsteadOfDots) {
    PreviewShape shape;
    shape.classes = 7;
    shape.samples = 3000;  // 21 000 draws
    const FieldReport plain = previewFieldReport("Dense", shape);
    const FieldReport searched = withSearch(plain);
    int landed = 0;
    for (const SampleOutcome& sample : plain.samples)
        if (sample.sample != 0 && sampleLanded(sample)) ++landed;
    ASSERT_GT(landed, 20000);
    std::size_t sizes[2] = {0, 0};
    for (const FieldReport* report : {&plain, &searched}) {
        const bool shaded = report == &searched;
        SCOPED_TRACE(shaded ? "with a search" : "without");
        PictureFiles files;
        std::string error;
        ASSERT_TRUE(fieldPictureFiles(*report, files, error)) << error;
        for (const auto& [name, bytes] : files) {
            if (name != "field.svg") continue;
            const SvgDiscs svg = readSvg(bytes, "7");
            EXPECT_TRUE(svg.wellFormed);
            EXPECT_EQ(svg.discs, shaded ? 0 : landed + 1);
            sizes[shaded] = bytes.size();
        }
    }
    EXPECT_LT(sizes[1], sizes[0] / 3) << "the shaded SVG holds no dot";
    const std::string preview = std::string(KESTRO_FIELD_PREVIEW_DIR) + "/dense-search";
    std::filesystem::create_directories(preview);
    std::string error;
    ASSERT_TRUE(drawFieldPictures(searched, preview, error)) << error;
}

// The PNG bytes read back through cairo's reader (libpng): 1 when every pixel equals the surface's
// (both premultiplied ARGB32 after reading), with the file's colour type in `colourType`.
::testing::AssertionResult pngHoldsThePixels(cairo_surface_t* drawn, const std::string& png) {
    if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return ::testing::AssertionFailure() << "no PNG signature";
    struct Reader {
        const std::string* bytes;
        std::size_t at = 0;
    } reader{&png};
    cairo_surface_t* read = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (cairo_surface_status(read) != CAIRO_STATUS_SUCCESS) {
        result = ::testing::AssertionFailure()
                 << "unreadable: " << cairo_status_to_string(cairo_surface_status(read));
    } else if (cairo_image_surface_get_width(read) != cairo_image_surface_get_width(drawn) ||
               cairo_image_surface_get_height(read) != cairo_image_surface_get_height(drawn)) {
        result = ::testing::AssertionFailure() << "size differs";
    } else {
        // cairo reads an RGB file as RGB24 (alpha byte undefined), an RGBA file as ARGB32.
        const bool opaqueFile = cairo_image_surface_get_format(read) == CAIRO_FORMAT_RGB24;
        const int width = cairo_image_surface_get_width(read);
        for (int y = 0; y < cairo_image_surface_get_height(read) && result; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t want = 0, got = 0;
                std::memcpy(&want,
                            cairo_image_surface_get_data(drawn) +
                                y * cairo_image_surface_get_stride(drawn) + 4 * x,
                            4);
                std::memcpy(&got,
                            cairo_image_surface_get_data(read) +
                                y * cairo_image_surface_get_stride(read) + 4 * x,
                            4);
                if (opaqueFile) got |= 0xff000000u;
                // Unpremultiplied to 8 bits and back: a translucent pixel may move by one step.
                const std::uint32_t alpha = want >> 24;
                bool same = (got >> 24) == alpha;
                for (int shift = 0; shift < 24 && same; shift += 8) {
                    const int a = static_cast<int>((want >> shift) & 0xff);
                    const int b = static_cast<int>((got >> shift) & 0xff);
                    same = alpha == 0xff || alpha == 0 ? a == b : std::abs(a - b) <= 1;
                }
                if (!same) {
                    result = ::testing::AssertionFailure() << "pixel " << x << "," << y << ": "
                                                           << std::hex << want << " became " << got;
                    break;
                }
            }
        }
    }
    cairo_surface_destroy(read);
    return result;
}

// Antialiased text, translucent dots over each other and lines on an opaque ground give an RGB
// file; the same on a transparent ground gives RGBA. Both read back as the pixels drawn.
TEST(FieldPictures, PngFilesReadBackAsThePixelsDrawn) {
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 301, 157);
        cairo_t* cr = cairo_create(surface);
        if (opaque) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
        }
        for (int i = 0; i < 40; ++i) {
            cairo_arc(cr, 7.3 * i, 3.1 * i + 10.0, 6.5, 0.0, 6.3);
            cairo_set_source_rgba(cr, 0.1 * (i % 10), 0.5, 1.0 - 0.02 * i, 0.75);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.6);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, 0.0, 150.0);
        cairo_curve_to(cr, 100.0, 20.0, 200.0, 140.0, 300.0, 5.0);
        cairo_stroke(cr);
        drawText(cr, "12.5 km", 40.0, 120.0, 22.0, Anchor::left, true, true);
        cairo_destroy(cr);
        // encodePng uses its surface up: it gets a copy.
        cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 301, 157);
        cr = cairo_create(copy);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, surface, 0.0, 0.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string png;
        ASSERT_TRUE(encodePng(copy, png));
        cairo_surface_destroy(copy);
        EXPECT_EQ(png[25], opaque ? 2 : 6) << "colour type";
        EXPECT_TRUE(pngHoldsThePixels(surface, png));
        cairo_surface_destroy(surface);
    }
}

// What the SVG shows a reader: its text layer (each string drawn, with where it stands) and the
// paths with their styles and points.
struct SvgText {
    std::string text;
    double x = 0.0, y = 0.0, size = 0.0, width = 0.0;  // left end of the baseline, pt
    Box box() const { return {x, y - 0.8 * size, width, 1.05 * size}; }
};
struct SvgPath {
    std::string style;
    std::vector<std::pair<double, double>> points;  // every M and L point, in order
    bool closed = false;
};
struct SvgContent {
    std::vector<SvgText> texts;
    std::vector<SvgPath> paths;
    bool wellFormed = false;
    bool hasText(const std::string& text) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&text](const SvgText& t) { return t.text == text; });
    }
};

SvgContent readSvgContent(const std::string& svg) {
    struct State {
        SvgContent content;
        bool inText = false;
    } state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* s = static_cast<State*>(data);
            const std::string element = name;
            const auto attribute = [attributes](const char* key) {
                for (int i = 0; attributes[i] != nullptr; i += 2)
                    if (std::string(attributes[i]) == key) return std::string(attributes[i + 1]);
                return std::string();
            };
            if (element == "text") {
                SvgText text;
                text.x = std::atof(attribute("x").c_str());
                text.y = std::atof(attribute("y").c_str());
                text.size = std::atof(attribute("font-size").c_str());
                text.width = std::atof(attribute("textLength").c_str());
                s->content.texts.push_back(text);
                s->inText = true;
            } else if (element == "path") {
                SvgPath path;
                path.style = attribute("style");
                std::istringstream in(attribute("d"));
                std::string token;
                while (in >> token) {
                    if (token == "M" || token == "L") {
                        double x = 0.0, y = 0.0;
                        in >> x >> y;
                        path.points.emplace_back(x, y);
                    } else if (token == "Z") {
                        path.closed = true;
                    }
                }
                s->content.paths.push_back(path);
            }
        },
        [](void* data, const XML_Char*) { static_cast<State*>(data)->inText = false; });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(data);
        if (s->inText) s->content.texts.back().text.append(text, static_cast<std::size_t>(length));
    });
    state.content.wellFormed =
        XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return state.content;
}

std::string pictureFile(const PictureFiles& files, const std::string& name) {
    for (const auto& [fileName, bytes] : files)
        if (fileName == name) return bytes;
    return {};
}

SvgContent fieldSvg(const FieldReport& report) {
    PictureFiles files;
    std::string error;
    EXPECT_TRUE(fieldPictureFiles(report, files, error)) << error;
    return readSvgContent(pictureFile(files, "field.svg"));
}

// A coordinate label ("47.32°N", "8.5°E", "0°") as signed degrees and whether it is a latitude;
// false for any other text.
bool readDegreeLabel(const std::string& text, double& value, bool& latitude) {
    const std::string degree = "\xC2\xB0";
    const std::size_t at = text.find(degree);
    if (at == std::string::npos || at == 0 || text.find_first_not_of("0123456789.") < at)
        return false;
    const std::string hemisphere = text.substr(at + degree.size());
    value = std::atof(text.substr(0, at).c_str());
    if (hemisphere.empty()) {
        // The equator and the meridians 0 and 180 have no letter: a latitude when it stands
        // right of the map, which the caller tells by the place.
        if (value != 0.0 && value != 180.0) return false;
        latitude = false;
        return true;
    }
    if (hemisphere.size() != 1 || std::string("NSEW").find(hemisphere) == std::string::npos)
        return false;
    latitude = hemisphere == "N" || hemisphere == "S";
    if (hemisphere == "S" || hemisphere == "W") value = -value;
    return true;
}

FieldReport movedTo(FieldReport report, double latitude, double longitude) {
    report.launchLatitude = latitude;
    report.launchLongitude = longitude;
    return report;
}

FieldReport shaped(double azimuth, double approach) {
    PreviewShape shape;
    shape.azimuth = azimuth;
    shape.approach = approach;
    return previewFieldReport("Shaped", shape);
}

// Each labelled line of the graticule: at the label's middle, where the label says the line
// leaves the frame, the map's own projection (offsets along the geodesic from the start) gives
// the label's coordinate within what one pixel spans. Latitude labels stand right of the frame,
// their letters' middle on the line; longitude labels above it, centred on the line.
TEST(FieldPictures, GraticuleLabelsNameTheCoordinateWhereTheyStand) {
    const struct {
        const char* name;
        FieldReport report;
    } rows[] = {
        {"north and east", example()},
        {"south and west", movedTo(example(), -29.27, -70.3)},
        {"across the equator and the meridian", movedTo(smallFieldReport(), -0.02, -0.03)},
        {"across the 180th meridian", movedTo(smallFieldReport(), -16.8, 179.96)},
        {"a long approach, zoomed on the field", shaped(100.0, 80000.0)},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const MapFrame frame = fieldMapView(c.report).frame;
        const SvgContent svg = fieldSvg(c.report);
        ASSERT_TRUE(svg.wellFormed);
        int latitudes = 0, longitudes = 0;
        for (const SvgText& text : svg.texts) {
            double value = 0.0;
            bool latitude = false;
            if (!readDegreeLabel(text.text, value, latitude)) continue;
            if (text.x > frame.box.right()) latitude = true;  // "0°" right of the map
            // The label's point on the frame's edge, px.
            const double x = latitude ? frame.box.right() : text.x + text.width / 2.0;
            const double y = latitude ? text.y - 0.36 * text.size : frame.box.top;
            if (latitude) {
                EXPECT_GT(text.x, frame.box.right()) << text.text;
                EXPECT_NEAR(y, std::clamp(y, frame.box.top, frame.box.bottom()), 1e-9) << text.text;
            } else {
                EXPECT_LT(text.y, frame.box.top) << text.text;
            }
            const double east = frame.west + (x - frame.box.left) / frame.scale;
            const double north = frame.south + (frame.box.bottom() - y) / frame.scale;
            const GeoPoint at = placeOffset(c.report.launchLatitude, c.report.launchLongitude,
                                            north * 1000.0, east * 1000.0);
            // Degrees one pixel spans: 111.2 km a degree of latitude, times cos(latitude) for one
            // of longitude; 1.2 px for the rounding of the text layer's numbers to 0.01 pt.
            const double kmPerDegree =
                latitude ? 111.2 : 111.2 * std::cos(at.latitude * pi / 180.0);
            const double pixel = 1.2 / frame.scale / kmPerDegree;
            // Longitudes compared round the circle: "180°" is both 180 and -180.
            const double off =
                latitude ? at.latitude - value : std::remainder(at.longitude - value, 360.0);
            EXPECT_NEAR(off, 0.0, pixel) << text.text;
            ++(latitude ? latitudes : longitudes);
        }
        EXPECT_GE(latitudes, 2);
        EXPECT_GE(longitudes, 2);
        // The start's position to the metre, for a GPS.
        std::string start = "start ";
        appendDecimals(start, std::fabs(c.report.launchLatitude), 5);
        start += c.report.launchLatitude < 0.0 ? "\xC2\xB0S " : "\xC2\xB0N ";
        appendDecimals(start, std::fabs(c.report.launchLongitude), 5);
        start += c.report.launchLongitude < 0.0 ? "\xC2\xB0W"
                                                : "\xC2\xB0"
                                                  "E";
        EXPECT_TRUE(svg.hasText(start)) << start;
    }
}

// The grounds of the map's furniture (scale bar, north arrow, overview map): white rectangles at
// least 40 px each way inside the map's frame.
std::vector<Box> furnitureBoxes(const SvgContent& svg, const Box& frame) {
    std::vector<Box> boxes;
    for (const SvgPath& path : svg.paths) {
        if (path.style.find("fill:rgb(100%,100%,100%)") == std::string::npos ||
            path.points.size() != 5 || !path.closed)
            continue;
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        for (const auto& [x, y] : path.points) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        const Box box{left, top, right - left, bottom - top};
        if (box.width >= 40.0 && box.height >= 40.0 && left > frame.left && right < frame.right() &&
            top > frame.top && bottom < frame.bottom())
            boxes.push_back(box);
    }
    return boxes;
}

bool containsPoint(const Box& box, double x, double y, double room) {
    return x > box.left - room && x < box.right() + room && y > box.top - room &&
           y < box.bottom() + room;
}

// For flights in every direction, near and far, the scale bar, the north arrow and the overview
// map stand where they cover neither the start (its marker, 10 px each way) nor the fall line,
// and the legend stands beside the map. North-east put the start under the scale bar's corner.
TEST(FieldPictures, FurnitureCoversNeitherTheStartNorTheFallLine) {
    const struct {
        double azimuth, approach;
        int boxes;
    } rows[] = {
        {45.0, 8000.0, 2}, {135.0, 8000.0, 2}, {225.0, 8000.0, 2}, {315.0, 8000.0, 2},
        {0.0, 3000.0, 2},  {270.0, 3000.0, 2}, {45.0, 60000.0, 3}, {200.0, 60000.0, 3},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE("azimuth " + std::to_string(c.azimuth) + ", " + std::to_string(c.approach) +
                     " m to the field");
        FieldReport report = shaped(c.azimuth, c.approach);
        const MapFrame frame = fieldMapView(report).frame;
        const SvgContent svg = fieldSvg(report);
        const std::vector<Box> boxes = furnitureBoxes(svg, frame.box);
        ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes);
        std::vector<std::pair<double, double>> line;  // the fall line, every px or so
        for (std::size_t i = 1; i < report.classes.size(); ++i) {
            const MassClassSummary& a = report.classes[i - 1];
            const MassClassSummary& b = report.classes[i];
            for (int k = 0; k <= 20; ++k) {
                const double f = k / 20.0;
                line.emplace_back(
                    frame.x((a.nominalEast + f * (b.nominalEast - a.nominalEast)) / 1000.0),
                    frame.y((a.nominalNorth + f * (b.nominalNorth - a.nominalNorth)) / 1000.0));
            }
        }
        ASSERT_FALSE(line.empty());
        for (const Box& box : boxes) {
            EXPECT_FALSE(containsPoint(box, frame.x(0.0), frame.y(0.0), 10.0))
                << "covers the start: " << box.left << "," << box.top;
            for (const auto& [x, y] : line)
                EXPECT_FALSE(containsPoint(box, x, y, 0.0))
                    << "covers the fall line at " << x << "," << y;
        }
        // The legend's first line stands right of the map.
        for (const SvgText& text : svg.texts)
            if (text.text == "Mass at the start") {
                EXPECT_GT(text.x, frame.box.right() + 60.0);
            }
    }
}

// The legend names what the map draws and nothing else: a find only when there is one, regions
// only with a search, sample landings only when one landed.
TEST(FieldPictures, LegendListsOnlyWhatTheMapDraws) {
    PreviewShape noFinds;
    noFinds.finds = false;
    const struct {
        const char* name;
        FieldReport report;
        bool find, search, landings;
    } rows[] = {
        {"two finds", example(), true, false, true},
        {"no find", previewFieldReport("No finds", noFinds), false, false, true},
        {"no find, a search", withSearch(previewFieldReport("No finds", noFinds)), false, true,
         true},
        {"one find, a search", withSearch(smallFieldReport()), true, true, true},
        {"none landed", noneLandedReport(), false, false, false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const SvgContent svg = fieldSvg(c.report);
        EXPECT_EQ(svg.hasText("find"), c.find);
        EXPECT_EQ(svg.hasText("99 % region"), c.search);
        EXPECT_EQ(svg.hasText("search tile, T01 most probable"), c.search);
        EXPECT_EQ(svg.hasText("landing of a sample"), c.landings);
        // The subtitle names the ellipses only where a class has one.
        const bool ellipses =
            std::any_of(c.report.classes.begin(), c.report.classes.end(), classHasEllipse);
        EXPECT_EQ(svg.hasText("1\xCF\x83 ellipse (39 %)"), ellipses);
        const auto subtitle =
            std::find_if(svg.texts.begin(), svg.texts.end(), [](const SvgText& t) {
                return t.text.find("Monte Carlo samples each") != std::string::npos;
            });
        ASSERT_NE(subtitle, svg.texts.end());
        EXPECT_EQ(subtitle->text.find("ellipses") != std::string::npos, ellipses);
        EXPECT_TRUE(svg.hasText("start (end of bright flight)"));
    }
}

// Searched ground (an updated field's): a walk is drawn as a strip as wide on the map as its
// sweep on the ground (stroke width = sweep x px per km), an area filled; the legend says so.
TEST(FieldPictures, SearchedGroundIsDrawnAsWideAsItsSweep) {
    FieldReport report = withSearch(smallFieldReport());
    EXPECT_FALSE(fieldSvg(report).hasText("searched ground"));
    const double lat = report.classes.front().nominalLatitude;
    const double lon = report.classes.front().nominalLongitude;
    report.searched = {
        {{{lat, lon - 0.002}, {lat, lon + 0.002}}, 40.0, 0.5},
        {{{lat + 0.001, lon}, {lat + 0.002, lon}, {lat + 0.002, lon + 0.001}}, 0.0, 0.9}};
    const MapFrame frame = fieldMapView(report).frame;
    const SvgContent svg = fieldSvg(report);
    EXPECT_TRUE(svg.hasText("searched ground"));
    const double width = 40.0 / 1000.0 * frame.scale;
    bool strip = false, area = false;
    for (const SvgPath& path : svg.paths) {
        if (path.style.find("rgb(33%,33%,33%)") == std::string::npos) continue;
        const std::size_t at = path.style.find("stroke-width:");
        if (at != std::string::npos && path.points.size() == 2) {
            EXPECT_NEAR(std::atof(path.style.c_str() + at + 13), width, 0.01);
            strip = true;
        }
        if (path.style.find("fill:rgb(33%,33%,33%)") != std::string::npos &&
            path.points.size() >= 3)
            area = true;
    }
    EXPECT_TRUE(strip) << "no strip of the walk";
    EXPECT_TRUE(area) << "no searched area";
}

SearchOptions tilesOf(double side) {
    SearchOptions options;
    options.tileSide = side;
    return options;
}

// The tiles' names ("T01" ... as the GPS waypoints) stand inside their own tile: the middle of
// each name, taken back through the map's projection, lies in the tile's UTM square. The best
// tile is named, unless tiles are too small on the map for a name (a small field's 200 m tiles,
// 15 px across).
TEST(FieldPictures, TileNamesStandInTheirTiles) {
    const struct {
        const char* name;
        FieldReport report;
        bool named;
    } rows[] = {
        {"the example", withSearch(example()), true},
        {"a small field, 600 m tiles", withSearch(smallFieldReport(), tilesOf(600.0)), true},
        {"a small field, 200 m tiles", withSearch(smallFieldReport(), tilesOf(200.0)), false},
        {"a long approach", withSearch(shaped(100.0, 80000.0)), true},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        const FieldSearch& search = c.report.search;
        ASSERT_GT(search.mappedTiles, 0);
        const MapFrame frame = fieldMapView(c.report).frame;
        const SvgContent svg = fieldSvg(c.report);
        std::vector<int> named;
        for (const SvgText& text : svg.texts) {
            if (text.text.size() < 3 || text.text[0] != 'T' ||
                text.text.find_first_not_of("0123456789", 1) != std::string::npos)
                continue;
            const int rank = std::atoi(text.text.c_str() + 1);
            ASSERT_TRUE(rank >= 1 && rank <= search.mappedTiles) << text.text;
            const SearchTile& tile = search.tiles.tiles[static_cast<std::size_t>(rank - 1)];
            const double x = text.x + text.width / 2.0, y = text.y - 0.36 * text.size;
            const GeoPoint at =
                placeOffset(c.report.launchLatitude, c.report.launchLongitude,
                            (frame.south + (frame.box.bottom() - y) / frame.scale) * 1000.0,
                            (frame.west + (x - frame.box.left) / frame.scale) * 1000.0);
            const UtmPoint grid = toUtm(search.zone, {at.latitude, at.longitude});
            EXPECT_GT(grid.easting, tile.west) << text.text;
            EXPECT_LT(grid.easting, tile.west + tile.side) << text.text;
            EXPECT_GT(grid.northing, tile.south) << text.text;
            EXPECT_LT(grid.northing, tile.south + tile.side) << text.text;
            named.push_back(rank);
        }
        if (c.named) {
            EXPECT_NE(std::find(named.begin(), named.end(), 1), named.end()) << "T01 unnamed";
        } else {
            EXPECT_TRUE(named.empty());
        }
    }
}

// A field far from its start is drawn alone, filling the map, with the start and the approach
// in an overview; a field near its start is drawn with the start and no overview.
TEST(FieldPictures, ALongApproachGetsAnOverviewAndTheFieldFillsTheMap) {
    const struct {
        double approach;
        bool overview;
    } rows[] = {{3000.0, false}, {8000.0, false}, {30000.0, true}, {90000.0, true}};
    for (const auto& c : rows) {
        SCOPED_TRACE(std::to_string(c.approach) + " m to the field");
        const FieldReport report = shaped(70.0, c.approach);
        const FieldMapView view = fieldMapView(report);
        EXPECT_EQ(view.overview, c.overview);
        double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
        for (const SampleOutcome& sample : report.samples) {
            west = std::min(west, view.frame.x(sample.east / 1000.0));
            east = std::max(east, view.frame.x(sample.east / 1000.0));
            south = std::max(south, view.frame.y(sample.north / 1000.0));
            north = std::min(north, view.frame.y(sample.north / 1000.0));
        }
        const double filled =
            std::max((east - west) / view.frame.box.width, (south - north) / view.frame.box.height);
        const bool startShown =
            containsPoint(view.frame.box, view.frame.x(0.0), view.frame.y(0.0), 0.0);
        if (c.overview) {
            EXPECT_GT(filled, 0.75) << "the field fills the map";
            EXPECT_FALSE(startShown);
        } else {
            EXPECT_TRUE(startShown);
        }
        const SvgContent svg = fieldSvg(report);
        const bool overviewDrawn =
            std::any_of(svg.texts.begin(), svg.texts.end(),
                        [](const SvgText& t) { return t.text.rfind("overview, ", 0) == 0; });
        EXPECT_EQ(overviewDrawn, c.overview);
    }
}

// The labels of the trajectory's marks (the ends and the seconds along the speed curve) stand
// where the curves are not: no segment of either curve passes through a label's box (checked
// every 0.25 px along the segments).
TEST(TrajectoryPicture, MarkLabelsKeepClearOfTheCurves) {
    const struct {
        const char* name;
        FieldReport report;
    } rows[] = {{"preview", example()},
                {"small", smallFieldReport()},
                {"long approach", shaped(100.0, 80000.0)},
                {"stopped in the air", noneLandedReport()}};
    for (const auto& c : rows) {
        SCOPED_TRACE(c.name);
        PictureFiles files;
        std::string error;
        ASSERT_TRUE(trajectoryPictureFiles(c.report, files, error)) << error;
        const SvgContent svg = readSvgContent(pictureFile(files, "trajectory.svg"));
        ASSERT_TRUE(svg.wellFormed);
        std::vector<const SvgPath*> curves;
        for (const SvgPath& path : svg.paths)
            if (path.style.find("stroke-width:3;") != std::string::npos && path.points.size() > 2)
                curves.push_back(&path);
        ASSERT_EQ(curves.size(), 2u);
        int labels = 0;
        for (const SvgText& text : svg.texts) {
            const bool timeMark = text.text.size() > 2 &&
                                  text.text.compare(text.text.size() - 2, 2, " s") == 0 &&
                                  text.text.find_first_not_of("0123456789") == text.text.size() - 2;
            if (text.text.rfind("end of bright flight", 0) != 0 &&
                text.text.rfind("landing after", 0) != 0 &&
                text.text.rfind("end of the track", 0) != 0 && !timeMark)
                continue;
            ++labels;
            const Box box = text.box();
            for (const SvgPath* curve : curves) {
                for (std::size_t i = 1; i < curve->points.size(); ++i) {
                    const auto [x0, y0] = curve->points[i - 1];
                    const auto [x1, y1] = curve->points[i];
                    const int steps = 1 + static_cast<int>(4.0 * std::hypot(x1 - x0, y1 - y0));
                    for (int k = 0; k <= steps; ++k) {
                        const double f = static_cast<double>(k) / steps;
                        ASSERT_FALSE(
                            containsPoint(box, x0 + f * (x1 - x0), y0 + f * (y1 - y0), 0.0))
                            << "the curve strikes through \"" << text.text << "\"";
                    }
                }
            }
        }
        EXPECT_GE(labels, 2);
    }
}

}  // namespace
}  // namespace kestro::test
