#!/usr/bin/env bash
# How soon the Windows program's main window holds every row of a large archive, under Wine:
# archives of COUNTS one-line files (10,000 and 100,000 by default) made by the console program,
# each dropped on the window and opened (bench/win32_rows.cpp); best of RUNS for the times, the
# memory of the last run. Runs on an Xvfb display and a Wine prefix of its own.
#
# Usage: bench/win32_rows.sh [work folder]   (run by hand; needs wine, Xvfb, mingw-w64)
# Environment: RUNS=3, COUNTS="10000 100000"
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-/tmp/tessellock-win32-rows}"
mkdir -p "$work"
runs="${RUNS:-3}"
counts="${COUNTS:-10000 100000}"
native="$here/build/release"
wbuild="$here/build/win32-bench"

cmake -S "$here" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j 8 --target tessellock >/dev/null
cmake -S "$here" -B "$wbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wbuild" -j 8 --target win32_rows_bench >/dev/null
tl="$native/ui/console/tessellock"
password="rows benchmark password"
printf '%s\n' "$password" >"$work/password"

for n in $counts; do
  if [[ ! -f "$work/rows-$n.tlk" ]]; then
    rm -rf "$work/rows-$n"
    python3 - "$work/rows-$n" "$n" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    folder = os.path.join(root, "d%03d" % (i // 1000))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%06d.txt" % i), "w") as f:
        f.write("line %d\n" % i)
PY
    "$tl" -q create "$work/rows-$n.tlk" "$work/rows-$n" --password-file "$work/password"
    rm -rf "$work/rows-$n"
  fi
done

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

echo "load: $(uptime | sed 's/.*load average: //')"
for n in $counts; do
  echo "== $n rows"
  for run in $(seq "$runs"); do
    wine "$wbuild/tests/win32/win32_rows_bench.exe" "Z:${work//\//\\}\\rows-$n.tlk" "$password" "$n" \
      </dev/null | tr -d '\r' | sed "s/^/run $run: /"
  done
done
echo "load: $(uptime | sed 's/.*load average: //')"
