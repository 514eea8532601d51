// Forecast and reanalysis grids in GRIB (GFS, ERA5) through ecCodes: the profile above one point
// from u and v wind with geopotential height (gh) or geopotential (z), and temperature (t) where
// present, on pressure levels of regular latitude/longitude grids.
#pragma once

#include <optional>
#include <string>

#include "wind/sounding.h"
#include "wind/soundingTime.h"

namespace kestro {

enum class TimeBlend {
    nearest,  // the fields of the validity time nearest the one asked for (the earlier on a tie)
    linear,   // linear in time between the fields of the two validity times around it
};

struct GribRequest {
    double latitude = 0.0;             // degrees north
    double longitude = 0.0;            // degrees east; any turn (-180 and 180 are the same)
    std::optional<SoundingTime> time;  // validity time; none: the file's only (or earliest)
    TimeBlend blend = TimeBlend::linear;
};

// Reads the profile at the requested point and time: every field bilinearly interpolated
// between the four grid points around the point, then blended in time. Levels come in the order
// of falling pressure, with their pressure, and height from gh or from z / 9.80665. Fails, with
// ecCodes' message where it gives one, on a file that cannot be decoded or is truncated, a file
// without u and v on pressure levels, a grid that is not regular_ll, a point outside a grid and a
// time outside the file's.
Sounding readGribProfile(const std::string& path, const GribRequest& request);

}  // namespace kestro
