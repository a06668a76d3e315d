#!/usr/bin/env bash
# Installs into a temporary prefix and checks that the program installs like a
# desktop program: binaries, icon, a valid desktop entry and valid metainfo
# carrying the name, the description and the version.
set -euo pipefail
build="$1"
version="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/lembrix bin/lembrix-db share/icons/hicolor/scalable/apps/lembrix.svg \
         share/applications/org.example.lembrix.desktop \
         share/metainfo/org.example.lembrix.metainfo.xml; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
desktop="$prefix/share/applications/org.example.lembrix.desktop"
metainfo="$prefix/share/metainfo/org.example.lembrix.metainfo.xml"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
grep -qx "Name=N@vo's Lembrix" "$desktop"
grep -qx "Comment=Programa de compromissos simples e eficaz" "$desktop"
grep -qx "X-Lembrix-Version=$version" "$desktop"
grep -q "<release version=\"$version\"" "$metainfo"
grep -q "<summary>Programa de compromissos simples e eficaz</summary>" "$metainfo"
echo "install check: 1 passed, 0 failed"
