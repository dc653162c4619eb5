#!/usr/bin/env bash
# Sets up, builds and starts the program on a sample run directory under
# build/run: an empty index and a ZEZuroz.txt naming a sample content folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release

run=build/run
mkdir -p "$run" "$run/workshop/content/255710"
cp build/release/src/app/qinglanxia "$run/"
[ -f "$run/DOZevu.edb" ] || build/release/tools/qlx_make_index "$run/DOZevu.edb"
if [ ! -f "$run/ZEZuroz.txt" ]; then
  printf '%s\r\n%s\r\n' "$(cd "$run/workshop/content/255710" && pwd)" \
    "http://127.0.0.1:8080/sharedfiles/filedetails/?id=" | iconv -f UTF-8 -t GBK > "$run/ZEZuroz.txt"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program under a virtual X server."
  exec xvfb-run -a "$run/qinglanxia"
fi
exec "$run/qinglanxia"
