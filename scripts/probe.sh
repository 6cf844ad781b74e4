#!/usr/bin/env bash
# Runs the tracker probe on this user's home folder with the options the desktop program would use, printing
# each published snapshot of the agents' activity as a JSON line until interrupted. Usage: probe.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: probe.sh BUILD_DIR}
probe="$build/core/src/probe/ambrel-tracker-probe"
[[ -x $probe ]] || { echo "probe: $probe is not built" >&2; exit 1; }

home=${KS_TRACK_HOME:-${HOME:-}}
flags=(--home "$home" --sample-input)
[[ -n ${CLAUDE_CONFIG_DIR:-} ]] && flags+=(--claude-config-dirs "$CLAUDE_CONFIG_DIR")
[[ -n ${CODEX_HOME:-} ]] && flags+=(--codex-home "$CODEX_HOME")
[[ -n ${HOME:-} ]] && flags+=(--data-dir "$HOME/.config/Kestrune/tracker")

echo "probe: watching the agents' transcripts under ${home:-the working folder}; Ctrl+C ends" >&2
exec "$probe" "${flags[@]}"
