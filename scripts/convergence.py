#!/usr/bin/env python3
"""The convergence study of the adaptive integrator: for each case, the landing of the Euler
loop at 10 and 1 ms (through `kestro RUN`) and of the adaptive integrator at tolerances 1e-4 ...
1e-13, with force evaluations and time per fall, against a reference (the adaptive integrator at
1e-12), cross-checked by the Richardson extrapolation of Euler runs at 1 ms ... 1/16 ms. Prints
the README's table (Markdown) on standard output.

    scripts/convergence.py [--build build/bench]

The recovered falls are flown from their folders under validation/ (their wind profile paths are
relative to them).
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STUDY = os.path.join(ROOT, "bench", "convergence")


def fail(message):
    sys.stderr.write("convergence.py: ERROR: " + message + "\n")
    sys.exit(1)


def build(folder):
    subprocess.run(["cmake", "--preset", "bench", "-B", folder], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "-j", "2", "--target", "kestro",
                    "kestro_convergence"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def driver_rows(driver, scenario, workdir):
    out = subprocess.run([driver, scenario], cwd=workdir, check=True, capture_output=True,
                         text=True).stdout.splitlines()
    header = out[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in out[1:]]


def kestro_landing(kestro, scenario, workdir, coarse):
    """North and east of `kestro RUN` (fields 6 and 7 of the summary line)."""
    with tempfile.TemporaryDirectory() as scratch:
        # Kestro.ini is read from the working directory: fly from a copy of the case's folder
        # contents in a scratch folder, so that no file of the case is touched.
        for name in os.listdir(workdir):
            source = os.path.join(workdir, name)
            if os.path.isfile(source):
                os.symlink(source, os.path.join(scratch, name))
        with open(os.path.join(scratch, "Kestro.ini"), "w") as ini:
            ini.write("hpdt=false\n" if coarse else "hpdt=true\n")
        track = os.path.join(scratch, "track.txt")
        result = subprocess.run([kestro, "RUN", os.path.basename(scenario), track], cwd=scratch,
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail("kestro RUN %s ended with status %d" % (scenario, result.returncode))
        fields = result.stdout.strip().split("\t")
        return float(fields[5]), float(fields[6])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    args = parser.parse_args()
    build(args.build)
    driver = os.path.join(args.build, "bench", "kestro_convergence")
    kestro = os.path.join(args.build, "kestro")

    cases = [
        ("1 kg from 30 km at 3 km/s", STUDY, "typical.txt"),
        ("10 g, 50 % loss, 200-row wind profile", STUDY, "ablating.txt"),
        ("0.04 g near terminal speed, 905 s", STUDY, "light.txt"),
    ]
    for title, event in (("Murrili (2015)", "murrili"), ("Winchcombe (2021)", "winchcombe")):
        cases.append((title, os.path.join(ROOT, "validation", event), "event.txt"))

    results = []
    for title, folder, name in cases:
        rows = driver_rows(driver, os.path.join(folder, name), folder)
        by_key = {(r["method"], r["parameter"]): r for r in rows}
        # The driver's Euler landings are flown through the same seam as `kestro RUN`; the
        # program's own summary line must say the same to its two decimals.
        for coarse, key in ((True, "10ms"), (False, "1ms")):
            north, east = kestro_landing(kestro, name, folder, coarse)
            row = by_key[("euler", key)]
            if abs(north - float(row["north_m"])) > 0.006 or abs(east - float(row["east_m"])) > 0.006:
                fail("%s: kestro RUN at %s lands at %.2f %.2f, the driver at %s %s" %
                     (title, key, north, east, row["north_m"], row["east_m"]))
        results.append((title, rows, by_key))

    def metres(value):
        value = float(value)
        if value == 0:
            return "0"
        return "%.2g" % value if value < 0.01 else "%.3f" % value

    def micro(value):
        return "%.0f" % float(value)

    titles = [title for title, _, _ in results]
    print("Landing off the reference in metres, and force evaluations per fall:")
    print()
    print("| Method | " + " | ".join(titles) + " |")
    print("|---|" + "---|" * len(titles))
    methods = [("euler", "10ms", "Euler 10 ms (`kestro RUN`, `hpdt=false`)"),
               ("euler", "1ms", "Euler 1 ms (`kestro RUN`)")]
    methods += [("adaptive", "1e-%d" % e, "adaptive 1e-%d" % e) for e in range(4, 14)]
    for method, parameter, label in methods:
        if parameter == "1e-12":
            label += " (reference)"
        if method == "adaptive" and parameter == default_tolerance(results):
            label = "**" + label + " (default)**"
        cells = []
        for _, _, by_key in results:
            r = by_key[(method, parameter)]
            cells.append("%s m · %s" % (metres(r["off_m"]), r["evaluations"]))
        print("| %s | %s |" % (label, " | ".join(cells)))
    print()
    print("At the default tolerance, with steps ended at the kinks (wind rows, Mach kink) and "
          "through them; processor time per fall, against Euler at 1 ms:")
    print()
    print("| | " + " | ".join(titles) + " |")
    print("|---|" + "---|" * len(titles))
    lines = [
        ("steps ended at the kinks", lambda k: k[("adaptive-default", default_tolerance(results))],
         lambda r: "%s m · %s evaluations · %s rejected · %s kink stops" %
         (metres(r["off_m"]), r["evaluations"], r["rejected"], r["kink_stops"])),
        ("steps through the kinks",
         lambda k: k[("adaptive-through-kinks", default_tolerance(results))],
         lambda r: "%s m · %s evaluations · %s rejected" %
         (metres(r["off_m"]), r["evaluations"], r["rejected"])),
        ("time per fall, adaptive default", lambda k: k[("adaptive-default",
                                                         default_tolerance(results))],
         lambda r: "%s µs" % micro(r["us_per_fall"])),
        ("time per fall, Euler 1 ms", lambda k: k[("euler", "1ms")],
         lambda r: "%s µs" % micro(r["us_per_fall"])),
        ("landing time (Euler 1 ms)", lambda k: k[("euler", "1ms")],
         lambda r: "%.1f s" % float(r["time_s"])),
    ]
    for label, pick, show in lines:
        print("| %s | %s |" % (label, " | ".join(show(pick(k)) for _, _, k in results)))
    print()
    print("Cross-check of the reference: Euler's landing (its polygon's crossing of altitude 0) "
          "at 1, 1/2, ... 1/16 ms, extrapolated as 2 L(dt/2) - L(dt):")
    print()
    print("| Extrapolated from | " + " | ".join(titles) + " |")
    print("|---|" + "---|" * len(titles))
    parameters = [r["parameter"] for r in results[0][1] if r["method"] == "richardson"]
    for parameter in parameters:
        cells = [metres(k[("richardson", parameter)]["off_m"]) + " m" for _, _, k in results]
        print("| %s and %s | %s |" % (half_label(parameter), parameter, " | ".join(cells)))


def default_tolerance(results):
    return [r["parameter"] for r in results[0][1] if r["method"] == "adaptive-default"][0]


def half_label(parameter):
    return "%gms" % (2 * float(parameter[:-2]))


if __name__ == "__main__":
    main()
