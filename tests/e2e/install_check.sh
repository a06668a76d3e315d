#!/usr/bin/env bash
# Installs into a temporary prefix and checks that the program installs like a
# desktop program: binaries, icon, a valid menu entry and the same entry for the
# session's autostart (telling the launcher so), both starting the launcher,
# and valid metainfo carrying
# the name, the descriptions, the licence, the developer and a fixed release.
set -euo pipefail
build="$1"
version="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop="$prefix/share/applications/org.example.lembrix.desktop"
autostart="$prefix/etc/xdg/autostart/org.example.lembrix.desktop"
metainfo="$prefix/share/metainfo/org.example.lembrix.metainfo.xml"
for f in bin/lembrix bin/lembrix-db bin/lembrix-launch \
         share/icons/hicolor/scalable/apps/lembrix.svg \
         lib/systemd/user/lembrix-sync.service lib/systemd/user/lembrix-sync.timer; do
  [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
for f in "$desktop" "$autostart" "$metainfo"; do
  [ -e "$f" ] || { echo "missing: ${f#"$prefix"/}"; exit 1; }
done
fail() { echo "install check: $*"; echo "0 passed, 1 failed"; exit 1; }

desktop-file-validate "$desktop"
desktop-file-validate "$autostart"
# A link, relative inside the prefix: it names the session's entry installed
# in the program's data folder.
[ "$(readlink "$autostart")" = ../../../share/lembrix/org.example.lembrix.desktop ] \
  || fail "the autostart entry is not a link to the session's entry"
grep -qx "Exec=lembrix-launch" "$desktop" || fail "the entry does not start the launcher"
grep -qx "Exec=lembrix-launch --autostart" "$autostart" \
  || fail "the autostart entry does not start the launcher for the session"
diff <(grep -v '^Exec=' "$desktop") <(grep -v '^Exec=' "$autostart") >/dev/null \
  || fail "the autostart entry differs from the menu entry in more than its command"
grep -qx "Name=N@vo's Lembrix" "$desktop" || fail "entry name"
grep -qx "Comment=Programa de compromissos simples e eficaz" "$desktop" || fail "entry comment"
grep -qx "X-Lembrix-Version=$version" "$desktop" || fail "entry version"
# A menu search for what the program is, in either language, finds it.
grep -qx "GenericName=Appointment Reminder" "$desktop" || fail "entry generic name"
grep -qx "GenericName\[pt_BR\]=Lembrete de Compromissos" "$desktop" \
  || fail "entry Portuguese generic name"
for word in agenda lembrete compromisso calendário; do
  grep -q "^Keywords\[pt_BR\]=\(.*;\)\?$word;" "$desktop" || fail "no keyword $word"
  grep -q "<keyword xml:lang=\"pt_BR\">$word</keyword>" "$metainfo" \
    || fail "no metainfo keyword $word"
done
grep -q "^Keywords=.*reminder;" "$desktop" || fail "no plain keywords"

# Pedantic: every hint, warning and error counts. Validators before AppStream
# 1.0 do not know the <developer> element yet and say so; only that is let by.
report="$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)" \
  || fail "metainfo is not valid: $report"
issues="$(grep -E '^[IWEP]: ' <<<"$report" || true)"
if appstreamcli --version | grep -qE 'version: 0\.'; then
  issues="$(grep -v ': unknown-tag developer$' <<<"$issues" || true)"
fi
[ -z "$issues" ] || fail "metainfo is not clean: $issues"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$metainfo" \
  || fail "no dated release $version"
grep -q '<summary xml:lang="pt_BR">Programa de compromissos simples e eficaz</summary>' \
  "$metainfo" || fail "no Portuguese summary"
grep -q '<project_license>[^<]' "$metainfo" || fail "no project licence"
grep -q '<developer id="[^"]*">' "$metainfo" || fail "no developer"
grep -q '<p xml:lang="pt_BR">' "$metainfo" || fail "no Portuguese description"

# The release date is the release's own: the same whenever it is configured.
again="$(mktemp -d)"
trap 'rm -rf "$prefix" "$again"' EXIT
SOURCE_DATE_EPOCH=0 cmake -S "$(dirname "$0")/../.." -B "$again" -DLEMBRIX_BENCH=OFF \
  >/dev/null 2>&1 || fail "a second configure failed"
cmp -s "$metainfo" "$again/org.example.lembrix.metainfo.xml" \
  || fail "the metainfo changes with the day it is configured"

# The sync runs the tool on a timer that nothing enables by itself; the network
# code stays out of the program.
service="$prefix/lib/systemd/user/lembrix-sync.service"
grep -q "^ExecStart=$prefix/bin/lembrix-db sync "'${LEMBRIX_SYNC_DIR} ${LEMBRIX_SYNC_URL} --user ${LEMBRIX_SYNC_USER} --password-file ' "$service" \
  || fail "the sync service does not run lembrix-db sync"
grep -q '^Type=oneshot' "$service" || fail "the sync service is not a oneshot"
grep -q '^OnUnitActiveSec=' "$prefix/lib/systemd/user/lembrix-sync.timer" || fail "the timer does not repeat"
[ -z "$(find "$prefix" -name '*.wants')" ] || fail "a unit is enabled by the install"
# Read whole first: `grep -q` leaves at the first match, and the writer it
# leaves behind fails the pipe under pipefail.
program_libs="$(ldd "$prefix/bin/lembrix")"
tool_libs="$(ldd "$prefix/bin/lembrix-db")"
! grep -q libQt6Network <<<"$program_libs" || fail "the program links the network library"
grep -q libQt6Network <<<"$tool_libs" || fail "lembrix-db lacks the network library"
echo "install check: 1 passed, 0 failed"
