"""lembrix-db sync against a real CalDAV server on 127.0.0.1, with a second
client playing the phone. Usage: sync_test.py LEMBRIX_DB SYNC_CUT_DRIVER [unittest arguments];
the driver is lembrix-db with a sync run that stops dead at a chosen point."""
import contextlib
import datetime
import hashlib
import os
import pty
import select
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from caldav_server import (HostileServer, LoopbackServer, Phone, Proxy, Server,  # noqa: E402
                           ics_event)
import signal  # noqa: E402
import resource  # noqa: E402

TOOL = None
CUT_DRIVER = None
os.environ["TZ"] = "America/Sao_Paulo"  # the tool's zone, for reading times in UTC
time.tzset()
USER, PASSWORD = "ana", "s3gr3do-do-teste"
JULIAN_OFFSET = 1721425  # QDate's Julian day of date.toordinal() == 0


def env(**more):
    e = dict(os.environ, TZ="America/Sao_Paulo")
    e.pop("LEMBRIX_SYNC_PASSWORD", None)
    # The machine's keyring is not the tests': Keyring brings its own.
    e.pop("DBUS_SESSION_BUS_ADDRESS", None)
    e.update(more)
    return e


def tool(*args, cut=None, **more):
    """lembrix-db ARGS; with `cut`, the sync run stops dead there (see the driver)."""
    program = [TOOL] if cut is None else [CUT_DRIVER, str(cut)]
    # A session of its own: no terminal to ask a password on.
    return subprocess.run([*program, *args], capture_output=True, text=True, timeout=120,
                          env=env(**more), stdin=subprocess.DEVNULL, start_new_session=True)


def private(path):
    """A new file only its owner may read, opened for writing: a password file."""
    return os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)


def day_text(d):
    return f"{d.day}/{d.month}/{d.year}"


class Table:
    """The appointment table in a directory; changes made the way another
    program (the desktop one) makes them: rows of SQLite."""

    def __init__(self, dir):
        self.dir = dir
        os.makedirs(dir)
        assert tool("create", dir).returncode == 0

    def rows(self):
        r = tool("list", self.dir)
        assert r.returncode == 0, r.stderr
        return r.stdout.splitlines()

    @contextlib.contextmanager
    def _db(self):
        db = sqlite3.connect(os.path.join(self.dir, "lembrix.db"), timeout=10)
        try:
            with db:
                yield db
        finally:
            db.close()

    def add(self, day, hora, description):
        with self._db() as db:
            db.execute("INSERT INTO Compromisso VALUES (?, ?, ?, ?)",
                       (day_text(day), hora, description, day.toordinal() + JULIAN_OFFSET))

    def change(self, day, hora, description=None, new_day=None, new_hora=None):
        new_day = new_day or day
        with self._db() as db:
            db.execute("UPDATE Compromisso SET Data = ?, Hora = ?, Descricao = COALESCE(?, "
                       "Descricao), DataKey = ? WHERE DataKey = ? AND Hora = ?",
                       (day_text(new_day), new_hora or hora, description,
                        new_day.toordinal() + JULIAN_OFFSET, day.toordinal() + JULIAN_OFFSET,
                        hora))

    def remove(self, day, hora):
        with self._db() as db:
            db.execute("DELETE FROM Compromisso WHERE DataKey = ? AND Hora = ?",
                       (day.toordinal() + JULIAN_OFFSET, hora))


D1 = datetime.date(2027, 3, 5)
D2 = datetime.date(2027, 3, 6)


class SyncCase(unittest.TestCase):
    """One server per class; each test has its own calendar and table."""
    read_only = False

    @classmethod
    def setUpClass(cls):
        cls.server = Server({USER: PASSWORD, "bia": "outra"})

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lembrix-sync-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.table = Table(os.path.join(self.tmp, "table"))
        self.phone = Phone(self.server, USER, PASSWORD)
        self.cal = self.id().rsplit(".", 1)[-1].lower()
        self.url = self.phone.make_calendar(self.cal)
        self.password_file = os.path.join(self.tmp, "password")
        with open(private(self.password_file), "w") as f:
            f.write(PASSWORD + "\n")

    def sync(self, *extra, url=None, code=0, cut=None, **environment):
        r = tool("sync", self.table.dir, url or self.url, "--user", USER, "--password-file",
                 self.password_file, *extra, cut=cut, **environment)
        self.assertEqual(r.returncode, code, r.stdout + r.stderr)
        self.assertNotIn(PASSWORD, r.stdout + r.stderr)
        return r

    def phone_shown(self):
        return self.phone.shown(self.cal)


class FromThePhone(SyncCase):
    def test_creates_changes_and_deletes_reach_the_table(self):
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 9, 30), "Dentista")
        self.phone.put(self.cal, "utc", ":20270305T150000Z", "Em UTC")
        self.phone.put(self.cal, "lisboa", ";TZID=Europe/Lisbon:20270705T120000",
                       "Em Lisboa")
        self.phone.put(self.cal, "feriado", D2, "Feriado")
        r = self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista", "5/3/2027 12:00 Em UTC",
                                             "5/7/2027 08:00 Em Lisboa"])
        self.assertIn("Feriado", r.stdout)
        self.assertIn("lasts all day; skipped", r.stdout)
        self.assertIn("to the table 3 added", r.stdout)

        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 6, 10, 0),
                       "Dentista (remarcado)")
        self.phone.put(self.cal, "utc", ":20270305T150000Z", "Em UTC, outro nome")
        self.phone.delete(self.cal, "lisboa")
        r = self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 12:00 Em UTC, outro nome",
                                             "6/3/2027 10:00 Dentista (remarcado)"])
        self.assertIn("to the table 1 added, 1 changed, 2 deleted", r.stdout)
        self.assertIn("to the server 0 added, 0 changed, 0 deleted", r.stdout)

    def test_a_delete_and_a_make_at_one_minute_land_in_one_run(self):
        self.phone.put(self.cal, "a", datetime.datetime(2027, 3, 5, 9, 0), "A")
        self.sync()
        self.phone.delete(self.cal, "a")
        self.phone.put(self.cal, "0-a2", datetime.datetime(2027, 3, 5, 9, 0), "A2")
        r = self.sync()
        self.assertNotIn("taken", r.stdout)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 A2"])
        r = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", r.stdout)

    def test_a_series_arrives_as_its_occurrences_and_stays_read_only_here(self):
        today = datetime.date.today()
        start = datetime.datetime.combine(today - datetime.timedelta(days=30),
                                          datetime.time(7, 0))
        self.phone.put(self.cal, "remedio", start, "Remédio", ["RRULE:FREQ=WEEKLY;COUNT=10"])
        self.sync()
        rows = self.table.rows()
        expected = [start + datetime.timedelta(weeks=w) for w in range(10)]
        expected = [f"{day_text(m)} 07:00 Remédio" for m in expected if m.date() >= today]
        self.assertEqual(sorted(rows), sorted(expected))

        # Here, one occurrence is renamed and one moved: reported, not sent.
        first = (start + datetime.timedelta(weeks=5)).date()
        second = (start + datetime.timedelta(weeks=6)).date()
        self.table.change(first, "07:00", "Remédio sem açúcar")
        self.table.change(second, "07:00", new_hora="08:00")
        before = self.phone.events(self.cal)
        r = self.sync()
        self.assertIn("read-only here: its change here is not sent", r.stdout)
        self.assertEqual(r.stdout.count("read-only here"), 2, r.stdout)
        self.assertEqual(self.phone.events(self.cal), before)
        self.assertIn(f"{day_text(first)} 07:00 Remédio sem açúcar", self.table.rows())
        self.assertIn(f"{day_text(second)} 08:00 Remédio", self.table.rows())

    def test_an_event_on_a_taken_minute_is_reported_and_skipped(self):
        self.sync()
        self.table.add(D1, "09:30", "Reunião daqui")
        self.phone.put(self.cal, "outro", datetime.datetime(2027, 3, 5, 9, 30), "Do telefone")
        r = self.sync()
        self.assertIn("5/3/2027 09:30 \"Do telefone\" skipped: that day and time are taken",
                      r.stdout)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Reunião daqui"])
        # Once the minute is free (the deletion sent first), the phone's event comes in.
        self.table.remove(D1, "09:30")
        self.sync()
        self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Do telefone"])
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Do telefone"])


class FromHere(SyncCase):
    def test_appointments_saved_here_reach_the_phone(self):
        self.table.add(D1, "09:30", "Dentista")
        self.table.add(D1, "14:00", "Café com Bia")
        self.table.add(D2, "08:00", "Academia")
        r = self.sync()
        self.assertIn("to the server 3 added", r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista",
                                              "5/3/2027 14:00 Café com Bia",
                                              "6/3/2027 08:00 Academia"])
        uids = {e["summary"]: e["uid"] for e in self.phone.events(self.cal).values()}
        # Each lasts the fifteen minutes strict servers need (a reminder has no length).
        for e in self.phone.events(self.cal).values():
            start, end = (datetime.datetime.strptime(v, ":%Y%m%dT%H%M%SZ")
                          for v in (e["start"], e["dtend"]))
            self.assertEqual(end - start, datetime.timedelta(minutes=15), e)

        self.table.change(D1, "09:30", "Dentista, levar exames")
        self.table.change(D1, "14:00", new_day=D2, new_hora="16:00")
        self.table.remove(D2, "08:00")
        r = self.sync()
        self.assertIn("to the server 0 added, 2 changed, 1 deleted", r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista, levar exames",
                                              "6/3/2027 16:00 Café com Bia"])
        # A moved appointment is the same event on the phone.
        moved = [e for e in self.phone.events(self.cal).values()
                 if e["summary"] == "Café com Bia"]
        self.assertEqual(moved[0]["uid"], uids["Café com Bia"])
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista, levar exames",
                                             "6/3/2027 16:00 Café com Bia"])

    def test_a_changed_phone_event_keeps_what_this_side_does_not_know(self):
        self.phone.put(self.cal, "consulta", datetime.datetime(2027, 3, 5, 9, 0), "Consulta",
                       ["DTEND:20270305T103000", "LOCATION:Clínica"])
        self.sync()
        # Moved, then renamed: each time the same event, its end along with its start.
        self.table.change(D1, "09:00", new_hora="10:00")
        self.sync()
        self.table.change(D1, "10:00", "Consulta marcada")
        self.sync()
        (event,) = self.phone.events(self.cal).values()
        self.assertEqual(event["uid"], "consulta")
        self.assertEqual(local_and_summary(event), "5/3/2027 10:00 Consulta marcada")
        self.assertEqual(event["dtend"], ":20270305T113000")
        self.assertIn("LOCATION:Clínica", self.raw_event("consulta"))

    def raw_event(self, uid):
        _, _, data = self.phone.request("GET", self.phone.calendar_path(self.cal) + uid + ".ics")
        return data.decode()

    def test_a_run_with_no_changes_writes_nothing(self):
        self.table.add(D1, "09:30", "Dentista")
        self.phone.put(self.cal, "telefone", datetime.datetime(2027, 3, 6, 9, 0), "Telefone")
        self.sync()
        files = ["lembrix.db", "lembrix.db-wal", "lembrix-sync.db", "lembrix-sync.db-wal"]

        def snapshot():
            found = {}
            for name in files:
                path = os.path.join(self.table.dir, name)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        found[name] = (hashlib.sha256(f.read()).hexdigest(),
                                       os.stat(path).st_mtime_ns)
            return found

        self.maxDiff = None
        before, token = snapshot(), self.phone.sync_token(self.cal)
        r = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted; 1 request\n", r.stdout)
        self.assertEqual(snapshot(), before)
        self.assertEqual(self.phone.sync_token(self.cal), token)

    def test_the_summary_names_a_directory_as_it_is_written(self):
        # A name that looks like the summary's own place markers.
        self.table = Table(os.path.join(self.tmp, "agenda %3 %9"))
        self.table.add(D1, "09:30", "Dentista")
        r = self.sync()
        self.assertIn(f"synced {self.table.dir} with ", r.stdout)
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 1 added, 0 "
                      "changed, 0 deleted; ", r.stdout)

    def test_both_sides_changed_the_server_wins(self):
        self.phone.put(self.cal, "jantar", datetime.datetime(2027, 3, 5, 20, 0), "Jantar")
        self.table.add(D2, "08:00", "Academia")
        self.sync()
        self.phone.put(self.cal, "jantar", datetime.datetime(2027, 3, 5, 21, 0),
                       "Jantar às nove")
        self.table.change(D1, "20:00", "Jantar com a Bia")
        # A move here and a new text there: each side's field is kept.
        academia = [f for f, e in self.phone.events(self.cal).items()
                    if e["summary"] == "Academia"][0]
        uid = academia[:-len(".ics")]
        self.phone.put(self.cal, uid, ":20270306T110000Z", "Academia cedo")
        self.table.change(D2, "08:00", new_hora="09:00")
        r = self.sync()
        self.assertIn("\"Jantar com a Bia\" changed here and on the server; the server's "
                      "version is kept", r.stdout)
        self.assertNotIn("\"Academia\" changed here and on the server", r.stdout)
        self.assertEqual(self.table.rows(), ["5/3/2027 21:00 Jantar às nove",
                                             "6/3/2027 09:00 Academia cedo"])
        self.assertEqual(self.phone_shown(), ["5/3/2027 21:00 Jantar às nove",
                                              "6/3/2027 09:00 Academia cedo"])

    def test_both_sides_agreeing_makes_one_appointment(self):
        # The table already holds what the phone has (an earlier import, say).
        self.table.add(D1, "09:30", "Dentista")
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 9, 30), "Dentista")
        r = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added",
                      r.stdout)
        self.assertEqual(len(self.phone.events(self.cal)), 1)

    def test_a_wall_time_the_zone_skips_or_repeats_stays_as_typed(self):
        # Berlin: 28/3/2027 02:30 does not exist, 31/10/2027 02:30 comes twice.
        berlin = {"TZ": "Europe/Berlin"}
        spring, autumn = datetime.date(2027, 3, 28), datetime.date(2027, 10, 31)
        self.table.add(spring, "02:30", "Na primavera")
        self.table.add(autumn, "02:30", "No outono")
        self.sync(**berlin)
        # The moment the zone gives, and in autumn the first 02:30, when the
        # program rings; each lasts 15 minutes.
        self.assertEqual(sorted((e["start"], e["dtend"])
                                for e in self.phone.events(self.cal).values()),
                         [(":20270328T013000Z", ":20270328T014500Z"),
                          (":20271031T003000Z", ":20271031T004500Z")])
        for _ in range(2):
            r = self.sync(**berlin)
            self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                          "changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows(), ["28/3/2027 02:30 Na primavera",
                                             "31/10/2027 02:30 No outono"])


    def test_a_move_into_or_out_of_the_skipped_hour_reaches_the_server(self):
        berlin = {"TZ": "Europe/Berlin"}
        spring = datetime.date(2027, 3, 28)  # 02:00 to 02:59 do not exist
        self.table.add(spring, "01:59", "Antes")
        self.table.add(spring, "02:30", "Dentro")
        self.phone.put(self.cal, "fone", ";TZID=Europe/Berlin:20270328T011500", "Do fone",
                       extra=("DTEND;TZID=Europe/Berlin:20270328T014500",))
        self.phone.put(self.cal, "troca", ":20270328T004000Z", "Troca",
                       extra=("DTEND:20270328T005500Z",))
        self.sync(**berlin)
        self.table.change(spring, "01:59", new_hora="02:15")
        self.table.change(spring, "02:30", new_hora="04:00")
        self.table.change(spring, "01:15", new_hora="02:20")
        # Time and description at once: a new event replaces the phone's.
        self.table.change(spring, "01:40", "Troca de sala", new_hora="02:45")
        self.sync(**berlin)
        self.assertEqual(
            sorted((e["summary"], e["start"], e["dtend"])
                   for e in self.phone.events(self.cal).values()),
            [("Antes", ":20270328T011500Z", ":20270328T013000Z"),
             ("Dentro", ":20270328T020000Z", ":20270328T021500Z"),
             ("Do fone", ";TZID=Europe/Berlin:20270328T032000",
              ";TZID=Europe/Berlin:20270328T035000"),
             ("Troca de sala", ":20270328T014500Z", ":20270328T020000Z")])
        for _ in range(2):
            r = self.sync(**berlin)
            self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                          "changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows(), ["28/3/2027 02:15 Antes", "28/3/2027 02:20 Do fone",
                                             "28/3/2027 02:45 Troca de sala",
                                             "28/3/2027 04:00 Dentro"])

def local_and_summary(event):
    from caldav_server import local_minute
    return f"{local_minute(event['start'])} {event['summary']}"


class Interrupted(SyncCase):
    def test_a_run_stopped_midway_is_completed_by_the_next(self):
        for i in range(6):
            self.table.add(D1, f"0{i}:00", f"Compromisso {i}")
        self.phone.put(self.cal, "telefone", datetime.datetime(2027, 3, 6, 9, 0), "Telefone")
        stopped = self.sync(code=75, cut=3)
        self.assertNotIn("synced", stopped.stdout)
        self.assertEqual(len(self.phone.events(self.cal)), 4)
        self.sync()
        self.assertEqual(len(self.phone.events(self.cal)), 7)
        self.assertEqual(len(self.table.rows()), 7)
        # Deletions and changes cut short after the table's commit.
        self.phone.put(self.cal, "telefone", datetime.datetime(2027, 3, 6, 9, 5), "Telefone 2")
        self.table.remove(D1, "00:00")
        self.table.change(D1, "01:00", "Mudado aqui")
        self.sync(code=75, cut=0)
        self.sync(code=75, cut=1)
        r = self.sync()
        self.assertNotIn("changed here and on the server", r.stdout)
        expected = ["5/3/2027 01:00 Mudado aqui"] + [
            f"5/3/2027 0{i}:00 Compromisso {i}" for i in range(2, 6)] + [
            "6/3/2027 09:05 Telefone 2"]
        self.assertEqual(self.table.rows(), expected)
        self.assertEqual(self.phone_shown(), expected)
        again = self.sync()
        self.assertIn("0 added, 0 changed, 0 deleted; to the server 0 added, 0 changed, 0 "
                      "deleted", again.stdout)


    def test_a_move_here_after_a_run_cut_before_the_table_keeps_the_phones_text(self):
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 9, 30), "Dentista",
                       ["LOCATION:Sala 3"])
        self.sync()
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 9, 30),
                       "Dentista (Dra. Ana)", ["LOCATION:Sala 3"])
        self.sync(code=75, cut=0)
        # The table never got the new text; the person moves what it shows.
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista"])
        self.table.change(D1, "09:30", new_hora="10:00")
        r = self.sync()
        self.assertEqual(self.table.rows(), ["5/3/2027 10:00 Dentista (Dra. Ana)"], r.stdout)
        self.assertEqual(self.phone_shown(), ["5/3/2027 10:00 Dentista (Dra. Ana)"])
        self.assertEqual(list(self.phone.events(self.cal)), ["dentista.ics"])

    def test_a_save_during_a_slow_run_does_not_wait_for_it(self):
        # The server takes 2.5 s for each list of changes and each batch of
        # events it is asked for; meanwhile another process
        # saves again and again through the table's own code, with the
        # program's 2 s wait for a busy table. The calendar is found first.
        proxy = Proxy(self.server.port)
        self.addCleanup(proxy.stop)
        url = proxy.url(self.phone.calendar_path(self.cal))
        self.sync(url=url)
        for i in range(40):
            self.phone.put(self.cal, f"e{i}", datetime.datetime(2027, 3, 7, 8, i),
                           f"Do telefone {i}")
        self.table.add(D1, "07:00", "Daqui")
        proxy.delay, proxy.delayed = 2.5, {"REPORT"}
        run = subprocess.Popen(
            [TOOL, "sync", self.table.dir, url,
             "--user", USER, "--password-file", self.password_file],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env(),
            stdin=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(run.communicate)
        self.addCleanup(run.kill)
        saved = []
        while run.poll() is None:
            time.sleep(0.1)
            at = datetime.datetime(2027, 3, 10, 10, 0) + datetime.timedelta(minutes=len(saved))
            file = os.path.join(self.tmp, "salvo.ics")
            with open(file, "wb") as f:
                f.write(ics_event(f"salvo{len(saved)}", at, "Salvo durante a sincronização"))
            r = tool("import", self.table.dir, file)
            self.assertEqual(r.returncode, 0, f"save {len(saved) + 1}: {r.stdout}{r.stderr}")
            saved.append(f"{day_text(at)} {at:%H:%M} Salvo durante a sincronização")
        out, err = run.communicate()
        self.assertEqual(run.returncode, 0, out + err)
        self.assertGreaterEqual(len(saved), 3, "the run was over before the saves began")
        rows = self.table.rows()
        for row in saved + ["5/3/2027 07:00 Daqui", "7/3/2027 08:39 Do telefone 39"]:
            self.assertIn(row, rows)


class Refused(SyncCase):
    def test_a_refused_write_is_reported_and_tried_again(self):
        self.table.add(D1, "09:30", "Dentista")
        self.phone.put(self.cal, "telefone", datetime.datetime(2027, 3, 6, 9, 0), "Telefone")
        self.server.set_read_only(True)
        try:
            r = self.sync(code=1)
        finally:
            self.server.set_read_only(False)
        # By appointment, with the server's reason and what can be done.
        self.assertIn('the server refused the new appointment 5/3/2027 09:30 "Dentista" '
                      '(HTTP 403: ', r.stdout)
        self.assertIn("it stays as it is and the next run tries again; if it is refused again, "
                      "check that this account may write to the calendar", r.stdout)
        self.assertNotIn(".ics", r.stdout)
        # The rest went on: the phone's event came in.
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista",
                                             "6/3/2027 09:00 Telefone"])
        self.assertEqual(self.phone_shown(), ["6/3/2027 09:00 Telefone"])
        self.sync()
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista",
                                              "6/3/2027 09:00 Telefone"])

    def test_an_event_is_deleted_only_once_its_replacement_is_stored(self):
        # The phone's event, its day, time and text all changed here: a new
        # event replaces it. The server is full when the new one is written.
        self.phone.put(self.cal, "a", datetime.datetime(2027, 3, 5, 9, 0), "A",
                       ["LOCATION:Sala 1"])
        proxy = Proxy(self.server.port)
        self.addCleanup(proxy.stop)
        url = proxy.url(self.phone.calendar_path(self.cal))
        self.sync(url=url)
        self.table.change(D1, "09:00", "B", new_day=D2, new_hora="11:00")
        seen = []

        def full(method, path):
            seen.append(method)
            if method == "PUT":
                return 507, (b'<?xml version="1.0" encoding="utf-8"?><D:error xmlns:D="DAV:">'
                             b'<D:quota-not-exceeded/></D:error>')
            return None
        proxy.refuse = full
        r = self.sync(url=url, code=1)
        proxy.refuse = None
        self.assertIn('the server refused the new appointment 6/3/2027 11:00 "B" (HTTP 507: '
                      'quota-not-exceeded)', r.stdout)
        self.assertIn("the calendar on the server is full: make room there", r.stdout)
        self.assertIn('5/3/2027 09:00 "A" is not deleted on the server yet', r.stdout)
        self.assertNotIn("DELETE", seen)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 A"])
        self.assertEqual(self.table.rows(), ["6/3/2027 11:00 B"])
        # Room again: the next run finishes the move, and the one after is quiet.
        self.sync(url=url)
        self.assertEqual(self.phone_shown(), ["6/3/2027 11:00 B"])
        self.assertNotIn("a.ics", self.phone.events(self.cal))
        r = self.sync(url=url)
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows(), ["6/3/2027 11:00 B"])


class Errors(SyncCase):
    def test_runs_that_cannot_go_on_say_why_and_change_nothing(self):
        self.table.add(D1, "09:30", "Dentista")
        wrong = os.path.join(self.tmp, "wrong")
        with open(private(wrong), "w") as f:
            f.write("errada\n")
        empty = os.path.join(self.tmp, "empty")
        open(private(empty), "w").close()
        shared = os.path.join(self.tmp, "shared")
        with open(shared, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(shared, 0o644)
        dead_port = _closed_port()
        cases = [
            # Not contacted: the server would refuse no password, a closed port
            # could not be reached.
            ("empty password file", [self.url, "--user", USER, "--password-file", empty],
             f"the password file {empty} is empty"),
            ("empty password file, no server", [f"http://127.0.0.1:{dead_port}/x/", "--user",
                                                USER, "--password-file", empty],
             f"the password file {empty} is empty"),
            ("address without its scheme", [f"127.0.0.1:{dead_port}", "--user", USER,
                                            "--password-file", self.password_file],
             f"'127.0.0.1:{dead_port}' is not a server address; write it with https://"),
            ("a password in an address without its scheme",
             [f"ana:{PASSWORD}@127.0.0.1:{dead_port}/x/"],
             f"'ana@127.0.0.1:{dead_port}/x/' is not a server address"),
            ("wrong password", [self.url, "--user", USER, "--password-file", wrong],
             "refused the user name or password"),
            ("no such user", [self.url, "--user", "ninguem", "--password-file", wrong],
             "refused the user name or password"),
            ("unreachable", [f"http://127.0.0.1:{dead_port}/x/", "--user", USER,
                             "--password-file", self.password_file], "cannot reach the server"),
            ("missing calendar", [self.server.url("/ana/nada/"), "--user", USER,
                                  "--password-file", self.password_file], "found no calendar"),
            ("plain http elsewhere", ["http://192.0.2.1/cal/", "--user", USER,
                                      "--password-file", self.password_file],
             "would travel unencrypted"),
            ("password in the address", [f"https://ana:{PASSWORD}@example.org/"],
             "put no password in the address"),
            ("a password in an address with a broken scheme",
             [f"http//ana:{PASSWORD}@127.0.0.1:{dead_port}/x/"],
             f"'http//ana@127.0.0.1:{dead_port}/x/' is not a server address"),
            ("a password file others may read", [self.url, "--user", USER, "--password-file",
                                                 shared],
             f"the password file {shared} may be read by others (mode 644); make it yours "
             f"alone with: chmod 600 {shared}"),
            ("no password", [self.url, "--user", USER], "no password for ana"),
            ("no table", [self.url, "--user", USER, "--password-file", self.password_file],
             "lembrix.db"),
        ]
        for name, args, said in cases:
            with self.subTest(name):
                dir = self.table.dir if name != "no table" else os.path.join(self.tmp, "none")
                if name == "no table":
                    os.mkdir(dir)
                r = tool("sync", dir, *args)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(said, r.stderr)
                self.assertNotIn(PASSWORD, r.stdout + r.stderr)
                self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista"])
                self.assertEqual(self.phone.events(self.cal), {})
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "none", "lembrix-sync.db")))

    def test_the_password_never_follows_a_redirect_to_another_server(self):
        def unauthorized(h):
            h.send_response(401)
            h.send_header("WWW-Authenticate", 'Basic realm="outro"')
            h.send_header("Content-Length", "0")
            h.end_headers()
        other = _Answering(unauthorized)
        self.addCleanup(other.stop)

        def moved(h):
            h.send_response(301)
            h.send_header("Location", other.url("/cal/"))
            h.send_header("Content-Length", "0")
            h.end_headers()
        first = _Answering(moved)
        self.addCleanup(first.stop)
        r = tool("sync", self.table.dir, first.url("/cal/"), "--user", USER, "--password-file",
                 self.password_file)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("is not the address you gave; the password goes only there", r.stderr)
        self.assertTrue(first.seen and all(auth for _, _, auth in first.seen), first.seen)
        self.assertTrue(other.seen)
        self.assertEqual([auth for _, _, auth in other.seen if auth], [])

    def test_an_answer_past_the_bound_is_not_held(self):
        # 300 MB with its length announced, without (read to the end), in
        # chunks, in chunks without end, and a small answer compressed from a
        # huge one, which the tool never asked for and does not inflate.
        chunk = b"<d:multistatus xmlns:d='DAV:'>" + b" " * ((1 << 20) - 30)
        squeeze = zlib.compressobj(9, zlib.DEFLATED, 31)  # gzip, made a MB at a time
        bomb = squeeze.compress(b"<d:multistatus xmlns:d='DAV:'>")
        for _ in range(1024):
            bomb += squeeze.compress(b" " * (1 << 20))
        bomb += squeeze.flush()

        def huge(kind):
            def answer(h):
                h.protocol_version = "HTTP/1.0" if kind == "until closed" else "HTTP/1.1"
                h.send_response(207)
                h.send_header("Content-Type", "application/xml")
                if kind == "announced":
                    h.send_header("Content-Length", str(300 * len(chunk)))
                elif kind == "compressed":
                    h.send_header("Content-Encoding", "gzip")
                    h.send_header("Content-Length", str(len(bomb)))
                elif kind != "until closed":
                    h.send_header("Transfer-Encoding", "chunked")
                h.end_headers()
                if kind == "compressed":
                    h.wfile.write(bomb)
                    return
                # Without end: until the tool hangs up, or a minute.
                until = time.monotonic() + 60
                for _ in range(300 if kind != "chunks without end" else 1 << 40):
                    if time.monotonic() > until:
                        break
                    if kind.startswith("chunks"):
                        h.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    else:
                        h.wfile.write(chunk)
                if kind == "chunks":
                    h.wfile.write(b"0\r\n\r\n")
            return answer
        for kind, said in (("announced", b"larger than 64 MB; nothing more is read from it"),
                           ("until closed", b"larger than 64 MB; nothing more is read from it"),
                           ("chunks", b"larger than 64 MB; nothing more is read from it"),
                           ("chunks without end",
                            b"larger than 64 MB; nothing more is read from it"),
                           ("compressed", b"is not a WebDAV multistatus")):
            with self.subTest(kind):
                server = _Answering(huge(kind))
                self.addCleanup(server.stop)
                run = subprocess.Popen(
                    [TOOL, "sync", self.table.dir, server.url("/cal/")], stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, env=env(), stdin=subprocess.DEVNULL,
                    start_new_session=True)
                out, err = run.stdout.read(), run.stderr.read()
                _, status, usage = os.wait4(run.pid, 0)
                run.returncode = os.waitstatus_to_exitcode(status)
                self.assertEqual(run.returncode, 1, out + err)
                self.assertIn(said, err)
                # At most: a child's peak also holds what it was before its exec.
                # The sanitizer's shadow and its quarantine of freed memory are
                # not the program's: the bound holds for a plain build.
                if _sanitized(TOOL):
                    print("the peak memory bound is not checked under the sanitizer")
                else:
                    self.assertLess(usage.ru_maxrss, 110 * 1024, "peak memory in KiB")

    def test_a_calendar_repeating_past_the_total_is_refused_whole(self):
        # Two series of 60,000 minutes each: under the cap one by one, over it
        # together, as in one imported file.
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 9, 30), "Dentista")
        self.sync()
        start = datetime.datetime.combine(datetime.date.today() + datetime.timedelta(days=2),
                                          datetime.time(0, 0))
        for i in range(2):
            self.phone.put(self.cal, f"serie{i}", start + datetime.timedelta(seconds=30 * i),
                           f"Série {i}", ["RRULE:FREQ=MINUTELY;COUNT=60000"])
        self.phone.put(self.cal, "dentista", datetime.datetime(2027, 3, 5, 10, 0), "Dentista")
        self.table.add(D2, "08:00", "Feito aqui")
        before = self.phone.events(self.cal)
        r = self.sync(code=1)
        self.assertIn("gives more than 100000 appointments", r.stderr)
        self.assertIn("nothing was changed", r.stderr)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista", "6/3/2027 08:00 Feito aqui"])
        self.assertEqual(self.phone.events(self.cal), before)

        # One series gone, the run goes through with what waited.
        self.phone.delete(self.cal, "serie1")
        self.sync()
        rows = self.table.rows()
        self.assertEqual(len(rows), 60002)
        self.assertIn("5/3/2027 10:00 Dentista", rows)
        self.assertIn("6/3/2027 08:00 Feito aqui", self.phone_shown())

    def test_a_certificate_no_one_vouches_for_is_refused(self):
        self.table.add(D1, "09:30", "Dentista")
        tls = Server({USER: PASSWORD}, tls=True)
        try:
            r = tool("sync", self.table.dir, tls.url("/ana/agenda/"), "--user", USER,
                     "--password-file", self.password_file)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("the certificate of 127.0.0.1:%d cannot be trusted" % tls.port,
                          r.stderr)
            self.assertIn("nothing was sent", r.stderr)
            # The server saw no request at all.
            self.assertFalse(os.path.exists(os.path.join(tls.dir, "storage", "collection-root",
                                                         USER)))
            # Trusted once it is named in SSL_CERT_FILE, as other programs take it.
            Phone(tls, USER, PASSWORD).make_calendar("agenda")
            r = tool("sync", self.table.dir, tls.url("/ana/agenda/"), "--user", USER,
                     "--password-file", self.password_file,
                     SSL_CERT_FILE=os.path.join(tls.dir, "cert.pem"))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(Phone(tls, USER, PASSWORD).shown("agenda"),
                             ["5/3/2027 09:30 Dentista"])
            # Trusted for the name it was made for only.
            r = tool("sync", self.table.dir, f"https://localhost:{tls.port}/ana/agenda/",
                     "--user", USER, "--password-file", self.password_file,
                     SSL_CERT_FILE=os.path.join(tls.dir, "cert.pem"))
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn(f"the certificate of localhost:{tls.port} cannot be trusted", r.stderr)
        finally:
            tls.stop()
        self.assertEqual(self.table.rows(), ["5/3/2027 09:30 Dentista"])

    def test_the_password_comes_from_the_environment_or_a_silent_prompt(self):
        self.table.add(D1, "09:30", "Dentista")
        r = tool("sync", self.table.dir, self.url, "--user", USER,
                 LEMBRIX_SYNC_PASSWORD=PASSWORD)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.table.add(D1, "10:30", "Depois")
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(TOOL, [TOOL, "sync", self.table.dir, self.url, "--user", USER], env())
        seen = b""
        answered = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 1)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            if not answered and b"Password for ana at 127.0.0.1: " in seen:
                os.write(fd, PASSWORD.encode() + b"\n")
                answered = True
        _, status = os.waitpid(pid, 0)
        self.assertTrue(answered, seen)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, seen)
        self.assertNotIn(PASSWORD.encode(), seen)  # no echo
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista", "5/3/2027 10:30 Depois"])
        for name in os.listdir(self.table.dir):
            with open(os.path.join(self.table.dir, name), "rb") as f:
                self.assertNotIn(PASSWORD.encode(), f.read(), name)


class Hostile(SyncCase):
    """Servers that cut, hold back, drip, point outside the calendar or away."""

    def through_proxy(self):
        proxy = Proxy(self.server.port)
        self.addCleanup(proxy.stop)
        return proxy, proxy.url(self.phone.calendar_path(self.cal))

    def start(self, url, **more):
        run = subprocess.Popen(
            [TOOL, "sync", self.table.dir, url, "--user", USER, "--password-file",
             self.password_file], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env=env(**more), stdin=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(run.communicate)
        self.addCleanup(run.kill)
        return run

    def test_a_run_cut_while_a_new_event_is_on_its_way_makes_no_duplicate(self):
        for i in range(3):
            self.table.add(D1, f"0{i + 1}:00", f"Novo {i}")
        proxy, url = self.through_proxy()
        # The second new event reaches the server only after the next run has
        # listed the calendar and sent what it had to.
        proxy.hold_put, proxy.hold_seconds = 2, 60
        run = self.start(url)
        self.assertTrue(proxy.held.wait(60), "the second PUT never came")
        run.kill()
        run.communicate()
        self.sync(url=url)
        proxy.release.set()
        self.assertTrue(proxy.landed.wait(60))
        self.sync(url=url)
        expected = [f"5/3/2027 0{i + 1}:00 Novo {i}" for i in range(3)]
        self.assertEqual(self.phone_shown(), expected)
        self.assertEqual(self.table.rows(), expected)
        again = self.sync(url=url)
        self.assertIn("to the table 0 added, 0 changed, 0 deleted; to the server 0 added, 0 "
                      "changed, 0 deleted", again.stdout)

    def test_a_calendar_made_again_is_noticed_though_its_old_token_is_taken(self):
        for i in range(3):
            self.phone.put(self.cal, f"p{i}", datetime.datetime(2027, 3, 5, 9 + i, 0), f"Lá {i}")
        proxy, url = self.through_proxy()
        self.sync(url=url)
        status, _, _ = self.phone.request("DELETE", self.phone.calendar_path(self.cal))
        self.assertIn(status, (200, 204))
        self.phone.make_calendar(self.cal)

        # As one server does: the old calendar's token answered as if nothing
        # had changed since.
        def as_if_nothing(method, path, status, body):
            if method == "REPORT" and status in (403, 409):
                return 207, (b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">'
                             b'<d:sync-token>http://radicale.org/ns/sync/old</d:sync-token>'
                             b'</d:multistatus>')
            return None
        proxy.rewrite = as_if_nothing
        r = self.sync(url=url, code=1)
        self.assertIn("--force-delete", r.stderr)
        self.assertEqual(len(self.table.rows()), 3)
        r = self.sync("--force-delete", url=url)
        self.assertEqual(self.table.rows(), [])

    def test_no_write_leaves_the_calendar(self):
        server = HostileServer()
        self.addCleanup(server.stop)
        inside = server.CALENDAR + "ok.ics"
        server.events[inside] = ('"1"', ics_event("ok", datetime.datetime(2027, 3, 5, 8, 0),
                                                  "Dentro"))
        outside = ["/cal/ana/bob/victim.ics", "../bob/outra.ics", "/etc/x.ics",
                   "http://192.0.2.7/cal/ana/agenda/longe.ics", "//192.0.2.7/cal/ana/agenda/w.ics",
                   server.CALENDAR + "%2e%2e/z.ics", server.CALENDAR + "sub%2Fy.ics",
                   server.CALENDAR + "sub/v.ics"]
        server.members = outside
        url = server.url(server.CALENDAR)
        r = tool("sync", self.table.dir, url)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.table.rows(), ["5/3/2027 08:00 Dentro"])
        for href in outside:
            self.assertIn(f"the server names {href} among the calendar's events, but it lies "
                          "outside the calendar", r.stdout)
        # Everything deleted here and one appointment new: only the calendar's own are written.
        self.table.remove(D1, "08:00")
        self.table.add(D1, "10:00", "Nova")
        r = tool("sync", self.table.dir, url)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        writes = [(m, p) for m, p in server.seen if m in ("PUT", "DELETE")]
        self.assertEqual(len(writes), 2, writes)
        for method, path in writes:
            self.assertRegex(path, r"^/cal/ana/agenda/[^/%]+\.ics$", method)
        self.assertNotIn(inside, server.events)

    def test_appointments_never_follow_a_redirect_to_another_server(self):
        other = HostileServer()
        self.addCleanup(other.stop)

        def moved(h):
            h.send_response(301)
            h.send_header("Location", other.url(other.CALENDAR))
            h.send_header("Content-Length", "0")
            h.end_headers()
        first = _Answering(moved)
        self.addCleanup(first.stop)
        self.table.add(D1, "09:30", "Dentista")
        r = tool("sync", self.table.dir, first.url("/cal/"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(f"leads to the calendar {other.url(other.CALENDAR)}, on another server",
                      r.stderr)
        self.assertEqual([m for m, _ in other.seen if m not in ("PROPFIND",)], [])
        self.assertEqual(other.events, {})

    def test_a_server_that_drips_is_left_at_the_time_limit_and_the_next_run_finishes(self):
        proxy, url = self.through_proxy()
        self.table.add(D1, "09:30", "Dentista")
        self.sync(url=url)
        self.table.add(D1, "10:30", "Depois")
        proxy.drip = 1  # a byte a second
        began = time.monotonic()
        r = tool("sync", self.table.dir, url, "--user", USER, "--password-file",
                 self.password_file, LEMBRIX_SYNC_TIME_LIMIT="3")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("the run took longer than it may and stopped", r.stderr)
        self.assertLess(time.monotonic() - began, 50)
        proxy.drip = None
        self.sync(url=url)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista", "5/3/2027 10:30 Depois"])

    def test_what_the_sync_keeps_is_its_owners_alone(self):
        self.table.add(D1, "09:30", "Dentista")
        self.sync()
        names = ["lembrix-sync.db", "lembrix-sync.lock"]
        for name in names + ["lembrix-sync.db-wal"]:
            path = os.path.join(self.table.dir, name)
            if os.path.exists(path):
                os.chmod(path, 0o644)  # as an earlier version left them
        self.sync()
        for name in names + [n for n in os.listdir(self.table.dir)
                             if n.startswith("lembrix-sync.db-")]:
            mode = os.stat(os.path.join(self.table.dir, name)).st_mode & 0o777
            self.assertEqual(mode, 0o600, name)
        # Made anew, too.
        os.remove(os.path.join(self.table.dir, "lembrix-sync.db"))
        os.remove(os.path.join(self.table.dir, "lembrix-sync.lock"))
        self.sync()
        for name in names:
            self.assertEqual(os.stat(os.path.join(self.table.dir, name)).st_mode & 0o777, 0o600)

    def test_a_run_killed_midway_leaves_no_core_with_the_password(self):
        cores = os.path.join(self.tmp, "cores")
        os.mkdir(cores)

        def dumps():
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY,
                                                      resource.RLIM_INFINITY))
            os.setsid()
        # Whether this machine writes core files where the process stands.
        probe = subprocess.Popen(["/bin/sleep", "60"], cwd=cores, preexec_fn=dumps)
        probe.send_signal(signal.SIGABRT)
        probe.wait()
        found = [n for n in os.listdir(cores) if n.startswith("core")]
        if not found:
            self.skipTest("this machine writes no core files in the process's directory")
        for n in found:
            os.remove(os.path.join(cores, n))
        self.table.add(D1, "09:30", "Dentista")
        proxy, url = self.through_proxy()
        proxy.hold_put, proxy.hold_seconds = 1, 60
        run = subprocess.Popen(
            [TOOL, "sync", self.table.dir, url, "--user", USER, "--password-file",
             self.password_file], cwd=cores, preexec_fn=dumps, env=env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(proxy.release.set)
        self.assertTrue(proxy.held.wait(60), "the PUT never came")
        run.send_signal(signal.SIGABRT)
        run.wait()
        self.assertEqual(run.returncode, -signal.SIGABRT)
        import base64
        secrets = [PASSWORD.encode(), base64.b64encode(f"{USER}:{PASSWORD}".encode())]
        for name in os.listdir(cores):
            with open(os.path.join(cores, name), "rb") as f:
                data = f.read()
            for secret in secrets:
                self.assertFalse(secret in data, f"{name} holds the password")
        self.assertEqual(os.listdir(cores), [])
class Keyring(SyncCase):
    """The password from a real keyring (gnome-keyring-daemon, unlocked) on a
    session bus of the test's own; the status word a caller reads; the
    account's calendars listed and one made."""

    def setUp(self):
        super().setUp()
        home = os.path.join(self.tmp, "home")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        read, write = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                f"--print-address={write}"], pass_fds=(write,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.terminate)
        os.close(write)
        address = b""
        while not address.endswith(b"\n"):
            chunk = os.read(read, 256)
            self.assertTrue(chunk, "the session bus did not start")
            address += chunk
        os.close(read)
        self.bus = {"DBUS_SESSION_BUS_ADDRESS": address.decode().strip(), "HOME": home,
                    "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                    "XDG_RUNTIME_DIR": runtime}
        daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock",
                                   "--components=secrets"], env=dict(env(), **self.bus),
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.terminate)
        daemon.stdin.write(b"chave")
        daemon.stdin.close()
        deadline = time.monotonic() + 30
        while b"true" not in subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.secrets"], env=dict(env(), **self.bus),
                capture_output=True).stdout:
            self.assertLess(time.monotonic(), deadline, "no keyring on the bus")
            time.sleep(0.1)
        self.entry = f"{USER}@127.0.0.1:{self.server.port}"

    def keep(self, entry, password):
        subprocess.run(["secret-tool", "store", "--label=Lembrix", "server", "lembrix", "user",
                        entry, "type", "plaintext"], input=password.encode(), check=True,
                       env=dict(env(), **self.bus), timeout=30)

    def test_with_no_password_given_the_keyring_entry_is_used(self):
        self.phone.put(self.cal, "e", datetime.datetime(2027, 3, 5, 9, 0), "Do celular")
        bare = ("sync", self.table.dir, self.url, "--user", USER)
        # No entry: as before, the terminal is asked for, and there is none.
        r = tool(*bare, **self.bus)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("no password for ana", r.stderr)
        # Another account's entry, or another server's, is not this one's.
        self.keep(f"bia@127.0.0.1:{self.server.port}", PASSWORD)
        self.keep(f"{USER}@127.0.0.1:{self.server.port + 1}", PASSWORD)
        self.assertIn("no password for ana", tool(*bare, **self.bus).stderr)
        self.keep(self.entry, "errada")
        r = tool(*bare, **self.bus)
        self.assertEqual(r.returncode, 1)
        self.assertIn("refused the user name or password", r.stderr)
        self.keep(self.entry, PASSWORD)
        r = tool(*bare, **self.bus)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Do celular"])
        # A file or the environment still come first.
        wrong = os.path.join(self.tmp, "wrong")
        with open(wrong, "w") as f:
            f.write("errada\n")
        os.chmod(wrong, 0o600)
        self.assertEqual(tool(*bare, "--password-file", wrong, **self.bus).returncode, 1)
        self.assertEqual(tool(*bare, LEMBRIX_SYNC_PASSWORD="errada", **self.bus).returncode, 1)

    def test_the_password_on_the_standard_input_and_the_status_word(self):
        dead_port = _closed_port()
        tls = Server({USER: PASSWORD}, tls=True)
        self.addCleanup(tls.stop)
        self.table.add(D1, "09:30", "Dentista")
        cases = [
            ("ok", self.url, PASSWORD, 0),
            ("unauthorized", self.url, "errada", 1),
            ("unreachable", f"http://127.0.0.1:{dead_port}/x/", PASSWORD, 1),
            ("host-not-found", "https://nao-existe.invalid/dav/", PASSWORD, 1),
            ("certificate", tls.url("/ana/agenda/"), PASSWORD, 1),
            ("no-calendar", self.server.url("/ana/nada/"), PASSWORD, 1),
        ]
        for word, url, password, code in cases:
            with self.subTest(word):
                r = subprocess.run([TOOL, "sync", self.table.dir, url, "--user", USER,
                                    "--password-stdin", "--status"], input=password + "\n",
                                   capture_output=True, text=True, timeout=120, env=env(),
                                   start_new_session=True)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                self.assertEqual(r.stdout.splitlines()[-1], f"status: {word}", r.stdout)
                self.assertNotIn(password, r.stdout + r.stderr)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:30 Dentista"])
        # The password first on the input, and nothing else read from it.
        r = tool("sync", self.table.dir, self.url, "--password-stdin")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--password-stdin needs --user", r.stderr)

    def test_the_deletion_guard_and_a_conflict_have_their_words(self):
        for i in range(3):
            self.table.add(D1, f"0{i}:00", f"Compromisso {i}")
        self.sync()
        self.phone.put(self.cal, "outro", datetime.datetime(2027, 3, 6, 9, 0), "Outro")
        self.sync()
        for name, event in self.phone.events(self.cal).items():
            if event["summary"].startswith("Compromisso"):
                self.phone.delete(self.cal, name[:-len(".ics")])
        r = self.sync("--status", code=1)
        self.assertEqual(r.stdout.splitlines()[-1], "status: mass-deletion")
        r = self.sync("--status", "--force-delete")
        self.assertEqual(r.stdout.splitlines()[-1], "status: ok")
        self.phone.put(self.cal, "outro", datetime.datetime(2027, 3, 6, 9, 0), "Mudado no celular")
        self.table.change(D2, "09:00", "Mudado aqui")
        r = self.sync("--status")
        self.assertEqual(r.stdout.splitlines()[-1], "status: ok conflict")

    def test_the_accounts_calendars_are_listed_and_one_is_made(self):
        self.phone.make_calendar("trabalho", "Trabalho")
        base = ("calendars", self.server.url("/"), "--user", USER, "--password-file",
                self.password_file, "--status")
        r = tool(*base)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.splitlines()
        self.assertIn(f"Trabalho\t{self.server.url('/ana/trabalho/')}", lines)
        # Radicale names a calendar without a display name by its path.
        self.assertIn(f"ana/{self.cal}\t{self.url}", lines)
        self.assertIn(f"home\t{self.server.url('/ana/')}", lines)
        self.assertEqual(lines[-1], "status: ok")
        r = tool(*base, "--create", "Lembrix")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(f"Lembrix\t{self.server.url('/ana/lembrix/')}", r.stdout.splitlines())
        self.table.add(D1, "09:30", "No calendário novo")
        self.sync("--calendar", "Lembrix", url=self.server.url("/"))
        self.assertEqual(self.phone.shown("lembrix"), ["5/3/2027 09:30 No calendário novo"])
        # A calendar's own address names it alone: nothing to make there.
        r = tool("calendars", self.url, "--user", USER, "--password-file", self.password_file,
                 "--status")
        self.assertEqual(r.stdout.splitlines(), [f"ana/{self.cal}\t{self.url}", "status: ok"])
        r = tool("calendars", self.url, "--user", USER, "--password-file", self.password_file,
                 "--create", "Lembrix")
        self.assertEqual(r.returncode, 1)
        self.assertIn("is a calendar, not an account", r.stderr)



class _Answering(LoopbackServer):
    """A server on 127.0.0.1 that answers every request with `answer(handler)`;
    `seen` keeps each request's method, path and Authorization header."""

    def __init__(self, answer):
        import http.server
        self.seen = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                outer.seen.append((self.command, self.path, self.headers.get("Authorization")))
                try:
                    answer(self)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = handle_one

        self.serve(Handler)


def _sanitized(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan.so" in out


def _closed_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Discovery(SyncCase):
    """A server of its own per test: the account's calendars are counted."""

    @classmethod
    def setUpClass(cls):
        pass

    @classmethod
    def tearDownClass(cls):
        pass

    def setUp(self):
        type(self).server = Server({USER: PASSWORD, "bia": "outra"})
        self.addCleanup(self.server.stop)
        super().setUp()

    def test_a_server_address_leads_to_the_calendar(self):
        self.phone.put(self.cal, "e", datetime.datetime(2027, 3, 5, 9, 0), "Achado")
        # Other users' calendars are not this account's.
        Phone(self.server, "bia", "outra").make_calendar("dela")
        self.sync(url=self.server.url("/"))
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Achado"])

    def test_several_calendars_are_named_and_one_is_chosen(self):
        self.phone.make_calendar("trabalho", "Trabalho")
        self.phone.put("trabalho", "t", datetime.datetime(2027, 3, 5, 9, 0), "Do trabalho")
        self.phone.put(self.cal, "p", datetime.datetime(2027, 3, 5, 10, 0), "Pessoal")
        r = tool("sync", self.table.dir, self.server.url("/"), "--user", USER,
                 "--password-file", self.password_file)
        self.assertEqual(r.returncode, 1)
        self.assertIn("calendars; choose one with --calendar NAME", r.stderr)
        self.assertIn("Trabalho (", r.stderr)
        self.assertIn(self.cal + " (", r.stderr)
        self.assertEqual(self.table.rows(), [])
        self.sync("--calendar", "Trabalho", url=self.server.url("/"))
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Do trabalho"])
        # The table stays with its calendar.
        r = tool("sync", self.table.dir, self.url, "--user", USER,
                 "--password-file", self.password_file)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is kept in step with the calendar", r.stderr)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    CUT_DRIVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
