#!/usr/bin/env bash
# Builds the web client into OUT_DIR (emptied first), talking to SERVER_URL, when it has a page to build; without
# one, OUT_DIR stays empty. Usage: build_web.sh ROOT OUT_DIR STAMP SERVER_URL
set -euo pipefail
root=$1 out=$2 stamp=$3 server=$4
cd "$root"
mkdir -p "$out"
if [[ -f web/index.html ]]; then
  VITE_KSD_URL=$server npm run --silent -w web build -- --outDir "$out" --emptyOutDir >/dev/null
fi
touch "$stamp"
