#!/usr/bin/env bash
# The local run: both stand-ins with their data kept, and the web client served against them; Ctrl+C stops all.
# Usage: run.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
: "${1:?usage: run.sh BUILD_DIR}"

pids=()
stop() {
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait || true
}
trap stop EXIT INT TERM

bash scripts/stand-ins.sh 8008 8787 &
pids+=($!)
# The server answers once both stand-ins listen.
until curl -fs -o /dev/null http://127.0.0.1:8787/v1/auth/providers; do
    kill -0 "${pids[0]}" 2>/dev/null || { echo "run: the stand-ins did not start" >&2; exit 1; }
    sleep 0.3
done
bash scripts/web.sh 4173 http://127.0.0.1:8787 &
pids+=($!)
wait -n "${pids[@]}" || true
