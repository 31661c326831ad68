#!/usr/bin/env bash
# Tessellock next to the tools users would pick instead, on two trees: compare.sh's benchmark
# corpus and a copy of /usr/share. Packs and extracts each tree with tessellock, with
# tar | zstd -T0 -3 | age (the pipe), with tar cf / tar xf and with 7z -mx1, on all cores and
# on two (taskset -c 0,1), run after run in turn so that a loaded machine slows them alike, and
# prints the medians (wall and CPU seconds, peak memory) and tessellock's time over each other's.
#
# Usage: bench/compare_trees.sh [build folder] [work folder]
#   build folder  holds ui/console/tessellock (default: build/release, then any build/*)
#   work folder   trees, archives and outputs (default: a fresh folder in /dev/shm when it has
#                 room, else in /tmp; removed at the end)
# Environment (what is measured and how often; never how a program runs):
#   RUNS=5            runs of every command; the medians count
#   TREES="corpus share"  the trees to measure
#   CORES="all 2"     all: no pinning; 2: taskset -c 0,1
#   SHARE=/usr/share  the folder whose copy is the second tree
#   RESULTS=FOLDER    also keep runs.tsv, medians.tsv and table.md there (input of
#                     bench/plot_compare.sh)
#   NO_INSTALL=1      do not install missing tools with apt-get
# The programs run as users run them: tessellock with its defaults (Rijndael, level 0, one
# worker per processor the process may use) and the password from a file; zstd with -T0.
set -euo pipefail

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
tessellock="$(realpath "${build:-.}")/ui/console/tessellock"
if [[ ! -x "$tessellock" ]]; then
  echo "no tessellock binary; build first: cmake -S . -B build/release -G Ninja && ninja -C build/release" >&2
  exit 2
fi
runs="${RUNS:-5}"
trees="${TREES:-corpus share}"
cores_list="${CORES:-all 2}"
share="${SHARE:-/usr/share}"

need=()
command -v 7z >/dev/null || need+=(p7zip-full)
command -v zstd >/dev/null || need+=(zstd)
command -v age >/dev/null || need+=(age)
command -v taskset >/dev/null || need+=(util-linux)
[[ -x /usr/bin/time ]] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  if [[ "${NO_INSTALL:-0}" == 1 ]]; then
    echo "missing: ${need[*]}" >&2
    exit 2
  fi
  sudo=""
  [[ "$(id -u)" == 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi

if [[ -n "${2:-}" ]]; then
  work="$(realpath -m "$2")"
  mkdir -p "$work"
else
  # Room for both trees, one tree's archive and its extracted copy at a time.
  base=/tmp
  if [[ -d /dev/shm ]] && (($(df -k --output=avail /dev/shm | tail -1) > 8 * 1024 * 1024)); then
    base=/dev/shm
  fi
  work="$(mktemp -d "$base/tessellock-trees.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
fi

# The corpus, the password file and the age key come from compare.sh (it measures nothing here).
if [[ " $trees " == *" corpus "* && ! -f "$work/corpus.done" ]]; then
  ONLY='^$' NO_INSTALL=1 "$here/bench/compare.sh" "$build" "$work" >/dev/null
fi
[[ -f "$work/password" ]] || printf '%s\n' "compare benchmark password" >"$work/password"
[[ -f "$work/age.key" ]] || age-keygen -o "$work/age.key" 2>/dev/null
recipient="$(age-keygen -y "$work/age.key")"
password="$(head -1 "$work/password")"
if [[ " $trees " == *" share "* && ! -f "$work/share.done" ]]; then
  rm -rf "$work/share"
  cp -a "$share" "$work/share"
  # Every tool packs the same files and folders, without complaint: symbolic links go out of
  # the copy (tessellock skips links to folders and packs a file link's target, tar and 7z
  # store links, and 7z refuses to extract those that lead outside with ..), and so do names
  # that the archive's default code page (Windows-1252) cannot hold.
  python3 - "$work/share" <<'PY'
import os, shutil, sys
removed = 0
for root, dirs, files in os.walk(sys.argv[1]):
    for name in dirs + files:
        path = os.path.join(root, name)
        try:
            name.encode("cp1252")
            fits = True
        except UnicodeEncodeError:
            fits = False
        link = os.path.islink(path)
        if fits and not link:
            continue
        if os.path.isdir(path) and not link:
            shutil.rmtree(path)
        else:
            os.remove(path)
        removed += 1
    dirs[:] = [d for d in dirs if os.path.isdir(os.path.join(root, d))]
print("copy of %s: %d entries left out (symbolic links, names outside Windows-1252)"
      % (sys.argv[1], removed), file=sys.stderr)
PY
  touch "$work/share.done"
fi

out="$work/out"
x="$work/x"
mkdir -p "$out"
runs_tsv="$work/runs.tsv"
printf 'tree\tcores\tjob\ttool\trun\twall\tcpu\tpeak_kib\n' >"$runs_tsv"

# measure TREE CORES JOB TOOL RUN CLEAN COMMAND: CLEAN runs first, outside the timing.
measure() {
  local tree="$1" cores="$2" job="$3" tool="$4" run="$5" clean="$6" command="$7"
  local pin=()
  [[ "$cores" == all ]] || pin=(taskset -c "0,1")
  bash -c "$clean"
  sync
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" "${pin[@]}" bash -c "$command" \
    >/dev/null 2>"$work/err.out"; then
    echo "failed: $tool $job $tree ($cores cores): $command" >&2
    tail -20 "$work/err.out" >&2
    exit 1
  fi
  local wall user sys mem
  read -r wall user sys mem <<<"$(tail -1 "$work/time.out")"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tree" "$cores" "$job" "$tool" "$run" "$wall" \
    "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" "$mem" >>"$runs_tsv"
  printf '  %-6s %-3s %-7s %-10s run %s: %6.2f s\n' "$tree" "$cores" "$job" "$tool" "$run" "$wall" >&2
}

tl="$tessellock -q --password-file $work/password"
for tree in $trees; do
  find "$work/$tree" -type f -exec cat {} + >/dev/null 2>&1 || true  # into the page cache
done
echo "trees: $trees; cores: $cores_list; runs: $runs; work: $work; load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

for ((r = 1; r <= runs; r++)); do
  for tree in $trees; do
    for cores in $cores_list; do
      # Each tool packs, extracts what it packed, and its archive goes: one archive at a time.
      a="$out/$tree"
      measure "$tree" "$cores" pack tessellock "$r" "rm -f $a.tlk" \
        "$tl create $a.tlk $work/$tree"
      measure "$tree" "$cores" extract tessellock "$r" "rm -rf $x; mkdir -p $x" \
        "$tl extract $a.tlk -o $x"
      rm -f "$a.tlk"
      measure "$tree" "$cores" pack pipe "$r" "rm -f $a.tar.zst.age" \
        "tar cf - -C $work $tree | zstd -3 -q -T0 | age -r $recipient -o $a.tar.zst.age"
      measure "$tree" "$cores" extract pipe "$r" "rm -rf $x; mkdir -p $x" \
        "age -d -i $work/age.key $a.tar.zst.age | zstd -d -q | tar xf - -C $x"
      rm -f "$a.tar.zst.age"
      measure "$tree" "$cores" pack tar "$r" "rm -f $a.tar" "tar cf $a.tar -C $work $tree"
      measure "$tree" "$cores" extract tar "$r" "rm -rf $x; mkdir -p $x" "tar xf $a.tar -C $x"
      rm -f "$a.tar"
      measure "$tree" "$cores" pack 7z "$r" "rm -f $a.7z" \
        "7z a -t7z -mx1 -mhe=on -p'$password' $a.7z $work/$tree"
      measure "$tree" "$cores" extract 7z "$r" "rm -rf $x; mkdir -p $x" \
        "7z x -p'$password' -o$x $a.7z"
      rm -f "$a.7z"
      rm -rf "$x"
    done
  done
done

sizes=()
for tree in $trees; do
  sizes+=("$tree=$(du -sb "$work/$tree" | cut -f1):$(find "$work/$tree" -type f | wc -l)")
done
SHARE_NAME="$share" python3 - "$runs_tsv" "$work/medians.tsv" "$work/table.md" "${sizes[@]}" <<'EOF'
import os, statistics, sys
runs_path, medians_path, table_path = sys.argv[1:4]
sizes = {}
for item in sys.argv[4:]:
    name, figures = item.split("=")
    size, files = figures.split(":")
    sizes[name] = (int(size), int(files))
rows = {}
for line in list(open(runs_path))[1:]:
    tree, cores, job, tool, run, wall, cpu, peak = line.rstrip("\n").split("\t")
    rows.setdefault((tree, cores, job, tool), []).append((float(wall), float(cpu), int(peak)))
median = {k: (statistics.median(w for w, _, _ in v), statistics.median(c for _, c, _ in v),
              max(p for _, _, p in v), len(v)) for k, v in rows.items()}
tools = ["tessellock", "pipe", "tar", "7z"]
names = {"corpus": "benchmark corpus", "share": "copy of " + os.environ["SHARE_NAME"]}
with open(medians_path, "w") as f:
    f.write("tree\tcores\tjob\ttool\twall\tcpu\tpeak_kib\truns\n")
    for (tree, cores, job, tool), (wall, cpu, peak, n) in median.items():
        f.write("%s\t%s\t%s\t%s\t%.3f\t%.3f\t%d\t%d\n" % (tree, cores, job, tool, wall, cpu, peak, n))
out = []
load = os.getloadavg()
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
out.append("%d processors (%s); load average at the end %.1f %.1f %.1f; medians of %d runs"
           % (os.cpu_count(), model, *load, max(v[3] for v in median.values())))
out.append("")
for tree, (size, files) in sizes.items():
    out.append("- %s: %.0f MB, %d files" % (names.get(tree, tree), size / 1e6, files))
out.append("")
out.append("| tree | job | cores | tessellock s | pipe s | tar s | 7z s | ÷ pipe | ÷ tar | ÷ 7z | tessellock CPU s | tessellock peak MiB |")
out.append("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
trees = list(dict.fromkeys(k[0] for k in median))
cores_list = list(dict.fromkeys(k[1] for k in median))
def wall(tree, cores, job, tool):
    v = median.get((tree, cores, job, tool))
    return v[0] if v else float("nan")
def ratio(tree, cores, job, other):
    o = wall(tree, cores, job, other)
    return wall(tree, cores, job, "tessellock") / o if o > 0 else float("nan")
for tree in trees:
    for job in ["pack", "extract"]:
        for cores in cores_list:
            t = median.get((tree, cores, job, "tessellock"))
            if not t:
                continue
            out.append("| %s | %s | %s | %s | %s | %.2f | %.1f |" % (
                names.get(tree, tree), job, cores,
                " | ".join("%.2f" % wall(tree, cores, job, tool) for tool in tools),
                " | ".join("%.2f×" % ratio(tree, cores, job, tool) for tool in tools[1:]),
                t[1], t[2] / 1024))
goals = [
    ("corpus pack ≤ 0.6× the pipe", "corpus", "all", "pack", "pipe", 0.6),
    ("corpus extract ≤ 0.45× the pipe", "corpus", "all", "extract", "pipe", 0.45),
    ("/usr/share pack ≤ 0.7× the pipe", "share", "all", "pack", "pipe", 0.7),
    ("/usr/share pack ≤ 1.0× tar cf", "share", "all", "pack", "tar", 1.0),
    ("/usr/share extract ≤ 0.6× the pipe", "share", "all", "extract", "pipe", 0.6),
    ("/usr/share extract ≤ 0.8× tar xf", "share", "all", "extract", "tar", 0.8),
    ("corpus pack on 2 cores ≤ 0.85× the pipe", "corpus", "2", "pack", "pipe", 0.85),
]
out.append("")
out.append("| goal | ratio | met |")
out.append("|---|---:|---|")
for name, tree, cores, job, other, limit in goals:
    if (tree, cores, job, "tessellock") not in median or (tree, cores, job, other) not in median:
        continue
    value = ratio(tree, cores, job, other)
    out.append("| %s | %.2f× | %s |" % (name, value, "yes" if value <= limit else "no"))
text = "\n".join(out) + "\n"
open(table_path, "w").write(text)
print(text, end="")
EOF
if [[ -n "${RESULTS:-}" ]]; then
  mkdir -p "$RESULTS"
  cp "$runs_tsv" "$work/medians.tsv" "$work/table.md" "$RESULTS/"
  echo "kept in $RESULTS: runs.tsv, medians.tsv, table.md (plot: bench/plot_compare.sh $RESULTS/medians.tsv)" >&2
fi
