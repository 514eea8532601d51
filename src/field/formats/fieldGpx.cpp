#include "field/formats/fieldGpx.h"

#include <cmath>

#include "field/engine/mapGeometry.h"

namespace kestro {

GpxDocument fieldGpxDocument(const FieldReport& report) {
    const FieldSearch& search = report.search;
    GpxDocument document;
    if (search.made()) {
        // The whole event's 90 % region (regionShares[1]).
        document = searchDocument(search.tiles, {search.all.regions[1]}, search.mappedTiles);
    }
    document.name = report.eventName.empty() ? std::string("Strewn field") : report.eventName;
    document.description =
        search.made()
            ? "Strewn field: nominal landings, finds, search tiles of UTM zone " +
                  zoneName(search.zone) + " ranked by probability (" +
                  std::to_string(search.mappedTiles) + " hold 99 %), the 90 % region"
            : "Strewn field: nominal landings and finds (no search: " + search.skipped + ")";
    std::vector<GpxWaypoint> points;
    for (const MassClassSummary& c : report.classes) {
        if (!c.nominalLanded || !std::isfinite(c.nominalLatitude) ||
            !std::isfinite(c.nominalLongitude))
            continue;
        points.push_back({{c.nominalLatitude, c.nominalLongitude},
                          "N " + massLabel(c.mass),
                          "nominal landing of mass class " + std::to_string(c.massClass),
                          "Flag, Red"});
    }
    for (const FindMeasure& m : report.finds) {
        const FieldFind& f = m.find;
        if (!(std::fabs(f.latitude) <= 90.0) || !(std::fabs(f.longitude) <= 180.0)) continue;
        points.push_back(
            {{f.latitude, f.longitude},
             "F " + (f.label.empty() ? std::string("find") : f.label) + " " + massLabel(f.mass),
             "find of " + massLabel(f.mass),
             "Flag, Green"});
    }
    document.waypoints.insert(document.waypoints.begin(), points.begin(), points.end());
    return document;
}

GpxText fieldGpxText(const FieldReport& report) {
    return writeGpx(fieldGpxDocument(report));
}

}  // namespace kestro
