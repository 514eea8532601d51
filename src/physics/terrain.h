// Terrain heights from a digital elevation model: a raster read once through GDAL into memory,
// then sampled bilinearly at a latitude and longitude as often as a force model needs.
//
// Rasters: any single-band raster GDAL reads (GeoTIFF, SRTM .hgt and others) whose coordinate
// reference system is geographic (latitude/longitude) on the WGS84 ellipsoid, north up (no
// rotation or shear in its geotransform). A projected raster is refused with its CRS named:
// reproject it once (gdalwarp -t_srs EPSG:4326) rather than transform every sample through PROJ
// inside the force model, which would cost far more than the bilinear sample and bring a second
// library into every step.
//
// Heights: as the raster gives them, plus a constant `geoidUndulation` (m) when one is set.
// Most DEMs (SRTM, Copernicus GLO-30, ASTER) give heights above the geoid (EGM96 or EGM2008),
// i.e. above mean sea level, which is what the standard atmosphere's heights are referred to;
// to refer them to the WGS84 ellipsoid, as geodeticToEcef expects, set geoidUndulation to the
// geoid height N of the area (h = H + N; N varies by well under a metre across a strewn field).
//
// Sampling: bilinear between the centres of the four cells around the point; within half a cell
// of the raster's edge the edge cells' values are used. Heights are kept as 32-bit floats: exact
// for the 16-bit integer and 32-bit float rasters DEMs come in, within 0.5 mm below 8000 m for a
// 64-bit one.
#pragma once

#include <string>
#include <vector>

namespace kestro {

struct TerrainOptions {
    // Largest raster read, in cells: 4 bytes each, so 1 GiB at the default (an SRTM 1" tile has
    // 3601 x 3601 = 13 million cells).
    long long maxCells = 268435456;
    double geoidUndulation = 0.0;  // m, added to every height (see above); 0: heights as given
};

// A raster in memory: row-major heights, row 0 the raster's first line.
struct TerrainGrid {
    std::string path;  // the file, for messages
    int columns = 0;
    int rows = 0;
    double originLongitude = 0.0;  // degrees, the raster's corner before column 0 and row 0
    double originLatitude = 0.0;   // degrees
    double cellLongitude = 0.0;    // degrees per column, > 0
    double cellLatitude = 0.0;     // degrees per row, < 0 for a north-up raster
    double geoidUndulation = 0.0;  // m, added to every sample
    std::vector<float> heights;    // m, NaN where the raster has no data
    // m, the highest height a sample can give (geoidUndulation included): above it no point needs
    // looking up. Infinity when every cell is a void, so that every lookup reports one.
    double highestHeight = 0.0;
};

struct TerrainLoad {
    bool ok = false;
    TerrainGrid grid;   // when ok
    std::string error;  // when not: one line that names the file
};

// Opens `path`, checks it and reads its first band into memory. Each refusal is one line naming
// the file: not a raster GDAL can open, no georeference, a projected or non-WGS84 CRS, a rotated
// geotransform, more cells than options.maxCells, a band that cannot be read.
TerrainLoad loadTerrain(const std::string& path, const TerrainOptions& options = TerrainOptions{});

enum class TerrainStatus {
    ok,
    outside,  // the point is not on the raster
    noData,   // one of the four cells around the point is a void (no data)
};

struct TerrainHeight {
    TerrainStatus status = TerrainStatus::outside;
    double height = 0.0;  // m, when ok
};

// The height at geodetic latitude `latitude` and longitude `longitude` (degrees; a longitude is
// also tried 360 degrees east and west). Pure; allocates nothing; a void or a point off the
// raster is a status, never a silent 0.
TerrainHeight terrainHeight(const TerrainGrid& grid, double latitude, double longitude);

// The one-line message for a sample that failed, naming the file and the point.
std::string describeTerrainFault(const TerrainGrid& grid, TerrainStatus status, double latitude,
                                 double longitude);

}  // namespace kestro
