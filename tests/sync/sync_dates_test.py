"""lembrix-db sync with appointments far in the years and server events whose
start cannot be read, against the real CalDAV server on 127.0.0.1 (see
sync_test.py). Usage: sync_dates_test.py LEMBRIX_DB SYNC_CUT_DRIVER [unittest arguments]."""
import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sync_test  # noqa: E402
from caldav_server import Proxy  # noqa: E402
from sync_test import SyncCase  # noqa: E402

TYPO = datetime.date(3027, 2, 1)  # 01/02/3027, typed for 2027


class FarYears(SyncCase):
    def test_an_appointment_past_3000_reaches_the_phone_and_stays(self):
        self.table.add(TYPO, "10:00", "Revisão do carro")
        self.table.add(datetime.date(9999, 12, 31), "23:59", "Fim")
        r = self.sync()
        self.assertIn("to the server 2 added", r.stdout)
        starts = sorted(e["start"] for e in self.phone.events(self.cal).values())
        self.assertEqual(starts[0], ":30270201T130000Z")  # São Paulo, UTC-3
        self.assertNotIn("00000000", " ".join(starts))
        # The runs after it change nothing, here or there.
        for _ in range(2):
            r = self.sync()
            self.assertIn("to the table 0 added, 0 changed, 0 deleted; "
                          "to the server 0 added, 0 changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows(), ["1/2/3027 10:00 Revisão do carro",
                                             "31/12/9999 23:59 Fim"])
        # A change here goes as made and stays.
        self.table.change(TYPO, "10:00", "Revisão do carro, levar documentos")
        self.assertIn("to the server 0 added, 1 changed, 0 deleted", self.sync().stdout)
        self.assertIn("1/2/3027 10:00 Revisão do carro, levar documentos", self.phone_shown())
        r = self.sync()
        self.assertIn("to the table 0 added, 0 changed, 0 deleted", r.stdout)
        self.assertEqual(self.table.rows()[0], "1/2/3027 10:00 Revisão do carro, levar documentos")


class StartsThatDoNotExist(SyncCase):
    def test_an_event_whose_start_cannot_be_read_is_left_alone_on_both_sides(self):
        # The tool reaches the server through a proxy of the test's own.
        proxy = Proxy(self.server.port)
        self.addCleanup(proxy.stop)
        url = proxy.url(self.phone.calendar_path(self.cal))
        self.phone.put(self.cal, "consulta", datetime.datetime(2027, 3, 5, 9, 0), "Consulta")
        self.sync(url=url)
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Consulta"])
        # The phone changes the event; the server hands it on with a start no
        # calendar has (30 February), as a broken phone once wrote it.
        self.phone.put(self.cal, "consulta", datetime.datetime(2027, 3, 5, 9, 0), "Consulta",
                       ["LOCATION:Clínica"])

        def thirtieth(method, path, status, body):
            if method == "REPORT":
                return status, body.replace(b"DTSTART:20270305T090000", b"DTSTART:20270230T090000")
            return None
        proxy.rewrite = thirtieth
        self.table.change(sync_test.D1, "09:00", "Consulta, levar exames")
        for _ in range(2):
            r = self.sync(url=url)
            self.assertIn("DTSTART 20270230T090000 is no date and time that exists", r.stdout)
            self.assertIn("left as it is until it can be read", r.stdout)
            self.assertIn("to the table 0 added, 0 changed, 0 deleted; "
                          "to the server 0 added, 0 changed, 0 deleted", r.stdout)
            self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Consulta, levar exames"])
            self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 Consulta"])
        # Once the server gives a start that exists, the change here goes.
        proxy.rewrite = None
        self.sync(url=url)
        self.assertEqual(self.phone_shown(), ["5/3/2027 09:00 Consulta, levar exames"])
        self.assertEqual(self.table.rows(), ["5/3/2027 09:00 Consulta, levar exames"])


if __name__ == "__main__":
    sync_test.TOOL = os.path.abspath(sys.argv.pop(1))
    sync_test.CUT_DRIVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
