#!/usr/bin/env python3
"""The table file removed while the program runs loses nothing, and telling
so takes no key from another window.

openbox manages the display; the table holds one appointment; the program runs
on it while a terminal (xterm) holds the keyboard; the file is removed (as
`rm lembrix.db` does). The next tick puts the table back at its path and says
so in a box that comes up without the keyboard: a line typed into the
terminal all reaches it, and the box stays until it is answered. An
appointment saved after that, and the one from before, are both in the file at
the path once the program is closed.

usage: removed_table_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (APP_TITLE, Failure, FakeClock, expect_listed,
                         expect_terminal_keeps_keys, managed_desktop, run_journey,
                         save_appointment, terminal_with_keyboard, wait_for,
                         wait_for_screen_text, words)

START = datetime.datetime(2027, 3, 5, 10, 0).timestamp()


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n", tray=False)
    managed_desktop(s)
    s.add_appointments(lembrix_db, data, [("5/3/2027", "08:00", "Café")])
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    terminal, work = terminal_with_keyboard(s)

    os.remove(os.path.join(data, "lembrix.db"))
    box = wait_for("the box about the removed file", lambda: s.visible(APP_TITLE))[0]
    s.shot("the box over the terminal")
    expect_terminal_keeps_keys(s, terminal, work, "the box about the removed file")
    if not s.visible(APP_TITLE):
        raise Failure("typing in the terminal answered the box")
    wait_for_screen_text(s, "the box about the removed file", s.geometry(box),
                         lambda text: "removido" in words(text), "por")
    s.run("xdotool", "windowactivate", "--sync", box)
    s.run("xdotool", "key", "Return")
    wait_for("the box to go", lambda: not s.visible(APP_TITLE), timeout=5)

    s.run("xdotool", "windowactivate", "--sync", main)  # raised above the terminal
    save_appointment(s, main, "16:00", "Dentista")
    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    expect_listed(s, lembrix_db, data, ["5/3/2027 08:00 Café", "5/3/2027 16:00 Dentista"],
                  "after the program closed")


if __name__ == "__main__":
    sys.exit(main())
