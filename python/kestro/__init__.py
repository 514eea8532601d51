"""kestro from Python: the dark flight of a meteoroid and strewn fields.

The functions call kestro's own library, the one the programs are built on: the same readers,
checks, flights and file writers, so a fall flown here is the fall ``kestro RUN`` flies and a
field is the field ``kestro-field`` flies, number for number.

    fly(scenario, ...)       one fall, as ``kestro RUN``: its summary and, if asked, its track
    field(event, ...)        a strewn field, as ``kestro-field``: landings, fall line, finds
    check(scenario, ...)     the findings of ``kestro-check``
    wind.convert(path, ...)  a sounding to a wind profile, as ``kestro-wind``

Errors raise kestro.Error (a ValueError) whose message is the programs' line
"FILE:LINE: CAUSE" (one line per fault). Warnings of the checks are issued as
kestro.KestroWarning. Flights and fields release the interpreter lock, so Python threads can
fly fields side by side.
"""

import collections
import csv
import functools
import io
import json
import os
import warnings as _warnings

import numpy as np

from . import _core
from ._core import Error

__version__ = _core.__version__
__all__ = ["Error", "KestroWarning", "Finding", "Field", "fly", "field", "check", "wind",
           "TRACK_DTYPE"]


class KestroWarning(UserWarning):
    """A finding of the scenario checks that does not stop the flight (a unit slip, a
    misspelt key kestro ignores, ...); its text is "FILE:LINE: CAUSE"."""


Finding = collections.namedtuple("Finding", "file line key severity text")
Finding.__doc__ = """One finding of kestro-check: file (path as given), line (1-based; 0 for the
file as a whole), key (lower case, "" when none), severity ("warning" or "error"), text."""

# The track's columns, in kestro's units (the quantities of kestro RUN's track table).
TRACK_DTYPE = np.dtype([
    ("time_s", "f8"), ("altitude_m", "f8"), ("latitude_deg", "f8"), ("longitude_deg", "f8"),
    ("north_m", "f8"), ("east_m", "f8"), ("distance_m", "f8"), ("inclination_deg", "f8"),
    ("azimuth_deg", "f8"), ("speed_m_s", "f8"), ("wind_azimuth_deg", "f8"),
    ("wind_speed_m_s", "f8"), ("air_density_kg_m3", "f8"), ("mass_kg", "f8"),
    ("drag_coefficient", "f8"),
])
assert len(TRACK_DTYPE) == _core.track_columns_count

PRECISION_FILE = "Kestro.ini"


def _scenario_text(values):
    """A scenario's lines from a dict of kestro's keys, for kestro's own reader."""
    lines = []
    for key, value in values.items():
        if isinstance(value, bool):
            value = "true" if value else "false"
        elif isinstance(value, float):
            value = repr(value)
        lines.append(f"{key}={value}\n")
    return "".join(lines)


def _scenario_source(scenario, wind):
    """(name, text or None) of a scenario given as a dict or a path, with a wind profile."""
    if isinstance(scenario, dict):
        name, text = "<scenario>", _scenario_text(scenario)
    elif isinstance(scenario, (str, os.PathLike)):
        name, text = os.fspath(scenario), None
    else:
        raise TypeError("scenario: a dict of kestro's keys or a path")
    if wind is not None:
        if text is None:
            try:
                with open(name, encoding="latin-1", newline="") as f:
                    text = f.read()
            except OSError as e:
                raise Error(f"{name}: cannot open: {e.strerror}") from None
            if text and not text.endswith("\n"):
                text += "\n"
        text += f"wdata=true\natmfile={os.fspath(wind)}\n"
    return name, text


def _precision_path(precision):
    return PRECISION_FILE if precision is None else os.fspath(precision)


def _report(findings, strict):
    lines = []
    for f in findings:
        if f["severity"] != "warning":
            continue
        where = f["file"] + (f":{f['line']}" if f["line"] else "")
        lines.append(f"{where}: {f['text']}")
    if strict and lines:
        raise Error("\n".join(lines))
    for line in lines:
        _warnings.warn(line, KestroWarning, stacklevel=3)


def fly(scenario, wind=None, precision=None, track=False, strict=False):
    """Fly one fall as ``kestro RUN`` does and return its summary.

    scenario   a dict of kestro's scenario keys in the file's units (lat, lon in degrees; alt
               m above the ground; vel m/s; inc degrees below the horizontal; azi degrees the
               body comes from; mass kg; dia mm; loss percent; wazi degrees; wvel m/s; tnn
               degrees Celsius; cw, cwx, wdata, atmfile, stopflag, stopval, oform), or the path
               of a scenario file. Relative paths in it are taken from the working directory,
               as kestro RUN takes them.
    wind       path of a wind profile (rows: altitude m, azimuth degrees, speed m/s), flown as if
               the scenario ended with wdata=true and atmfile=PATH; None: as the scenario says.
    precision  path of the precision settings; None: ./Kestro.ini when it is a regular file,
               else the defaults, as kestro RUN reads them.
    track      also return the track: one row at the start, once per simulated second and at
               the end, as a NumPy structured array of TRACK_DTYPE (s, m, degrees, m/s, kg/m^3,
               kg; the latitude and longitude a flat projection around the launch point).
    strict     raise kestro.Error on the checks' warnings instead of issuing KestroWarning.

    Returns the summary line's numbers by name: ending ("landed", ...), time_s, altitude_m,
    latitude_deg, longitude_deg, north_m, east_m, distance_m, inclination_deg, azimuth_deg,
    speed_m_s, mass_kg, drag_coefficient, body_density_kg_m3, initial_mass_kg; with track=True
    the pair (summary, track). Raises kestro.Error when kestro RUN would refuse the scenario
    (the first cause on each line, "FILE:LINE: CAUSE"). The flight runs without the GIL.
    """
    name, text = _scenario_source(scenario, wind)
    summary, findings, rows = _core.fly(name, text, _precision_path(precision), bool(track))
    _report(findings, strict)
    if not track:
        return summary
    return summary, np.ascontiguousarray(rows).view(TRACK_DTYPE).reshape(-1)


def check(scenario, wind=None, precision=None):
    """The findings of ``kestro-check`` on a scenario, as a list of Finding records.

    scenario   a dict of kestro's scenario keys (see fly) or the path of a scenario file
    wind       path of a wind profile to check as if the scenario named it (see fly)
    precision  path of the precision settings; None: ./Kestro.ini as kestro RUN reads it

    Each Finding has file, line (0: the whole file), key, severity ("warning" or "error") and
    text. Raises kestro.Error when the scenario file cannot be opened.
    """
    name, text = _scenario_source(scenario, wind)
    return [Finding(**f) for f in _core.check(name, text, _precision_path(precision))]


# Columns of the field's CSV files that are not floating-point numbers.
_INTEGER_COLUMNS = {"mass_class", "sample", "samples", "landed", "not_landed"}
_TEXT_COLUMNS = {"ending", "label"}
_BOOLEAN_COLUMNS = {"nominal_landed"}


def _table(text):
    """A CSV text of the field's writers (RFC 4180) as a structured array: one field per
    column, named as the column (with its unit); an empty number is NaN."""
    rows = list(csv.reader(io.StringIO(text, newline="")))
    names = rows[0]
    cells = list(zip(*rows[1:])) or [()] * len(names)
    columns, dtype = [], []
    for name, values in zip(names, cells):
        if name in _INTEGER_COLUMNS:
            column = np.array(values, dtype=np.int64)
        elif name in _BOOLEAN_COLUMNS:
            column = np.array([v == "true" for v in values], dtype=bool)
        elif name in _TEXT_COLUMNS:
            column = np.array(values, dtype=str)
        else:
            column = np.array([v if v else "nan" for v in values], dtype=np.float64)
        columns.append(column)
        dtype.append((name, column.dtype))
    table = np.empty(len(rows) - 1, dtype=dtype)
    for name, column in zip(names, columns):
        table[name] = column
    return table


class Field:
    """A flown strewn field (returned by kestro.field).

    impacts    every sample's landing: the columns of impacts.csv (mass_class, sample, mass_kg,
               diameter_mm, ..., latitude_deg, longitude_deg, flight_time_s, impact_speed_m_s,
               ending)
    fallline   one row per mass class: the columns of fallline.csv
    finds      one row per find of the event: the columns of finds.csv
    run        the run record (run.json) as a dict
    warnings   the checks' warnings on the inputs, "FILE:LINE: CAUSE"
    write(folder, force=False, grid=250.0, kml_samples="thin", tile_url=None)  writes the files
               kestro-field writes, byte for byte

    The arrays hold the numbers of the CSV files, rounded as the files round them; each is made
    from the file's text on first use.
    """

    def __init__(self, run):
        self._run = run

    @functools.cached_property
    def impacts(self):
        return _table(self._run.impacts_csv())

    @functools.cached_property
    def fallline(self):
        return _table(self._run.fallline_csv())

    @functools.cached_property
    def finds(self):
        return _table(self._run.finds_csv())

    @functools.cached_property
    def run(self):
        return json.loads(self._run.run_json())

    @property
    def warnings(self):
        return list(self._run.warnings())

    def write(self, folder, force=False, grid=250.0, kml_samples="thin", tile_url=None):
        """Write impacts.csv, fallline.csv, finds.csv, run.json, the maps (GeoJSON, KML) and the
        pictures (PNG, SVG) into `folder`, the same bytes kestro-field writes for the event.

        folder       the folder, replaced at once; one holding anything but an earlier result
                     of kestro-field is refused (kestro.Error) unless `force`
        force        replace the folder's content whatever it is (kestro-field --force)
        grid         m, cell of the probability grid in grid.geojson, 1 to 100000 (--grid)
        kml_samples  draws shown in field.kml: "none", "thin" or "all" (--kml-samples)
        tile_url     online XYZ tiles ({z}/{x}/{y}) that field.html offers as a base layer, off
                     until switched on (--tile-url); None: the page fetches nothing
        """
        self._run.write(os.fspath(folder), bool(force), float(grid), kml_samples,
                        "" if tile_url is None else str(tile_url))


def field(event, threads=None, integrator="adaptive", tolerance=1e-6, physics="seed",
          precision=None, strict=False, dem=None, geoid_undulation=None,
          class_weights="powerlaw", tile_side=1000.0):
    """Fly a strewn field as ``kestro-field`` does and return it as a Field.

    event       path of the event file: a kestro scenario (see fly) with the ensemble keys
                of man kestro-field: massmin, massmax kg; masscount; density kg/m^3; samples
                per class; seed; sigpos m, sigalt m, sigvel m/s, siginc degrees, sigazi
                degrees, sigcw, sigdens, sigwvel fractions, sigwazi degrees, sigtnn K;
                windperrow true/false; windabovetop hold; cubicity, sigcubicity fractions
                (0 sphere to 1 cube, with physics "full" or "drag") or shape sphere|cube;
                tumble (0.5 to 2), sigtumble factors on the frontal area of the same curves;
                air FILE, the sounding's air of kestro-wind --air (physics "full" or
                "atmosphere"); elevation m (height above mean sea level of the zero of alt and the
                wind profile's altitudes); find "lat lon kg label" (degrees, kg); the wind by height:
                windsigma (a file of altitude m and sigma m/s rows) or wind2 (a second
                profile), windcorrelation m. Relative paths in it (the wind profile, air,
                windsigma, wind2) are taken from the working directory, as kestro-field takes
                them.
    threads     threads to fly on, 1 to 1024; None: every core. The results do not depend on it.
    integrator  "adaptive" (Dormand-Prince 5(4)) or "euler" (the kestro RUN loop)
    tolerance   relative tolerance of the adaptive integrator, 1e-14 to 1e-2 (dimensionless)
    physics     "seed" (kestro RUN's model), "full" (standard atmosphere 1976, drag curves,
                wind as a vector, WGS84 gravity, Coriolis, the Earth's curvature; adaptive
                integrator only) or some of those terms,
                "atmosphere,drag,wind,gravity,rotation,curvature", as kestro-field
                --physics
    precision   path of the precision settings; None: ./Kestro.ini when it is a regular file
    strict      raise kestro.Error on the checks' warnings instead of issuing KestroWarning
    dem         path of a digital elevation model the falls end on, as kestro-field --dem: a
                geographic WGS84 raster of heights above mean sea level (the event's elevation
                key gives the height of the zero of alt); adaptive integrator only. None: the
                ground is altitude 0. A void or a point off the raster on a path raises
                kestro.Error naming the file and the point.
    geoid_undulation  m, for a dem of heights above the WGS84 ellipsoid: the geoid height there,
                subtracted from them (as --geoid-undulation); None: heights as given
    class_weights  how the mass classes share the whole event's search regions and tiles:
                "equal", or "powerlaw" / "powerlaw:S" (fragments N(>m) ~ m^-S, 0 <= S <= 5;
                "powerlaw" is S = 0.5), as --class-weights
    tile_side   m, side of a search tile, 10 to 100000 (--tile-side)

    Raises kestro.Error with kestro-field's messages ("FILE:LINE: CAUSE", one per line) when
    the event is refused. The field flies without the GIL.
    """
    if integrator not in ("adaptive", "euler"):
        raise Error(f"integrator '{integrator}': adaptive or euler")
    precision_path = "" if precision is None else os.fspath(precision)
    if threads is not None and not 1 <= int(threads) <= 1024:
        raise Error("threads outside 1 to 1024")
    run = _core.field(os.fspath(event), precision_path, 0 if threads is None else int(threads),
                      integrator, float(tolerance), physics,
                      "" if dem is None else os.fspath(dem),
                      None if geoid_undulation is None else float(geoid_undulation),
                      str(class_weights), float(tile_side))
    found = run.warnings()
    if strict and found:
        raise Error("\n".join(found))
    for line in found:
        _warnings.warn(line, KestroWarning, stacklevel=2)
    return Field(run)


from . import wind  # noqa: E402  (a submodule that needs the names above)
