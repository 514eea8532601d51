#!/usr/bin/env bash
# Submits a strewn field to Slurm: a job array of N shards (field-array.sbatch), then a merge job
# that starts only when every shard succeeded (afterok) and writes the results into OUTDIR. The
# shards' partial results stay in OUTDIR/parts, the jobs' logs in OUTDIR/logs.
#
#   scripts/slurm/field-submit.sh EVENT OUTDIR [N]     (N shards, default 8)
#
# Prints "ARRAY_JOB_ID MERGE_JOB_ID" on standard output. The program is kestro-field on the
# PATH, or the one KESTRO_FIELD names. Extra sbatch options (partition, account, time) go in
# SBATCH_* environment variables, e.g. SBATCH_PARTITION=short.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "field-submit.sh: ERROR: usage: field-submit.sh EVENT OUTDIR [N]" >&2
  exit 2
fi
event="$1"
outdir="$2"
n="${3:-8}"
if ! [[ "$n" =~ ^[1-9][0-9]*$ ]]; then
  echo "field-submit.sh: ERROR: N must be a whole number of shards above 0, not '$n'" >&2
  exit 2
fi
if [ ! -f "$event" ]; then
  echo "field-submit.sh: ERROR: $event: no such event file" >&2
  exit 1
fi
here="$(cd "$(dirname "$0")" && pwd)"
program="${KESTRO_FIELD:-kestro-field}"
mkdir -p "$outdir/parts" "$outdir/logs"
outdir="$(cd "$outdir" && pwd)"

# --parsable prints "id" or "id;cluster".
array_job="$(sbatch --parsable --array="1-$n" --output="$outdir/logs/shard-%a.out" \
  "$here/field-array.sbatch" "$event" "$outdir/parts")"
array_job="${array_job%%;*}"

parts=()
for k in $(seq "$n"); do parts+=("$outdir/parts/$k"); done
merge_command="$(printf '%q ' "$program" merge -o "$outdir" "${parts[@]}")"
merge_job="$(sbatch --parsable --job-name=kestro-field-merge --ntasks=1 \
  --dependency="afterok:$array_job" --kill-on-invalid-dep=yes \
  --output="$outdir/logs/merge.out" <<SCRIPT
#!/usr/bin/env bash
exec $merge_command
SCRIPT
)"
merge_job="${merge_job%%;*}"
echo "$array_job $merge_job"
