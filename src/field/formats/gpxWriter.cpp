#include "field/formats/gpxWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestro {

namespace {

constexpr int degreeDecimals = 7;  // 1e-7 degrees: about 1.1 cm of latitude

void appendFixed(std::string& out, double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const char* begin = buffer;
    // "-0.0000000" is a zero: written without the sign.
    if (*begin == '-') {
        bool zero = true;
        for (const char* c = begin + 1; c < result.ptr; ++c)
            zero = zero && (*c == '0' || *c == '.');
        if (zero) ++begin;
    }
    out.append(begin, static_cast<std::size_t>(result.ptr - begin));
}

// Length of the UTF-8 sequence at `text[i]` that XML allows, or 0.
std::size_t xmlCharacterLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07u;
    else
        return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) return 0;
    return length;
}

// `text` made safe for XML and escaped for an element's content or an attribute.
void appendEscaped(std::string& out, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = xmlCharacterLength(text, i);
        if (length == 0) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            out += c < 0x80 ? " " : "\xEF\xBF\xBD";  // a control character, or not UTF-8
            ++i;
            continue;
        }
        switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(text, i, length);
        }
        i += length;
    }
}

void appendElement(std::string& out, const char* indent, const char* tag, const std::string& text) {
    if (text.empty()) return;
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    appendEscaped(out, text);
    out += "</";
    out += tag;
    out += ">\n";
}

bool validPoint(const LatLon& p) {
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::fabs(p.latitude) <= 90.0;
}

// `<tag lat=".." lon=".."` (left open for children or a closing "/>").
void appendPointStart(std::string& out, const char* indent, const char* tag, const LatLon& p) {
    // The schema's longitudes are [-180, 180): one that rounds to 180 at 7 decimals goes round.
    double longitude = std::remainder(p.longitude, 360.0);
    if (longitude >= 180.0 - 0.5e-7) longitude -= 360.0;
    out += indent;
    out += '<';
    out += tag;
    out += " lat=\"";
    appendFixed(out, p.latitude, degreeDecimals);
    out += "\" lon=\"";
    appendFixed(out, longitude, degreeDecimals);
    out += '"';
}

void appendPercent(std::string& out, double share) {
    appendFixed(out, 100.0 * share, 1);
    out += " %";
}

}  // namespace

GpxText writeGpx(const GpxDocument& document) {
    GpxText result;
    auto checkAll = [&](const std::vector<LatLon>& points) {
        for (const LatLon& p : points)
            if (!validPoint(p)) return false;
        return true;
    };
    for (const GpxWaypoint& w : document.waypoints)
        if (!validPoint(w.position))
            result.error = "waypoint \"" + w.name + "\" has no valid position";
    for (const GpxRoute& r : document.routes)
        if (!checkAll(r.points))
            result.error = "route \"" + r.name + "\" has a point that is not valid";
    for (const GpxTrack& t : document.tracks)
        for (const auto& segment : t.segments)
            if (!checkAll(segment))
                result.error = "track \"" + t.name + "\" has a point that is not valid";
    if (!result.error.empty()) return result;

    std::string& out = result.text;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<gpx version=\"1.1\" creator=\"";
    appendEscaped(out, document.creator.empty() ? std::string("kestro-field") : document.creator);
    out +=
        "\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    out += "  <metadata>\n";
    appendElement(out, "    ", "name", document.name);
    appendElement(out, "    ", "desc", document.description);
    out += "  </metadata>\n";
    for (const GpxWaypoint& w : document.waypoints) {
        appendPointStart(out, "  ", "wpt", w.position);
        out += ">\n";
        appendElement(out, "    ", "name", w.name);
        appendElement(out, "    ", "desc", w.description);
        appendElement(out, "    ", "sym", w.symbol);
        out += "  </wpt>\n";
    }
    for (const GpxRoute& r : document.routes) {
        out += "  <rte>\n";
        appendElement(out, "    ", "name", r.name);
        appendElement(out, "    ", "desc", r.description);
        for (const LatLon& p : r.points) {
            appendPointStart(out, "    ", "rtept", p);
            out += "/>\n";
        }
        out += "  </rte>\n";
    }
    for (const GpxTrack& t : document.tracks) {
        out += "  <trk>\n";
        appendElement(out, "    ", "name", t.name);
        appendElement(out, "    ", "desc", t.description);
        for (const auto& segment : t.segments) {
            out += "    <trkseg>\n";
            for (const LatLon& p : segment) {
                appendPointStart(out, "      ", "trkpt", p);
                out += "/>\n";
            }
            out += "    </trkseg>\n";
        }
        out += "  </trk>\n";
    }
    out += "</gpx>\n";
    return result;
}

GpxDocument searchDocument(const SearchTiles& tiles,
                           const std::vector<HighestDensityRegion>& regions, int tileCount) {
    GpxDocument document;
    document.name = "Search tiles and regions";
    document.description = "UTM zone " + zoneName(tiles.zone) + ", tiles ranked by probability";
    const std::size_t count =
        std::min(tiles.tiles.size(), static_cast<std::size_t>(std::max(tileCount, 0)));
    for (std::size_t r = 0; r < count; ++r) {
        const SearchTile& tile = tiles.tiles[r];
        GpxWaypoint waypoint;
        waypoint.position =
            fromUtm(tiles.zone, {tile.west + 0.5 * tile.side, tile.south + 0.5 * tile.side});
        waypoint.name = tileRankName(tile.rank, static_cast<int>(count)) + " " + tile.id;
        waypoint.description = "tile " + std::to_string(tile.rank) + ": ";
        appendPercent(waypoint.description, tile.probability);
        waypoint.description += ", with the tiles before it ";
        appendPercent(waypoint.description, tile.cumulative);
        waypoint.symbol = "Flag, Blue";

        GpxRoute outline;
        outline.name = waypoint.name;
        outline.description = waypoint.description;
        document.waypoints.push_back(std::move(waypoint));
        outline.points.assign(tile.corners.begin(), tile.corners.end());
        outline.points.push_back(tile.corners[0]);
        document.routes.push_back(std::move(outline));
    }
    for (const HighestDensityRegion& region : regions) {
        GpxTrack track;
        track.name.clear();
        const double percent = 100.0 * region.share;
        appendFixed(track.name, percent, percent == std::round(percent) ? 0 : 1);
        track.name += " % region";
        track.description = "highest-density region holding ";
        appendPercent(track.description, region.heldShare);
        track.description += " over ";
        appendFixed(track.description, region.area * 1e-6, 2);
        track.description += " km2";
        for (const Ring& ring : region.rings) track.segments.push_back(fromUtm(tiles.zone, ring));
        document.tracks.push_back(std::move(track));
    }
    return document;
}

}  // namespace kestro
