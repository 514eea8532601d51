#!/usr/bin/env python3
"""Flies both validation events with the seed model, each sounder term on its own, the full
model, the full model with the sources' own air and ground height, and that model with the
uncertainties the physics adds (stated below, before any comparison), and prints for the find's
mass class how far the nominal landing moves from the seed model's, how far it lies from the
find, and the find's distance from the class mean in sigmas.

    scripts/physics-terms.py [BUILD_FOLDER]     (default build/release)

The events are flown from copies, with these keys added where a row says so:
  air       air=air.txt: the source profile's temperature, pressure and humidity
            (kestro-wind SOURCE.csv --ground G --air air.txt, validation/README.md)
  ground    elevation=G: the sources' ground height above sea level (-15 m, 300 m)
  shape     cubicity=0.5, sigcubicity=0.29: a stone between sphere and cube, uniform over the
            whole range (1/sqrt(12)); no source states the shape
  tumbling  sigtumble=0.25: the frontal-area spread a published strewn-field tool draws
  wind      windsigma (2 m/s in each component at every height), windcorrelation=2000:
            an assumed short-range forecast wind error, not a figure of either sounding
"""
import csv
import math
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

root = Path(__file__).resolve().parent.parent
build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/release").resolve()
field = build / "kestro-field"
ground = {"murrili": -15, "winchcombe": 300}
uncertain = ["cubicity=0.5", "sigcubicity=0.29", "sigtumble=0.25", "windsigma=sigma.txt",
             "windcorrelation=2000"]
# (label, --physics, extra event lines)
rows = [("seed", "seed", []),
        ("atmosphere", "atmosphere", []),
        ("drag", "drag", []),
        ("drag, cube", "drag", ["shape=cube"]),
        ("wind", "wind", []),
        ("gravity", "gravity", []),
        ("rotation", "rotation", []),
        ("curvature", "curvature", []),
        ("atmosphere, sounding", "atmosphere", ["air=air.txt"]),
        ("full", "full", []),
        ("full, ground", "full", ["elevation={g}"]),
        ("full, sounding, ground", "full", ["air=air.txt", "elevation={g}"]),
        ("seed, wind sigma", "seed", ["windsigma=sigma.txt", "windcorrelation=2000"]),
        ("full+, uncertain sphere", "full", ["air=air.txt", "elevation={g}"] + uncertain[2:]),
        ("full+, uncertain", "full", ["air=air.txt", "elevation={g}"] + uncertain)]

print(f"{'event':11s}{'model':26s}{'shift (m)':>10s}{'to find (m)':>13s}{'sigmas':>8s}")
with tempfile.TemporaryDirectory() as work:
    for event in ["murrili", "winchcombe"]:
        folder = Path(work) / event
        shutil.copytree(root / "validation" / event, folder)
        (folder / "sigma.txt").write_text("0 2\n")
        base = (folder / "event.txt").read_text()
        results = {}
        for label, physics, extra in rows:
            lines = [line.format(g=ground[event]) for line in extra]
            (folder / "ev.txt").write_text(base + "".join(line + "\n" for line in lines))
            out = Path(work) / f"{event}-{len(results)}"
            subprocess.run([str(field), "ev.txt", "-o", str(out), "-q", "--physics", physics],
                           cwd=folder, check=True, stderr=subprocess.DEVNULL)
            find = next(csv.DictReader(open(out / "finds.csv")))
            line = list(csv.DictReader(open(out / "fallline.csv")))[int(find["mass_class"])]
            results[label] = (float(line["nominal_north_m"]), float(line["nominal_east_m"]),
                              float(find["to_nominal_m"]), float(find["sigmas"]))
        north0, east0 = results["seed"][:2]
        for label, (north, east, to_find, sigmas) in results.items():
            shift = math.hypot(north - north0, east - east0)
            print(f"{event:11s}{label:26s}{shift:10.1f}{to_find:13.1f}{sigmas:8.2f}")
