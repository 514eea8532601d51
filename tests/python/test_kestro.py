# The Python module against the programs: the same falls, fields and files, its errors and its
# threads.
import csv
import math
import shutil
import subprocess
import sys
import threading

import numpy as np
import pytest

import kestro
from conftest import SOURCE


def read_scenario(path):
    """A scenario file as the dict fly() takes (key=value lines)."""
    values = {}
    for line in path.read_text().splitlines():
        key, _, value = line.partition("=")
        values[key.strip()] = value.strip()
    return values


def test_version_is_the_programs(run_program, tmp_path):
    out = run_program("KESTRO_EXECUTABLE", "--version", cwd=tmp_path).stdout
    assert out.strip() == f"kestro {kestro.__version__}"


# Names of the summary line's numbers in the order kestro RUN prints them: the "pdvxm" row,
# then the body density and the initial mass.
SUMMARY_ORDER = ["time_s", "altitude_m", "latitude_deg", "longitude_deg", "north_m", "east_m",
                 "distance_m", "inclination_deg", "azimuth_deg", "speed_m_s", "mass_kg",
                 "drag_coefficient", "body_density_kg_m3", "initial_mass_kg"]


@pytest.mark.parametrize("name", ["stone-1kg.txt", "fragment.txt"])
def test_fall_is_kestro_runs(name, run_program, tmp_path, monkeypatch):
    examples = SOURCE / "examples"
    monkeypatch.chdir(examples)  # the scenario's wind profile is taken from here, as by kestro
    done = run_program("KESTRO_EXECUTABLE", "RUN", examples / name, tmp_path / "track.txt",
                       cwd=examples)
    assert done.returncode == 0, done.stderr
    printed = done.stdout.split()
    assert printed[0] == "SUCCESS"
    numbers = printed[1:]
    assert len(numbers) == len(SUMMARY_ORDER)

    summary, track = kestro.fly(examples / name, track=True)
    assert summary == kestro.fly(read_scenario(examples / name))  # a dict flies the same
    assert summary["ending"] == "landed"
    for key, text in zip(SUMMARY_ORDER, numbers):
        decimals = len(text.partition(".")[2])
        assert abs(summary[key] - float(text)) <= 0.5 * 10.0 ** -decimals * (1 + 1e-9), key
    # One track row per row of kestro's track table (its header line aside), ending at the end.
    rows = (tmp_path / "track.txt").read_text().splitlines()
    assert len(track) == len(rows) - 1
    assert track["time_s"][-1] == summary["time_s"]
    assert track["mass_kg"][-1] == summary["mass_kg"]


def csv_columns(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


# The third case adds a shape, a tumbling factor and a sounding's air, which the module reads
# through the same event reader as the program; the last the search's and the page's choices.
SEARCH_CHOICES = (["--class-weights", "equal", "--tile-side", "400",
                   "--tile-url", "https://tiles.invalid/{z}/{x}/{y}.png"],
                  {"class_weights": "equal", "tile_side": 400},
                  {"tile_url": "https://tiles.invalid/{z}/{x}/{y}.png"})


@pytest.mark.parametrize("physics, keys, choices", [
    ("seed", "", ([], {}, {})), ("full", "", ([], {}, {})),
    ("full", "shape=cube\ntumble=1.3\nsigtumble=0.2\nair=air.txt\n", ([], {}, {})),
    ("seed", "", SEARCH_CHOICES)])
def test_field_is_kestro_fields(physics, keys, choices, small_event, run_program, tmp_path):
    arguments, field_choices, write_choices = choices
    if keys:
        small_event.write_text(small_event.read_text() + keys)
        (tmp_path / "air.txt").write_text(
            "0 290 101000 0.6\n5000 260 54000 nan\n15000 215 12000 0.05\n")
    done = run_program("KESTRO_FIELD_EXECUTABLE", small_event, "-o", tmp_path / "program", "-q",
                       "--threads", "2", "--physics", physics, *arguments, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    result = kestro.field(small_event, threads=2, physics=physics, **field_choices)
    for name, table in [("impacts", result.impacts), ("fallline", result.fallline),
                        ("finds", result.finds)]:
        header, rows = csv_columns(tmp_path / "program" / f"{name}.csv")
        assert list(table.dtype.names) == header
        assert len(table) == len(rows) > 0
        for column, name_ in enumerate(header):
            values = table[name_]
            for row, value in zip(rows, values):
                text = row[column]
                if values.dtype.kind == "f":
                    assert (math.isnan(value) and text == "") or value == float(text), name_
                elif values.dtype.kind == "b":
                    assert text == ("true" if value else "false")
                else:
                    assert str(value) == text, name_
    assert result.run["program"] == "kestro-field"
    assert result.run["version"] == kestro.__version__
    assert result.run.get("physics", {"model": "seed"})["model"] == physics
    assert ("air" in result.run) == bool(keys)

    result.write(tmp_path / "module", **write_choices)
    written = sorted(p.name for p in (tmp_path / "program").iterdir())
    assert sorted(p.name for p in (tmp_path / "module").iterdir()) == written
    for name in written:
        assert (tmp_path / "module" / name).read_bytes() == \
            (tmp_path / "program" / name).read_bytes(), name
    # A folder of someone else's files is not replaced.
    (tmp_path / "mine").mkdir()
    (tmp_path / "mine" / "notes.txt").write_text("mine")
    with pytest.raises(kestro.Error, match=r"mine: holds 'notes.txt'"):
        result.write(tmp_path / "mine")


STONE = read_scenario(SOURCE / "examples" / "stone-1kg.txt")


@pytest.mark.parametrize("call, message", [
    # kestro RUN refuses a body without mass: the line that says so is named.
    (lambda p: kestro.fly({**STONE, "mass": "0"}), r"^<scenario>:\d+: .*mass"),
    (lambda p: kestro.fly(p / "nowhere.txt"), r"nowhere.txt: cannot open"),
    (lambda p: kestro.fly({**STONE, "masss": "2"}, strict=True),
     r"^<scenario>:\d+: unknown key .masss."),
    (lambda p: kestro.fly(STONE, wind=p / "missing-wind.txt", strict=True),
     r"missing-wind.txt"),
    (lambda p: kestro.field(p / "event.txt", threads=1), r"event.txt:\d+: unknown key 'masss'"),
    (lambda p: kestro.field(p / "windless.txt", threads=1), r"missing-wind.txt"),
    (lambda p: kestro.wind.convert(p / "missing-wind.txt"), r"missing-wind.txt: cannot open"),
    (lambda p: kestro.field(p / "event.txt", integrator="rk4"), r"integrator 'rk4'"),
    (lambda p: kestro.field(p / "event.txt", integrator="euler", physics="full"),
     r"Euler loop flies the seed model only"),
    (lambda p: kestro.field(p / "plain.txt", threads=1, dem=p / "fragment-wind.txt"),
     r"fragment-wind.txt: not a raster GDAL can open"),
    (lambda p: kestro.field(p / "plain.txt", class_weights="lognormal"),
     r"class_weights needs equal, powerlaw"),
    (lambda p: kestro.field(p / "plain.txt", tile_side=5), r"tile_side outside 10 to 100000 m"),
])
def test_errors_raise_the_programs_message(call, message, small_event):
    folder = small_event.parent
    text = small_event.read_text()
    small_event.write_text(text + "masss=2\n")
    (folder / "windless.txt").write_text(text.replace("fragment-wind.txt", "missing-wind.txt"))
    (folder / "plain.txt").write_text(text)
    with pytest.raises(kestro.Error, match=message) as raised:
        call(folder)
    assert isinstance(raised.value, ValueError)


@pytest.mark.skipif(shutil.which("gdal_create") is None, reason="needs GDAL's gdal_create")
def test_field_ends_on_a_dem(small_event, tmp_path):
    plane = tmp_path / "plane.tif"
    subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", "100", "100", "-ot", "Float32",
                    "-burn", "300", "-a_srs", "EPSG:4326", "-a_ullr", "137", "-29", "138", "-30",
                    plane], check=True)
    over = kestro.field(small_event, threads=2, physics="full", dem=plane)
    assert over.run["ground"]["dem"] == str(plane)
    plain = kestro.field(small_event, threads=2, physics="full")
    assert over.impacts.tobytes() != plain.impacts.tobytes()


def test_warnings_and_findings():
    with pytest.warns(kestro.KestroWarning, match=r"<scenario>:\d+: unknown key .masss."):
        summary = kestro.fly({**STONE, "masss": "2"})
    assert summary == kestro.fly(STONE)  # the misspelt key is ignored, as kestro RUN ignores it
    findings = kestro.check({**STONE, "masss": "2"})
    assert [(f.file, f.key, f.severity) for f in findings] == [("<scenario>", "", "warning")]
    assert findings[0].line == len(STONE) + 1
    assert kestro.check(STONE) == []


def test_wind_convert_is_kestro_winds(run_program, tmp_path):
    sounding = SOURCE / "tests" / "wind" / "data" / "wyoming-sterling.txt"
    done = run_program("KESTRO_WIND_EXECUTABLE", sounding, "-o", tmp_path / "profile.txt",
                       cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    profile = kestro.wind.convert(sounding)
    assert profile.text == (tmp_path / "profile.txt").read_text()
    assert f"tnn={profile.tnn:.1f}" in done.stderr
    table = np.loadtxt(tmp_path / "profile.txt", ndmin=2)
    assert len(profile.rows) == len(table)
    assert np.allclose(profile.rows["altitude_m"], table[:, 0], rtol=0, atol=0.006)
    assert np.allclose(profile.rows["speed_m_s"], table[:, 2], rtol=0, atol=0.006)


def test_fields_fly_side_by_side(small_event):
    alone = kestro.field(small_event, threads=1).impacts
    results = [None, None]

    def fly(slot):
        results[slot] = kestro.field(small_event, threads=1).impacts

    threads = [threading.Thread(target=fly, args=(slot,)) for slot in (0, 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        assert result.tobytes() == alone.tobytes()


def test_example_draws_the_field(tmp_path):
    picture = tmp_path / "field.png"
    done = subprocess.run([sys.executable, SOURCE / "examples" / "field_from_python.py", picture],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert picture.read_bytes().startswith(b"\x89PNG")
