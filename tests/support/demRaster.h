// Digital elevation models made in a test through GDAL's C API: a one-band raster of any driver
// GDAL writes by copying, georeferenced or not, in any EPSG coordinate system, with a no-data
// value when asked.
#pragma once

#include <cpl_conv.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kestro::test {

struct RasterLayout {
    const char* driver = "GTiff";
    int columns = 50;
    int rows = 40;
    GDALDataType type = GDT_Float32;
    bool georeferenced = true;
    double transform[6] = {10.0, 0.01, 0.0, 47.0, 0.0, -0.01};  // degrees: 10 E, 47 N corner
    int epsg = 4326;                                            // 0: no CRS
    bool hasNoData = false;
    double noData = -32768.0;
};

// Writes a one-band raster whose cell (column, row) holds value(column, row): made in memory,
// then copied by the target driver (SRTMHGT writes only by copying).
inline void writeRaster(const std::string& path, const RasterLayout& layout,
                        const std::function<double(int, int)>& value) {
    GDALAllRegister();
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", layout.columns, layout.rows, 1,
                                     layout.type, nullptr);
    ASSERT_NE(memory, nullptr);
    if (layout.georeferenced) {
        double transform[6];
        std::copy(layout.transform, layout.transform + 6, transform);
        GDALSetGeoTransform(memory, transform);
    }
    if (layout.epsg != 0) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, layout.epsg);
        GDALSetSpatialRef(memory, srs);
        OSRDestroySpatialReference(srs);
    }
    GDALRasterBandH band = GDALGetRasterBand(memory, 1);
    if (layout.hasNoData) GDALSetRasterNoDataValue(band, layout.noData);
    std::vector<double> cells(static_cast<std::size_t>(layout.columns) * layout.rows);
    for (int j = 0; j < layout.rows; ++j) {
        for (int i = 0; i < layout.columns; ++i) {
            cells[static_cast<std::size_t>(j) * layout.columns + i] = value(i, j);
        }
    }
    ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, layout.columns, layout.rows, cells.data(),
                           layout.columns, layout.rows, GDT_Float64, 0, 0),
              CE_None);
    GDALDatasetH file = GDALCreateCopy(GDALGetDriverByName(layout.driver), path.c_str(), memory,
                                       FALSE, nullptr, nullptr, nullptr);
    ASSERT_NE(file, nullptr) << CPLGetLastErrorMsg();
    GDALClose(file);
    GDALClose(memory);
}

}  // namespace kestro::test
