#!/usr/bin/env bash
# Peak resident memory of kestro-field against the number of samples, and the bytes a sample
# costs beyond a field without samples: the figures behind kestro-field's memory estimate.
#
#   scripts/field-memory.sh [KESTRO_FIELD] [FALLS...]     (default: build/release/kestro-field,
#                                                          100000 and 1000000 falls)
#
# Flies the bundled example (10 mass classes) under its constant wind instead of its profile
# (faster; the memory is the same), with samples = FALLS / 10 - 1, on every core, and reads the
# peak resident set (getrusage's ru_maxrss, through GNU time's %M) of each run. Prints one line a
# run: falls, peak MB, bytes a sample above the run without samples, and the program's estimate.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/release/kestro-field}")"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100000 1000000)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

peak() {  # peak FALLS: prints the peak resident KB of a run of FALLS falls
  local samples=$(( $1 / 10 - 1 ))
  sed -e "s/^samples=.*/samples=$samples/" -e 's/^wdata=.*/wdata=false/' -e '/^atmfile=/d' \
    examples/strewn-field.txt >"$work/event.txt"
  /usr/bin/time -f "%M" -o "$work/time.txt" "$program" "$work/event.txt" -q -o "$work/out" \
    --force >/dev/null 2>&1
  cat "$work/time.txt"
}

base=$(peak 10)
printf "%10s  %10s  %16s  %12s\n" falls "peak MB" "bytes/sample" estimate
for falls in "${counts[@]}"; do
  kb=$(peak "$falls")
  # The program's estimate: what --max-memory is compared with.
  estimate=$( ("$program" "$work/event.txt" -q -o "$work/refused" --max-memory 1k 2>&1 || true) |
    sed -n 's/.*needs about \([0-9.]* [kMG]B\).*/\1/p')
  awk -v f="$falls" -v kb="$kb" -v base="$base" -v e="$estimate" 'BEGIN {
    printf "%10d  %10.1f  %16.0f  %12s\n", f, kb / 1024, (kb - base) * 1024 / f, e }'
done
printf "(a field of 10 falls: %.1f MB)\n" "$(awk -v b="$base" 'BEGIN { print b / 1024 }')"
