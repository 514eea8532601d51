#!/usr/bin/env bash
# Brings up a one-node Slurm cluster on this machine (munged, slurmctld and slurmd as root, all
# state in a scratch folder, no cgroups), flies a small strewn field through field-submit.sh (a
# job array of shards, then the merge job after them) and compares the merged files byte for
# byte with one unsplit run. Stops the daemons it started when it ends, however it ends.
#
#   scripts/slurm/local-slurm.sh [N]        (N shards, default 4)
#
# For trying the Slurm scripts on a workstation or a build machine (Debian, root); not part of
# the test suite. Installs slurm-wlm and munge with apt-get when they are missing. The event is
# the smallest of examples/strewn-field.txt and examples/field-*.txt, or examples/stone-1kg.txt
# with ensemble keys added when there is none. KESTRO_FIELD names the program (default: build/release/kestro-field, built
# with the release preset when missing). KEEP_WORK=1 keeps the scratch folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
n="${1:-4}"
say() { printf 'local-slurm: %s\n' "$*"; }
fail() {
  printf 'local-slurm: ERROR: %s\n' "$*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "must run as root (the daemons run as root here)"
need=()
command -v slurmctld >/dev/null 2>&1 || need+=(slurm-wlm)
command -v munged >/dev/null 2>&1 || need+=(munge)
if [ ${#need[@]} -gt 0 ]; then
  say "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

program="${KESTRO_FIELD:-$root/build/release/kestro-field}"
if [ ! -x "$program" ]; then
  say "building kestro-field (release preset)"
  cmake --preset release >/dev/null
  cmake --build build/release --target kestro-field -j 2 >/dev/null
fi
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
export KESTRO_FIELD="$program"

work="$(mktemp -d /tmp/kestro-slurm.XXXXXX)"
pids=()
stop() {
  # Only the daemons this script started, by their process ids, newest first.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    wait "${pids[i]}" 2>/dev/null || true
  done
  if [ "${KEEP_WORK:-0}" = 1 ]; then
    say "scratch folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap stop EXIT

# The event: the smallest bundled strewn field, else the 1 kg stone with a small ensemble.
event=""
for candidate in examples/strewn-field.txt examples/field-*.txt; do
  [ -f "$candidate" ] || continue
  if [ -z "$event" ] || [ "$(stat -c %s "$candidate")" -lt "$(stat -c %s "$event")" ]; then
    event="$candidate"
  fi
done
mkdir -p "$work/run"
if [ -n "$event" ]; then
  cp "$event" "$work/run/event.txt"
  # A profile the event names by a relative path travels with it.
  for profile in examples/*wind*.txt; do cp "$profile" "$work/run/"; done
  say "event: $event"
else
  cp examples/stone-1kg.txt "$work/run/event.txt"
  cat >>"$work/run/event.txt" <<'KEYS'
name=stone-1kg ensemble
massmin=0.1
massmax=2
masscount=3
samples=40
seed=2024
sigpos=200
sigalt=300
sigvel=50
siginc=1
sigazi=1
sigcw=0.05
sigwvel=0.2
sigwazi=10
KEYS
  say "event: examples/stone-1kg.txt with 3 mass classes x 40 samples (no bundled field event)"
fi

# Slurm's configuration and state, all in the scratch folder; the commands find it by SLURM_CONF.
host="$(hostname)"
cpus="$(nproc)"
memory="$(awk '/^MemTotal:/ {print int($2 / 1024 * 0.9)}' /proc/meminfo)"
mkdir -p "$work/slurm/state" "$work/slurm/spool" "$work/slurm/log"
export SLURM_CONF="$work/slurm/slurm.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=kestro-local
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/log/slurmctld.log
SlurmdLogFile=$work/slurm/log/slurmd.log
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
MinJobAge=600
NodeName=$host CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

# munged: the system's, when one already answers; else one of our own as the munge user.
if ! munge -n </dev/null 2>/dev/null | unmunge >/dev/null 2>&1; then
  [ -f /etc/munge/munge.key ] || fail "/etc/munge/munge.key is missing (mungekey --create makes one)"
  install -d -o munge -g munge -m 0755 /run/munge
  setpriv --reuid=munge --regid=munge --init-groups /usr/sbin/munged --foreground \
    >"$work/slurm/log/munged.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    munge -n </dev/null 2>/dev/null | unmunge >/dev/null 2>&1 && break
    sleep 0.2
  done
  munge -n </dev/null | unmunge >/dev/null 2>&1 ||
    fail "munged did not come up: $(tail -n 3 "$work/slurm/log/munged.out" /var/log/munge/munged.log 2>/dev/null)"
  say "munged started (pid ${pids[-1]})"
else
  say "munged already running; using it"
fi

/usr/sbin/slurmctld -D -f "$SLURM_CONF" >"$work/slurm/log/slurmctld.out" 2>&1 &
pids+=($!)
/usr/sbin/slurmd -D -f "$SLURM_CONF" >"$work/slurm/log/slurmd.out" 2>&1 &
pids+=($!)
say "slurmctld (pid ${pids[-2]}) and slurmd (pid ${pids[-1]}) started; config $SLURM_CONF"
state=""
for _ in $(seq 120); do
  state="$(sinfo -h -N -n "$host" -o %t 2>/dev/null || true)"
  [ "$state" = idle ] && break
  sleep 0.5
done
if [ "$state" != idle ]; then
  tail -n 5 "$work/slurm/log/slurmctld.log" "$work/slurm/log/slurmd.log" >&2 || true
  fail "node $host is '${state:-not listed}' after 60 s, not idle"
fi
sinfo

cd "$work/run"
say "unsplit run: $program event.txt -q -o one"
start=$(date +%s.%N)
"$program" event.txt -q -o one
unsplit_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')

say "submitting: scripts/slurm/field-submit.sh event.txt out $n"
start=$(date +%s.%N)
read -r array_job merge_job < <("$root/scripts/slurm/field-submit.sh" event.txt out "$n")
say "array job $array_job (tasks 1-$n), merge job $merge_job (afterok:$array_job)"
merge_state=""
for _ in $(seq 1200); do
  merge_state="$(scontrol show job "$merge_job" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')"
  case "$merge_state" in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) break ;; esac
  sleep 0.5
done
slurm_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
for k in $(seq "$n"); do
  task="$(scontrol show job "${array_job}_$k" 2>/dev/null || true)"
  say "  shard $k/$n: job ${array_job}_$k $(sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' <<<"$task")," \
    "run time $(sed -n 's/.*RunTime=\([0-9:-]*\).*/\1/p' <<<"$task")"
done
say "  merge: job $merge_job ${merge_state:-gone}"
if [ "$merge_state" != COMPLETED ]; then
  cat out/logs/*.out >&2 2>/dev/null || true
  fail "the merge job ended $merge_state"
fi

status=0
for file in one/*; do
  name="$(basename "$file")"
  if cmp -s "$file" "out/$name"; then
    say "  $name: identical ($(stat -c %s "$file") bytes)"
  else
    say "  $name: DIFFERS"
    status=1
  fi
done
printf 'local-slurm: unsplit run %.2f s; submit to merged %.2f s with %d shards on %d CPUs\n' \
  "$unsplit_s" "$slurm_s" "$n" "$cpus"
[ "$status" -eq 0 ] || fail "the merged results differ from the unsplit run"
say "merged Slurm results are the bytes of the unsplit run"
