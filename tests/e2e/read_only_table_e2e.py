#!/usr/bin/env python3
"""A table that may be read but not written reminds all the same.

The table lies on a small file system of its own, mounted again for reading
only (a tmpfs the journey mounts; as root only). The program starts on it
without a box, lists the day's appointment and reminds of it in its second;
a new appointment is refused at Save with a message that says the table is
read-only, and nothing is written.

usage: read_only_table_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import subprocess
import sys

from e2e_session import (APP_TITLE, DAY_GRID, MAIN_TITLE, PANEL_SAVE, REMINDER_TEXTS, Failure,
                         FakeClock, dismiss_reminder, listed, run_journey, shown_between,
                         type_new, wait_for, wait_for_words)

DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
START = DUE - 40
ERROR_TITLE = "Error"


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    disk = os.path.join(s.tmp, "disk")
    os.makedirs(disk)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", disk],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("cannot mount a tmpfs here (the journey needs root): " + r.stderr.strip())
    try:
        run(s, lembrix, lembrix_db, disk)
    finally:
        # Lazily: the program may still hold the table when this runs.
        subprocess.run(["umount", "-l", disk], check=False)


def run(s, lembrix, lembrix_db, disk):
    _, config = s.prepare(lembrix_db, "Tray=0\n", table=False)
    s.run(os.path.abspath(lembrix_db), "create", disk)
    s.add_appointments(lembrix_db, disk, [("5/3/2027", "14:30", "Reunião de equipe")])
    subprocess.run(["mount", "-o", "remount,ro", disk], check=True)
    with open(os.path.join(config, "lembrix.ini"), "w", encoding="utf-8") as f:
        f.write(f"[Config]\nPath={disk}\nTray=0\n")
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, s.tmp, clock)

    def main_or_end():
        s.expect_running(app)
        return s.visible(MAIN_TITLE)
    main = wait_for("the main window", main_or_end)[0]
    if s.visible(APP_TITLE):
        raise Failure("a box came up at start")
    wait_for_words(s, "the grid", main, DAY_GRID, ("14:30", "equipe"))

    shown_between(s, "Compromisso", clock.real(DUE), clock.real(DUE + 2))
    dialog = s.visible("Compromisso")[0]
    wait_for_words(s, "the reminder", dialog, REMINDER_TEXTS, ("equipe",))
    dismiss_reminder(s, dialog)

    type_new(s, main, "16:00", "Dentista")
    s.click(main, *PANEL_SAVE)
    box = wait_for("the read-only message", lambda: s.visible(ERROR_TITLE))[0]
    _, _, w, h = s.geometry(box)
    wait_for_words(s, "the message at Save", box, (0, 0, w, h), ("somente leitura",))
    s.run("xdotool", "windowfocus", "--sync", box)
    s.run("xdotool", "key", "Return")
    s.expect_running(app)
    if listed(s, lembrix_db, disk) != ["5/3/2027 14:30 Reunião de equipe"]:
        raise Failure(f"the table holds {listed(s, lembrix_db, disk)!r}")

    s.close_window(main)
    s.expect_exit(app, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
