#!/usr/bin/env bash
# Peak resident memory of packing and extracting one file of 16 MB and one of 256 MB, each step
# in a process of its own, and a check that the restored file equals the source.
# Usage: bench/archive_memory.sh <build folder> [algorithm] [level]
set -euo pipefail
build="${1:?build folder, e.g. build/release}"
algorithm="${2:-0}"
level="${3:-0}"
driver="$build/bench/archive_memory"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for megabytes in 16 256; do
  rm -rf "$work/run"
  "$driver" generate "$work/run" "$megabytes"
  "$driver" pack "$work/run" "$algorithm" "$level"
  "$driver" extract "$work/run"
  cmp "$work/run/src/data.bin" "$work/run/out/src/data.bin"
done
