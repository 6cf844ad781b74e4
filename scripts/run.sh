#!/usr/bin/env bash
# The local run: both stand-ins with their data kept (scripts/stand-ins.sh), the web client served against them
# for browsers (scripts/web.sh), and ambrel-desktop against them, signed in through the development sign-in and
# tracking this user's agents' transcripts; without a display it says so and starts one under Xvfb. Ctrl+C stops
# everything. Usage: run.sh BUILD_DIR
set -euo pipefail
# Each background job in a process group of its own, so that stopping one stops what it started (npm's node).
set -m
build=${1:?usage: run.sh BUILD_DIR}
cd "$(dirname "$0")/.."
program="$build/desktop/src/ambrel-desktop"
[[ -x $program ]] || { echo "run: $program is not built" >&2; exit 1; }
server_port=8787

pids=()
stop() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait || true
}
trap stop EXIT INT TERM

bash scripts/stand-ins.sh 8008 "$server_port" &
pids+=($!)
# The server answers once both stand-ins listen.
until (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null; do
  kill -0 "${pids[0]}" 2>/dev/null || { echo "run: the stand-ins did not start" >&2; exit 1; }
  sleep 0.3
done
bash scripts/web.sh 4173 "http://127.0.0.1:$server_port" &
pids+=($!)

if [[ -z ${DISPLAY:-} ]]; then
  echo "run: no display (DISPLAY is unset): starting one under Xvfb" >&2
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$displayfd" display
  export DISPLAY=":$display"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  echo "run: the program shows on display $DISPLAY" >&2
fi

export KS_SERVER_URL=${KS_SERVER_URL:-http://127.0.0.1:$server_port}
export KS_DESKTOP_DEV_HANDLE=${KS_DESKTOP_DEV_HANDLE:-$(id -un)}
export WEBKIT_DISABLE_DMABUF_RENDERER=1
echo "run: ambrel-desktop signed in as $KS_DESKTOP_DEV_HANDLE against $KS_SERVER_URL; Ctrl+C ends" >&2
"$program" &
pids+=($!)
wait -n "${pids[@]}" || true
