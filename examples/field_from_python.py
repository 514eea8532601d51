#!/usr/bin/env python3
"""Flies the bundled strewn field (strewn-field.txt) from Python and draws the landings.

    python3 examples/field_from_python.py [PICTURE.png]

Needs the module kestro (README, "From Python") and matplotlib (Debian: python3-matplotlib).
The picture shows every sample's landing north and east of the start, coloured by its start
mass, with the nominal landing of each mass class and the finds.
"""
import os
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import kestro  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
picture = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "field_from_python.png").resolve()
os.chdir(here)  # the event names its wind profile relative to the working folder

field = kestro.field("strewn-field.txt")
impacts = field.impacts[field.impacts["ending"] == "landed"]
classes = field.fallline

figure, axes = plt.subplots(figsize=(8, 7))
points = axes.scatter(impacts["east_m"] / 1000, impacts["north_m"] / 1000, s=4,
                      c=np.log10(impacts["mass_kg"]), cmap="viridis")
axes.plot(classes["nominal_east_m"] / 1000, classes["nominal_north_m"] / 1000, "k.-", lw=1,
          label="nominal landing per mass class")
if len(field.finds):
    axes.plot(field.finds["east_m"] / 1000, field.finds["north_m"] / 1000, "r*", ms=12,
              label="finds")
figure.colorbar(points, label="log10 start mass (kg)")
axes.set_xlabel("east of the start (km)")
axes.set_ylabel("north of the start (km)")
axes.set_aspect("equal")
axes.set_title(f"{field.run['event']['name']}: {len(impacts)} of {len(field.impacts)} landed")
axes.legend(loc="best")
figure.savefig(picture, dpi=120)
print(picture)
