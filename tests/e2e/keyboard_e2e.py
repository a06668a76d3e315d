#!/usr/bin/env python3
"""An appointment added, saved, found in the grid and deleted with the
keyboard alone: no click, no pointer on a control.

The table holds "08:00 Café" for tomorrow. The user presses Ctrl+N, steps the
date field to tomorrow with the Up key, tabs to the time and the description,
types them and saves with Ctrl+S; the calendar moves to tomorrow with the
day's first appointment current, the focus back on the calendar. F6 brings the
focus to the grid, Down moves to the new appointment (the grid's arrow keys
move its cursor), Ctrl+Delete deletes it: the table keeps only "08:00 Café". Delete and Ctrl+Delete typed in the description field edit the
text and delete nothing.

usage: keyboard_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (DAY_GRID, Failure, FakeClock, focus_window, keys, run_journey, wait_for,
                         wait_for_words)

START = datetime.datetime(2027, 3, 5, 10, 0).timestamp()
DESC_EDIT = (71, 283, 289, 21)  # the whole field, to read what it holds


def main():
    return run_journey(journey, __doc__, 2)



def listed(s, lembrix_db, data):
    return s.run(os.path.abspath(lembrix_db), "list", data).strip().splitlines()


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    csv = os.path.join(s.tmp, "day.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("data;hora;descricao\n6/3/2027;08:00;Café\n")
    s.run(os.path.abspath(lembrix_db), "import-csv", data, csv)
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)

    # The date field's Tab goes on to the time field.
    keys(s, "ctrl+n", "Up", "Tab")
    s.type("09:15")
    keys(s, "Tab")
    s.type("Consulta dentista")
    wait_for_words(s, "the typed description", main, DESC_EDIT, ("Consulta", "dentista"))
    # Delete keys in the field edit its text: Home, Delete, Ctrl+Delete.
    keys(s, "Home", "Delete", "ctrl+Delete")
    # Still in the field, still adding: the text lost a letter and a word.
    wait_for_words(s, "the description field", main, DESC_EDIT, ("entista",))
    s.type("Consulta ")
    keys(s, "ctrl+s")
    wait_for_words(s, "the grid", main, DAY_GRID, ("09:15", "Consulta"))

    # To the grid, down to the new appointment, and delete it.
    keys(s, "F6", "Down", "ctrl+Delete")
    wait_for("the delete", lambda: len(listed(s, lembrix_db, data)) == 1)
    s.shot("deleted")

    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    stored = listed(s, lembrix_db, data)
    if stored != ["6/3/2027 08:00 Café"]:
        raise Failure(f"the table holds {stored}: the wrong appointment went, or none")


if __name__ == "__main__":
    sys.exit(main())
