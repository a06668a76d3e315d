#!/usr/bin/env bash
# Peak memory of a lembrix-db sync whose server answers far past the sync's
# 64 MB bound: with the length announced, without it (read until the
# connection closes), in chunks (HTTP/1.1 chunked, no length) of 1 MB and of
# 4 KB, and in chunks without end. /usr/bin/time -v measures it; each run is kept under 4 GiB of
# address space, so that a sync that does not stop cannot take the machine.
# Usage: bench/sync_memory.sh [MB [RUNS]] (default 4096 MB, 3 runs each)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
"$root/scripts/setup"
/usr/bin/python3 - "$tool" "${1:-4096}" "${2:-3}" <<'PY'
import http.server, os, re, resource, subprocess, sys, tempfile, threading, time
tool, mb, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
big = b"<d:multistatus xmlns:d='DAV:'>" + b" " * ((1 << 20) - 30)
small = b"<d:multistatus xmlns:d='DAV:'>" + b" " * ((4 << 10) - 30)
kind = "announced"


class Huge(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_PROPFIND(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.protocol_version = "HTTP/1.0" if kind == "until closed" else "HTTP/1.1"
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        if kind == "announced":
            self.send_header("Content-Length", str(mb * len(big)))
        elif kind != "until closed":
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = small if kind == "chunks of 4 KB" else big
        count = mb * (len(big) // len(chunk))
        # Without end: until the tool hangs up, or ten minutes.
        until = time.monotonic() + 600
        try:
            for _ in range(count if kind != "chunks without end" else 1 << 40):
                if time.monotonic() > until:
                    break
                if kind.startswith("chunks"):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                else:
                    self.wfile.write(chunk)
            if kind != "chunks without end" and kind.startswith("chunks"):
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass


def bounded():
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Huge)
threading.Thread(target=httpd.serve_forever, daemon=True).start()
work = tempfile.mkdtemp(prefix="lembrix-sync-memory-")
subprocess.run([tool, "create", work], check=True, capture_output=True)
try:
    for kind in ("announced", "until closed", "chunks", "chunks of 4 KB", "chunks without end"):
        peaks, said = [], True
        for _ in range(runs):
            began = time.monotonic()
            r = subprocess.run(["/usr/bin/time", "-v", tool, "sync", work,
                                f"http://127.0.0.1:{httpd.server_address[1]}/cal/"],
                               capture_output=True, text=True, env=dict(os.environ, TZ="UTC"),
                               preexec_fn=bounded)
            peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
            peaks.append(f"{peak / 1024:.1f} MB in {time.monotonic() - began:.1f} s")
            said = said and "larger than 64 MB" in r.stderr
        size = "endless" if kind == "chunks without end" else f"{mb} MB"
        print(f"an answer of {size}, {kind}: refused as too large every time: {said}; "
              f"peak memory {', '.join(peaks)}", flush=True)
finally:
    httpd.shutdown()
    subprocess.run(["rm", "-rf", work])
PY
