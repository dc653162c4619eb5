#!/usr/bin/env bash
# Runs clang-tidy's bug-finding checks (.clang-tidy) on the core's sources,
# with the compile commands of a configured build; fails on any finding.
#   scripts/check-tidy.sh [BUILD_DIR]   (build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
tidy=clang-tidy-14
command -v "$tidy" >/dev/null || tidy=clang-tidy
[ -f "$build/compile_commands.json" ] || { echo "configure $build first (scripts/build.sh)" >&2; exit 2; }

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/core/*.cpp' | sort -u)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet >"$log" 2>/dev/null; then
  grep -E "warning:|error:" -A3 "$log" >&2 || cat "$log" >&2
  echo "clang-tidy found problems in src/core" >&2
  exit 1
fi
echo "tidy ok: ${#files[@]} files"
