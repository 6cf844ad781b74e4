#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 and runs their tests under Wine, in a Wine prefix of the build
# folder (created once, then reused), on a desktop of their own with a notification area for the tray's tests; the
# Wine server is ended afterwards. Usage: windows-test.sh BUILD [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/windows}")
jobs=${2:-$(nproc)}

if [[ -z ${AMBREL_WINDOWS_DESKTOP:-} ]]; then
  cmake -S . -B "$build" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$jobs" >&2
  AMBREL_WINDOWS_DESKTOP=1 exec desktop/tests/e2e/x_session.sh bash "$0" "$build" "$jobs"
fi

export WINEPREFIX="$build/wine-prefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
[[ -f $WINEPREFIX/system.reg ]] || echo "windows-test: creating the Wine prefix" >&2
wineserver -p 2>/dev/null || true  # one server for every test (or the one still running), not one per program
# Starts Wine's own services now, with no test's output open: a service started from a test would hold that
# test's output pipe open until the server ends.
"$build/wine-run" wineboot >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
