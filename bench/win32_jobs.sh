#!/usr/bin/env bash
# The Windows program's jobs under Wine beside the console program, on the same corpus in the
# same run: pack, list and extract of the benchmark corpus tree (made by bench/compare.sh), the
# listing of its ten thousand records, the re-listing after one added file and sorting.
# Windows figures run from the job's dialog appearing to its "Done." text (its 100 ms opening
# pause included); console figures are whole-process wall times (best of RUNS).
#
# Usage: bench/win32_jobs.sh [work folder]   (run by hand; needs wine, Xvfb, mingw-w64)
# Environment: RUNS=3, CORPUS_MB=300 (as bench/compare.sh)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-/tmp/tessellock-win32-bench}"
mkdir -p "$work"
runs="${RUNS:-3}"
native="$here/build/release"
wbuild="$here/build/win32-bench"

cmake -S "$here" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j 8 --target tessellock >/dev/null
cmake -S "$here" -B "$wbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wbuild" -j 8 --target win32_jobs_bench >/dev/null

# The corpus and the ten-thousand-file tree, from compare.sh's maker (it measures nothing here).
ONLY='^$' NO_INSTALL=1 "$here/bench/compare.sh" "$native" "$work" >/dev/null 2>&1 || true
[[ -d "$work/corpus" && -d "$work/many" ]] || { echo "no corpus in $work" >&2; exit 1; }
printf 'one more file\n' >"$work/extra.txt"
password="compare benchmark password"
printf '%s\n' "$password" >"$work/password"
tl="$native/ui/console/tessellock"

best() {  # best wall time of $runs runs of "$@"
  local best=""
  for _ in $(seq "$runs"); do
    local s e t
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 ))
    if [[ -z "$best" || $t -lt $best ]]; then best=$t; fi
  done
  printf '%5d.%03d s' $((best / 1000)) $((best % 1000))
}

echo "== console ($(find "$work/corpus" -type f | wc -l) files, $(du -sm "$work/corpus" | cut -f1) MB; ten-thousand tree: $(find "$work/many" -type f | wc -l) files)"
for tree in corpus many; do
  printf '%-28s %s\n' "create $tree" "$(best bash -c "rm -f '$work/c-$tree.tlk'; '$tl' -q create '$work/c-$tree.tlk' '$work/$tree' --password-file '$work/password'")"
  printf '%-28s %s\n' "list $tree" "$(best "$tl" -q list "$work/c-$tree.tlk" --password-file "$work/password")"
  printf '%-28s %s\n' "extract $tree" "$(best bash -c "rm -rf '$work/c-out'; '$tl' -q extract '$work/c-$tree.tlk' -o '$work/c-out' --overwrite --password-file '$work/password'")"
done
rm -rf "$work/c-out"

# Wine: a prefix of our own and an Xvfb display of our own, both ended at exit.
export WINEPREFIX="$wbuild/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
XVFB_PID=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n "$XVFB_PID" ]] && { kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; }
}
trap cleanup EXIT
: >"$wbuild/xvfb.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$wbuild/xvfb.display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [[ -s "$wbuild/xvfb.display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$wbuild/xvfb.display")"
if [[ ! -d "$WINEPREFIX" ]]; then
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -k || true
  wineserver -w
  ln -sf /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
wineserver -p </dev/null >/dev/null 2>&1
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Audio"=""\n' >"$wbuild/ci.reg"
wine regedit /S "Z:${wbuild//\//\\}\\ci.reg" </dev/null >/dev/null 2>&1

win() { echo "Z:${1//\//\\}"; }
for tree in corpus many; do
  echo "== Windows program, $tree"
  rm -rf "$work/w-$tree"; mkdir -p "$work/w-$tree"
  wine "$wbuild/tests/win32/win32_jobs_bench.exe" "$(win "$work/$tree")" "$(win "$work/w-$tree")" \
    "$(win "$work/extra.txt")" </dev/null | tr -d '\r'
  rm -rf "$work/w-$tree"
done
