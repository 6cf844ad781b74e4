#!/usr/bin/env bash
# Runs the benchmarks built in the given build folder (default: build).
set -euo pipefail
build=${1:-build}
# One core: pinned when the machine allows it.
if command -v taskset >/dev/null 2>&1 && taskset -c 0 true 2>/dev/null; then
  exec taskset -c 0 "$build/bench/ambrel_parse_bench"
fi
exec "$build/bench/ambrel_parse_bench"
