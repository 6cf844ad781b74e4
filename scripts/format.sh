#!/usr/bin/env bash
# Formats the tracked C++ (clang-format) and TypeScript (prettier); with --check it only lists what is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --check) check=true ;;
  "") check=false ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.hpp')
mapfile -t ts < <(git ls-files '*.ts' '*.tsx')

if ! $check; then
  clang-format -i "${cpp[@]}"
  npm exec --no -- prettier --write --log-level warn "${ts[@]}"
  exit 0
fi

unformatted=()
for file in "${cpp[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
mapfile -t -O "${#unformatted[@]}" unformatted < <(npm exec --no -- prettier --list-different "${ts[@]}" || true)

if ((${#unformatted[@]} > 0)); then
  echo "Not formatted (scripts/format.sh fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
