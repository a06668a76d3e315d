#!/usr/bin/env bash
# Times lembrix-db sync against a local CalDAV server on 127.0.0.1 (Radicale
# with password authentication, or Xandikos): a first sync of N events from
# the server into an empty table, a first sync of N appointments from the table
# into an empty calendar, and a run with nothing changed after each.
# Usage: bench/sync.sh [N] [radicale|xandikos] (defaults 2000, radicale)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
"$root/scripts/setup"
/usr/bin/python3 - "$tool" "${1:-2000}" "${2:-radicale}" "$root/tests/sync" <<'PY'
import base64, datetime, http.client, os, re, sqlite3, subprocess, sys, tempfile, time
tool, n, kind, helpers = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sys.path.insert(0, helpers)
from caldav_server import Server
from interop_test import Xandikos

password = "bench-password"
server = Server({"ana": password}) if kind == "radicale" else Xandikos()
home = "/ana/" if kind == "radicale" else server.home()
auth = ["--user", "ana", "--password-file"] if kind == "radicale" else []
headers = ({"Authorization": "Basic " + base64.b64encode(f"ana:{password}".encode()).decode()}
           if kind == "radicale" else {})
work = tempfile.mkdtemp(prefix="lembrix-sync-bench-")
with open(f"{work}/password", "w") as f:
    f.write(password + "\n")
if auth:
    auth.append(f"{work}/password")
env = dict(os.environ, TZ="America/Sao_Paulo")
start = datetime.datetime(2027, 1, 4, 8, 0)
moments = [start + datetime.timedelta(minutes=37 * i) for i in range(n)]


def request(method, path, body=None, more=None):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=600)
    conn.request(method, path, body, {**headers, **(more or {})})
    status = conn.getresponse().status
    conn.close()
    return status


def make_calendar(name):
    assert request("MKCALENDAR", home + name + "/") == 201
    return server.url(home + name + "/")


def sync(table, url, what):
    began = time.monotonic()
    r = subprocess.run([tool, "sync", table, url, *auth], capture_output=True, text=True,
                       env=env)
    took = time.monotonic() - began
    if r.returncode != 0:
        sys.exit(f"{what}: {r.stdout}{r.stderr}")
    requests = re.search(r"(\d+) requests", r.stdout).group(1)
    print(f"{kind}, {what}: {took:.2f} s, {requests} requests", flush=True)


try:
    url = make_calendar("from-server")
    for i, t in enumerate(moments):
        event = "\r\n".join(["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//bench//EN",
                             "BEGIN:VEVENT", f"UID:e{i}", "DTSTAMP:20240101T000000Z",
                             "DTSTART:" + t.strftime("%Y%m%dT%H%M%S"),
                             f"SUMMARY:Compromisso {i}", "END:VEVENT", "END:VCALENDAR", ""])
        assert request("PUT", f"{home}from-server/e{i}.ics", event.encode(),
                       {"Content-Type": "text/calendar"}) in (201, 204)
    table = f"{work}/a"
    os.mkdir(table)
    subprocess.run([tool, "create", table], check=True, capture_output=True)
    sync(table, url, f"first sync, {n} events from the server into an empty table")
    sync(table, url, "sync with nothing changed")

    url = make_calendar("from-table")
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
