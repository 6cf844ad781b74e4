#!/usr/bin/env bash
# Runs the benchmarks built in the given build folder (default: build).
set -euo pipefail
build=${1:-build}
# One core: pinned when the machine allows it.
if command -v taskset >/dev/null 2>&1 && taskset -c 0 true 2>/dev/null; then
  taskset -c 0 "$build/bench/ambrel_parse_bench"
else
  "$build/bench/ambrel_parse_bench"
fi
# The tracker benchmark pins its measured runs to one core itself; its corpus generation uses every core.
"$build/bench/ambrel_tracker_bench"
# The desktop program's start time, its memory signed in beside a trivial page in the same host, and click to paint.
bash desktop/tests/e2e/x_session.sh node_modules/.bin/node bench/desktop_host.mjs \
  "$build/desktop/src/ambrel-desktop" "$build/desktop/tests/ambrel-desktop-trivial" "$build/bench/ambrel_click_to_paint"
# A chat message from one screen to the other: two pages of the built page over the stand-ins, beside the bare
# transport. CHAT_BASELINE names the web folder of another checkout, measured first in the same run to compare.
PATH="$PWD/node_modules/.bin:$PATH" tsx web/e2e/chatLatency.bench.ts ${CHAT_BASELINE:+--baseline "$CHAT_BASELINE"}
