// Checks the map and picture tests share: RFC 7946's rules on a parsed GeoJSON document,
// coordinates against the printed digits, GDAL's ogrinfo as a client, and PNG and SVG files.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "field/engine/fieldReport.h"
#include "field/engine/mapGeometry.h"
#include "support/testSupport.h"

namespace kestro::test {

using nlohmann::json;

// Twice the signed area of a ring in the longitude-latitude plane (shoelace): positive when the
// ring runs counter-clockwise, as RFC 7946's right-hand rule wants exterior rings.
inline double shoelace(const json& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
               ring[i + 1][0].get<double>() * ring[i][1].get<double>();
    return sum;
}

inline void expectPosition(const json& position) {
    ASSERT_TRUE(position.is_array());
    ASSERT_EQ(position.size(), 2u) << position;
    EXPECT_LE(std::fabs(position[0].get<double>()), 180.0) << position;
    EXPECT_LE(std::fabs(position[1].get<double>()), 90.0) << position;
}

// Everything RFC 7946 asks of the document that a reader may let pass.
inline void expectRfc7946(const json& document) {
    ASSERT_EQ(document.at("type"), "FeatureCollection");
    EXPECT_FALSE(document.contains("crs")) << "RFC 7946 has no crs member: WGS84 only";
    for (const json& feature : document.at("features")) {
        EXPECT_EQ(feature.at("type"), "Feature");
        EXPECT_FALSE(feature.contains("crs"));
        ASSERT_TRUE(feature.at("properties").contains("kind"));
        const json& geometry = feature.at("geometry");
        const std::string type = geometry.at("type");
        const json& coordinates = geometry.at("coordinates");
        if (type == "Point") {
            expectPosition(coordinates);
        } else if (type == "LineString") {
            ASSERT_GE(coordinates.size(), 2u);
            for (const json& position : coordinates) expectPosition(position);
        } else if (type == "MultiPolygon") {
            // The search's regions: each polygon an exterior ring and its holes, clockwise.
            ASSERT_GE(coordinates.size(), 1u);
            for (const json& polygon : coordinates) {
                ASSERT_GE(polygon.size(), 1u);
                for (std::size_t r = 0; r < polygon.size(); ++r) {
                    const json& ring = polygon[r];
                    ASSERT_GE(ring.size(), 4u);
                    EXPECT_EQ(ring.front(), ring.back()) << "ring not closed";
                    for (const json& position : ring) expectPosition(position);
                    EXPECT_EQ(shoelace(ring) > 0.0, r == 0)
                        << "exterior rings counter-clockwise, holes clockwise";
                }
            }
        } else if (type == "Polygon") {
            ASSERT_EQ(coordinates.size(), 1u) << "one exterior ring, no holes";
            const json& ring = coordinates[0];
            ASSERT_GE(ring.size(), 4u);
            EXPECT_EQ(ring.front(), ring.back()) << "ring not closed";
            for (const json& position : ring) expectPosition(position);
            EXPECT_GT(shoelace(ring), 0.0) << "exterior ring not counter-clockwise";
        } else {
            ADD_FAILURE() << "unexpected geometry " << type;
        }
    }
}

inline std::map<std::string, int> kindCounts(const json& document) {
    std::map<std::string, int> counts;
    for (const json& feature : document.at("features"))
        ++counts[feature.at("properties").at("kind").get<std::string>()];
    return counts;
}

inline std::string seven(double degrees) {
    return decimalsText(degrees, 7);
}

// A written coordinate agrees with the CSV results to their digits: it is the value of the
// degrees printed with 7 decimals.
inline void expectDigits(const json& written, double degrees) {
    const std::string text = seven(degrees);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(written.get<double>(), value) << text;
}

// The report with the search kestro-field makes of its landings (default choices).
inline FieldReport withSearch(FieldReport report, const SearchOptions& options = {}) {
    report.search = searchOf(report, options);
    return report;
}

inline bool ogrinfoPresent() {
    return std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
}

// Everything a tool (ogrinfo, gpsbabel) writes, standard error included (warnings go there); its
// status on a line of its own when it is not 0.
inline std::string toolOutput(const std::string& tool, const std::string& arguments) {
    const std::string command = tool + " " + arguments + " 2>&1";
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "ERROR: popen failed";
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    const int status = pclose(pipe);
    if (status != 0) output += "\nERROR: " + tool + " exited with status " + std::to_string(status);
    return output;
}

inline std::string ogrinfo(const std::string& arguments) {
    return toolOutput("ogrinfo", arguments);
}

inline void expectClean(const std::string& output) {
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

// The value of `degrees` printed with 7 decimals, as the CSV results print it.
inline double printed(double degrees) {
    const std::string text = decimalsText(degrees, 7);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

inline double number(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The first "POINT (lon lat)" of an ogrinfo listing.
inline bool firstPoint(const std::string& output, double& longitude, double& latitude) {
    const std::size_t at = output.find("POINT (");
    if (at == std::string::npos) return false;
    const char* text = output.c_str() + at + 7;
    const char* end = output.c_str() + output.size();
    const auto first = std::from_chars(text, end, longitude);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ') return false;
    const auto second = std::from_chars(first.ptr + 1, end, latitude);
    return second.ec == std::errc() && second.ptr != end && *second.ptr == ')';
}

// Layer names and feature counts, in order, of an "ogrinfo -al -so" listing.
inline std::vector<std::pair<std::string, int>> layerCounts(const std::string& summary) {
    std::vector<std::pair<std::string, int>> found;
    const std::string name = "Layer name: ", featureCount = "Feature Count: ";
    for (std::size_t at = summary.find(name); at != std::string::npos;
         at = summary.find(name, at + 1)) {
        const std::size_t nameEnd = summary.find('\n', at);
        const std::size_t countAt = summary.find(featureCount, at);
        if (nameEnd == std::string::npos || countAt == std::string::npos) break;
        found.emplace_back(summary.substr(at + name.size(), nameEnd - at - name.size()),
                           std::atoi(summary.c_str() + countAt + featureCount.size()));
    }
    return found;
}

inline int count(const std::string& text, const std::string& what) {
    int found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// Width and height from a PNG's IHDR chunk, which the format puts first (big-endian).
struct PngSize {
    bool valid = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline PngSize pngSize(const std::string& bytes) {
    PngSize size;
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 33 || bytes.compare(0, 8, signature) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return size;
    const auto word = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    size.valid = true;
    size.width = word(16);
    size.height = word(20);
    return size;
}

inline void expectPictures(const std::string& dir, const std::string& stem) {
    SCOPED_TRACE(dir + "/" + stem);
    const std::string png = readFile(dir + "/" + stem + ".png");
    const PngSize size = pngSize(png);
    EXPECT_TRUE(size.valid);
    EXPECT_EQ(size.width, 1600u);
    EXPECT_EQ(size.height, 1200u);
    // The PNG ends with its IEND chunk: the file is complete.
    ASSERT_GE(png.size(), 12u);
    EXPECT_EQ(png.compare(png.size() - 8, 4, "IEND"), 0);
    const std::string svg = readFile(dir + "/" + stem + ".svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("width=\"1600pt\" height=\"1200pt\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 1600 1200\""), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // cairo's per-process surface number is replaced, so that the bytes depend on the picture only.
    EXPECT_NE(svg.find("<g id=\"surface1\">"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << "temporary file left: " << entry.path();
}

}  // namespace kestro::test
