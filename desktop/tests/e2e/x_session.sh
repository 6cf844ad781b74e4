#!/usr/bin/env bash
# Runs a command in a desktop of its own: Xvfb on a free display (1280 x 800 unless AMBREL_SCREEN gives another
# size and depth; a white root, so that transparency shows), openbox,
# a compositor (xcompmgr), an XEmbed tray (trayer), a private D-Bus session that activates nothing, and temporary
# home and XDG folders; everything ends with the command.
set -euo pipefail

root=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # What the command started may outlive it for a moment (the program's web processes, still writing their
  # caches): the folders go once nothing writes there any more.
  for ((tries = 0; tries < 300; tries++)); do
    rm -rf "$root" 2>/dev/null && return
    sleep 0.1
  done
  rm -rf "$root"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${AMBREL_SCREEN:-1280x800x24}" -wr -nolisten tcp +extension RANDR +extension Composite >"$root/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 60 -u "$displayfd" display || { cat "$root/xvfb.log" >&2; echo "x_session: Xvfb gave no display in 60 s" >&2; exit 1; }
export DISPLAY=":$display"

mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none
# WebKit keeps its own renderer (shared memory here, without a GPU): the one WEBKIT_DISABLE_DMABUF_RENDERER falls
# back to never clears what it repaints on a transparent page, so translucent pixels darken frame after frame.

bash "$(dirname "$0")/../../../scripts/session-bus.sh" "$root/runtime" >"$root/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/runtime/bus"

# The desktop's pieces, each with its log, by name.
declare -A pieces
piece() {
  case $1 in
    openbox) exec openbox --sm-disable ;;
    xcompmgr) exec xcompmgr ;;
    trayer) exec trayer --edge top --align right --widthtype request --height 24 ;;
  esac
}
start_piece() {
  piece "$1" >>"$root/$1.log" 2>&1 &
  pids+=($!)
  pieces[$1]=$!
}
for name in openbox xcompmgr trayer; do start_piece "$name"; done
# The window manager (the tests close windows through it) and the compositor (without it a transparent window
# shows black) before the command. Each look is bounded: a server that does not answer fails the loop by name.
ready() {
  timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window &&
    timeout 10 xwininfo -root -tree 2>/dev/null | grep -q '"xcompmgr"'
}
deadline=$((SECONDS + 120))
until ready; do
  ((SECONDS < deadline)) || { echo "x_session: no window manager or compositor after 120 s" >&2; cat "$root"/*.log >&2; exit 1; }
  # While other sessions' servers start, a piece's first connection may be refused ("Can't open display"): a
  # piece that ended before the desktop is ready starts again, its log kept.
  for name in "${!pieces[@]}"; do kill -0 "${pieces[$name]}" 2>/dev/null || start_piece "$name"; done
  sleep 0.05
done

status=0
"$@" || status=$?
# A piece that ended during the run (the compositor, say) explains what the command saw.
for name in "${!pieces[@]}"; do
  kill -0 "${pieces[$name]}" 2>/dev/null || { echo "x_session: $name ended during the run:" >&2; cat "$root/$name.log" >&2; }
done
exit "$status"
