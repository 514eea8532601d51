#!/usr/bin/env python3
"""Flies both validation events with the seed model, each sounder term on its own and the full
model, and prints for the find's mass class how far the nominal landing moves from the seed
model's, how far it lies from the find, and the find's distance from the class mean in sigmas.

    scripts/physics-terms.py [BUILD_FOLDER]     (default build/release)
"""
import csv
import math
import subprocess
import sys
import tempfile
from pathlib import Path

root = Path(__file__).resolve().parent.parent
build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build/release").resolve()
field = build / "kestro-field"
models = ["seed", "atmosphere", "drag", "wind", "gravity", "rotation", "curvature", "full"]

print(f"{'event':11s}{'model':11s}{'shift (m)':>10s}{'to find (m)':>13s}{'sigmas':>8s}")
with tempfile.TemporaryDirectory() as work:
    for event in ["murrili", "winchcombe"]:
        folder = root / "validation" / event
        results = {}
        for model in models:
            out = Path(work) / f"{event}-{model}"
            subprocess.run([str(field), "event.txt", "-o", str(out), "-q", "--physics", model],
                           cwd=folder, check=True, stderr=subprocess.DEVNULL)
            find = next(csv.DictReader(open(out / "finds.csv")))
            line = list(csv.DictReader(open(out / "fallline.csv")))[int(find["mass_class"])]
            results[model] = (float(line["nominal_north_m"]), float(line["nominal_east_m"]),
                              float(find["to_nominal_m"]), float(find["sigmas"]))
        north0, east0 = results["seed"][:2]
        for model, (north, east, to_find, sigmas) in results.items():
            shift = math.hypot(north - north0, east - east0)
            print(f"{event:11s}{model:11s}{shift:10.1f}{to_find:13.1f}{sigmas:8.2f}")
