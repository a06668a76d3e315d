"""lembrix-db sync against four CalDAV servers nobody here wrote (Radicale,
Xandikos, Cyrus IMAP's CalDAV and DAViCal), started on 127.0.0.1, with the python
caldav library playing the phone; a loopback proxy in between cuts runs short and answers as broken
servers do. Usage: interop_test.py LEMBRIX_DB GROUP [unittest arguments]."""
import datetime
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

if "caldav" not in sys.modules:
    try:
        import caldav  # noqa: F401
    except ImportError:  # Debian's python3-caldav lives with Debian's python
        if sys.executable != "/usr/bin/python3":
            os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
        raise
import caldav

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caldav_server import Proxy, Server as Radicale, free_port, unfold, wait_for_port  # noqa: E402
from sync_test import Table, tool, day_text  # noqa: E402
import sync_test  # noqa: E402

USER, PASSWORD = "ana", "s3gr3do-do-teste"
D1 = datetime.date(2027, 3, 5)


class Xandikos:
    """Xandikos on 127.0.0.1; it asks for no password."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="lembrix-xandikos-")
        self.port = free_port()
        self.log = open(os.path.join(self.dir, "log"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-m", "xandikos.web", "-d", os.path.join(self.dir, "d"),
             "--defaults", "-l", "127.0.0.1", "-p", str(self.port)],
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_for_port("xandikos", self.port, self.process, self.log.name)

    root = "/"

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def home(self):
        return "/user/calendars/"

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Cyrus:
    """Cyrus IMAP's CalDAV on 127.0.0.1: its master in the foreground with a
    configuration, a mail partition and a password database (sasldb) of its
    own in a temporary directory, never the machine's service. The user is
    made over IMAP by the administrator, as a mail provider makes one."""

    BIN = "/usr/lib/cyrus/bin"
    root = "/dav/"  # its DAV lives under here
    ADMIN_PASSWORD = "admin-do-teste"

    def __init__(self):
        import socket
        self.dir = tempfile.mkdtemp(prefix="lembrix-cyrus-")
        d = self.dir
        for sub in ("conf", "partition", "proc", "lock", "socket"):
            os.mkdir(os.path.join(d, sub))
        self.port, self.imap_port = free_port(), free_port()
        imap_port = self.imap_port
        config = os.path.join(d, "imapd.conf")
        with open(config, "w") as f:
            f.write(f"""configdirectory: {d}/conf
partition-default: {d}/partition
servername: localhost
admins: admin
sasl_pwcheck_method: auxprop
sasl_auxprop_plugin: sasldb
sasl_sasldb_path: {d}/sasldb2
sasl_mech_list: PLAIN LOGIN
allowplaintext: yes
httpmodules: caldav
caldav_realm: lembrix
proc_path: {d}/proc
mboxname_lockpath: {d}/lock
idlesocket: {d}/socket/idle
lmtpsocket: {d}/socket/lmtp
delete_mode: immediate
notifysocket: {d}/socket/notify
syslog_prefix: lembrix-test-cyrus
""")
        # Each service is told the configuration too: master passes it on to none.
        with open(os.path.join(d, "cyrus.conf"), "w") as f:
            f.write(f"""START {{
  recover cmd="ctl_cyrusdb -C {config} -r"
}}
SERVICES {{
  imap cmd="imapd -C {config}" listen="127.0.0.1:{imap_port}" prefork=0
  http cmd="httpd -C {config}" listen="127.0.0.1:{self.port}" prefork=0
}}
EVENTS {{
}}
DAEMON {{
}}
""")
        # The realm is the one SASL takes by default (the host's name) and the
        # server's name; both are given, the password on standard input.
        for user, password in (("admin", self.ADMIN_PASSWORD), (USER, PASSWORD)):
            for realm in ({socket.gethostname(), "localhost"}):
                subprocess.run(["saslpasswd2", "-f", f"{d}/sasldb2", "-p", "-c", "-u", realm,
                                user], input=password.encode(), check=True)
        if os.getuid() == 0:  # master runs its services as the cyrus user
            subprocess.run(["chown", "-R", "cyrus:mail", d], check=True)
        self.log = open(os.path.join(d, "log"), "w")
        self.process = subprocess.Popen(
            [f"{self.BIN}/master", "-C", config, "-M", os.path.join(d, "cyrus.conf"), "-p",
             os.path.join(d, "master.pid"), "-D"],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        wait_for_port("cyrus imap", imap_port, self.process, self.log.name)
        wait_for_port("cyrus http", self.port, self.process, self.log.name)
        self.admin(lambda imap: imap.create("user/" + USER))

    def admin(self, command):
        """An IMAP command of the administrator."""
        import imaplib
        imap = imaplib.IMAP4("127.0.0.1", self.imap_port)
        try:
            imap.login("admin", self.ADMIN_PASSWORD)
            status, answer = command(imap)
            assert status == "OK", answer
        finally:
            imap.logout()

    def set_quota(self, kilobytes):
        """The user's storage quota; None: no limit."""
        limit = f"(STORAGE {kilobytes})" if kilobytes is not None else "()"
        self.admin(lambda imap: imap.setquota("user/" + USER, limit))

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class DAViCal:
    """DAViCal on 127.0.0.1: a PostgreSQL cluster of its own in a temporary
    directory (its socket there, no network port) and Apache with PHP in the
    foreground with a configuration of its own, listening on 127.0.0.1 only.
    DAViCal's stock configuration names the database without a host: libpq
    takes it from PGHOST and PGPORT, set for this Apache alone. The user is
    made as DAViCal keeps users, in its tables."""

    root = "/caldav.php/"
    ADMIN_PASSWORD = "admin-do-teste"

    def __init__(self):
        import glob
        d = self.dir = tempfile.mkdtemp(prefix="lembrix-davical-")
        os.chmod(d, 0o755)
        sock = os.path.join(d, "sock")
        os.mkdir(sock)
        os.chmod(sock, 0o777)  # Apache's children reach the database through it
        root = os.getuid() == 0
        as_postgres = ["runuser", "-u", "postgres", "--"] if root else []
        if root:
            subprocess.run(["chown", "-R", "postgres", d], check=True)
        pg = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
        self.log = open(os.path.join(d, "log"), "w")
        subprocess.run([*as_postgres, f"{pg}/initdb", "-D", f"{d}/data", "-A", "trust", "-U",
                        "postgres"], check=True, stdout=self.log, stderr=subprocess.STDOUT)
        pg_port = free_port()
        self.postgres = subprocess.Popen(
            [*as_postgres, f"{pg}/postgres", "-D", f"{d}/data", "-k", sock, "-p", str(pg_port),
             "-c", "listen_addresses=", "-c", "fsync=off"],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 60
        while not os.path.exists(f"{sock}/.s.PGSQL.{pg_port}"):
            if self.postgres.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("postgresql did not start: " + open(self.log.name).read())
            time.sleep(0.1)
        self.pg_env = dict(os.environ, PGHOST=sock, PGPORT=str(pg_port), PGUSER="postgres")
        subprocess.run(["/usr/share/davical/dba/create-database.sh", "davical",
                        self.ADMIN_PASSWORD], check=True, cwd=d, env=self.pg_env,
                       stdout=self.log, stderr=subprocess.STDOUT)
        # "**" marks a password DAViCal keeps as it is.
        subprocess.run(["psql", "-qXAt", "-v", "ON_ERROR_STOP=1", "davical", "-c",
                        f"INSERT INTO usr (username, password, fullname, email, active) VALUES "
                        f"('{USER}', '**{PASSWORD}', 'Ana', 'ana@example.org', true); "
                        "INSERT INTO principal (type_id, user_no, displayname, "
                        "default_privileges) SELECT 1, user_no, 'Ana', "
                        f"'000000000000000000000000' FROM usr WHERE username = '{USER}'"],
                       check=True, env=self.pg_env, stdout=self.log, stderr=subprocess.STDOUT)
        self.port = free_port()
        user = "User www-data\nGroup www-data\n" if root else ""
        config = os.path.join(d, "httpd.conf")
        with open(config, "w") as f:
            f.write(f"""ServerRoot /etc/apache2
DefaultRuntimeDir {d}
PidFile {d}/httpd.pid
Listen 127.0.0.1:{self.port}
ServerName 127.0.0.1
{user}ErrorLog {d}/error.log
LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule dir_module /usr/lib/apache2/modules/mod_dir.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule php_module {sorted(glob.glob("/usr/lib/apache2/modules/libphp*.so"))[-1]}
StartServers 2
MinSpareServers 1
MaxSpareServers 4
DocumentRoot /usr/share/davical/htdocs
DirectoryIndex index.php
Alias /.well-known/caldav /usr/share/davical/htdocs/caldav.php
<Directory /usr/share/davical/htdocs>
  Require all granted
  AllowOverride None
  AcceptPathInfo On
</Directory>
<FilesMatch "\\.php$">
  SetHandler application/x-httpd-php
</FilesMatch>
php_value include_path /usr/share/awl/inc
php_value error_reporting "E_ALL & ~E_NOTICE & ~E_DEPRECATED"
php_value default_charset "utf-8"
""")
        self.apache = subprocess.Popen(["/usr/sbin/apache2", "-f", config, "-DFOREGROUND"],
                                       env=self.pg_env, stdout=self.log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        wait_for_port("davical", self.port, self.apache, self.log.name)

    def url(self, path="/"):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        import signal
        for process, how in ((self.apache, signal.SIGTERM), (self.postgres, signal.SIGINT)):
            try:
                os.killpg(process.pid, how)
                process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            except ProcessLookupError:
                pass
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def ics(uid, start, summary, extra=()):
    if isinstance(start, datetime.datetime):
        start = ":" + start.strftime("%Y%m%dT%H%M%S")
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//phone//test//EN", "BEGIN:VEVENT",
             "UID:" + uid, "DTSTAMP:20240101T000000Z", "DTSTART" + start,
             "SUMMARY:" + summary, *extra, "END:VEVENT", "END:VCALENDAR"]
    return "\r\n".join(lines) + "\r\n"


def prop(data, name):
    """A property of the event (not of a time zone before it), as written."""
    text = unfold(data)
    text = text[text.index("BEGIN:VEVENT"):]
    m = re.search(r"^" + name + r"([;:][^\r\n]*)$", text, re.M)
    return m.group(1) if m else None


def local_shown(data):
    """'d/m/yyyy hh:nn summary' of a single event, as the table lists it."""
    start = prop(data, "DTSTART")
    value = start.split(":")[-1]
    moment = datetime.datetime.strptime(value.rstrip("Z"), "%Y%m%dT%H%M%S")
    if value.endswith("Z"):
        moment = moment.replace(tzinfo=datetime.timezone.utc).astimezone().replace(tzinfo=None)
    elif "TZID=" in start:
        from zoneinfo import ZoneInfo
        zone = ZoneInfo(re.search(r"TZID=([^;:]+)", start).group(1))
        moment = moment.replace(tzinfo=zone).astimezone().replace(tzinfo=None)
    summary = re.sub(r"\\(.)", lambda m: "\n" if m.group(1) in "nN" else m.group(1),
                     (prop(data, "SUMMARY") or ":")[1:])
    return f"{moment.day}/{moment.month}/{moment.year} {moment:%H:%M} {summary}"


class Interop:
    """One group per server; each test has its own calendar and table."""
    server_kind = None

    @classmethod
    def setUpClass(cls):
        sync_test.TOOL = TOOL
        if cls.server_kind == "radicale":
            cls.server = Radicale({USER: PASSWORD})
        elif cls.server_kind == "cyrus":
            cls.server = Cyrus()
        elif cls.server_kind == "davical":
            cls.server = DAViCal()
        else:
            cls.server = Xandikos()
        cls.proxy = Proxy(cls.server.port)

    @classmethod
    def tearDownClass(cls):
        cls.proxy.stop()
        cls.server.stop()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lembrix-interop-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.table = Table(os.path.join(self.tmp, "table"))
        self.proxy.cut_after = None
        self.proxy.rewrite = None
        self.proxy.refuse = None
        self.proxy.count = 0
        radicale = self.server_kind != "xandikos"  # the others ask for a password
        self.auth = ["--user", USER, "--password-file", self.password_file()] if radicale else []
        self.headers = {}
        if radicale:
            import base64
            token = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
            self.headers = {"Authorization": "Basic " + token}
        # The password with the first request: Cyrus answers one without it
        # as for a guest, and the library would never send it.
        import requests.auth
        self.client = caldav.DAVClient(
            self.server.url(self.server.root),
            auth=requests.auth.HTTPBasicAuth(USER, PASSWORD) if radicale else None)
        self.name = self.id().rsplit(".", 1)[-1].lower()[:40]
        self.calendar = self.make_calendar()
        self.path = urllib.parse.urlparse(str(self.calendar.url)).path
        if not self.path.endswith("/"):
            self.path += "/"

    def make_calendar(self):
        return self.client.principal().make_calendar(name=self.name, cal_id=self.name)

    def password_file(self):
        path = os.path.join(self.tmp, "password")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(PASSWORD + "\n")
        return path

    def sync(self, *extra, code=0, **environment):
        r = tool("sync", self.table.dir, self.proxy.url(self.path), *self.auth, *extra,
                 **environment)
        self.assertEqual(r.returncode, code, r.stdout + r.stderr)
        return r

    # The phone, through the caldav library.
    def phone_uid(self, uid):
        """Cyrus wants a UID once among all of a user's calendars: each test
        has its own there."""
        return f"{self.name}-{uid}" if self.server_kind == "cyrus" else uid

    def given_uid(self, uid):
        prefix = self.name + "-"
        return uid[len(prefix):] if uid.startswith(prefix) else uid

    def event(self, uid, start, summary, extra=()):
        """A phone's event as this server takes it."""
        if self.server_kind == "cyrus" and not any(
                e.startswith(("DTEND", "DURATION")) for e in extra):
            extra = [*extra, "DURATION:PT1H"]  # it refuses events without a length
        return ics(self.phone_uid(uid), start, summary, extra)

    def phone_put(self, uid, start, summary, extra=(), name=None):
        if name:  # under a name of its own, exactly as given
            conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
            conn.request("PUT", self.path + name, self.event(uid, start, summary, extra).encode(),
                         {"Content-Type": "text/calendar", **self.headers})
            status = conn.getresponse().status
            conn.close()
            self.assertIn(status, (201, 204))
            return
        self.calendar.save_event(self.event(uid, start, summary, extra))

    def phone_events(self):
        """uid -> raw data of every event."""
        return {self.given_uid(prop(e.data, "UID")[1:]): e.data for e in self.calendar.events()}

    def phone_event(self, uid):
        return self.calendar.event_by_uid(self.phone_uid(uid))

    def phone_edit(self, uid, change):
        e = self.phone_event(uid)
        e.data = change(e.data)
        e.save()

    def phone_shown(self):
        return sorted(local_shown(d) for d in self.phone_events().values())

    # --- the nine faults ---------------------------------------------------

    def test_1_a_new_appointment_survives_a_deleted_one_changed_on_the_phone(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A", ["LOCATION:Sala 1"])
        self.sync()
        self.table.remove(D1, "09:00")
        self.table.add(D1, "11:00", "B")
        self.phone_edit("a", lambda d: d.replace("LOCATION:Sala 1", "LOCATION:Sala 2"))
        r = self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A", "5/3/2027 11:00 B"], r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 A", "5/3/2027 11:00 B"])
        self.assertIn("LOCATION:Sala 2", self.phone_events()["a"])

    def test_2_a_delete_and_an_unrelated_create_are_two_events(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A",
                       ["LOCATION:Sala 1", "ATTENDEE:mailto:bia@example.org"])
        self.sync()
        self.table.remove(D1, "09:00")
        self.table.add(D1, "11:00", "B")
        self.sync()
        events = self.phone_events()
        self.assertNotIn("a", events)
        (b,) = events.values()
        self.assertEqual(local_shown(b), "5/3/2027 11:00 B")
        self.assertNotIn("Sala 1", b)
        self.assertNotIn("ATTENDEE", b)

    def test_3_a_change_not_shown_here_keeps_the_edit_made_here(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A", ["LOCATION:Sala 1"])
        self.sync()
        self.phone_edit("a", lambda d: d.replace("LOCATION:Sala 1", "LOCATION:Sala 2"))
        self.table.change(D1, "09:00", "A editado")
        r = self.sync()
        self.assertNotIn("changed here and on the server", r.stdout)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A editado"])
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 A editado"])
        self.assertIn("LOCATION:Sala 2", self.phone_events()["a"])
        # And a move here against another unseen change there.
        self.phone_edit("a", lambda d: d.replace("LOCATION:Sala 2", "LOCATION:Sala 3"))
        self.table.change(D1, "09:00", new_hora="10:00")
        self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 10:00 A editado"])
        self.assertEqual(self.phone_shown(), ["5/3/2027 10:00 A editado"])
        self.assertIn("LOCATION:Sala 3", self.phone_events()["a"])

    def test_4_a_run_cut_at_each_request_is_completed_by_the_next(self):
        def scenario():
            for i in range(3):
                self.table.add(D1, f"0{i + 1}:00", f"Aqui {i}")
            self.phone_put("p0", datetime.datetime(2027, 3, 6, 9, 0), "Lá 0")
            self.phone_put("p1", datetime.datetime(2027, 3, 6, 10, 0), "Lá 1")
            self.sync()
            self.table.add(D1, "05:00", "Nova aqui")
            self.table.change(D1, "01:00", "Aqui 0 mudada")
            self.table.remove(D1, "02:00")
            self.phone_put("p2", datetime.datetime(2027, 3, 6, 11, 0), "Nova lá")
            self.phone_edit("p0", lambda d: d.replace("SUMMARY:Lá 0", "SUMMARY:Lá 0 mudada"))
            # Day, time and text at once: a new event replaces the phone's.
            self.table.change(D1 + datetime.timedelta(days=1), "10:00", "Lá 1 remarcada",
                              new_day=D1, new_hora="12:00")
        # After the cut, the person edits again what the cut run was sending.
        expected = ["5/3/2027 01:00 Aqui 0 mudada de novo", "5/3/2027 03:00 Aqui 2",
                    "5/3/2027 05:00 Nova aqui, editada", "5/3/2027 12:00 Lá 1 remarcada",
                    "6/3/2027 09:00 Lá 0 mudada", "6/3/2027 11:00 Nova lá"]
        k = 1
        while True:
            with self.subTest(cut_after=k):
                self.tearDown_calendar()
                scenario()
                self.proxy.count = 0
                self.proxy.cut_after = k
                cut = tool("sync", self.table.dir, self.proxy.url(self.path), *self.auth)
                self.proxy.cut_after = None
                requests = self.proxy.count
                self.table.change(D1, "01:00", "Aqui 0 mudada de novo")
                self.table.change(D1, "05:00", "Nova aqui, editada")
                self.sync()
                self.assertEqual(self.table.rows(), expected)
                self.assertEqual(self.phone_shown(), expected)
                again = self.sync()
                self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 "
                              "added, 0 changed, 0 deleted", again.stdout)
            if cut.returncode == 0 or k > 20:
                self.assertEqual(cut.returncode, 0, "the run never ended whole")
                break
            self.assertLessEqual(k, requests)
            k += 1

    def tearDown_calendar(self):
        """A fresh calendar and table for the next round."""
        self.calendar.delete()
        self.calendar = self.make_calendar()
        shutil.rmtree(self.table.dir)
        self.table = Table(self.table.dir)

    def test_5_text_never_edited_here_stays_whole(self):
        title = "Viagem " + "x" * 293
        self.phone_put("longo", ";TZID=Europe/Lisbon:20270705T120000", title + "\\nportão 7",
                       ["DTEND;TZID=Europe/Lisbon:20270705T130000"])
        self.sync()
        self.table.change(datetime.date(2027, 7, 5), "08:00", new_hora="09:00")
        self.sync()
        data = self.phone_events()["longo"]
        self.assertEqual(prop(data, "SUMMARY"), ":" + title + "\\nportão 7")
        self.assertEqual(prop(data, "DTSTART"), ";TZID=Europe/Lisbon:20270705T130000")
        self.assertEqual(prop(data, "DTEND"), ";TZID=Europe/Lisbon:20270705T140000")

    def test_6_an_edit_of_the_text_keeps_the_end(self):
        self.phone_put("voo", ";TZID=Europe/Berlin:20270305T100000", "Voo",
                       ["DTEND;TZID=America/Sao_Paulo:20270305T180000"])
        self.sync()
        (row,) = self.table.rows()
        self.table.change(D1, row.split()[1], "Voo para casa")
        self.sync()
        data = self.phone_events()["voo"]
        self.assertEqual(prop(data, "SUMMARY"), ":Voo para casa")
        self.assertEqual(prop(data, "DTSTART"), ";TZID=Europe/Berlin:20270305T100000")
        self.assertEqual(prop(data, "DTEND"), ";TZID=America/Sao_Paulo:20270305T180000")
        self.assertIsNone(prop(data, "DURATION"))

    def test_6b_the_skipped_hour_reaches_the_server_at_the_zones_moments(self):
        berlin = {"TZ": "Europe/Berlin"}
        spring = datetime.date(2027, 3, 28)  # 02:00 to 02:59 do not exist in Berlin
        self.phone_put("fone", ";TZID=Europe/Berlin:20270328T011500", "Do fone",
                       ["DTEND;TZID=Europe/Berlin:20270328T014500"])
        self.table.add(spring, "02:30", "Dentro")

        def on_the_phone():
            return sorted((prop(d, "SUMMARY")[1:], prop(d, "DTSTART"), prop(d, "DTEND"))
                          for d in self.phone_events().values())
        self.sync(**berlin)
        self.assertIn(("Dentro", ":20270328T013000Z", ":20270328T014500Z"), on_the_phone())
        self.table.change(spring, "01:15", new_hora="02:20")
        self.table.change(spring, "02:30", "Fora", new_hora="04:00")  # a new event
        self.sync(**berlin)
        self.assertEqual(on_the_phone(), [
            ("Do fone", ";TZID=Europe/Berlin:20270328T032000",
             ";TZID=Europe/Berlin:20270328T035000"),
            ("Fora", ":20270328T020000Z", ":20270328T021500Z")])
        for _ in range(2):
            r = self.sync(**berlin)
            self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                          "changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows(), ["28/3/2027 02:20 Do fone", "28/3/2027 04:00 Fora"])

    def test_7_missing_data_is_retried_and_escaped_names_arrive(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A")
        self.phone_put("semi", datetime.datetime(2027, 3, 5, 10, 0), "Ponto e vírgula",
                       name="semi%3Bcolon.ics")
        self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A", "5/3/2027 10:00 Ponto e vírgula"])
        self.table.change(D1, "10:00", "Ponto e vírgula, editado")
        self.sync()
        self.assertEqual(local_shown(self.phone_events()["semi"]),
                         "5/3/2027 10:00 Ponto e vírgula, editado")

        # An answer without the event's data: the appointment stays and comes later.
        self.phone_edit("a", lambda d: d.replace("SUMMARY:A", "SUMMARY:A mudado"))

        def no_data(method, path, status, body):
            if method == "REPORT" and b"calendar-data" in body:
                return status, re.sub(rb"<[^<>]*calendar-data[^<>]*>.*?</[^<>]*calendar-data>",
                                      b"", body, flags=re.S)
            return None
        self.proxy.rewrite = no_data
        r = self.sync()
        self.proxy.rewrite = None
        self.assertIn("gave no data for it", r.stdout)
        self.assertIn("5/3/2027 09:00 A", self.table.rows())
        self.sync()
        self.assertIn("5/3/2027 09:00 A mudado", self.table.rows())

    def test_8_an_emptied_calendar_asks_before_deleting(self):
        for i in range(3):
            self.phone_put(f"p{i}", datetime.datetime(2027, 3, 5, 9 + i, 0), f"Lá {i}")
        self.sync()
        self.calendar.delete()
        self.calendar = self.make_calendar()
        self.table.add(D1, "20:00", "Feita aqui")
        r = self.sync(code=1)
        self.assertIn("--force-delete", r.stderr)
        self.assertEqual(len(self.table.rows()), 4)
        self.assertEqual(self.phone_events(), {})
        self.sync("--force-delete")
        self.assertEqual(self.table.rows(), ["5/3/2027 20:00 Feita aqui"])
        self.assertEqual(self.phone_shown(), ["5/3/2027 20:00 Feita aqui"])

    def test_8b_a_calendar_made_again_and_written_to_is_noticed(self):
        for i in range(3):
            self.phone_put(f"p{i}", datetime.datetime(2027, 3, 5, 9 + i, 0), f"Lá {i}")
        self.sync()
        self.calendar.delete()
        self.calendar = self.make_calendar()
        self.phone_put("novo", datetime.datetime(2027, 3, 6, 9, 0), "Novo lá")
        r = self.sync(code=1)
        self.assertIn("--force-delete", r.stderr)
        self.assertEqual(len(self.table.rows()), 3)
        self.sync("--force-delete")
        self.assertEqual(self.table.rows(), ["6/3/2027 09:00 Novo lá"])

    def test_9_a_server_that_never_finishes_its_list_is_given_up(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A")
        self.sync()
        self.phone_put("b", datetime.datetime(2027, 3, 5, 10, 0), "B")
        rounds = [0]

        def truncated(method, path, status, body):
            if method == "REPORT" and b"sync-token" in body:
                rounds[0] += 1
                href = self.path.encode()
                return 207, (b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:"><d:response>'
                             b"<d:href>" + href + b"</d:href><d:status>HTTP/1.1 507 Insufficient "
                             b"Storage</d:status></d:response><d:sync-token>http://t/" +
                             str(rounds[0]).encode() + b"</d:sync-token></d:multistatus>")
            return None
        self.proxy.rewrite = truncated
        r = self.sync(code=1)
        self.proxy.rewrite = None
        self.assertIn("cut short", r.stderr)
        self.assertLess(rounds[0], 10)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A"])

        def endless(method, path, status, body):
            if method == "REPORT":
                return 207, b"<d:multistatus xmlns:d='DAV:'>" + b" " * (70 << 20)
            return None
        self.proxy.rewrite = endless
        r = self.sync(code=1)
        self.proxy.rewrite = None
        self.assertIn("larger than 64 MB", r.stderr)


    def test_a_token_the_server_rejects_falls_back_to_a_full_listing(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A")
        self.phone_put("b", datetime.datetime(2027, 3, 5, 10, 0), "B")
        self.table.add(D1, "08:00", "Daqui")
        self.sync()
        self.phone_edit("a", lambda d: d.replace("SUMMARY:A", "SUMMARY:A mudado"))
        self.phone_event("b").delete()
        self.phone_put("c", datetime.datetime(2027, 3, 5, 11, 0), "C")
        self.table.add(D1, "07:00", "Nova daqui")
        rejected = []

        def expired(method, path):
            if method == "REPORT" and not rejected:
                rejected.append(path)
                return 403, (b'<?xml version="1.0" encoding="utf-8"?><D:error xmlns:D="DAV:">'
                             b'<D:valid-sync-token/></D:error>')
            return None
        self.proxy.refuse = expired
        r = self.sync()
        self.proxy.refuse = None
        self.assertTrue(rejected)
        expected = ["5/3/2027 07:00 Nova daqui", "5/3/2027 08:00 Daqui", "5/3/2027 09:00 A mudado",
                    "5/3/2027 11:00 C"]
        self.assertEqual(self.table.rows(), expected, r.stdout)
        self.assertEqual(self.phone_shown(), expected)
        again = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", again.stdout)

    def test_a_phone_write_during_a_slow_run_settles_at_the_next(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A", ["LOCATION:Sala 1"])
        self.sync()
        self.table.change(D1, "09:00", "A daqui")
        self.phone_put("n", datetime.datetime(2027, 3, 5, 10, 0), "N")
        wrote = []

        # The phone saves its event while the run is between reading and writing.
        def meanwhile(method, path, status, body):
            if method == "REPORT" and not wrote:
                wrote.append(path)
                self.phone_edit("a", lambda d: d.replace("LOCATION:Sala 1", "LOCATION:Sala 2"))
            return None
        self.proxy.rewrite = meanwhile
        r = self.sync()
        self.proxy.rewrite = None
        self.assertIn("changed on the server meanwhile", r.stdout)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A daqui", "5/3/2027 10:00 N"])
        r = self.sync()
        self.assertNotIn("changed here and on the server", r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 A daqui", "5/3/2027 10:00 N"])
        self.assertIn("LOCATION:Sala 2", self.phone_events()["a"])
        again = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", again.stdout)

    # --- a second third-party client --------------------------------------

    def vdirsyncer(self, *args):
        """vdirsyncer keeping a folder of .ics files (a vdir) in step with the
        same calendar, as a laptop's calendar program would."""
        if not hasattr(self, "vdir"):
            self.vdir = os.path.join(self.tmp, "vdir")
            os.mkdir(self.vdir)
            auth = ""
            if self.server_kind != "xandikos":
                auth = (f'username = "{USER}"\n'
                        f'password.fetch = ["command", "cat", "{self.password_file()}"]\n')
            self.vdir_config = os.path.join(self.tmp, "vdirsyncer.conf")
            with open(self.vdir_config, "w") as f:
                f.write(f"""[general]
status_path = "{os.path.join(self.tmp, "vdirsyncer-status")}"

[pair laptop]
a = "folder"
b = "calendar"
collections = null

[storage folder]
type = "filesystem"
path = "{self.vdir}"
fileext = ".ics"

[storage calendar]
type = "caldav"
url = "{self.server.url(self.path)}"
{auth}""")
        r = subprocess.run(["vdirsyncer", "-c", self.vdir_config, *args], capture_output=True,
                           text=True, timeout=120, stdin=subprocess.DEVNULL,
                           env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def vdir_events(self):
        """file name -> data of every event in the folder."""
        found = {}
        for name in os.listdir(self.vdir):
            with open(os.path.join(self.vdir, name)) as f:  # lines end in \n, as caldav's
                found[name] = f.read()
        return found

    def vdir_file(self, uid):
        (name,) = [n for n, d in self.vdir_events().items()
                   if prop(d, "UID")[1:] == self.phone_uid(uid)]
        return os.path.join(self.vdir, name)

    def test_vdirsyncer_and_the_sync_edit_the_same_calendar(self):
        for uid, hour in (("a", 9), ("b", 10), ("c", 11)):
            self.phone_put(uid, datetime.datetime(2027, 3, 5, hour, 0), uid.upper(),
                           [f"LOCATION:Sala {uid}"])
        self.table.add(D1, "08:00", "Daqui 1")
        self.table.add(D1, "08:15", "Daqui 2")
        self.sync()
        self.vdirsyncer("discover")
        self.vdirsyncer("sync")
        self.assertEqual(sorted(local_shown(d) for d in self.vdir_events().values()),
                         self.phone_shown())
        self.assertEqual(len(self.vdir_events()), 5)

        # The folder: one edit, one delete, one create.
        with open(self.vdir_file("a"), newline="") as f:
            a = f.read()
        with open(self.vdir_file("a"), "w", newline="") as f:
            f.write(a.replace("SUMMARY:A", "SUMMARY:A na pasta"))
        os.remove(self.vdir_file("b"))
        with open(os.path.join(self.vdir, "v.ics"), "w", newline="") as f:
            f.write(self.event("v", datetime.datetime(2027, 3, 5, 12, 0), "V da pasta"))
        # Here: an edit, a move, a delete, a create.
        self.table.change(D1, "11:00", "C daqui")
        self.table.change(D1, "08:00", new_hora="08:30")
        self.table.remove(D1, "08:15")
        self.table.add(D1, "07:00", "Daqui 3")

        self.sync()
        self.vdirsyncer("sync")
        self.sync()
        self.vdirsyncer("sync")
        expected = ["5/3/2027 07:00 Daqui 3", "5/3/2027 08:30 Daqui 1",
                    "5/3/2027 09:00 A na pasta", "5/3/2027 11:00 C daqui",
                    "5/3/2027 12:00 V da pasta"]
        self.assertEqual(self.table.rows(), expected)
        self.assertEqual(self.phone_shown(), expected)
        self.assertEqual(sorted(local_shown(d) for d in self.vdir_events().values()), expected)
        events = self.phone_events()
        self.assertEqual(len(events), 5)
        self.assertIn("LOCATION:Sala a", events["a"])
        self.assertIn("LOCATION:Sala c", events["c"])
        again = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", again.stdout)


class Radicale_(Interop, unittest.TestCase):
    server_kind = "radicale"


class Xandikos_(Interop, unittest.TestCase):
    server_kind = "xandikos"


class DAViCal_(Interop, unittest.TestCase):
    server_kind = "davical"


class Cyrus_(Interop, unittest.TestCase):
    server_kind = "cyrus"

    def test_a_full_quota_deletes_nothing_and_the_next_run_finishes_the_move(self):
        self.phone_put("a", datetime.datetime(2027, 3, 5, 9, 0), "A", ["LOCATION:Sala 1"])
        self.sync()
        # Day, time and text at once: a new event is to replace the phone's.
        self.table.change(D1, "09:00", "B", new_hora="11:00")
        self.server.set_quota(1)
        try:
            r = self.sync(code=1)
        finally:
            self.server.set_quota(None)
        # Cyrus says so with its precondition, or at times with a 500 and a page.
        self.assertRegex(r.stdout, r'the server refused the new appointment 5/3/2027 11:00 "B" '
                                   r'\(HTTP (507: quota-not-exceeded: append_setup\(\) failed|'
                                   r'500: Internal Server Error Over quota)\); it stays as it is')
        self.assertIn("the calendar on the server is full: make room there", r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 A"])
        self.assertIn("LOCATION:Sala 1", self.phone_events()["a"])
        self.sync()
        self.assertEqual(self.phone_shown(), ["5/3/2027 11:00 B"])
        self.assertEqual(self.table.rows(), ["5/3/2027 11:00 B"])
        again = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", again.stdout)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    group = sys.argv.pop(1)
    os.environ["TZ"] = "America/Sao_Paulo"
    time.tzset()
    unittest.main(defaultTest=group + "_")
