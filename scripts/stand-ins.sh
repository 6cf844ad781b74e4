#!/usr/bin/env bash
# Starts the homeserver and server stand-ins on 127.0.0.1 with their data kept under the user's data home
# ($XDG_DATA_HOME, else ~/.local/share, in "ambrel"), sharing a registration token made there once; stops
# both on Ctrl+C. Usage: stand-ins.sh [HOMESERVER_PORT [SERVER_PORT]] (default 8008 8787)
set -euo pipefail
# Each background job in a process group of its own, so that stopping one stops what it started (npm's node).
set -m
cd "$(dirname "$0")/.."
hs_port=${1:-8008}
ksd_port=${2:-8787}

data=${XDG_DATA_HOME:-${HOME:?stand-ins: neither XDG_DATA_HOME nor HOME is set}/.local/share}/ambrel
umask 077
mkdir -p "$data/homeserver" "$data/ksd"
token_file=$data/registration-token
if [[ ! -s $token_file ]]; then
    # 32 random bytes from the kernel, as hex: the secret both stand-ins share.
    od -An -tx1 -N32 /dev/urandom | tr -d ' \n' > "$token_file.part"
    mv "$token_file.part" "$token_file"
fi
token=$(<"$token_file")

pids=()
logs=$(mktemp -d)
stop() {
    trap - EXIT INT TERM
    for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
    wait || true
    rm -rf "$logs"
}
trap stop EXIT INT TERM

# Waits until the log says the stand-in listens; fails when it exits first.
await_listening() {
    local log=$1 pid=$2
    until grep -q "listening on" "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "stand-ins: $3 did not start" >&2; exit 1; }
        sleep 0.2
    done
}

HOMESERVER_REGISTRATION_TOKEN=$token npm run --silent -w stand-ins/homeserver start -- \
    --port "$hs_port" --data-dir "$data/homeserver" 2> >(tee "$logs/homeserver" >&2) &
pids+=($!)
await_listening "$logs/homeserver" "${pids[0]}" homeserver

# The desktop program's embedded page (app://localhost) calls the server too; invite links keep leading to the
# first of the local web origins.
KSD_REGISTRATION_TOKEN=$token npm run --silent -w stand-ins/ksd start -- --port "$ksd_port" \
    --homeserver "http://127.0.0.1:$hs_port" --dev \
    --origin http://localhost:5173 --origin app://localhost --data-dir "$data/ksd" 2> >(tee "$logs/ksd" >&2) &
pids+=($!)
await_listening "$logs/ksd" "${pids[1]}" "server stand-in"

echo "stand-ins: data in $data; Ctrl+C stops both" >&2
wait -n "${pids[@]}" || true
