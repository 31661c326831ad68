#!/usr/bin/env bash
# Archives of many small files, as users run the programs: tessellock's list, list --json, test
# and extract (at the default thread count and at --threads 1) next to tar tvf / tar xf and
# 7z l / t / x (-mhe=on, with a password) of the same files, in one run. Each figure is the
# whole process under /usr/bin/time -v: wall time and peak resident memory.
#
# Usage: bench/scale.sh [--runs N] [build folder] [work folder] [file counts...]
#   --runs N      runs per extraction, the fastest counts (default 3; 1 for a million files);
#                 listings and tests run at least 3 times
#   build folder  holds ui/console/tessellock (default: build/release, then any build/*)
#   work folder   trees and archives, kept (default: a fresh folder under /tmp, removed); a
#                 tree or archive already there is used again
#   file counts   default: 10000 100000 1000000
# Every archive is made by the program itself (create, default options) from a tree of small
# text files, 1,000 to a folder. tessellock runs with -q (as tar and 7z, which print no line per
# file either) and reads the password from a file; nothing in the environment changes it.
set -euo pipefail

runs=""
if [[ "${1:-}" == "--runs" ]]; then
  runs="$2"
  shift 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-}"
if [[ -z "$build" ]]; then
  for candidate in "$here/build/release" "$here"/build/*; do
    if [[ -x "$candidate/ui/console/tessellock" ]]; then
      build="$candidate"
      break
    fi
  done
fi
tessellock="${build:+$build/}ui/console/tessellock"
if [[ ! -x "$tessellock" ]]; then
  echo "no tessellock binary; build first: cmake -S . -B build/release -G Ninja && ninja -C build/release" >&2
  exit 2
fi
tessellock="$(cd "$(dirname "$tessellock")" && pwd)/tessellock"
for tool in 7z tar python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/setup installs it)" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "missing: /usr/bin/time (apt-get install time)" >&2; exit 2; }

if [[ -n "${2:-}" ]]; then
  work="$2"
  mkdir -p "$work"
else
  work="$(mktemp -d /tmp/tessellock-scale.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
work="$(cd "$work" && pwd)"
shift $(($# < 2 ? $# : 2))
counts=("$@")
((${#counts[@]})) || counts=(10000 100000 1000000)

password="scale benchmark password"
printf '%s\n' "$password" >"$work/password"
t="$tessellock --password-file $work/password"
results="$work/scale.tsv"
: >"$results"

# measure COUNT LABEL CLEAN COMMAND: the fastest of the runs, CLEAN (untimed) before each.
measure() {
  local count="$1" label="$2" clean="$3" command="$4" n="$5"
  local best="" wall mem
  for ((r = 0; r < n; r++)); do
    bash -c "$clean"
    /usr/bin/time -v -o "$work/time.out" bash -c "$command" >/dev/null 2>"$work/err.out" || {
      echo "failed: $label ($count files)" >&2
      tail -5 "$work/err.out" >&2
      return 1
    }
    wall="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0;
                for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.out")"
    mem="$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.out")"
    if [[ -z "$best" ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $mem"
    fi
  done
  printf '%s\t%s\t%s\n' "$count" "$label" "$best" >>"$results"
  printf '  %9s %-28s %s s %s KiB\n' "$count" "$label" $best >&2
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for count in "${counts[@]}"; do
  n="${runs:-$((count >= 1000000 ? 1 : 3))}"
  tree="$work/files$count"
  if [[ ! -f "$tree.done" ]]; then
    rm -rf "$tree"
    python3 - "$tree" "$count" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    if i % 1000 == 0:
        folder = os.path.join(root, "d%04d" % (i // 1000))
        os.makedirs(folder)
    with open(os.path.join(folder, "f%07d.txt" % i), "w") as f:
        f.write("small file %d of %d\n" % (i, count))
EOF
    touch "$tree.done"
  fi
  archive="$work/a$count.tlk"
  echo "$count files: making the archives" >&2
  # The archives hold the tree as "files<count>/d.../f....txt" in all three formats.
  measure "$count" "tessellock create" "rm -f $archive" \
    "cd $work && $t -q create $archive files$count" 1
  [[ -f "$work/a$count.tar" ]] || tar cf "$work/a$count.tar" -C "$work" "files$count"
  [[ -f "$work/a$count.7z" ]] ||
    (cd "$work" && 7z a -t7z -mhe=on -p"$password" "a$count.7z" "files$count" >/dev/null)

  quick=$((n > 3 ? n : 3))
  out="$work/out"
  # Removing a million files takes longer than writing them, and would load the disk during the
  # next figure: each extraction's output is moved aside, and removed once this count is done.
  clean="[[ ! -e $out ]] || mv $out $work/trash.\$\$; mkdir -p $out"
  measure "$count" "tessellock list" "true" "$t list $archive" "$quick"
  measure "$count" "tessellock list --json" "true" "$t list --json $archive" "$quick"
  measure "$count" "tar tvf" "true" "tar tvf $work/a$count.tar" "$quick"
  measure "$count" "7z l" "true" "7z l -p'$password' $work/a$count.7z" "$quick"
  measure "$count" "tessellock test" "true" "$t -q test $archive" "$quick"
  measure "$count" "tessellock test --threads 1" "true" "$t -q --threads 1 test $archive" "$quick"
  measure "$count" "7z t" "true" "7z t -p'$password' $work/a$count.7z" "$quick"
  measure "$count" "tessellock extract" "$clean" "$t -q extract $archive -o $out" "$n"
  measure "$count" "tessellock extract --threads 1" "$clean" \
    "$t -q --threads 1 extract $archive -o $out" "$n"
  measure "$count" "tar xf" "$clean" "tar xf $work/a$count.tar -C $out" "$n"
  measure "$count" "7z x" "$clean" "7z x -p'$password' -o$out $work/a$count.7z" "$n"
  # Between file counts, outside every figure: four copies of a million files fill 16 GB.
  rm -rf "$out" "$work"/trash.*
done

# The table, and the targets.
python3 - "$results" <<'EOF'
import os, sys
rows, counts, labels = {}, [], []
for line in open(sys.argv[1]):
    count, label, figures = line.rstrip("\n").split("\t")
    wall, mem = figures.split()
    rows[(int(count), label)] = (float(wall), int(mem))
    if int(count) not in counts:
        counts.append(int(count))
    if label not in labels:
        labels.append(label)
print("%d cores, %s; load %s" % (len(os.sched_getaffinity(0)),
      next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?"),
      " ".join(open("/proc/loadavg").read().split()[:3])))
print()
print("| command | " + " | ".join("%s files: s, MiB" % format(c, ",") for c in counts) + " |")
print("|---|" + "---:|" * len(counts))
for label in labels:
    cells = []
    for c in counts:
        if (c, label) in rows:
            wall, mem = rows[(c, label)]
            cells.append("%.2f s, %.1f" % (wall, mem / 1024))
        else:
            cells.append("-")
    print("| %s | %s |" % (label, " | ".join(cells)))
print()
print("| target | figure | met |")
print("|---|---:|:---:|")
def check(name, value, limit):
    print("| %s | %.2f | %s |" % (name, value, "yes" if value <= limit else "NO"))
def ratio(c, a, b):
    return rows[(c, a)][0] / max(rows[(c, b)][0], 0.01)
top = max(counts)
ours = [l for l in labels if l.startswith("tessellock")]
check("peak memory of every tessellock command at %s files, MiB (at most 64)" % format(top, ","),
      max(rows[(top, l)][1] for l in ours if (top, l) in rows) / 1024, 64)
check("list / tar tvf at %s files (at most 2)" % format(top, ","),
      ratio(top, "tessellock list", "tar tvf"), 2)
check("test / 7z t at %s files (at most 2)" % format(top, ","), ratio(top, "tessellock test", "7z t"), 2)
check("extract / 7z x at %s files (at most 2)" % format(top, ","),
      ratio(top, "tessellock extract", "7z x"), 2)
for c in counts:
    for what in ("test", "extract"):
        check("%s, default threads / --threads 1 at %s files (at most 1)" % (what, format(c, ",")),
              ratio(c, "tessellock " + what, "tessellock %s --threads 1" % what), 1)
EOF
