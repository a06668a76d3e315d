#!/usr/bin/env bash
# Times lembrix-db import and export of N appointments (default 10000), as
# iCalendar and CSV, on fresh tables in a temp directory. Usage: bench/exchange.sh [N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
n="${1:-10000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$n" "$work" <<'PY'
import datetime, sys
n, work = int(sys.argv[1]), sys.argv[2]
start = datetime.datetime(2024, 1, 1, 8, 0)
moments = [start + datetime.timedelta(minutes=37 * i) for i in range(n)]
lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//bench//EN"]
for i, t in enumerate(moments):
    lines += ["BEGIN:VEVENT", f"UID:e{i}", "DTSTAMP:20240101T000000Z",
              "DTSTART:" + t.strftime("%Y%m%dT%H%M%S"), f"SUMMARY:Compromisso {i}", "END:VEVENT"]
lines.append("END:VCALENDAR")
open(f"{work}/in.ics", "w").write("\r\n".join(lines) + "\r\n")
open(f"{work}/in.csv", "w").write("data;hora;descricao\n" + "".join(
    f"{t.day}/{t.month}/{t.year};{t:%H:%M};Compromisso {i}\n" for i, t in enumerate(moments)))
PY

seconds() {
  local s=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$s" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'
}
for kind in ics csv; do
  mkdir "$work/$kind"
  "$tool" create "$work/$kind" >/dev/null
  suffix=""; [ "$kind" = csv ] && suffix="-csv"
  echo "import$suffix of $n: $(seconds "$tool" "import$suffix" "$work/$kind" "$work/in.$kind") s"
  echo "import$suffix again, every one taken: $(seconds "$tool" "import$suffix" "$work/$kind" "$work/in.$kind") s"
  echo "export$suffix of $n: $(seconds "$tool" "export$suffix" "$work/$kind" "$work/out.$kind") s"
done
