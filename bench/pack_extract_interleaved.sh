#!/usr/bin/env bash
# Packs and extracts one tree with each given tessellock build in turn, run after run, so that a
# loaded machine slows them alike (and, with PIPE=1, tar | zstd -T0 -3 | age and its reverse in
# the same turns); prints each one's median and fastest wall time, median CPU time (user +
# system), peak resident memory and median over the first build's. Runs as users run the
# programs: default thread count, password from a file, every archive and output in WORK.
#
# Usage: bench/pack_extract_interleaved.sh WORK TREE BUILD...
#   WORK   a folder for the archives and outputs (say one in /dev/shm), with the password file
#          compare.sh makes (made here when missing) and, for PIPE=1, its age key
#   TREE   the folder to pack (compare.sh's corpus, a copy of /usr/share, ...)
#   BUILD  build folders holding ui/console/tessellock (say, one before a change and one after)
# Environment (how often and what else, never how a program runs): RUNS=5, PIPE=1.
# Two cores as on the CI machine: taskset -c 0,1 bench/pack_extract_interleaved.sh ...
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 WORK TREE BUILD..." >&2
  exit 2
fi
work="$(realpath -m "$1")"
tree="$(realpath "$2")"
shift 2
runs="${RUNS:-5}"
mkdir -p "$work"
[[ -f "$work/password" ]] || printf '%s\n' "compare benchmark password" >"$work/password"
programs=()
for build in "$@"; do
  programs+=("$(realpath "$build")/ui/console/tessellock")
done
times="$(mktemp)"
trap 'rm -rf "$times" "$work"/interleaved*' EXIT

if [[ -n "${PIPE:-}" ]]; then
  [[ -f "$work/age.key" ]] || age-keygen -o "$work/age.key" 2>/dev/null
  recipient="$(age-keygen -y "$work/age.key")"
fi
for ((r = 0; r < runs; r++)); do
  if [[ -n "${PIPE:-}" ]]; then
    rm -f "$work/interleaved.age"
    /usr/bin/time -f "pack pipe %e %U %S %M" -a -o "$times" bash -c \
      "tar cf - -C '$(dirname "$tree")' '$(basename "$tree")' | zstd -3 -q -T0 | age -r $recipient -o '$work/interleaved.age'" 2>/dev/null || true
    rm -rf "$work/interleaved.out" && mkdir "$work/interleaved.out"
    /usr/bin/time -f "extract pipe %e %U %S %M" -a -o "$times" bash -c \
      "age -d -i '$work/age.key' '$work/interleaved.age' | zstd -d -q | tar xf - -C '$work/interleaved.out'" 2>/dev/null || true
  fi
  for i in "${!programs[@]}"; do
    rm -f "$work/interleaved.tlk"
    # A tree with names the archive cannot hold (a copy of /usr/share) ends with exit 1.
    /usr/bin/time -f "pack $i %e %U %S %M" -a -o "$times" "${programs[$i]}" -q \
      --password-file "$work/password" create "$work/interleaved.tlk" "$tree" >/dev/null 2>&1 || true
    rm -rf "$work/interleaved.out" && mkdir "$work/interleaved.out"
    /usr/bin/time -f "extract $i %e %U %S %M" -a -o "$times" "${programs[$i]}" -q \
      --password-file "$work/password" extract "$work/interleaved.tlk" -o "$work/interleaved.out" \
      >/dev/null 2>&1 || true
  done
done

python3 - "$times" "$@" <<'PY'
import os, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    if not line.startswith(("pack ", "extract ")):
        continue  # GNU time's note of a non-zero exit
    job, who, wall, user, system, peak = line.split()
    rows.setdefault((job, who), []).append((float(wall), float(user) + float(system), int(peak)))
names = {str(i): build for i, build in enumerate(sys.argv[2:])}
names["pipe"] = "tar | zstd -T0 -3 | age"
print("%d cores, load average %.1f" % (len(os.sched_getaffinity(0)), os.getloadavg()[0]))
print("| job | program | runs | wall median s | wall fastest s | CPU median s | peak MiB | median / first |")
print("|---|---|---:|---:|---:|---:|---:|---:|")
for job in ("pack", "extract"):
    first = None
    for who in [str(i) for i in range(len(sys.argv) - 2)] + ["pipe"]:
        if (job, who) not in rows:
            continue
        v = rows[(job, who)]
        wall = statistics.median(x[0] for x in v)
        first = first or wall
        print("| %s | %s | %d | %.2f | %.2f | %.2f | %.1f | %.2f |" % (
            job, names[who].replace("|", "\\|"), len(v), wall, min(x[0] for x in v),
            statistics.median(x[1] for x in v), max(x[2] for x in v) / 1024, wall / first))
PY
