#!/usr/bin/env bash
# Starts the homeserver and server stand-ins on 127.0.0.1 with their data kept under the user's data home
# ($XDG_DATA_HOME, else ~/.local/share, in "ambrel"), sharing a registration token made there once, with invite
# links leading to WEB_ORIGIN, where the web client is served; stops both on Ctrl+C.
# Usage: stand-ins.sh [HOMESERVER_PORT [SERVER_PORT [WEB_ORIGIN]]] (default 8008 8787 http://127.0.0.1:4173)
set -euo pipefail
cd "$(dirname "$0")/.."
hs_port=${1:-8008}
ksd_port=${2:-8787}
web_origin=${3:-http://127.0.0.1:4173}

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

# Each stand-in in a session of its own, stopped as a whole process group. Not bash's job control, which reports
# every stopped job with a "Terminated" line.
source scripts/process-groups.sh
pids=()
logs=$(mktemp -d)
stop() {
    trap - EXIT INT TERM
    stop_groups "${pids[@]}"
    wait 2>/dev/null || true
    rm -rf "$logs"
}
trap stop EXIT INT TERM

# A stand-in's output goes to its log and to standard error, all but the line that it listens: the one line below
# says that for both.
shown() { grep -v --line-buffered "listening on" >&2; }

# Waits until the log says the stand-in listens; fails when it exits first.
await_listening() {
    local log=$1 pid=$2
    until grep -q "listening on" "$log" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "stand-ins: $3 did not start" >&2; exit 1; }
        sleep 0.2
    done
}

HOMESERVER_REGISTRATION_TOKEN=$token setsid npm run --silent -w stand-ins/homeserver start -- \
    --port "$hs_port" --data-dir "$data/homeserver" 2> >(tee "$logs/homeserver" | shown) &
pids+=($!)
await_listening "$logs/homeserver" "${pids[0]}" homeserver

# Invite links lead to the first origin; the desktop program's embedded page (app://localhost) calls the server too.
KSD_REGISTRATION_TOKEN=$token setsid npm run --silent -w stand-ins/ksd start -- --port "$ksd_port" \
    --homeserver "http://127.0.0.1:$hs_port" --dev \
    --origin "$web_origin" --origin app://localhost --data-dir "$data/ksd" 2> >(tee "$logs/ksd" | shown) &
pids+=($!)
await_listening "$logs/ksd" "${pids[1]}" "server stand-in"

echo "stand-ins: homeserver on http://127.0.0.1:$hs_port, server on http://127.0.0.1:$ksd_port (invites lead to" \
    "$web_origin), data in $data" >&2
wait -n "${pids[@]}" || true
