#!/usr/bin/env bash
# Performance figures of the real program on this machine, with a table of
# 100,000 appointments:
#   - start to first paint of the main window (median of several starts);
#   - resident memory after start;
#   - CPU time used while idle, hidden in the tray;
#   - memory over an hour of simulated ticks, the day switch and the save as a
#     user triggers them (bench/ui_figures, offscreen, on a virtual clock);
#   - how late the one-second ticks come after the second boundary.
#
#   bench/perf.sh [IDLE_SECONDS=600] [TICK_SECONDS_PER_PHASE=600]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LEMBRIX_BUILD_DIR:-$root/build}"
idle_seconds="${1:-600}"
tick_seconds="${2:-600}"
appointments=100000
starts=9

"$root/scripts/setup"
"$root/scripts/build" >/dev/null

work="$(mktemp -d)"
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$work/table"
"$build/bench/make_table" "$work/table" "$appointments"
settings() { printf '[Config]\nPath=%s\nTray=%s\n' "$work/table" "$1" >"$XDG_CONFIG_HOME/lembrix.ini"; }

desktop_env="$("$root/scripts/virtual_desktop.py" --size 1024x768x24)"
eval "$desktop_env"
read -ra desktop <<<"$LEMBRIX_DESKTOP_PIDS"
started+=("${desktop[@]}")

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

echo "Lembrix performance, $(date -u +%Y-%m-%d), $(nproc) cores, table of $appointments appointments"

settings 0
paint_ms=$(for _ in $(seq "$starts"); do
  t0=$(date +%s%3N)
  t1=$(LEMBRIX_FIRST_PAINT_PROBE=1 "$build/lembrix" 2>/dev/null | awk '/^first-paint-ms/ {print $2}')
  echo $((t1 - t0))
done | median)
printf 'start to first paint:          %s ms (median of %s starts)\n' "$paint_ms" "$starts"

"$build/lembrix" >/dev/null 2>&1 &
app=$!
started+=($app)
for _ in $(seq 100); do xdotool search --onlyvisible --name "N@vo's Lembrix" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2
printf 'resident memory after start:   %s KiB\n' "$(rss_kb $app)"
kill $app

settings 1
"$build/lembrix" >/dev/null 2>&1 &
app=$!
started+=($app)
sleep 5
before=$(cpu_ticks $app)
sleep "$idle_seconds"
after=$(cpu_ticks $app)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$idle_seconds" \
  'BEGIN {printf "CPU idle in the tray:          %.2f s in %d s = %.3f %% of a core\n", t/hz, s, 100*t/hz/s}'
printf 'resident memory in the tray:   %s KiB after %s s\n' "$(rss_kb $app)" "$idle_seconds"
kill $app

QT_QPA_PLATFORM=offscreen "$build/bench/ui_figures" "$work/table"
"$build/bench/tick_lateness" "$tick_seconds"
