#!/usr/bin/env bash
# Configures and builds BUILD_DIR as `make build` does, saying one line: whether anything was rebuilt; the build's
# own output goes to BUILD_DIR/make-run.log, and its end to standard error when it fails.
# Usage: quiet-build.sh BUILD_DIR JOBS [CMAKE_FLAGS...]
set -euo pipefail
build=${1:?usage: quiet-build.sh BUILD_DIR JOBS [CMAKE_FLAGS...]}
jobs=${2:?usage: quiet-build.sh BUILD_DIR JOBS [CMAKE_FLAGS...]}
shift 2
cd "$(dirname "$0")/.."
mkdir -p "$build"
log=$build/make-run.log
if ! { cmake -S . -B "$build" "$@" && cmake --build "$build" -j "$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build: failed (all of it in $log)" >&2
  exit 1
fi
# Every step that did something has a progress line of its own; a build with nothing to do has only "Built target".
if grep -E '^\[ *[0-9]+%\] ' "$log" | grep -qv 'Built target'; then
  echo "build: rebuilt what changed (the output in $log)" >&2
else
  echo "build: up to date" >&2
fi
