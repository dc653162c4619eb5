#!/usr/bin/env bash
# Checks what a desktop user installs: the desktop entry and the AppStream
# metainfo pass their validators, and the Debian package made by CPack from a
# built tree holds the program, the tools, the desktop entry, the icons and
# the metainfo, and depends on the runtime libraries.
#   scripts/check-package.sh [BUILD_DIR]   (build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
id=io.github.qinglanxia.Qinglanxia

desktop-file-validate "data/$id.desktop"
appstreamcli validate --no-net "data/$id.metainfo.xml" >/dev/null

out="$build/package"
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$PWD/package" >/dev/null)
debs=("$out"/qinglanxia_*.deb)
[ -f "${debs[0]}" ] || { echo "no package was made in $out" >&2; exit 1; }
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
missing=0
expected=(
  ./usr/bin/qinglanxia ./usr/bin/qlx_make_index ./usr/bin/qlx_export_csv
  "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
  ./usr/share/icons/hicolor/scalable/apps/qinglanxia.svg
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/qinglanxia.png")
done
for f in "${expected[@]}"; do
  if ! grep -qxF "$f" <<<"$files"; then
    echo "missing from the package: $f" >&2
    missing=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libsqlite3-0 libcurl4 qt6-translations-l10n; do
  if ! grep -q "$lib" <<<"$depends"; then
    echo "the package does not depend on $lib: $depends" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "package ok: $(basename "$deb")"
