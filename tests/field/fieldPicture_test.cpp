// The pictures of a strewn field: PNG and SVG of the stated size, the same bytes for the same
// report, drawn for realistic and for degenerate ensembles. The pictures of the preview fixtures
// are also kept in the build folder (field-previews/) to be looked at.

#include "field/pictures/fieldPicture.h"

#include <cairo.h>
#include <expat.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace kestro::test
