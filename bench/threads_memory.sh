#!/usr/bin/env bash
# Peak resident memory and time of the console program packing and extracting one folder (24
# files of 3 MB, random) at several --threads counts, each step a process of its own: past what
# can help (4 per processor, at most 256) the count is capped, and the blocks in flight follow
# the processors, so a large count costs no more than the cap.
# Usage: bench/threads_memory.sh <build folder> [threads...]   (default: 1 0 N 4N 1024)
set -euo pipefail
build="${1:?build folder, e.g. build/release}"
shift
program="$build/ui/console/tessellock"
cores="$(nproc)"
counts=("$@")
if [ "${#counts[@]}" -eq 0 ]; then counts=(1 0 "$cores" "$((4 * cores))" 1024); fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
for i in $(seq 1 24); do head -c 3000000 /dev/urandom >"$work/src/f$i"; done
export TESSELLOCK_PASSWORD="threads memory benchmark"
printf '%-8s %12s %8s %12s %8s\n' threads pack-KB pack-s extract-KB extract-s
for t in "${counts[@]}"; do
  rm -rf "$work/out" "$work/a.tlk"
  pack=$( { /usr/bin/time -f '%M %e' "$program" create -q --threads "$t" "$work/a.tlk" \
              "$work/src" 2>&1 >/dev/null; } | tail -1)
  extract=$( { /usr/bin/time -f '%M %e' "$program" extract -q --threads "$t" "$work/a.tlk" \
                 -o "$work/out" 2>&1 >/dev/null; } | tail -1)
  cmp -s "$work/src/f24" "$work/out/src/f24"
  printf '%-8s %12s %8s %12s %8s\n' "$t" ${pack% *} ${pack#* } ${extract% *} ${extract#* }
done
