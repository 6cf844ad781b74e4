#!/usr/bin/env bash
# Builds the web client into web/dist when it has a page to build; without one, the folder stays as it is.
set -euo pipefail
root=$1 stamp=$2
cd "$root"
if [[ -f web/index.html ]]; then
  npm run --silent -w web build >/dev/null
fi
touch "$stamp"
