#!/usr/bin/env bash
# Peak memory of a lembrix-db sync whose server answers with 300 MB, which the
# sync refuses past its 64 MB bound: once with the length announced, once
# without (read until the connection closes). /usr/bin/time -v measures it.
# Usage: bench/sync_memory.sh [MB] (default 300)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${LEMBRIX_DB_TOOL:-$root/build/lembrix-db}"
"$root/scripts/setup"
/usr/bin/python3 - "$tool" "${1:-300}" <<'PY'
import http.server, os, re, subprocess, sys, tempfile, threading
tool, mb = sys.argv[1], int(sys.argv[2])
chunk = b"<d:multistatus xmlns:d='DAV:'>" + b" " * ((1 << 20) - 30)
announced = True


class Huge(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_PROPFIND(self):
        self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.protocol_version = "HTTP/1.1" if announced else "HTTP/1.0"
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        if announced:
            self.send_header("Content-Length", str(mb * len(chunk)))
        self.end_headers()
        try:
            for _ in range(mb):
                self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass


httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Huge)
threading.Thread(target=httpd.serve_forever, daemon=True).start()
work = tempfile.mkdtemp(prefix="lembrix-sync-memory-")
subprocess.run([tool, "create", work], check=True, capture_output=True)
try:
    for announced in (True, False):
        r = subprocess.run(["/usr/bin/time", "-v", tool, "sync", work,
                            f"http://127.0.0.1:{httpd.server_address[1]}/cal/"],
                           capture_output=True, text=True, env=dict(os.environ, TZ="UTC"))
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
        said = "larger than 64 MB" in r.stderr
        print(f"a {mb} MB answer, length {'announced' if announced else 'not announced'}: "
              f"exit {r.returncode}, refused as too large: {said}, peak memory "
              f"{peak / 1024:.1f} MB", flush=True)
finally:
    httpd.shutdown()
    subprocess.run(["rm", "-rf", work])
PY
