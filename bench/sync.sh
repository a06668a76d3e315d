#!/usr/bin/env bash
# Times lembrix-db sync against a local CalDAV server on 127.0.0.1 (Radicale
# with password authentication, or Xandikos): a first sync of N appointments
# from the table into an empty calendar, then a first sync of that calendar's
# N events into an empty table, and a run with nothing changed after each.
# Each line gives the CPU time the server and lembrix-db used, and the load.
# Usage: bench/sync.sh [N] [radicale|xandikos] (defaults 2000, radicale);
# RADICALE_STORAGE=DIR puts Radicale's storage there (an empty folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
"$root/scripts/setup"
/usr/bin/python3 - "$tool" "${1:-2000}" "${2:-radicale}" "$root/tests/sync" <<'PY'
import base64, datetime, http.client, os, re, resource, sqlite3, subprocess, sys, tempfile, time
tool, n, kind, helpers = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sys.path.insert(0, helpers)
from caldav_server import Server
from interop_test import Xandikos

password = "bench-password"
server = (Server({"ana": password}, storage=os.environ.get("RADICALE_STORAGE"))
          if kind == "radicale" else Xandikos())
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


def cpu(pid):
    """User + system CPU seconds a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sync(table, url, what):
    load = os.getloadavg()
    server_before = cpu(server.process.pid)
    tool_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    began = time.monotonic()
    r = subprocess.run([tool, "sync", table, url, *auth], capture_output=True, text=True,
                       env=env)
    took = time.monotonic() - began
    if r.returncode != 0:
        sys.exit(f"{what}: {r.stdout}{r.stderr}")
    tool_after = resource.getrusage(resource.RUSAGE_CHILDREN)
    tool_cpu = (tool_after.ru_utime - tool_before.ru_utime
                + tool_after.ru_stime - tool_before.ru_stime)
    requests = re.search(r"(\d+) requests", r.stdout).group(1)
    print(f"{kind}, {what}: {took:.2f} s, {requests} requests; CPU: server "
          f"{cpu(server.process.pid) - server_before:.2f} s, lembrix-db {tool_cpu:.2f} s; "
          f"load average before {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}, "
          f"after {os.getloadavg()[0]:.2f}", flush=True)


try:
    # The table's appointments go up first; the calendar they make is then the
    # one a new table pulls, so no events have to be put into the server apart.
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

    table = f"{work}/a"
    os.mkdir(table)
    subprocess.run([tool, "create", table], check=True, capture_output=True)
    sync(table, url, f"first sync, {n} events from the server into an empty table")
    sync(table, url, "sync with nothing changed")
finally:
    server.stop()
    subprocess.run(["rm", "-rf", work])
PY
