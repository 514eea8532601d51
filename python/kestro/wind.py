"""Wind profiles from soundings and forecast grids, as ``kestro-wind`` makes them."""

import os

import numpy as np

from . import _core

# A wind profile's rows, in their units.
PROFILE_DTYPE = np.dtype([("altitude_m", "f8"), ("azimuth_deg", "f8"), ("speed_m_s", "f8"),
                          ("temperature_K", "f8")])


class Profile:
    """A converted wind profile.

    rows      structured array of PROFILE_DTYPE: altitude m above the ground (ascending), azimuth
              degrees the wind comes from (unwrapped), speed m/s, temperature K (NaN when the
              sounding has none)
    text      the profile as kestro-wind writes it (kestro's wind profile file)
    ground_m  m above sea level taken as altitude 0
    tnn       the fitted sea-level temperature of kestro's air density model, degrees Celsius
              (None when no fit was found)
    fit       the fit: tnn_degC, rms_percent, worst_percent, worst_altitude_m, levels, top_m,
              at_limit, poor, sigtnn_K (None when the halves give no spread)
    notes     what the reader and the assembly dropped or decided, "FILE:LINE: CAUSE"
    """

    def __init__(self, record):
        self.rows = np.ascontiguousarray(record["rows"]).view(PROFILE_DTYPE).reshape(-1)
        self.text = record["text"]
        self.ground_m = record["ground_m"]
        self.fit = dict(record["fit"])
        self.tnn = self.fit["tnn_degC"]
        self.notes = list(record["notes"])

    def write(self, path):
        """Write the profile's text to `path` (kestro's wind profile file)."""
        with open(path, "w", encoding="ascii", newline="") as f:
            f.write(self.text)


def convert(path, format=None, ground=None, top=None, lat=None, lon=None, time=None,
            blend="linear"):
    """Convert a sounding or a forecast grid to kestro's wind profile, as kestro-wind does.

    path    the input: a University of Wyoming sounding, an IGRA 2 sounding, a GRIB2 file or a
            table with named columns (recognised from its first bytes unless `format` says)
    format  "wyoming", "igra2", "grib2" or "csv"; None: recognised
    ground  m above sea level taken as altitude 0; None: the station height, else the lowest
            level with height and wind
    top     m above the ground up to which tnn is fitted; None: 30000 (as kestro-wind)
    lat     degrees, latitude of the profile in a GRIB grid (GRIB only, needed there)
    lon     degrees, longitude of the profile in a GRIB grid (GRIB only, needed there)
    time    the sounding's time (IGRA 2, GRIB), e.g. "2015-11-27T12:00" or "2015112712"
    blend   "linear" or "nearest": how GRIB times around `time` are blended

    Returns a Profile. Raises kestro.Error ("FILE:LINE: CAUSE") when the input gives no profile.
    """
    if blend not in ("linear", "nearest"):
        raise _core.Error(f"blend '{blend}': linear or nearest")
    record = _core.convert_wind(os.fspath(path), format or "", ground, top, lat, lon, time or "",
                                blend)
    return Profile(record)
