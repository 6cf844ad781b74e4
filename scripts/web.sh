#!/usr/bin/env bash
# Builds the web client for the local stand-ins (development sign-in on) when its sources or its server changed
# since the last build, and serves it on 127.0.0.1, printing the address to open.
# Usage: web.sh [PORT [SERVER_URL]] (default 4173 http://127.0.0.1:8787)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-4173}
server=${2:-http://127.0.0.1:8787}

settings="VITE_KSD_URL=$server VITE_DEV_LOGIN=1"
stamp=web/dist/.built-with
sources=(web/src web/public web/build web/index.html web/vite.config.ts web/package.json protocol/src package-lock.json)
if [[ ! -f $stamp || $(<"$stamp") != "$settings" || -n $(find "${sources[@]}" -newer "$stamp" -print -quit) ]]; then
  env $settings npm run --silent -w web build -- --logLevel warn
  echo "$settings" >"$stamp"
fi
echo "web: open http://127.0.0.1:$port/ and sign in with any handle" >&2
# Its own lines say the address again: the one above is enough.
exec npm run --silent -w web preview -- --host 127.0.0.1 --port "$port" --strictPort >/dev/null
