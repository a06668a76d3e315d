#!/usr/bin/env python3
"""The table file removed while the program runs loses nothing.

The table holds one appointment; the program runs on it; the file is removed
(as `rm lembrix.db` does). The next tick puts the table back at its path and
says so in a box; an appointment saved after that, and the one from before,
are both in the file at the path once the program is closed.

usage: removed_table_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (APP_TITLE, Failure, FakeClock, expect_listed, focus_window,
                         run_journey, save_appointment, wait_for, wait_for_screen_text, words)

START = datetime.datetime(2027, 3, 5, 10, 0).timestamp()


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    s.add_appointments(lembrix_db, data, [("5/3/2027", "08:00", "Café")])
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)

    os.remove(os.path.join(data, "lembrix.db"))
    box = wait_for("the box about the removed file", lambda: s.visible(APP_TITLE))[0]
    wait_for_screen_text(s, "the box about the removed file", s.geometry(box),
                         lambda text: "removido" in words(text), "por")
    s.run("xdotool", "windowfocus", "--sync", box)
    s.run("xdotool", "key", "Return")
    wait_for("the box to go", lambda: not s.visible(APP_TITLE), timeout=5)

    save_appointment(s, main, "16:00", "Dentista")
    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    expect_listed(s, lembrix_db, data, ["5/3/2027 08:00 Café", "5/3/2027 16:00 Dentista"],
                  "after the program closed")


if __name__ == "__main__":
    sys.exit(main())
