#!/usr/bin/env bash
# Bar chart (PNG) of bench/compare_trees.sh's medians: for each tree, job and core count, the
# wall time of tessellock, tar | zstd -T0 -3 | age, tar and 7z side by side, on a log scale.
#
# Usage: bench/plot_compare.sh MEDIANS.tsv [OUT.png]   (OUT defaults to MEDIANS.png beside it)
# Needs gnuplot (Debian: gnuplot-nox, which scripts/setup installs).
set -euo pipefail

if (($# < 1)); then
  echo "usage: $0 MEDIANS.tsv [OUT.png]" >&2
  exit 2
fi
medians="$1"
png="${2:-${medians%.tsv}.png}"
if ! command -v gnuplot >/dev/null; then
  echo "gnuplot is missing: apt-get install gnuplot-nox (or run scripts/setup)" >&2
  exit 2
fi
data="$(mktemp)"
trap 'rm -f "$data"' EXIT

# One row per tree, job and core count, in the order they first appear; one column per tool.
awk -F'\t' '
  NR == 1 { next }
  {
    tree = $1 == "share" ? "/usr/share" : $1
    group = tree " " $3 " (" ($2 == "all" ? "all cores" : $2 " cores") ")"
    if (!(group in seen)) { seen[group] = 1; order[++n] = group }
    wall[group, $4] = $5
  }
  END {
    print "group\ttessellock\ttar | zstd -3 | age\ttar\t7z -mx1"
    for (i = 1; i <= n; i++) {
      g = order[i]
      printf "\"%s\"", g
      split("tessellock pipe tar 7z", tools, " ")
      for (t = 1; t <= 4; t++)
        printf "\t%s", ((g, tools[t]) in wall) ? wall[g, tools[t]] : "NaN"
      printf "\n"
    }
  }' "$medians" >"$data"

gnuplot <<EOF
set terminal pngcairo size 1400,650 font "sans,10"
set output "$png"
set title "Pack and extract: median wall time (lower is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set datafile separator "\t"
set key autotitle columnhead top center horizontal
set logscale y
set ylabel "seconds (log scale)"
set grid ytics
set xtics rotate by -25 scale 0
plot "$data" using 2:xtic(1) lc rgb "#1f77b4", "" using 3 lc rgb "#ff7f0e", \
     "" using 4 lc rgb "#2ca02c", "" using 5 lc rgb "#7f7f7f"
EOF
echo "$png"
