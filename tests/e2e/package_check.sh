#!/usr/bin/env bash
# Packs the build's programs into the Debian package (as scripts/package does
# from a clean build), then checks it as a person's machine would see it: the
# file list, the dependency fields, apt finding every dependency, lintian with
# no error and no warning the README does not explain, and, in a fresh root, an
# install whose removal leaves the person's table and settings and nothing else.
#   package_check.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build="$1"
version="$2"
source="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package check: $*"; echo "0 passed, 1 failed"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/lembrix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages"
deb="${debs[0]}"
arch="$(dpkg --print-architecture)"
[ "$(basename "$deb")" = "lembrix_${version}_${arch}.deb" ] || fail "named $(basename "$deb")"

# Every file and link, and nothing else (no test program, no header).
contents="$(dpkg-deb --contents "$deb")"
files="$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6, $7, $8 }' <<<"$contents" | sed 's/ *$//' | sort)"
expected="/etc/xdg/autostart/org.example.lembrix.desktop -> /usr/share/lembrix/org.example.lembrix.desktop
/usr/bin/lembrix
/usr/bin/lembrix-db
/usr/bin/lembrix-launch
/usr/lib/systemd/user/lembrix-sync.service
/usr/lib/systemd/user/lembrix-sync.timer
/usr/share/applications/org.example.lembrix.desktop
/usr/share/doc/lembrix/README.md
/usr/share/doc/lembrix/changelog.gz
/usr/share/doc/lembrix/copyright
/usr/share/icons/hicolor/scalable/apps/lembrix.svg
/usr/share/lembrix/org.example.lembrix.desktop
/usr/share/metainfo/org.example.lembrix.metainfo.xml"
[ "$files" = "$expected" ] || fail "the files differ: $(diff <(echo "$expected") <(echo "$files"))"
owners="$(awk '{ print $2 }' <<<"$contents" | sort -u)"
[ "$owners" = "root/root" ] || fail "files owned by $owners"

# The fields: the version, who made it, and what it needs. The libraries come
# from the programs themselves; the rest is named.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = lembrix ] || fail "package $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
[ -n "$(field Homepage)" ] || fail "no homepage"
depends="$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//')"
recommends="$(field Recommends | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//')"
for p in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6network6 \
         libsqlite3-0 libical3 libfontconfig1 fonts-liberation2 qt6-qpa-plugins; do
  grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
done
for p in libcanberra0 sound-theme-freedesktop qt6-translations-l10n qt6-wayland; do
  grep -qx "$p" <<<"$recommends" || fail "Recommends lacks $p: $(field Recommends)"
done
! grep -E -- '-dev$|^libcanberra' <<<"$depends" || fail "Depends names a build package: $(field Depends)"

# On a machine with nothing installed (an empty dpkg status), apt finds every
# package it needs, recommended ones included, and pulls in no build package.
touch "$work/status"
apt="$(apt-get install --simulate -o Dir::State::status="$work/status" "$deb" 2>&1)" \
  || fail "apt cannot install it: $apt"
pulled="$(awk '/^Inst / { print $2 }' <<<"$apt")"
for p in lembrix $depends $recommends; do
  grep -qx "$p" <<<"$pulled" || fail "apt would not install $p: $apt"
done
! grep -E -- '-dev$|^(g\+\+|gcc|cmake|make|lintian)$' <<<"$pulled" || fail "apt would install build packages"

# Lintian: no error; each warning is explained in the README.
lint="$(lintian "$deb" 2>&1)" || true
! grep -q '^E: ' <<<"$lint" || fail "lintian reports errors: $lint"
while read -r tag; do
  grep -qF "\`$tag\`" "$source/README.md" || fail "lintian's warning $tag is not in the README: $lint"
done < <(awk '/^W: / { print $3 }' <<<"$lint" | sort -u)

# Installed into an empty root: the files land, the autostart entry is the menu
# entry telling the launcher it starts with the session, and the service runs
# the installed tool.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  local asroot=()
  [ "$(id -u)" -eq 0 ] || asroot=(fakeroot)
  "${asroot[@]}" dpkg --root="$root" --log="$work/dpkg.log" --force-not-root "$@" \
    >"$work/dpkg.out" 2>&1 || fail "dpkg $*: $(cat "$work/dpkg.out")"
}
dpkg_root --force-depends --install "$deb"
autostart="$root/etc/xdg/autostart/org.example.lembrix.desktop"
[ -L "$autostart" ] || fail "the autostart entry is not a link"
diff <(sed 's/^Exec=lembrix-launch --autostart$/Exec=lembrix-launch/' "$root$(readlink "$autostart")") \
  "$root/usr/share/applications/org.example.lembrix.desktop" >/dev/null \
  || fail "the autostart entry is not the menu entry for the session"
grep -q '^ExecStart=/usr/bin/lembrix-db sync ' "$root/usr/lib/systemd/user/lembrix-sync.service" \
  || fail "the sync service does not run /usr/bin/lembrix-db"
grep -q '^Documentation=file:///usr/share/doc/lembrix/README.md$' \
  "$root/usr/lib/systemd/user/lembrix-sync.service" || fail "the sync service's documentation"
mkdir -p "$root/home/ana/.local/share/lembrix" "$root/home/ana/.config"
"$root/usr/bin/lembrix-db" create "$root/home/ana/.local/share/lembrix" >/dev/null \
  || fail "the installed lembrix-db cannot create a table"
printf '[Config]\nAlarm=1\n' >"$root/home/ana/.config/lembrix.ini"

# Removed: what remains is the person's own files (and dpkg's records).
dpkg_root --remove lembrix
left="$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | sort)"
[ "$left" = "./home/ana/.config/lembrix.ini
./home/ana/.local/share/lembrix/lembrix.db" ] || fail "after removal there remain: $left"
left_dirs="$(cd "$root" && find etc usr -type d 2>/dev/null || true)"
[ -z "$left_dirs" ] || fail "after removal there remain the folders: $left_dirs"
echo "package check: 1 passed, 0 failed"
