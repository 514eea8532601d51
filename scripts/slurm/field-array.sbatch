#!/usr/bin/env bash
# One shard of a strewn field per task of a Slurm job array: task K of N flies shard K/N of the
# event and writes its partial result into PARTS/K. kestro-field merge joins the N folders.
#
#   sbatch --array=1-N field-array.sbatch EVENT PARTS
#
# The array must be 1-N without gaps or steps, so that task IDs are the shard numbers. The program
# is kestro-field on the PATH, or the one KESTRO_FIELD names (sbatch passes the environment on).
# Each task flies on the CPUs Slurm gave it (--cpus-per-task, default 1). Relative paths in the
# event (atmfile) are resolved in the folder the job was submitted from, as for a local run.
#SBATCH --job-name=kestro-field
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "field-array.sbatch: ERROR: usage: sbatch --array=1-N field-array.sbatch EVENT PARTS" >&2
  exit 2
fi
event="$1"
parts="$2"
k="${SLURM_ARRAY_TASK_ID:?field-array.sbatch: ERROR: not a task of a job array}"
n="${SLURM_ARRAY_TASK_COUNT:?field-array.sbatch: ERROR: not a task of a job array}"
if [ "${SLURM_ARRAY_TASK_MIN:-1}" != 1 ] || [ "${SLURM_ARRAY_TASK_MAX:-$n}" != "$n" ]; then
  echo "field-array.sbatch: ERROR: the array must be 1-N, not ${SLURM_ARRAY_TASK_MIN}-${SLURM_ARRAY_TASK_MAX} with $n tasks" >&2
  exit 2
fi

exec "${KESTRO_FIELD:-kestro-field}" "$event" -q --threads "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$k/$n" -o "$parts/$k"
