#!/usr/bin/env bash
# `make probe` piped as a user pipes it: standard output holds JSON lines only, and without a display standard
# error says once that presence comes from prompts only. Usage: make_probe_test.sh SOURCE_DIR BUILD_DIR BUILD_TYPE
set -euo pipefail
source=${1:?usage: make_probe_test.sh SOURCE_DIR BUILD_DIR BUILD_TYPE}
build=${2:?}
type=${3:-RelWithDebInfo}
node="$source/node_modules/.bin/node"

work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -TERM -- "-$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/.claude/projects/p"
printf '{"type":"assistant","timestamp":"%s","entrypoint":"cli","message":{"id":"m1","model":"claude-test","stop_reason":"tool_use","usage":{"output_tokens":42}}}\n' \
  "$(date -u +%Y-%m-%dT%H:%M:%S.000Z)" > "$work/home/.claude/projects/p/s.jsonl"

# A run of its own: no outer make's job server, no display, a home folder of the test's.
unset MAKEFLAGS MFLAGS MAKELEVEL DISPLAY CLAUDE_CONFIG_DIR CODEX_HOME
export HOME="$work/home" KS_TRACK_HOME="$work/home"
cd "$source"
setsid make probe BUILD="$build" CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=$type" >"$work/out" 2>"$work/err" &
pid=$!

for _ in $(seq 600); do
  [[ $(wc -l <"$work/out") -ge 1 ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1  # room for anything printed late
kill -TERM -- "-$pid"
wait "$pid" || true
pid=

fail() { echo "make probe: $*" >&2; echo "--- standard output:" >&2; cat "$work/out" >&2; echo "--- standard error:" >&2; cat "$work/err" >&2; exit 1; }

[[ -s $work/out ]] || fail "printed nothing on standard output"
"$node" -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n");
  if (lines.pop() !== "") throw new Error("the last line is not complete");
  for (const line of lines) {
    const snapshot = JSON.parse(line);
    if (typeof snapshot.counted_tokens !== "number") throw new Error("not a snapshot: " + line);
  }
  if (JSON.parse(lines[0]).total_tokens !== 42) throw new Error("the transcript was not read: " + lines[0]);
' "$work/out" || fail "standard output is not JSON lines only"

notices=$(grep -c "presence comes from prompts only" "$work/err" || true)
[[ $notices == 1 ]] || fail "said $notices times that presence comes from prompts only"
echo "make probe: $(wc -l <"$work/out") JSON line(s) on standard output"
