#!/usr/bin/env bash
# Times lembrix-db sync against a local CalDAV server (Radicale on 127.0.0.1):
# a first sync of N events from the server into an empty table, a first sync of
# N appointments from the table into an empty calendar, and a run with nothing
# changed after each. Usage: bench/sync.sh [N] (default 2000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
"$root/scripts/setup"
python3 - "$tool" "${1:-2000}" "$root/tests/sync" <<'PY'
import datetime, os, re, sqlite3, subprocess, sys, tempfile, time
tool, n, helpers = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.path.insert(0, helpers)
from caldav_server import Phone, Server

password = "bench-password"
server = Server({"ana": password})
work = tempfile.mkdtemp(prefix="lembrix-sync-bench-")
with open(f"{work}/password", "w") as f:
    f.write(password + "\n")
env = dict(os.environ, TZ="America/Sao_Paulo")
start = datetime.datetime(2027, 1, 4, 8, 0)
moments = [start + datetime.timedelta(minutes=37 * i) for i in range(n)]


def sync(table, url, what):
    began = time.monotonic()
    r = subprocess.run([tool, "sync", table, url, "--user", "ana", "--password-file",
                        f"{work}/password"], capture_output=True, text=True, env=env)
    took = time.monotonic() - began
    if r.returncode != 0:
        sys.exit(f"{what}: {r.stdout}{r.stderr}")
    requests = re.search(r"(\d+) requests", r.stdout).group(1)
    print(f"{what}: {took:.2f} s, {requests} requests")


try:
    phone = Phone(server, "ana", password)
    # N events on the server, put as one calendar upload.
    url = phone.make_calendar("from-server")
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//bench//EN"]
    for i, t in enumerate(moments):
        lines += ["BEGIN:VEVENT", f"UID:e{i}", "DTSTAMP:20240101T000000Z",
                  "DTSTART:" + t.strftime("%Y%m%dT%H%M%S"), f"SUMMARY:Compromisso {i}",
                  "END:VEVENT"]
    lines.append("END:VCALENDAR")
    status, _, _ = phone.request("PUT", "/ana/from-server/", ("\r\n".join(lines) + "\r\n").encode(),
                                 {"Content-Type": "text/calendar"}, timeout=600)
    assert status in (201, 204), status
    table = f"{work}/a"
    os.mkdir(table)
    subprocess.run([tool, "create", table], check=True, capture_output=True)
    sync(table, url, f"first sync, {n} events from the server into an empty table")
    sync(table, url, "sync with nothing changed")

    # N appointments in the table, into an empty calendar.
    url = phone.make_calendar("from-table")
    table = f"{work}/b"
    os.mkdir(table)
    subprocess.run([tool, "create", table], check=True, capture_output=True)
    with sqlite3.connect(f"{table}/lembrix.db") as db:
        db.executemany("INSERT INTO Compromisso VALUES (?, ?, ?, ?)",
                       [(f"{t.day}/{t.month}/{t.year}", f"{t:%H:%M}", f"Compromisso {i}",
                         t.date().toordinal() + 1721425) for i, t in enumerate(moments)])
    sync(table, url, f"first sync, {n} appointments from the table into an empty calendar")
    sync(table, url, "sync with nothing changed")
finally:
    server.stop()
    subprocess.run(["rm", "-rf", work])
PY
