#!/usr/bin/env bash
# A strewn field of a million landings end to end: flying, statistics, regions, tiles and every
# output, then an update of it from a find. Prints the wall and processor time and the peak
# resident memory of each run (GNU time), the size of every file written, and the program's own
# memory estimate.
#
#   scripts/field-scale.sh [KESTRO_FIELD] [SAMPLES]   (default: build/release/kestro-field, 99999)
#
# The event is the bundled example (10 mass classes under its 31-row wind profile, the adaptive
# integrator and the seed model) with SAMPLES Monte Carlo samples a class: 99999 gives 10 x 100 000
# = 1 000 000 landings. It runs on every core; on a machine shared with other work the wall time
# shows the share of the cores the run got, the processor time does not.
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/release/kestro-field}")"
samples="${2:-99999}"
[ -x /usr/bin/time ] || { echo "field-scale.sh: needs GNU time (apt-get install time)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sed -e "s/^samples=.*/samples=$samples/" -e "s|^atmfile=.*|atmfile=$(pwd)/examples/fragment-wind.txt|" \
  examples/strewn-field.txt >"$work/event.txt"
falls=$(( (samples + 1) * 10 ))
echo "== kestro-field: $falls landings (10 classes x $((samples + 1))), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
estimate=$( ("$program" "$work/event.txt" -q -o "$work/refused" --max-memory 1k 2>&1 || true) |
  sed -n 's/.*needs about \([0-9.]* [kMG]B\).*/\1/p')
/usr/bin/time -f "%e %U %S %M" -o "$work/field.time" "$program" "$work/event.txt" -o "$work/field" -q
read -r wall user sys kb <"$work/field.time"
awk -v w="$wall" -v u="$user" -v s="$sys" -v k="$kb" -v e="$estimate" 'BEGIN {
  printf "wall %.1f s, processor %.1f s (user %.1f + system %.1f), peak resident %.0f MB, estimate %s\n",
    w, u + s, u, s, k / 1024, e }'
(cd "$work/field" && ls -l | awk 'NR > 1 { printf "  %-16s %10.2f MB\n", $9, $5 / 1048576 }')

echo "== kestro-field update with the example's find"
/usr/bin/time -f "%e %U %S %M" -o "$work/update.time" "$program" update "$work/field" \
  -o "$work/updated" -q --find "-29.25684 137.54108 0.021 example find"
read -r wall user sys kb <"$work/update.time"
awk -v w="$wall" -v u="$user" -v s="$sys" -v k="$kb" 'BEGIN {
  printf "wall %.1f s, processor %.1f s, peak resident %.0f MB\n", w, u + s, k / 1024 }'
(cd "$work/updated" && ls -l | awk 'NR > 1 { printf "  %-16s %10.2f MB\n", $9, $5 / 1048576 }')
