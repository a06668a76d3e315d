#!/usr/bin/env bash
# Start-up of the program against a bare Qt window, side by side in one run:
# both started in turn (ABBA order) under one X server with a tray host, the
# program on a table of N appointments with LEMBRIX_FIRST_PAINT_PROBE set. For
# each it reports the medians of
#   - start to first paint (wall clock, from just before the start),
#   - peak resident memory (the process's high-water mark, from wait4),
#   - CPU time, user + system (less sensitive than the wall clock to other
#     work on the machine),
# and the ratios program / bare window.
#
#   bench/startup_ratio.sh [STARTS=11] [APPOINTMENTS=100000]
#   LEMBRIX_PROGRAM=path/to/lembrix   measures another build of the program
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LEMBRIX_BUILD_DIR:-$root/build}"
starts="${1:-11}"
appointments="${2:-100000}"

"$root/scripts/setup"
"$root/scripts/build" >/dev/null
program="${LEMBRIX_PROGRAM:-$build/lembrix}"

work="$(mktemp -d)"
started=()
cleanup() {
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$work/table"
"$build/bench/make_table" "$work/table" "$appointments"
printf '[Config]\nPath=%s\nTray=0\n' "$work/table" >"$XDG_CONFIG_HOME/lembrix.ini"

n=99
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
started+=($!)
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom --align right --widthtype request --height 32 >/dev/null 2>&1 &
started+=($!)
sleep 1

echo "Start-up against a bare Qt window, $(date -u '+%Y-%m-%d %H:%M') UTC, $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg), table of $appointments appointments, $starts starts each"
python3 - "$starts" "$build/bench/bare_window" "$program" <<'PY'
import os, statistics, subprocess, sys, time

starts, bare, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]
env = dict(os.environ, LEMBRIX_FIRST_PAINT_PROBE="1")

def start(path):
    t0 = time.time()
    p = subprocess.Popen([path], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = p.stdout.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    painted = [l.split()[1] for l in out.splitlines() if l.startswith("first-paint-ms")]
    if p.returncode != 0 or not painted:
        sys.exit(f"{path}: exit {p.returncode}, no first paint")
    return (int(painted[0]) - t0 * 1000, usage.ru_maxrss / 1024,
            (usage.ru_utime + usage.ru_stime) * 1000)

start(bare), start(program)  # warm the page cache; not counted
runs = {bare: [], program: []}
for i in range(starts):
    order = (bare, program) if i % 4 in (0, 3) else (program, bare)
    for path in order:
        runs[path].append(start(path))

def medians(path):
    return [statistics.median(r[k] for r in runs[path]) for k in range(3)]

p, b = medians(program), medians(bare)
rows = [("start to first paint (median wall)", "ms", 0), ("peak resident memory", "MiB", 1),
        ("CPU time, user + system", "ms", 2)]
print("| figure | Lembrix | bare Qt 6 window | ratio |")
print("|---|---|---|---|")
for name, unit, k in rows:
    print(f"| {name} | {p[k]:.1f} {unit} | {b[k]:.1f} {unit} | {p[k] / b[k]:.2f} |")
for path, label in ((program, "Lembrix"), (bare, "bare")):
    print(f"{label} wall ms: " + " ".join(f"{r[0]:.0f}" for r in runs[path]))
PY
