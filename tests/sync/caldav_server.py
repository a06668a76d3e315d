"""A real CalDAV server for the sync tests, and a second client that plays
another device (a phone) against it with plain HTTP, and a proxy between
the tool and the server that can cut, slow or change its answers."""
import base64
import datetime
import http.client
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

DAV = "{DAV:}"
CAL = "{urn:ietf:params:xml:ns:caldav}"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(name, port, process, log):
    """Waits until a server just started answers on 127.0.0.1:port."""
    deadline = time.monotonic() + 60
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{name} did not start: " + open(log).read())
            time.sleep(0.1)


def server_python():
    """A Python that has the radicale module (Debian's, when another is first on PATH)."""
    for candidate in ("/usr/bin/python3", sys.executable):
        if candidate and os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import radicale"], capture_output=True).returncode == 0:
            return candidate
    raise RuntimeError("no python3 with radicale; run scripts/setup")


class Server:
    """Radicale on 127.0.0.1 with password authentication (htpasswd, plain)."""
    root = "/"

    def __init__(self, users, read_only=False, tls=False, storage=None, port=None):
        self.dir = tempfile.mkdtemp(prefix="lembrix-caldav-")
        self.scheme = "https" if tls else "http"
        tls_lines = ""
        if tls:
            # A certificate of its own, which no one vouches for.
            cert, key = os.path.join(self.dir, "cert.pem"), os.path.join(self.dir, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout", key,
                            "-out", cert], check=True, capture_output=True)
            tls_lines = f"ssl = True\ncertificate = {cert}\nkey = {key}\n"
        self.port = port or free_port()
        self.users_file = os.path.join(self.dir, "users")
        with open(self.users_file, "w") as f:
            for user, password in users.items():
                f.write(f"{user}:{password}\n")
        self.rights_file = os.path.join(self.dir, "rights")
        self.set_read_only(read_only)
        config = os.path.join(self.dir, "config")
        with open(config, "w") as f:
            f.write(f"""[server]
hosts = 127.0.0.1:{self.port}
{tls_lines}[auth]
type = htpasswd
htpasswd_filename = {self.users_file}
htpasswd_encryption = plain
delay = 0
[rights]
type = from_file
file = {self.rights_file}
[storage]
filesystem_folder = {storage or os.path.join(self.dir, "storage")}
[logging]
level = warning
""")
        self.log = open(os.path.join(self.dir, "log"), "w")
        self.process = subprocess.Popen([server_python(), "-m", "radicale", "--config", config],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        wait_for_port("radicale", self.port, self.process, self.log.name)

    def set_read_only(self, read_only):
        """Every user may read their own collections; writing only when not read-only."""
        own = "rR" if read_only else "rRwW"
        with open(self.rights_file, "w") as f:
            f.write(f"""[root]
user: .+
collection:
permissions: R
[principal]
user: .+
collection: {{user}}
permissions: RW
[calendars]
user: .+
collection: {{user}}/[^/]+
permissions: {own}
""")

    def url(self, path="/"):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def escape(text):
    return text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,")


def ics_event(uid, start, summary, extra=()):
    """One event; `start` is a datetime (local, floating), a date (all day) or
    a string already in iCalendar form, with its parameters (";TZID=...:...")."""
    if isinstance(start, datetime.datetime):
        start = ":" + start.strftime("%Y%m%dT%H%M%S")
    elif isinstance(start, datetime.date):
        start = ";VALUE=DATE:" + start.strftime("%Y%m%d")
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//phone//test//EN", "BEGIN:VEVENT",
             "UID:" + uid, "DTSTAMP:20240101T000000Z", "DTSTART" + start,
             "SUMMARY:" + escape(summary), *extra, "END:VEVENT", "END:VCALENDAR"]
    return ("\r\n".join(lines) + "\r\n").encode()


def unfold(text):
    return re.sub(r"\r?\n[ \t]", "", text)


def parse_event(data):
    """UID, DTSTART (value as written, with parameters) and SUMMARY of the first event."""
    text = unfold(data)
    event = text[text.index("BEGIN:VEVENT"):]
    def prop(name):
        m = re.search(r"^" + name + r"([;:][^\r\n]*)$", event, re.M)
        return m.group(1) if m else None
    summary = prop("SUMMARY")
    return {"uid": prop("UID")[1:], "start": prop("DTSTART"),
            "summary": re.sub(r"\\(.)", r"\1", summary[1:]) if summary else "",
            "rrule": prop("RRULE"), "duration": prop("DURATION"), "dtend": prop("DTEND")}


def local_minute(start):
    """The local (TZ of the tests) 'd/m/yyyy hh:nn' of a DTSTART value like ':20270105T130000Z'."""
    value = start.split(":")[-1]
    moment = datetime.datetime.strptime(value.rstrip("Z"), "%Y%m%dT%H%M%S")
    if value.endswith("Z"):
        moment = moment.replace(tzinfo=datetime.timezone.utc).astimezone().replace(tzinfo=None)
    return f"{moment.day}/{moment.month}/{moment.year} {moment:%H:%M}"


class Phone:
    """Another device on the same account: plain HTTP requests."""

    def __init__(self, server, user, password):
        self.server = server
        token = base64.b64encode(f"{user}:{password}".encode()).decode()
        self.auth = {"Authorization": "Basic " + token}
        self.user = user

    def request(self, method, path, body=None, headers=None, timeout=30):
        req = urllib.request.Request(self.server.url(path), data=body, method=method,
                                     headers={**self.auth, **(headers or {})})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return r.status, dict(r.headers), r.read()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read()

    def calendar_path(self, name):
        return f"/{self.user}/{name}/"

    def make_calendar(self, name, display=None):
        body = None
        if display:
            body = (f'<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" '
                    f'xmlns:C="urn:ietf:params:xml:ns:caldav"><D:set><D:prop>'
                    f'<D:displayname>{display}</D:displayname></D:prop></D:set>'
                    f'</C:mkcalendar>').encode()
        status, _, _ = self.request("MKCALENDAR", self.calendar_path(name), body)
        assert status == 201, status
        return self.server.url(self.calendar_path(name))

    def put(self, calendar, uid, start, summary, extra=()):
        status, headers, _ = self.request("PUT", self.calendar_path(calendar) + uid + ".ics",
                                          ics_event(uid, start, summary, extra),
                                          {"Content-Type": "text/calendar"})
        assert status in (201, 204), status
        return headers.get("ETag")

    def delete(self, calendar, uid):
        status, _, _ = self.request("DELETE", self.calendar_path(calendar) + uid + ".ics")
        assert status in (200, 204), status

    def events(self, calendar):
        """Every event of the calendar: file name -> parsed event."""
        body = (b'<?xml version="1.0"?><C:calendar-query xmlns:D="DAV:" '
                b'xmlns:C="urn:ietf:params:xml:ns:caldav"><D:prop><D:getetag/>'
                b'<C:calendar-data/></D:prop><C:filter><C:comp-filter name="VCALENDAR">'
                b'<C:comp-filter name="VEVENT"/></C:comp-filter></C:filter></C:calendar-query>')
        status, _, data = self.request("REPORT", self.calendar_path(calendar), body,
                                       {"Depth": "1", "Content-Type": "application/xml"})
        assert status == 207, status
        found = {}
        for response in ET.fromstring(data).iter(DAV + "response"):
            href = response.find(DAV + "href").text
            cal = response.find(".//" + CAL + "calendar-data")
            if cal is not None and cal.text:
                found[href.rsplit("/", 1)[-1]] = parse_event(cal.text)
        return found

    def shown(self, calendar):
        """The single events as the table would list them: 'd/m/yyyy hh:nn summary'."""
        return sorted(f"{local_minute(e['start'])} {e['summary']}".rstrip()
                      for e in self.events(calendar).values() if not e["rrule"])

    def sync_token(self, calendar):
        body = b'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:sync-token/></D:prop></D:propfind>'
        status, _, data = self.request("PROPFIND", self.calendar_path(calendar), body,
                                       {"Depth": "0", "Content-Type": "application/xml"})
        assert status == 207, status
        return ET.fromstring(data).find(".//" + DAV + "sync-token").text


class LoopbackServer:
    """An HTTP server of the test's own on 127.0.0.1, answering in a thread."""

    def serve(self, handler):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Proxy(LoopbackServer):
    """Passes requests to the server; `cut_after` k drops the connection after
    the server answered the k-th request, before the answer reaches the tool;
    `rewrite(method, path, status, body)` may change an answer; `refuse(method,
    path)` may answer (status, body) in the server's stead; `delay` seconds
    pass before each answer to a method of `delayed` (all when None) is sent on."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.cut_after = None
        self.delay = 0
        self.delayed = None
        self.count = 0
        self.rewrite = None
        self.refuse = None
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("host", "connection", "content-length",
                                                "accept-encoding")}
                instead = proxy.refuse and proxy.refuse(self.command, self.path)
                if instead:
                    (status, data), out_headers = instead, [("Content-Type", "application/xml")]
                else:
                    conn = http.client.HTTPConnection("127.0.0.1", proxy.target_port, timeout=60)
                    conn.request(self.command, self.path, body, headers)
                    r = conn.getresponse()
                    data = r.read()
                    status, out_headers = r.status, r.getheaders()
                    conn.close()
                proxy.count += 1
                if proxy.cut_after is not None and proxy.count >= proxy.cut_after:
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                if proxy.delayed is None or self.command in proxy.delayed:
                    time.sleep(proxy.delay)
                if proxy.rewrite:
                    changed = proxy.rewrite(self.command, self.path, status, data)
                    if changed is not None:
                        status, data = changed
                self.send_response(status)
                for k, v in out_headers:
                    if k.lower() not in ("content-length", "transfer-encoding", "connection",
                                         "date", "server"):
                        self.send_header(k, v)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = handle_one
            do_MKCALENDAR = do_PROPPATCH = do_POST = do_HEAD = handle_one

        self.serve(Handler)
