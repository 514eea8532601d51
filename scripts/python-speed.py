#!/usr/bin/env python3
"""CPU time of one strewn field of 10^5 falls, flown by kestro-field and from Python.

    PYTHONPATH=build/release/python python3 scripts/python-speed.py [BUILD_DIR] [THREADS] [ROUNDS]

The field is the bundled event (examples/strewn-field.txt) with 10 mass classes of 9 999
samples, each class with its nominal fall: 100 000 falls. kestro-field flies it with
--shard 1/1, which flies every sample and writes only the small shard files (no statistics,
maps or pictures); kestro.field() flies it and gathers the report, writing nothing. Each is run
ROUNDS times (default 3), alternating; the least CPU time (user + system, every thread) of each
is printed, and the speed of Python as a percentage of kestro-field's.
"""
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parents[1]
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build" / "release").resolve()
threads = int(sys.argv[2]) if len(sys.argv) > 2 else 2
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
sys.path.insert(0, str(build / "python"))
import kestro  # noqa: E402


def cpu(who):
    usage = resource.getrusage(who)
    return usage.ru_utime + usage.ru_stime


with tempfile.TemporaryDirectory() as work:
    work = pathlib.Path(work)
    shutil.copy(root / "examples" / "fragment-wind.txt", work)
    text = (root / "examples" / "strewn-field.txt").read_text()
    text = text.replace("samples=100", "samples=9999")
    (work / "event.txt").write_text(text)
    os.chdir(work)
    program, module = [], []
    for round_ in range(rounds):
        before = cpu(resource.RUSAGE_CHILDREN)
        subprocess.run([str(build / "kestro-field"), "event.txt", "-o", f"shard{round_}", "-q",
                        "--shard", "1/1", "--threads", str(threads)], check=True)
        program.append(cpu(resource.RUSAGE_CHILDREN) - before)
        before = cpu(resource.RUSAGE_SELF)
        field = kestro.field("event.txt", threads=threads)
        module.append(cpu(resource.RUSAGE_SELF) - before)
        del field
    falls = 10 * 10000
    print(f"falls: {falls}, threads: {threads}, rounds: {rounds}")
    print(f"kestro-field --shard 1/1: {min(program):.2f} s CPU (all: "
          + ", ".join(f"{t:.2f}" for t in program) + ")")
    print(f"kestro.field():           {min(module):.2f} s CPU (all: "
          + ", ".join(f"{t:.2f}" for t in module) + ")")
    print(f"Python's speed: {100 * min(program) / min(module):.1f} % of kestro-field's")
