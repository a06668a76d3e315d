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
import ssl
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
        # The phone trusts a test server's certificate of its own.
        context = ssl._create_unverified_context() if self.server.scheme == "https" else None
        try:
            with urllib.request.urlopen(req, timeout=timeout, context=context) as r:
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
    pass before each answer to a method of `delayed` (all when None) is sent on.
    `hold_put` k holds the k-th PUT until `release` is set, at most
    `hold_seconds`, before passing it on
    (`held` is set when it came, `landed` once the server answered it);
    `drip` s sends each answer one byte every s seconds, for at most a minute."""

    def __init__(self, target_port):
        self.hold_put = None
        self.hold_seconds = 3
        self.puts = 0
        self.held = threading.Event()
        self.landed = threading.Event()
        self.release = threading.Event()
        self.drip = None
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
                held = False
                if self.command == "PUT":
                    proxy.puts += 1
                    held = proxy.puts == proxy.hold_put
                if held:
                    proxy.held.set()
                    proxy.release.wait(proxy.hold_seconds)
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
                if held:
                    proxy.landed.set()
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
                drip = proxy.drip
                try:
                    self.end_headers()
                    if not drip:
                        self.wfile.write(data)
                        return
                    until = time.monotonic() + 60
                    for i in range(len(data)):
                        if time.monotonic() > until:
                            break
                        self.wfile.write(data[i:i + 1])
                        self.wfile.flush()
                        time.sleep(drip)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the tool is gone: killed, or it gave up
                self.close_connection = True

            do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = handle_one
            do_MKCALENDAR = do_PROPPATCH = do_POST = do_HEAD = handle_one

        self.serve(Handler)


class HostileServer(LoopbackServer):
    """A calendar server of the tests' own on 127.0.0.1, with no password: one
    calendar at CALENDAR, its events in memory, collection sync with a token
    that moves with every write. `members` adds hrefs of its own to every
    listing, each answered as an event; `takeover(handler, method, path)`
    may answer a request in its stead (True when it did). `seen` keeps every
    request's method and path."""

    CALENDAR = "/cal/ana/agenda/"

    def __init__(self):
        self.events = {}  # path -> (etag, data)
        self.members = []
        self.takeover = None
        self.seen = []
        self.version = 1
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def answer(self, status, body=b"", headers=()):
                self.send_response(status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                outer.seen.append((self.command, self.path))
                try:
                    if outer.takeover and outer.takeover(self, self.command, self.path):
                        return
                    outer.serve_one(self, body)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

            do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = handle_one

        self.serve(Handler)

    def token(self):
        return f"http://hostile.test/sync/{self.version}"

    def event_data(self, path):
        if path in self.events:
            return self.events[path][1]
        uid = path.rstrip("/").rsplit("/", 1)[-1].replace(".ics", "")
        return ics_event(uid or "x", datetime.datetime(2027, 3, 5, 7, 0), "Fora " + uid)

    def serve_one(self, h, body):
        xml = [("Content-Type", "application/xml; charset=utf-8")]
        if h.command == "PROPFIND":
            if not h.path.startswith(self.CALENDAR):
                return h.answer(404)
            return h.answer(207, (
                '<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" '
                'xmlns:c="urn:ietf:params:xml:ns:caldav"><d:response><d:href>'
                f'{self.CALENDAR}</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>'
                '<c:calendar/></d:resourcetype><d:displayname>Agenda</d:displayname>'
                f'<d:sync-token>{self.token()}</d:sync-token></d:prop><d:status>HTTP/1.1 200 OK'
                '</d:status></d:propstat></d:response></d:multistatus>').encode(), xml)
        if h.command == "REPORT" and b"sync-collection" in body:
            rows = [(p, e[0]) for p, e in self.events.items()]
            rows += [(href, '"fora"') for href in self.members]
            return h.answer(207, (
                '<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">' + "".join(
                    f'<d:response><d:href>{href}</d:href><d:propstat><d:prop><d:getetag>{etag}'
                    '</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>'
                    '</d:response>' for href, etag in rows) +
                f'<d:sync-token>{self.token()}</d:sync-token></d:multistatus>').encode(), xml)
        if h.command == "REPORT":
            hrefs = re.findall(rb"<d:href>([^<]*)</d:href>", body)
            parts = []
            for href in hrefs:
                path = href.decode().replace("&amp;", "&")
                etag = self.events.get(path, ('"fora"',))[0]
                data = self.event_data(path).decode().replace("&", "&amp;").replace("<", "&lt;")
                parts.append(f'<d:response><d:href>{path}</d:href><d:propstat><d:prop>'
                             f'<d:getetag>{etag}</d:getetag><c:calendar-data>{data}'
                             '</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status>'
                             '</d:propstat></d:response>')
            return h.answer(207, ('<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" '
                                  'xmlns:c="urn:ietf:params:xml:ns:caldav">' + "".join(parts) +
                                  '</d:multistatus>').encode(), xml)
        if h.command == "PUT":
            if h.headers.get("If-None-Match") == "*" and h.path in self.events:
                return h.answer(412)
            self.version += 1
            etag = f'"{self.version}"'
            self.events[h.path] = (etag, body)
            return h.answer(201, headers=[("ETag", etag)])
        if h.command == "DELETE":
            self.version += 1
            return h.answer(204 if self.events.pop(h.path, None) else 404)
        return h.answer(405)
