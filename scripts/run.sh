#!/usr/bin/env bash
# Sets up, builds and starts the program on a sample run directory under
# build/run: an empty index, a sample workshop of 300 items (folders under
# workshop/content/255710, their pages, pictures and details served by a
# local workshop server on 127.0.0.1), a ZEZuroz.txt naming both and a
# qinglanxia.ini naming the local details interface. The server
# stops when the program ends.
#   QLX_SAMPLE_ITEMS  number of sample items (300)
#   QLX_WORKSHOP_PORT port of the local workshop server (8765)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release

items=${QLX_SAMPLE_ITEMS:-300}
port=${QLX_WORKSHOP_PORT:-8765}
run=build/run
tools=build/release/tools
content="$run/workshop/content/255710"
served="$run/workshop/server"
mkdir -p "$run" "$content"
cp build/release/src/app/qinglanxia "$run/"
[ -f "$run/DOZevu.edb" ] || "$tools/qlx_make_index" "$run/DOZevu.edb"
# Generated once (again when it predates the details interface): later runs
# keep the pages and pictures already downloaded.
if [ ! -d "$served/pages" ] || [ ! -f "$served/webapi.json" ]; then
  "$tools/qlx_sample_workshop" "$content" "$served" "$items" "http://127.0.0.1:$port/images/"
fi

log="$run/workshop_server.log"
"$tools/qlx_workshop_server" "$served" "$port" 127.0.0.1 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
prefix=""
for _ in $(seq 50); do
  prefix=$(head -n 1 "$log" 2>/dev/null || true)
  case "$prefix" in http://*) break ;; esac
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The local workshop server did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
case "$prefix" in http://*) ;; *) echo "The local workshop server did not answer." >&2; exit 1 ;; esac
echo "Local workshop: $prefix"

# The settings file: GBK, CR LF line ends.
printf '%s\r\n%s\r\n' "$(cd "$content" && pwd)" "$prefix" | iconv -f UTF-8 -t GBK > "$run/ZEZuroz.txt"
# The optional settings file: the workshop's details interface, served locally too.
printf '[webapi]\r\naddress=%s\r\n' "${prefix%%/sharedfiles/*}/ISteamRemoteStorage/GetPublishedFileDetails/v1/" \
  > "$run/qinglanxia.ini"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the program under a virtual X server."
  xvfb-run -a "$run/qinglanxia"
else
  "$run/qinglanxia"
fi
