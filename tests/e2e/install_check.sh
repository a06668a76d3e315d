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
         share/metainfo/org.example.lembrix.metainfo.xml \
         lib/systemd/user/lembrix-sync.service lib/systemd/user/lembrix-sync.timer; do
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
# The sync runs the tool on a timer that nothing enables by itself; the network
# code stays out of the program.
service="$prefix/lib/systemd/user/lembrix-sync.service"
grep -q '^ExecStart=.*/lembrix-db sync ${LEMBRIX_SYNC_DIR} ${LEMBRIX_SYNC_URL} --user ${LEMBRIX_SYNC_USER} --password-file ' "$service"
grep -q '^Type=oneshot' "$service"
grep -q '^OnUnitActiveSec=' "$prefix/lib/systemd/user/lembrix-sync.timer"
! find "$prefix" -name '*.wants' | grep -q . || { echo "a unit is enabled by the install"; exit 1; }
if ldd "$prefix/bin/lembrix" | grep -q libQt6Network; then
  echo "the program links the network library"; exit 1
fi
ldd "$prefix/bin/lembrix-db" | grep -q libQt6Network
echo "install check: 1 passed, 0 failed"
