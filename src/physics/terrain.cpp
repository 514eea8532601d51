#include "physics/terrain.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/constants.h"

namespace kestro {
namespace {

// The WGS84 ellipsoid (base/constants.h) tells its CRSs from those on other ellipsoids by the
// axis and the inverse flattening. GRS80 differs in the inverse flattening by 1.5e-6, five
// hundred times this tolerance.
constexpr double inverseFlatteningTolerance = 3e-9;

// GDAL's messages go to the caller as values, never to standard error: its error handler is
// silenced for the time of a load (the handler stack is per thread).
struct QuietGdal {
    QuietGdal() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

struct DatasetCloser {
    GDALDatasetH dataset;
    ~DatasetCloser() {
        if (dataset != nullptr) GDALClose(dataset);
    }
};

// GDAL's last message on one line, or `fallback` when it gave none.
std::string gdalMessage(const char* fallback) {
    std::string text = CPLGetLastErrorMsg();
    if (text.empty()) text = fallback;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

TerrainLoad refuse(const std::string& path, const std::string& cause) {
    TerrainLoad load;
    load.error = path + ": " + cause;
    return load;
}

std::string number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

TerrainLoad loadTerrain(const std::string& path, const TerrainOptions& options) {
    GDALAllRegister();  // each driver registers once; calling again only finds them there
    const QuietGdal quiet;
    const DatasetCloser dataset{
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                   nullptr, nullptr)};
    if (dataset.dataset == nullptr) {
        return refuse(path, "not a raster GDAL can open (" + gdalMessage("no message") + ")");
    }
    if (GDALGetRasterCount(dataset.dataset) < 1) return refuse(path, "the raster has no band");

    double transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    if (GDALGetGeoTransform(dataset.dataset, transform) != CE_None) {
        return refuse(path, "the raster has no georeference (no geotransform)");
    }
    const OGRSpatialReferenceH crs = GDALGetSpatialRef(dataset.dataset);
    if (crs == nullptr) {
        return refuse(path, "the raster has no coordinate reference system");
    }
    const char* crsName = OSRGetName(crs);
    const std::string name = crsName != nullptr ? crsName : "unnamed";
    if (OSRIsProjected(crs)) {
        return refuse(path, "projected coordinate reference system '" + name +
                                "'; a geographic WGS84 raster is needed (gdalwarp -t_srs "
                                "EPSG:4326)");
    }
    if (!OSRIsGeographic(crs)) {
        return refuse(path, "coordinate reference system '" + name + "' is not geographic");
    }
    OGRErr axisError = OGRERR_NONE;
    OGRErr flatteningError = OGRERR_NONE;
    const double axis = OSRGetSemiMajor(crs, &axisError);
    const double inverseFlattening = OSRGetInvFlattening(crs, &flatteningError);
    char* meridianName = nullptr;
    const double primeMeridian = OSRGetPrimeMeridian(crs, &meridianName);
    if (axisError != OGRERR_NONE || flatteningError != OGRERR_NONE || axis != wgs84SemiMajorAxis ||
        std::fabs(inverseFlattening - wgs84InverseFlattening) > inverseFlatteningTolerance ||
        primeMeridian != 0.0) {
        return refuse(path, "geographic coordinate reference system '" + name +
                                "' is not on the WGS84 ellipsoid and the Greenwich meridian");
    }
    if (transform[2] != 0.0 || transform[4] != 0.0) {
        return refuse(path,
                      "the raster is rotated or sheared (its geotransform has terms 2 and 4)");
    }
    if (!(transform[1] > 0.0) || transform[5] == 0.0 || !std::isfinite(transform[0]) ||
        !std::isfinite(transform[3]) || !std::isfinite(transform[5])) {
        return refuse(path, "the raster's geotransform has no usable cell size");
    }

    const int columns = GDALGetRasterXSize(dataset.dataset);
    const int rows = GDALGetRasterYSize(dataset.dataset);
    const long long cells = static_cast<long long>(columns) * rows;
    if (cells > options.maxCells) {
        return refuse(path, std::to_string(columns) + " x " + std::to_string(rows) + " = " +
                                std::to_string(cells) + " cells, more than the limit of " +
                                std::to_string(options.maxCells));
    }
    if (cells <= 0) return refuse(path, "the raster has no cells");

    TerrainLoad load;
    TerrainGrid& grid = load.grid;
    grid.path = path;
    grid.columns = columns;
    grid.rows = rows;
    grid.originLongitude = transform[0];
    grid.originLatitude = transform[3];
    grid.cellLongitude = transform[1];
    grid.cellLatitude = transform[5];
    grid.geoidUndulation = options.geoidUndulation;
    grid.heights.resize(static_cast<std::size_t>(cells));

    const GDALRasterBandH band = GDALGetRasterBand(dataset.dataset, 1);
    if (GDALRasterIO(band, GF_Read, 0, 0, columns, rows, grid.heights.data(), columns, rows,
                     GDT_Float32, 0, 0) != CE_None) {
        return refuse(path, "cannot read band 1 (" + gdalMessage("no message") + ")");
    }
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (hasNoData != 0) {
        // Compared as the float the band was read into, the same rounding on both sides.
        const float voidValue = static_cast<float>(noData);
        const bool nanVoid = std::isnan(noData);
        for (float& h : grid.heights) {
            if (h == voidValue || (nanVoid && std::isnan(h))) {
                h = std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
    // Bilinear samples lie between their cells' values, so none is above the highest cell.
    double highest = -std::numeric_limits<double>::infinity();
    for (const float h : grid.heights) {
        if (!std::isnan(h)) highest = std::max(highest, static_cast<double>(h));
    }
    grid.highestHeight = std::isfinite(highest) ? highest + options.geoidUndulation
                                                : std::numeric_limits<double>::infinity();
    load.ok = true;
    return load;
}

TerrainHeight terrainHeight(const TerrainGrid& grid, double latitude, double longitude) {
    TerrainHeight result;
    // Position in cells from the raster's corner; the raster covers [0, columns] x [0, rows].
    const double row = (latitude - grid.originLatitude) / grid.cellLatitude;
    if (!(row >= 0.0 && row <= grid.rows)) return result;  // also NaN
    double column = (longitude - grid.originLongitude) / grid.cellLongitude;
    if (!(column >= 0.0 && column <= grid.columns)) {
        const double turn = 360.0 / grid.cellLongitude;
        if (column + turn >= 0.0 && column + turn <= grid.columns) {
            column += turn;
        } else if (column - turn >= 0.0 && column - turn <= grid.columns) {
            column -= turn;
        } else {
            return result;
        }
    }
    // Between cell centres (at index + 0.5); the outer half cell takes the edge cell's value.
    const double x = std::clamp(column - 0.5, 0.0, static_cast<double>(grid.columns - 1));
    const double y = std::clamp(row - 0.5, 0.0, static_cast<double>(grid.rows - 1));
    const int i0 = std::min(static_cast<int>(x), std::max(grid.columns - 2, 0));
    const int j0 = std::min(static_cast<int>(y), std::max(grid.rows - 2, 0));
    const int i1 = std::min(i0 + 1, grid.columns - 1);
    const int j1 = std::min(j0 + 1, grid.rows - 1);
    const double tx = x - i0;
    const double ty = y - j0;
    const auto at = [&grid](int i, int j) {
        return static_cast<double>(
            grid.heights[static_cast<std::size_t>(j) * static_cast<std::size_t>(grid.columns) +
                         static_cast<std::size_t>(i)]);
    };
    const double h00 = at(i0, j0);
    const double h10 = at(i1, j0);
    const double h01 = at(i0, j1);
    const double h11 = at(i1, j1);
    if (std::isnan(h00) || std::isnan(h10) || std::isnan(h01) || std::isnan(h11)) {
        result.status = TerrainStatus::noData;
        return result;
    }
    const double top = h00 + (h10 - h00) * tx;
    const double bottom = h01 + (h11 - h01) * tx;
    result.status = TerrainStatus::ok;
    result.height = top + (bottom - top) * ty + grid.geoidUndulation;
    return result;
}

std::string describeTerrainFault(const TerrainGrid& grid, TerrainStatus status, double latitude,
                                 double longitude) {
    const std::string point = "latitude " + number(latitude) + ", longitude " + number(longitude);
    switch (status) {
        case TerrainStatus::ok: return grid.path + ": " + point + " has a height";
        case TerrainStatus::outside: return grid.path + ": " + point + " is outside the raster";
        case TerrainStatus::noData:
            return grid.path + ": " + point + " is next to a void (a cell without data)";
    }
    return grid.path + ": " + point;
}

}  // namespace kestro
