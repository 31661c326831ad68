#!/usr/bin/env bash
# Packs compare.sh's corpus with each given tessellock build and with tar | zstd -T0 -3 | age,
# in turn, run after run, so that a loaded machine slows them alike; prints each one's fastest
# and median wall time and its median CPU time (user + system), and each build's median over
# the pipe's. Runs as users run the programs: default thread count, password from a file.
#
# Usage: bench/pack_interleaved.sh WORK BUILD...
#   WORK   compare.sh's work folder (its corpus is made there first when missing)
#   BUILD  build folders holding ui/console/tessellock (say, one before a change and one after)
# Environment (how often, never how a program runs): RUNS=10 runs of each.
# Pinned to two cores as on the CI machine: taskset -c 0,1 bench/pack_interleaved.sh WORK BUILD...
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
if (($# < 2)); then
  echo "usage: $0 WORK BUILD..." >&2
  exit 2
fi
work="$(realpath -m "$1")"
shift
runs="${RUNS:-10}"
if [[ ! -f "$work/corpus.done" ]]; then
  # Measures nothing, makes the corpus, the password file and the age key.
  ONLY='^$' "$here/bench/compare.sh" "$1" "$work" >/dev/null
fi
[[ -f "$work/age.key" ]] || age-keygen -o "$work/age.key" 2>/dev/null
recipient="$(age-keygen -y "$work/age.key")"
programs=()
for build in "$@"; do
  programs+=("$(realpath "$build")/ui/console/tessellock")
done
times="$(mktemp)"
trap 'rm -f "$times" "$work/interleaved.tlk" "$work/interleaved.age"' EXIT

for ((r = 0; r < runs; r++)); do
  rm -f "$work/interleaved.age"
  sync
  /usr/bin/time -f "pipe %e %U %S" -a -o "$times" bash -c \
    "tar cf - -C '$work' corpus | zstd -3 -q -T0 | age -r $recipient -o '$work/interleaved.age'"
  for i in "${!programs[@]}"; do
    rm -f "$work/interleaved.tlk"
    sync
    /usr/bin/time -f "$i %e %U %S" -a -o "$times" "${programs[$i]}" -q \
      --password-file "$work/password" create "$work/interleaved.tlk" "$work/corpus" \
      --cipher rijndael --level very-low >/dev/null
  done
done

python3 - "$times" "$@" <<'EOF'
import os, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    who, wall, user, system = line.split()
    rows.setdefault(who, []).append((float(wall), float(user) + float(system)))
names = {"pipe": "tar | zstd -T0 -3 | age"}
for i, build in enumerate(sys.argv[2:]):
    names[str(i)] = build
pipe = statistics.median(w for w, _ in rows["pipe"])
print("%d cores, load average %.1f" % (len(os.sched_getaffinity(0)), os.getloadavg()[0]))
print("| pack | runs | wall fastest s | wall median s | CPU median s | median / pipe |")
print("|---|---:|---:|---:|---:|---:|")
for who in ["pipe"] + [str(i) for i in range(len(sys.argv) - 2)]:
    walls = [w for w, _ in rows[who]]
    cpus = [c for _, c in rows[who]]
    print("| %s | %d | %.2f | %.2f | %.2f | %.2f |" % (names[who].replace("|", "\\|"), len(walls),
          min(walls), statistics.median(walls), statistics.median(cpus),
          statistics.median(walls) / pipe))
EOF
