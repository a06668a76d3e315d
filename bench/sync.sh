#!/usr/bin/env bash
# Times lembrix-db sync against a local CalDAV server on 127.0.0.1 (Radicale
# with password authentication, Xandikos, or Cyrus IMAP's CalDAV): a first
# sync of N appointments from the table into an empty calendar, then a first
# sync of that calendar's N events into an empty table, and a run with nothing
# changed after each; then the same N events put into another empty calendar
# by the python caldav library, one save each, for comparison. Each line gives
# the CPU time the server and lembrix-db used, lembrix-db's peak memory, and
# the load.
# Usage: bench/sync.sh [N] [radicale|xandikos|cyrus] (defaults 2000, radicale);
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
import interop_test
from interop_test import Cyrus, Xandikos

password = "bench-password"
if kind == "radicale":
    server, home = Server({"ana": password}, storage=os.environ.get("RADICALE_STORAGE")), "/ana/"
elif kind == "cyrus":
    server, home, password = Cyrus(), "/dav/calendars/user/ana/", interop_test.PASSWORD
else:
    server, home = Xandikos(), "/user/calendars/"
asks = kind != "xandikos"  # for a password
auth = ["--user", "ana", "--password-file"] if asks else []
headers = ({"Authorization": "Basic " + base64.b64encode(f"ana:{password}".encode()).decode()}
           if asks else {})
work = tempfile.mkdtemp(prefix="lembrix-sync-bench-")
with open(os.open(f"{work}/password", os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
    f.write(password + "\n")
if auth:
    auth.append(f"{work}/password")
# A first sync of many appointments may take longer than a run is given.
env = dict(os.environ, TZ="America/Sao_Paulo", LEMBRIX_SYNC_TIME_LIMIT="7200")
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


def server_cpu():
    """The server's CPU seconds so far; Cyrus's master forks a process per
    connection, so all its processes are counted."""
    if kind != "cyrus":
        return cpu(server.process.pid)
    total = 0.0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if pid == str(server.process.pid) or int(fields[1]) == server.process.pid:
                total += (int(fields[11]) + int(fields[12]) + int(fields[13]) +
                          int(fields[14])) / os.sysconf("SC_CLK_TCK")
        except (OSError, ValueError, IndexError):
            pass
    return total


def cpu(pid):
    """User + system CPU seconds a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sync(table, url, what):
    load = os.getloadavg()
    server_before = server_cpu()
    began = time.monotonic()
    # /usr/bin/time gives this run's own CPU and peak memory (a child of this
    # Python would carry the Python's size in its peak).
    with tempfile.NamedTemporaryFile("w+") as usage, tempfile.TemporaryFile("w+") as log:
        run = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", usage.name, tool, "sync",
                              table, url, *auth], stdout=log, stderr=subprocess.STDOUT, env=env)
        log.seek(0)
        out = log.read()
        user, system, peak = usage.read().split()[-3:]
    took = time.monotonic() - began
    if run.returncode != 0:
        sys.exit(f"{what}: {out}")
    requests = re.search(r"(\d+) requests?\b", out).group(1)
    print(f"{kind}, {what}: {took:.2f} s, {requests} requests; CPU: server "
          f"{server_cpu() - server_before:.2f} s, lembrix-db "
          f"{float(user) + float(system):.2f} s, peak memory {int(peak) / 1024:.1f} MB; "
          f"load average before {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}, "
          f"after {os.getloadavg()[0]:.2f}", flush=True)


def caldav_push(what):
    """The same events saved by the python caldav library into another calendar."""
    import caldav
    import requests.auth
    client = caldav.DAVClient(server.url(getattr(server, "root", "/")),
                              auth=requests.auth.HTTPBasicAuth("ana", password) if asks else None)
    calendar = client.calendar(url=make_calendar("python-caldav"))
    load = os.getloadavg()
    server_before = server_cpu()
    began = time.monotonic()
    for i, t in enumerate(moments):
        end = t + datetime.timedelta(minutes=15)
        calendar.save_event("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                            f"BEGIN:VEVENT\r\nUID:bench-{i}\r\nDTSTAMP:20270101T000000Z\r\n"
                            f"DTSTART:{t:%Y%m%dT%H%M%S}\r\nDTEND:{end:%Y%m%dT%H%M%S}\r\n"
                            f"SUMMARY:Compromisso {i}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
    took = time.monotonic() - began
    print(f"{kind}, {what}: {took:.2f} s; CPU: server {server_cpu() - server_before:.2f} s; "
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
    caldav_push(f"python3-caldav saving the same {n} events into an empty calendar")
finally:
    server.stop()
    subprocess.run(["rm", "-rf", work])
PY
