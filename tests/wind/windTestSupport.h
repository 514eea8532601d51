// Helpers of kestro-wind's tests: running the built program, reading texts from memory and
// making GRIB files with ecCodes' own sample and C API (no file is downloaded).
#pragma once

#include <eccodes.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/testSupport.h"
#include "wind/sounding.h"

namespace kestro::test {

inline std::string windExecutable() {
    return KESTRO_WIND_EXECUTABLE;
}
inline std::string windDataDir() {
    return KESTRO_WIND_TEST_DATA;
}

// Runs the built kestro-wind with `arguments` in `workingDirectory`.
inline ProgramResult runWindProgram(const std::string& workingDirectory,
                                    const std::vector<std::string>& arguments) {
    return runExecutable(windExecutable(), workingDirectory, arguments);
}

// Runs `read` on a stream holding `text`.
template <typename Read>
Sounding readFromText(const std::string& text, Read read) {
    std::string copy = text;
    std::FILE* file =
        copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
    Sounding sounding = read(file);
    std::fclose(file);
    return sounding;
}

// A regular latitude/longitude grid: rows from north to south (as GFS and ERA5 store them).
struct GribGrid {
    long ni = 4;  // columns
    long nj = 3;  // rows
    double firstLatitude = -29.0;
    double firstLongitude = 137.0;
    double iStep = 0.5;  // degrees between columns
    double jStep = 1.0;  // degrees between rows
};

struct GribField {
    std::string shortName;  // u, v, gh, z, t
    long level;             // hPa
    long date;              // YYYYMMDD
    long time;              // HHMM
    std::function<double(double latitude, double longitude)> value;
};

// Writes one message per field, from ecCodes' sample of a pressure-level field on a regular
// grid, with 64-bit IEEE values so that every value is stored exactly. Fails the test on an
// ecCodes error.
inline void writeGribFile(const std::string& path, const GribGrid& grid,
                          const std::vector<GribField>& fields) {
    bool first = true;
    for (const GribField& field : fields) {
        codes_handle* h = codes_grib_handle_new_from_samples(nullptr, "regular_ll_pl_grib2");
        ASSERT_NE(h, nullptr);
        auto setString = [&](const char* key, const std::string& value) {
            std::size_t length = value.size();
            ASSERT_EQ(codes_set_string(h, key, value.c_str(), &length), 0) << key;
        };
        auto setLong = [&](const char* key, long value) {
            ASSERT_EQ(codes_set_long(h, key, value), 0) << key;
        };
        auto setDouble = [&](const char* key, double value) {
            ASSERT_EQ(codes_set_double(h, key, value), 0) << key;
        };
        setString("packingType", "grid_ieee");
        setLong("precision", 2);
        setLong("Ni", grid.ni);
        setLong("Nj", grid.nj);
        setLong("jScansPositively", 0);
        setDouble("latitudeOfFirstGridPointInDegrees", grid.firstLatitude);
        setDouble("longitudeOfFirstGridPointInDegrees", grid.firstLongitude);
        setDouble("latitudeOfLastGridPointInDegrees",
                  grid.firstLatitude - grid.jStep * static_cast<double>(grid.nj - 1));
        setDouble("longitudeOfLastGridPointInDegrees",
                  grid.firstLongitude + grid.iStep * static_cast<double>(grid.ni - 1));
        setDouble("iDirectionIncrementInDegrees", grid.iStep);
        setDouble("jDirectionIncrementInDegrees", grid.jStep);
        setString("shortName", field.shortName);
        setString("typeOfLevel", "isobaricInhPa");
        setLong("level", field.level);
        setLong("dataDate", field.date);
        setLong("dataTime", field.time);
        std::vector<double> values;
        for (long j = 0; j < grid.nj; ++j) {
            for (long i = 0; i < grid.ni; ++i) {
                values.push_back(
                    field.value(grid.firstLatitude - grid.jStep * static_cast<double>(j),
                                grid.firstLongitude + grid.iStep * static_cast<double>(i)));
            }
        }
        ASSERT_EQ(codes_set_double_array(h, "values", values.data(), values.size()), 0);
        ASSERT_EQ(codes_write_message(h, path.c_str(), first ? "w" : "a"), 0);
        codes_handle_delete(h);
        first = false;
    }
}

inline std::function<double(double, double)> constant(double value) {
    return [value](double, double) { return value; };
}

}  // namespace kestro::test
