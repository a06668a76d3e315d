#!/usr/bin/python3
"""Where a push's time goes on Radicale: N events put one by one straight into
an empty calendar (no lembrix-db), its storage on the disk (as in bench/sync.sh)
or in memory (/dev/shm, where the server's disk syncs cost nothing). Prints,
per block of writes, the wall time and the server's CPU time per write, and
the load. Usage: bench/radicale_writes.py [N] [disk|memory]"""
import base64
import http.client
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sync"))
from caldav_server import Server  # noqa: E402

n = int(sys.argv[1]) if len(sys.argv) > 1 else 600
disk = (sys.argv[2] if len(sys.argv) > 2 else "disk") == "disk"
block = max(n // 6, 1)
memory = None if disk else tempfile.mkdtemp(prefix="lembrix-radicale-", dir="/dev/shm")
server = Server({"ana": "bench"}, storage=memory)
auth = {"Authorization": "Basic " + base64.b64encode(b"ana:bench").decode()}


def request(method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=600)
    conn.request(method, path, body, {**auth, "Content-Type": "text/calendar"})
    status = conn.getresponse().status
    conn.close()
    return status


def cpu():
    with open(f"/proc/{server.process.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


try:
    assert request("MKCALENDAR", "/ana/cal/") == 201
    print(f"Radicale, storage {'on the disk' if disk else 'in memory'}, {n} writes", flush=True)
    total = time.monotonic()
    for first in range(0, n, block):
        began, used = time.monotonic(), cpu()
        for i in range(first, min(first + block, n)):
            event = "\r\n".join(["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//bench//EN",
                                 "BEGIN:VEVENT", f"UID:e{i}", "DTSTAMP:20240101T000000Z",
                                 f"DTSTART:2027{1 + i % 12:02d}{1 + i % 28:02d}T080000",
                                 f"SUMMARY:Compromisso {i}", "END:VEVENT", "END:VCALENDAR", ""])
            assert request("PUT", f"/ana/cal/e{i}.ics", event.encode()) in (201, 204)
        count = min(first + block, n) - first
        print(f"writes {first + 1}-{first + count}: {(time.monotonic() - began) / count:.3f} s "
              f"per write, server CPU {(cpu() - used) / count:.3f} s per write; "
              f"load {os.getloadavg()[0]:.2f}", flush=True)
    print(f"all {n}: {time.monotonic() - total:.1f} s", flush=True)
finally:
    server.stop()
    if memory:
        shutil.rmtree(memory, ignore_errors=True)
