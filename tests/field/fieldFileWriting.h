// The maps and pictures of a report written into a folder for the tests that open them: the
// formats and pictures give text and bytes only, and these write them with the base's writer.
#pragma once

#include <string>

#include "base/fault.h"
#include "base/fileOutput.h"
#include "field/engine/fieldTypes.h"
#include "field/engine/mapGeometry.h"
#include "field/formats/fieldGpx.h"
#include "field/formats/geoJsonWriter.h"
#include "field/formats/kmlWriter.h"
#include "field/pictures/fieldPicture.h"
#include "field/pictures/trajectoryPicture.h"

namespace kestro::test {

inline bool writeNamedFiles(const std::string& dir, const NamedFiles& files, std::string& error) {
    for (const auto& [name, content] : files) {
        Fault fault;
        if (!writeFileWhole(dir + "/" + name, content, fault)) {
            error = faultText(fault);
            return false;
        }
    }
    return true;
}

inline bool writeFieldGeoJson(const FieldReport& report, const MapOptions& options,
                              const std::string& dir, std::string& error) {
    return writeNamedFiles(dir,
                           {{"field.geojson", fieldGeoJsonText(report)},
                            {"grid.geojson", gridGeoJsonText(report, options)}},
                           error);
}

inline bool writeFieldKml(const FieldReport& report, const MapOptions& options,
                          const std::string& dir, std::string& error) {
    return writeNamedFiles(dir, {{"field.kml", fieldKmlText(report, options)}}, error);
}

inline bool writeFieldGpx(const FieldReport& report, const std::string& dir, std::string& error) {
    const GpxText gpx = fieldGpxText(report);
    if (!gpx.error.empty()) {
        error = gpx.error;
        return false;
    }
    return writeNamedFiles(dir, {{"field.gpx", gpx.text}}, error);
}

inline bool drawFieldPictures(const FieldReport& report, const std::string& dir,
                              std::string& error) {
    NamedFiles files;
    return fieldPictureFiles(report, files, error) && writeNamedFiles(dir, files, error);
}

inline bool drawTrajectoryPictures(const FieldReport& report, const std::string& dir,
                                   std::string& error) {
    NamedFiles files;
    return trajectoryPictureFiles(report, files, error) && writeNamedFiles(dir, files, error);
}

}  // namespace kestro::test
