#!/usr/bin/env bash
# Side-by-side speed of tessellock and the tools users would pick instead, on one deterministic
# corpus, in one run: whole-process wall time, CPU time and peak memory (GNU time, best of
# several runs) of packing, listing and extracting, next to 7z, tar | zstd | age, gpg and the
# cp -r / tar copy floor.
#
# Usage: bench/compare.sh [build folder] [work folder]
#   build folder  holds ui/console/tessellock (default: build/release, then any build/*)
#   work folder   corpus, archives and outputs (default: a fresh folder under /tmp, removed)
# Environment (what is run and how often; never how a program runs):
#   RUNS=3          runs per command (the fastest counts)
#   CORPUS_MB=300   approximate corpus size
#   NO_INSTALL=1    do not install missing tools with apt-get
#   ONLY=REGEX      measure only the commands whose label matches (e.g. 'extract'); extraction
#                   and listing then use the archives an earlier run left in the work folder
# The programs run as users run them: no variable set, tessellock with its default thread count
# (one worker per processor the process may use) and the password from a file.
# Run it pinned to two cores as on the CI machine with: taskset -c 0,1 bench/compare.sh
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
tessellock="${build:+$build/}ui/console/tessellock"
if [[ ! -x "$tessellock" ]]; then
  echo "no tessellock binary; build first: cmake -S . -B build/release -G Ninja && ninja -C build/release" >&2
  exit 2
fi
runs="${RUNS:-3}"
corpus_mb="${CORPUS_MB:-300}"

# Tools, from Debian when missing.
need=()
command -v 7z >/dev/null || need+=(p7zip-full)
command -v zstd >/dev/null || need+=(zstd)
command -v age >/dev/null || need+=(age)
command -v gpg >/dev/null || need+=(gnupg)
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
  work="$2"
  mkdir -p "$work"
else
  work="$(mktemp -d /tmp/tessellock-compare.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
fi
corpus="$work/corpus"
password="compare benchmark password"
printf '%s\n' "$password" >"$work/password"

# The corpus: a source tree of many small text and code files, binaries, one large
# incompressible file and one large compressible file; the same bytes on every run.
if [[ ! -f "$work/corpus.done" ]]; then
  rm -rf "$corpus"
  python3 - "$corpus" "$corpus_mb" <<'EOF'
import os, random, sys
root, total_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20061231)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
         for _ in range(4000)]
keywords = ["if", "for", "return", "while", "int", "const", "static", "void", "struct", "else"]
def text_line():
    return " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + ".\n"
def code_line():
    indent = "    " * rng.randint(0, 3)
    return (indent + rng.choice(keywords) + " " + rng.choice(words) + "_" + rng.choice(words)
            + " = " + rng.choice(words) + "(" + str(rng.randint(0, 999)) + ");\n")
lines = [text_line() for _ in range(3000)] + [code_line() for _ in range(3000)]
def text(size, code):
    pool = lines[3000:] if code else lines[:3000]
    out, n = [], 0
    while n < size:
        line = pool[rng.randrange(3000)]
        out.append(line)
        n += len(line)
    return "".join(out)[:size].encode()
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
scale = total_mb / 300.0
# About 15% of the bytes in small files (most of the records), 20% binaries, 30% each large.
small_count = int(6000 * scale)
for i in range(small_count):
    folder = "src/m%02d/p%02d" % (i % 37, (i // 37) % 11)
    code = i % 3 != 0
    name = "%s/f%05d.%s" % (folder, i, "c" if code else "txt")
    write(os.path.join(root, name), text(int(rng.lognormvariate(8.6, 1.0)) % 60000 + 1, code))
for i in range(int(30 * scale)):
    # Executable-like: tables of small numbers, repeated runs and random stretches.
    size = rng.randint(512 * 1024, 3 * 1024 * 1024)
    parts, n = [], 0
    while n < size:
        kind = rng.random()
        if kind < 0.4:
            chunk = rng.randbytes(rng.randint(64, 4096))
        elif kind < 0.7:
            chunk = bytes(rng.randint(0, 15) for _ in range(rng.randint(64, 1024)))
        else:
            chunk = bytes([rng.randint(0, 255)]) * rng.randint(16, 2048)
        parts.append(chunk)
        n += len(chunk)
    write(os.path.join(root, "bin/prog%02d.bin" % i), b"".join(parts)[:size])
large = int(90 * scale) * 1024 * 1024
with open(os.path.join(root, "media.bin"), "wb") as f:
    for _ in range(large // (1 << 20)):
        f.write(rng.randbytes(1 << 20))
with open(os.path.join(root, "server.log"), "wb") as f:
    written = 0
    while written < large:
        chunk = "".join("2006-12-%02d 12:%02d:%02d host%d %s" % (rng.randint(1, 31),
                        rng.randint(0, 59), rng.randint(0, 59), rng.randint(1, 9), text_line())
                        for _ in range(2000)).encode()
        f.write(chunk)
        written += len(chunk)
EOF
  touch "$work/corpus.done"
fi
corpus_bytes="$(du -sb "$corpus" | cut -f1)"
corpus_files="$(find "$corpus" -type f | wc -l)"
# Ten thousand records for the listing figure.
if [[ ! -f "$work/many.done" ]]; then
  rm -rf "$work/many"
  python3 - "$work/many" <<'EOF'
import os, sys
for i in range(10000):
    d = os.path.join(sys.argv[1], "d%02d" % (i % 50))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "r%05d.txt" % i), "w") as f:
        f.write("record %d\n" % i)
EOF
  touch "$work/many.done"
fi

export GNUPGHOME="$work/gnupg"
mkdir -p "$GNUPGHOME" && chmod 700 "$GNUPGHOME"
[[ -f "$work/age.key" ]] || age-keygen -o "$work/age.key" 2>/dev/null
age_recipient="$(age-keygen -y "$work/age.key")"

results="$work/results.tsv"
: >"$results"

# measure LABEL OUTPUT-TO-SIZE CLEAN-COMMAND COMMAND...: the fastest of $runs runs; CLEAN runs
# before each (outside the timing). Records wall, CPU (user + system), peak KiB and output size.
measure() {
  local label="$1" output="$2" clean="$3"
  shift 3
  if [[ -n "${ONLY:-}" && ! "$label" =~ $ONLY ]]; then
    return 0
  fi
  local best="" line wall user sys mem
  for ((r = 0; r < runs; r++)); do
    bash -c "$clean"
    sync
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" bash -c "$*" >/dev/null 2>"$work/err.out" || {
      echo "failed: $label" >&2
      cat "$work/err.out" >&2
      return 1
    }
    line="$(tail -1 "$work/time.out")"
    read -r wall user sys mem <<<"$line"
    if [[ -z "$best" ]] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $mem"
    fi
  done
  local size=0
  if [[ -n "$output" && -e "$output" ]]; then
    size="$(du -sb "$output" | cut -f1)"
  fi
  printf '%s\t%s\t%s\n' "$label" "$best" "$size" >>"$results"
  printf '  %-40s %s\n' "$label" "$best" >&2
}

out="$work/out"
tessellock="$tessellock --password-file $work/password"
t="$tessellock -q"
echo "corpus: $corpus_files files, $((corpus_bytes / 1000000)) MB; runs: $runs" >&2
cat $(find "$corpus" -type f) >/dev/null  # into the page cache

measure "cp -r" "" "rm -rf $out" "cp -r $corpus $out"
measure "tar c" "$work/corpus.tar" "rm -f $work/corpus.tar" "tar cf $work/corpus.tar -C $work corpus"
measure "tar x" "" "rm -rf $out; mkdir -p $out" "tar xf $work/corpus.tar -C $out"

for cipher in rijndael veltra; do
  for level in 0 3; do
    name="$cipher level $level"
    archive="$work/$cipher$level.tlk"
    measure "tessellock pack $name" "$archive" "rm -f $archive" \
      "$t create $archive $corpus --cipher $cipher --level $((level + 1))"
    measure "tessellock list $name" "" "true" "$tessellock list $archive"
    measure "tessellock extract $name" "" "rm -rf $out; mkdir -p $out" \
      "$t extract $archive -o $out"
  done
done
measure "tessellock pack rijndael level 0 threads 1" "$work/t1.tlk" "rm -f $work/t1.tlk" \
  "$tessellock -q --threads 1 create $work/t1.tlk $corpus --cipher rijndael --level very-low"
measure "tessellock extract rijndael level 0 threads 1" "" "rm -rf $out; mkdir -p $out" \
  "$tessellock -q --threads 1 extract $work/t1.tlk -o $out"
measure "tessellock pack 10000 records" "$work/many.tlk" "rm -f $work/many.tlk" \
  "$t create $work/many.tlk $work/many --cipher rijndael --level very-low"
measure "tessellock list 10000 records" "" "true" "$tessellock list $work/many.tlk"

for mx in 1 5; do
  archive="$work/mx$mx.7z"
  measure "7z pack -mx$mx" "$archive" "rm -f $archive" \
    "7z a -t7z -mx$mx -mhe=on -p'$password' $archive $corpus"
  measure "7z extract -mx$mx" "" "rm -rf $out; mkdir -p $out" \
    "7z x -p'$password' -o$out $archive"
done
measure "7z pack -mx1 -mmt1" "$work/mt1.7z" "rm -f $work/mt1.7z" \
  "7z a -t7z -mx1 -mmt1 -mhe=on -p'$password' $work/mt1.7z $corpus"

for zl in 1 3; do
  measure "tar|zstd -$zl|age pack" "$work/corpus$zl.tzst.age" "rm -f $work/corpus$zl.tzst.age" \
    "tar cf - -C $work corpus | zstd -$zl -q -T0 | age -r $age_recipient -o $work/corpus$zl.tzst.age"
  measure "tar|zstd -$zl|age extract" "" "rm -rf $out; mkdir -p $out" \
    "age -d -i $work/age.key $work/corpus$zl.tzst.age | zstd -d -q | tar xf - -C $out"
done

gpg_options="--batch --yes --pinentry-mode loopback --passphrase-file $work/password"
measure "gpg --symmetric pack" "$work/corpus.gpg" "rm -f $work/corpus.gpg" \
  "tar cf - -C $work corpus | gpg $gpg_options --symmetric -o $work/corpus.gpg"
measure "gpg --symmetric extract" "" "rm -rf $out; mkdir -p $out" \
  "gpg $gpg_options -d $work/corpus.gpg | tar xf - -C $out"
rm -rf "$out"

# The table, and the ratios the targets name.
python3 - "$results" "$corpus_bytes" "$corpus_files" <<'EOF'
import os, sys
rows = {}
order = []
for line in open(sys.argv[1]):
    label, figures, size = line.rstrip("\n").split("\t")
    wall, cpu, mem = figures.split()
    rows[label] = (float(wall), float(cpu), int(mem), int(size))
    order.append(label)
corpus = int(sys.argv[2])
print("corpus: %s files, %.0f MB; %d cores, %s" % (sys.argv[3], corpus / 1e6, len(os.sched_getaffinity(0)),
      next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")))
print()
print("| command | wall s | CPU s | peak MiB | MB/s | size MB |")
print("|---|---:|---:|---:|---:|---:|")
for label in order:
    wall, cpu, mem, size = rows[label]
    rate = corpus / 1e6 / wall if wall > 0 else float("inf")
    if "list" in label:
        rate_text = "-"
    else:
        rate_text = "%.0f" % rate
    print("| %s | %.2f | %.2f | %.1f | %s | %s |" % (label.replace("|", "\\|"), wall, cpu, mem / 1024, rate_text,
          "%.1f" % (size / 1e6) if size else "-"))
def ratio(a, b):
    if a in rows and b in rows and rows[a][0] > 0:
        return rows[b][0] / rows[a][0]
    return float("nan")
print()
print("| target | figure |")
print("|---|---:|")
targets = [
    ("pack Very Low Rijndael vs 7z -mx1 -mhe=on (speed-up, at least 3)",
     ratio("tessellock pack rijndael level 0", "7z pack -mx1")),
    ("pack Very Low Rijndael vs cp -r (time ratio, at most 1.5)",
     1 / ratio("tessellock pack rijndael level 0", "cp -r")),
    ("extract vs 7z extract -mx1 (speed-up, at least 2)",
     ratio("tessellock extract rijndael level 0", "7z extract -mx1")),
    ("extract vs tar x (time ratio, at most 1.5)",
     1 / ratio("tessellock extract rijndael level 0", "tar x")),
    ("pack --threads 1 vs 7z -mx1 -mmt1 -mhe=on (speed-up, at least 5)",
     ratio("tessellock pack rijndael level 0 threads 1", "7z pack -mx1 -mmt1")),
    ("pack Very Low Rijndael / tar|zstd -T0 -3|age (time ratio, at most 0.8; 1 on 2 cores)",
     1 / ratio("tessellock pack rijndael level 0", "tar|zstd -3|age pack")),
    ("extract / age -d|zstd -d|tar x of the -3 archive (time ratio, at most 0.8)",
     1 / ratio("tessellock extract rijndael level 0", "tar|zstd -3|age extract")),
    ("pack High Rijndael vs 7z -mx5 (speed-up)",
     ratio("tessellock pack rijndael level 3", "7z pack -mx5")),
    ("pack Very Low Rijndael vs tar|zstd -1|age (speed-up)",
     ratio("tessellock pack rijndael level 0", "tar|zstd -1|age pack")),
    ("pack Very Low Rijndael vs gpg --symmetric (speed-up)",
     ratio("tessellock pack rijndael level 0", "gpg --symmetric pack")),
    ("size Very Low Rijndael / 7z -mx1", rows.get("tessellock pack rijndael level 0", (0,0,0,0))[3]
     / max(1, rows.get("7z pack -mx1", (0,0,0,1))[3])),
]
for name, value in targets:
    print("| %s | %.2f |" % (name.replace("|", "\\|"), value))
ours = [rows[l][2] for l in order if l.startswith("tessellock")]
if ours:
    print()
    print("tessellock peak memory: %.1f MiB (budget 64 MiB + 4 MiB per worker = %d MiB here)"
          % (max(ours) / 1024, 64 + 4 * len(os.sched_getaffinity(0))))
if "tessellock list 10000 records" in rows:
    print("listing 10,000 records: %.2f s" % rows["tessellock list 10000 records"][0])
EOF
