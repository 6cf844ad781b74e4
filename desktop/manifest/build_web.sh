#!/usr/bin/env bash
# Builds the web client into web/dist, talking to SERVER_URL, when it has a page to build; without one, the folder
# stays as it is. Usage: build_web.sh ROOT STAMP SERVER_URL
set -euo pipefail
root=$1 stamp=$2 server=$3
cd "$root"
if [[ -f web/index.html ]]; then
  VITE_KSD_URL=$server npm run --silent -w web build >/dev/null
fi
touch "$stamp"
