#!/usr/bin/env bash
# The local run: both stand-ins with their data kept (scripts/stand-ins.sh), the web client served against them
# for browsers (scripts/web.sh), and ambrel-desktop against them, signed in through the development sign-in and
# tracking this user's agents' transcripts, with its own files in a profile beside the stand-ins' data; without a
# display it starts one under Xvfb, and without a session bus a private one. Ctrl+C stops the program first, then
# the rest.
# Usage: run.sh BUILD_DIR [HOMESERVER_PORT SERVER_PORT WEB_PORT] (default 8008 8787 4173)
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [HOMESERVER_PORT SERVER_PORT WEB_PORT]}
hs_port=${2:-8008}
server_port=${3:-8787}
web_port=${4:-4173}
cd "$(dirname "$0")/.."
program="$build/desktop/src/ambrel-desktop"
[[ -x $program ]] || { echo "run: $program is not built" >&2; exit 1; }

data_home=${XDG_DATA_HOME:-${HOME:?run: neither XDG_DATA_HOME nor HOME is set}/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
profile=$data_home/ambrel/desktop

# Each background piece in a session of its own (so a terminal's Ctrl+C reaches only this script, which stops them
# in order), stopped as a whole process group. Not bash's job control, which reports every stopped piece with a
# "Terminated" line.
source scripts/process-groups.sh
pids=()
program_pid=
stop() {
  trap - EXIT INT TERM
  # The program first, while its display is still there, so that it saves the window's place.
  if [[ -n $program_pid ]]; then
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  stop_groups "${pids[@]}"
  [[ -z ${bus_dir:-} ]] || rm -rf "$bus_dir"
}
trap stop EXIT
trap 'stop; exit 0' INT TERM

setsid bash scripts/stand-ins.sh "$hs_port" "$server_port" "http://127.0.0.1:$web_port" &
pids+=($!)
# The server answers once both stand-ins listen.
until (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null; do
  kill -0 "${pids[0]}" 2>/dev/null || { echo "run: the stand-ins did not start" >&2; exit 1; }
  sleep 0.3
done
setsid bash scripts/web.sh "$web_port" "http://127.0.0.1:$server_port" &
pids+=($!)

if [[ -z ${DISPLAY:-} ]]; then
  exec {displayfd}<> <(:)
  setsid Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$displayfd" display
  export DISPLAY=":$display"
  setsid openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  display_note=" on a display of its own under Xvfb ($DISPLAY; DISPLAY was unset)"
fi

# Without a session bus the program's web processes would warn that they find none: a private one, as in a desktop.
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} && ! -S ${XDG_RUNTIME_DIR:-/nonexistent}/bus ]]; then
  bus_dir=$(mktemp -d)
  setsid bash scripts/session-bus.sh "$bus_dir" >/dev/null 2>&1 &
  pids+=($!)
  until [[ -S $bus_dir/bus ]]; do
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "run: the session bus did not start" >&2; exit 1; }
    sleep 0.05
  done
  # The private bus has no accessibility bus for GTK to ask for.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus_dir/bus" NO_AT_BRIDGE=1
  bus_note=", with a D-Bus session of its own"
fi

mkdir -p "$profile/config" "$profile/data"
export KS_SERVER_URL=${KS_SERVER_URL:-http://127.0.0.1:$server_port}
export KS_DESKTOP_DEV_HANDLE=${KS_DESKTOP_DEV_HANDLE:-$(id -un)}
export KS_TRACK_HOME=${KS_TRACK_HOME:-$HOME}
# The program's files (launch-at-login entry, link handler, window place, style, web storage) go to the profile;
# the user's own folders stay readable behind it, for their default browser and their applications.
export XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data
export XDG_CONFIG_DIRS=$config_home:${XDG_CONFIG_DIRS:-/etc/xdg}
export XDG_DATA_DIRS=$data_home:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
# The tracker's presence minutes too ("$APPDATA/Kestrune/tracker").
export APPDATA=$profile
echo "run: ambrel-desktop signed in as $KS_DESKTOP_DEV_HANDLE against $KS_SERVER_URL${display_note:-}," \
  "its files in $profile${bus_note:-}; Ctrl+C ends" >&2
setsid "$program" &
program_pid=$!
pids+=("$program_pid")
wait -n "${pids[@]}" || true
