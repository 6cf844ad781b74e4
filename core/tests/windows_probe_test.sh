#!/usr/bin/env bash
# The Windows probe under Wine against a transcript folder written while it runs: a file appended to and then
# truncated by a writer that holds it open, a file rewritten shorter, and a link to a folder of transcripts,
# which Wine shows as a reparse point like a junction and which must not be followed.
# Usage: windows_probe_test.sh WINE_RUN PROBE_EXE WRITER_EXE
set -euo pipefail
wine_run=$1 probe=$2 writer=$3

work=$(mktemp -d)
probe_pid=
cleanup() {
  if [[ -n $probe_pid ]]; then
    kill "$probe_pid" 2>/dev/null || true
    wait "$probe_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
project=$home/.claude/projects/p
mkdir -p "$project" "$work/elsewhere"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# A Claude Code line of `tokens` output tokens under a message id, each stamped 5 s after the one before (a file
# rewritten counts only lines later than its last counted one).
stamp=$(($(date +%s) - 120))
line() {
  stamp=$((stamp + 5))
  printf '{"type":"assistant","timestamp":"%s","entrypoint":"cli","requestId":"req-%s","message":{"id":"%s",' \
    "$(date -u -d "@$stamp" +%Y-%m-%dT%H:%M:%S.000Z)" "$1" "$1"
  printf '"model":"claude-test","stop_reason":"tool_use","usage":{"output_tokens":%s}}}\n' "$2"
}
fail() {
  echo "windows probe test: $*" >&2
  echo "--- standard output:" >&2
  cat "$work/out" >&2
  echo "--- standard error:" >&2
  cat "$work/err" >&2
  exit 1
}
# Waits until a published snapshot holds exactly `want` tokens in all.
wait_for_total() {
  local deadline=$((SECONDS + 120))
  until grep -Eq "\"total_tokens\":$1[,}]" "$work/out"; do
    ((SECONDS < deadline)) || fail "no snapshot with $1 tokens in all ($2)"
    sleep 0.2
  done
}

line held-1 100 >"$project/held.jsonl"
line rewritten-1 30 >"$project/rewritten.jsonl"
line linked-1 5000 >"$work/elsewhere/linked.jsonl"
ln -s "$work/elsewhere" "$home/.claude/projects/junction"

"$wine_run" "$probe" --home "$(windows_path "$home")" >"$work/out" 2>"$work/err" &
probe_pid=$!
wait_for_total 130 "the first scan, the link not followed"

coproc WRITER { "$wine_run" "$writer" "$(windows_path "$project/held.jsonl")" 2>&1; }
ask_writer() {
  echo "$1" >&"${WRITER[1]}"
  read -r -t 60 reply <&"${WRITER[0]}" || fail "the writer did not answer"
}
read -r -t 60 reply <&"${WRITER[0]}" && [[ $reply == open* ]] || fail "the writer could not open the file: $reply"

line held-2 50 >"$work/next"  # not in a subshell, so the stamps go on rising
ask_writer "$(<"$work/next")"
wait_for_total 180 "an append through a handle held open for writing"

line rewritten-2 7 >"$project/rewritten.jsonl"
wait_for_total 187 "a file rewritten shorter"

ask_writer TRUNCATE
line held-3 11 >"$work/next"
ask_writer "$(<"$work/next")"
wait_for_total 198 "a truncation by the writer that holds the file"

exec {WRITER[1]}>&-
wait "$WRITER_PID" || true
