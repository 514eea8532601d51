#!/usr/bin/env python3
"""The convergence study of the adaptive integrator: for each case, the landing of the Euler
loop at 10 and 1 ms (through `kestro RUN`) and of the adaptive integrator at tolerances 1e-4 ...
1e-13, with force evaluations and time per fall, against a reference (the adaptive integrator at
1e-12), cross-checked by the Richardson extrapolation of Euler runs at 1 ms ... 1/16 ms. Prints
the README's table (Markdown) on standard output.

    scripts/convergence.py [--build build/bench]
    scripts/convergence.py --random [--seed 20] [--build build/bench] [--no-build]

The recovered falls are flown from their folders under validation/ (their wind profile paths are
relative to them).

--random: the random study instead. Draws 150 scenarios from the seed (110 ordinary stones, 20
fluffy bodies, 20 slow near-vertical ones; every other one under a constant wind, the rest under
a wind profile of 20 to 200 rows), flies each with Euler at 1 ms and the adaptive integrator at
1e-4 ... 1e-11 (the reference), cross-checks the reference on every tenth scenario by the
three-level Richardson extrapolation of Euler runs at 1/4, 1/8 and 1/16 ms, and prints the
distribution of the landing error and of the force evaluations per fall by tolerance and by kind.
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile
import time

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
    parser.add_argument("--random", action="store_true", help="the random study")
    parser.add_argument("--seed", type=int, default=20, help="of the random study's scenarios")
    parser.add_argument("--no-build", action="store_true", help="use the build folder as it is")
    parser.add_argument("--physics", choices=["seed", "full"], default="seed",
                        help="of the random study: full flies the adaptive integrator alone")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if not args.no_build:
        build(args.build)
    if args.random:
        random_study(os.path.join(args.build, "bench", "kestro_convergence"), args.seed,
                     args.physics == "full")
        return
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


# The random study's draws. Masses are log-uniform; a stone's diameter follows from its mass and
# density; inc is the angle below the horizontal (90 straight down), azi where it comes from.
ORDINARY, FLUFFY, SLOW = "ordinary", "fluffy", "slow"
KINDS = [(ORDINARY, 110), (FLUFFY, 20), (SLOW, 20)]
TOLERANCES = ["1e-%d" % e for e in range(4, 12)]
REFERENCE = "1e-11"
DEFAULT = "1e-6"


def log_uniform(rng, low, high):
    return math.exp(rng.uniform(math.log(low), math.log(high)))


def draw_body(rng, kind):
    if kind == ORDINARY:
        body = dict(alt=rng.uniform(15000, 40000), vel=rng.uniform(2000, 5000),
                    inc=rng.uniform(15, 75), mass=log_uniform(rng, 0.005, 20),
                    density=rng.uniform(3000, 3700))
        body["loss"] = 0.0 if rng.random() < 0.5 else rng.uniform(10, 80)
    elif kind == FLUFFY:
        body = dict(alt=rng.uniform(15000, 40000), vel=rng.uniform(2000, 5000),
                    inc=rng.uniform(15, 75), mass=log_uniform(rng, 0.01, 2),
                    density=rng.uniform(300, 1000), loss=rng.uniform(0, 60))
    else:
        body = dict(alt=rng.uniform(10000, 30000), vel=rng.uniform(50, 500),
                    inc=rng.uniform(75, 90), mass=log_uniform(rng, 0.01, 10),
                    density=rng.uniform(3000, 3700), loss=0.0)
    body["azi"] = rng.uniform(0, 360)
    body["dia"] = 1000.0 * (6.0 * body["mass"] / (math.pi * body["density"])) ** (1.0 / 3.0)
    return body


def draw_profile(rng, count, top):
    """`count` rows from 0 m to above `top` at uneven spacing, the wind's direction and speed
    wandering from row to row as in a sounding."""
    gaps = [rng.uniform(0.3, 1.7) for _ in range(count - 1)]
    scale = rng.uniform(1.02, 1.3) * top / sum(gaps)
    rows, altitude = [], 0.0
    azimuth, speed = rng.uniform(0, 360), rng.uniform(0, 15)
    for i in range(count):
        rows.append("%.1f %.2f %.2f 250.0" % (altitude, azimuth % 360.0, speed))
        if i < count - 1:
            altitude += gaps[i] * scale
            azimuth += rng.gauss(0, 8)
            speed = min(80.0, abs(speed + rng.gauss(0.4, 3)))
    return rows


def draw_scenarios(seed):
    """The study's scenarios: a list of (number, kind, wind, rows, start altitude, lines, profile
    lines or None), the same for the same seed."""
    rng = random.Random(seed)
    scenarios = []
    for kind, count in KINDS:
        for i in range(count):
            body = draw_body(rng, kind)
            lines = ["lat=%.4f" % rng.uniform(-60, 60), "lon=%.4f" % rng.uniform(-180, 180)]
            lines += ["%s=%.6g" % (key, body[key]) for key in
                      ("alt", "vel", "inc", "azi", "mass", "dia", "loss")]
            lines.append("cwx=true")
            profile = None
            if i % 2 == 0:
                lines += ["wazi=%.1f" % rng.uniform(0, 360), "wvel=%.2f" % rng.uniform(0, 40)]
                wind = "constant wind"
                rows = 0
            else:
                rows = rng.randint(20, 200)
                profile = draw_profile(rng, rows, body["alt"])
                lines += ["wdata=true", "atmfile=wind-%d.txt" % len(scenarios)]
                wind = "profile of %d-%d rows" % bucket(rows)
            scenarios.append((len(scenarios), kind, wind, rows, body["alt"], lines, profile))
    return scenarios


def bucket(rows):
    for low, high in ((20, 79), (80, 139), (140, 200)):
        if low <= rows <= high:
            return low, high
    return rows, rows


def quantile(values, q):
    """The nearest-rank quantile of the values."""
    ordered = sorted(values)
    return ordered[max(0, int(math.ceil(q * len(ordered))) - 1)]


def random_study(driver, seed, full_physics=False):
    started = time.time()
    scenarios = draw_scenarios(seed)
    results = []  # (scenario, rows by (method, parameter))
    with tempfile.TemporaryDirectory() as scratch:
        # The falls may be long (a fluffy body near its terminal speed): a time limit of 2 hours
        # rather than the default half hour, so that all of them land.
        ini = os.path.join(scratch, "Kestro.ini")
        with open(ini, "w") as out:
            out.write("tmax=7200\n")
        for scenario in scenarios:
            number, _, _, _, _, lines, profile = scenario
            name = os.path.join(scratch, "scenario-%d.txt" % number)
            with open(name, "w") as out:
                out.write("\n".join(lines) + "\n")
            if profile is not None:
                with open(os.path.join(scratch, "wind-%d.txt" % number), "w") as out:
                    out.write("\n".join(profile) + "\n")
            options = ["--quick"] if number % 10 == 0 else ["--quick", "--no-richardson"]
            if full_physics:
                options.append("--full-physics")
            out = subprocess.run([driver] + options + [name, ini], cwd=scratch, check=True,
                                 capture_output=True, text=True).stdout.splitlines()
            header = out[0].split("\t")
            rows = [dict(zip(header, line.split("\t"))) for line in out[1:]]
            by_key = {(r["method"], r["parameter"]): r for r in rows}
            if by_key[("adaptive", REFERENCE)]["ending"] != "landed":
                fail("scenario %d does not land: %s" % (number, "; ".join(lines)))
            results.append((scenario, by_key))
    elapsed = time.time() - started

    def off(by_key, method, parameter):
        return float(by_key[(method, parameter)]["off_m"])

    def evaluations(by_key, method, parameter):
        return int(by_key[(method, parameter)]["evaluations"])

    def metres(value):
        if value == 0:
            return "0"
        if value < 0.001:
            return "%.1g" % value
        return "%.2g" % value if value < 0.1 else "%.3g" % value

    print("Random study: seed %d, %d scenarios (%s), flown in %.0f s of wall-clock time." %
          (seed, len(results), ", ".join("%d %s" % (n, k) for k, n in KINDS), elapsed))
    print()
    if full_physics:
        # The full model: the adaptive integrator against itself at the reference tolerance.
        print("Full physics: landing error against the adaptive integrator at %s (metres):" %
              REFERENCE)
        print()
        print("| Tolerance | median | 95 % | worst |")
        print("|---|---|---|---|")
        for parameter in TOLERANCES[:-1]:
            errors = [off(k, "adaptive", parameter) for _, k in results]
            print("| %s | %s | %s | %s |" % (parameter, metres(quantile(errors, 0.5)),
                                             metres(quantile(errors, 0.95)), metres(max(errors))))
        return
    print("Landing error against the adaptive integrator at %s, over all scenarios (metres), and "
          "force evaluations per fall:" % REFERENCE)
    print()
    print("| Method | median | 95 % | worst | fall from the decade before (median, 95 %) | "
          "evaluations (median, 95 %, most) |")
    print("|---|---|---|---|---|---|")
    previous = None
    for method, parameter in [("euler", "1ms")] + [("adaptive", t) for t in TOLERANCES[:-1]]:
        errors = [off(k, method, parameter) for _, k in results]
        counts = [evaluations(k, method, parameter) for _, k in results]
        median, high, worst = quantile(errors, 0.5), quantile(errors, 0.95), max(errors)
        ratio = ""
        if method == "adaptive" and previous is not None:
            ratio = "%.1f×, %.1f×" % (previous[0] / median if median else float("inf"),
                                      previous[1] / high if high else float("inf"))
        if method == "adaptive":
            previous = (median, high)
        label = "Euler 1 ms (`kestro RUN`)" if method == "euler" else "adaptive " + parameter
        if parameter == DEFAULT:
            label = "**%s (default)**" % label
        print("| %s | %s | %s | %s | %s | %d, %d, %d |" %
              (label, metres(median), metres(high), metres(worst), ratio, quantile(counts, 0.5), quantile(counts, 0.95), max(counts)))
    print()

    groups = []
    for kind, _ in KINDS:
        groups.append((kind + " bodies", lambda s, kind=kind: s[1] == kind))
    for wind in ["constant wind"] + ["profile of %d-%d rows" % b for b in
                                     ((20, 79), (80, 139), (140, 200))]:
        groups.append((wind, lambda s, wind=wind: s[2] == wind))
    for low, high in ((15, 22), (22, 30), (30, 40)):
        groups.append(("ordinary, start %d-%d km" % (low, high),
                       lambda s, low=low, high=high:
                       s[1] == ORDINARY and low * 1000 <= s[4] <= high * 1000))
    print("By kind: landing error at the default tolerance %s and of Euler at 1 ms (median, 95 %%, "
          "worst, metres), and force evaluations per fall at %s (median, most):" %
          (DEFAULT, DEFAULT))
    print()
    print("| Kind | falls | adaptive %s | evaluations | Euler 1 ms |" % DEFAULT)
    print("|---|---|---|---|---|")
    for label, keep in groups:
        chosen = [k for s, k in results if keep(s)]
        if not chosen:
            continue
        adaptive = [off(k, "adaptive", DEFAULT) for k in chosen]
        euler = [off(k, "euler", "1ms") for k in chosen]
        counts = [evaluations(k, "adaptive", DEFAULT) for k in chosen]
        print("| %s | %d | %s, %s, %s | %d, %d | %s, %s, %s |" %
              (label, len(chosen), metres(quantile(adaptive, 0.5)),
               metres(quantile(adaptive, 0.95)), metres(max(adaptive)), quantile(counts, 0.5),
               max(counts), metres(quantile(euler, 0.5)), metres(quantile(euler, 0.95)),
               metres(max(euler))))
    print()

    print("By tolerance and kind: the 95 % and the worst landing error (metres):")
    print()
    print("| Tolerance | " + " | ".join(label for label, _ in groups[:7]) + " |")
    print("|---|" + "---|" * 7)
    for tolerance in TOLERANCES[:-1]:
        cells = []
        for _, keep in groups[:7]:
            errors = [off(k, "adaptive", tolerance) for s, k in results if keep(s)]
            cells.append("%s, %s" % (metres(quantile(errors, 0.95)), metres(max(errors))))
        print("| %s | %s |" % (tolerance, " | ".join(cells)))
    print()

    checked = [(s, k) for s, k in results if ("richardson2", "0.25ms") in k]
    distances = [off(k, "richardson2", "0.25ms") for _, k in checked]
    print("Cross-check of the reference on %d scenarios (every tenth): the three-level Richardson "
          "extrapolation of Euler's landing at 1/4, 1/8 and 1/16 ms lies %s m (median) and at "
          "most %s m from it." % (len(checked), metres(quantile(distances, 0.5)),
                                  metres(max(distances))))
    worst_number = max(results, key=lambda r: off(r[1], "adaptive", DEFAULT))[0]
    print()
    print("Worst at the default tolerance: scenario %d (%s, %s): %s." %
          (worst_number[0], worst_number[1], worst_number[2], "; ".join(worst_number[5])))


def default_tolerance(results):
    return [r["parameter"] for r in results[0][1] if r["method"] == "adaptive-default"][0]


def half_label(parameter):
    return "%gms" % (2 * float(parameter[:-2]))


if __name__ == "__main__":
    main()
