#!/usr/bin/env bash
# Checks that every C++ file of the project (committed or new, not ignored)
# is formatted as .clang-format says.
#   scripts/check-style.sh          report the files that differ; fails if any
#   scripts/check-style.sh --fix    rewrite them in place
#   scripts/check-style.sh [--fix] FILE...   only these files
set -euo pipefail
cd "$(dirname "$0")/.."

# One formatter version for everyone: another one may wrap lines differently.
format=clang-format-14
command -v "$format" >/dev/null || format=clang-format

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -gt 0 ] || exit 0

if [ "$fix" -eq 1 ]; then
  "$format" -i --style=file "${existing[@]}"
  exit 0
fi
bad=()
for f in "${existing[@]}"; do
  "$format" --dry-run --Werror --style=file "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (fix with scripts/check-style.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "style ok: ${#existing[@]} files"
