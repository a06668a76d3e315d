#!/usr/bin/env python3
"""What is typed with the keyboard alone is what is stored, on the real
program under openbox, the clock at 15/12/2026 10:00 and "18:30 Academia" on
that day:

- Ctrl+N, Up (16/12), Tab, 09:30, Tab, a description, Ctrl+S: the date
  field's Tab goes to the time field, and 16/12/2026 09:30 is stored;
- a Save on 14/12 08:00, gone by: the status bar says no reminder will come,
  naming the day;
- Home, Right to the month, Down, the separator to the year, 2027: the date
  field's parts are reached with the arrows and the separator;
- Ctrl+E, 19:00 typed, Ctrl+S: the time typed replaces the selected
  appointment's;
- Ctrl+E, a time typed, F6 and Right (another day): the panel closes at once,
  greyed, and the status bar says nothing was saved; Academia keeps 19:00;
- F4, Right, Right, Return: the drop-down calendar picks two days later;
- ten PageDown presses 15 ms apart: ten months on.

The table is read with lembrix-db at the end.

usage: keyboard_meaning_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (DAY_GRID, Failure, FakeClock, focus_window, keys, managed_desktop,
                         run_journey, wait_for_words)

START = datetime.datetime(2026, 12, 15, 10, 0).timestamp()
STATUS = (0, 315, 603, 19)
MES_ANO = (20, 27, 170, 17)  # MesAno in GroupBox2, with a margin
DIA_ESCOLHIDO = (212, 20, 388, 19)
PANEL = (71, 225, 289, 79)  # Panel1: the three fields


def main():
    return run_journey(journey, __doc__, 2)


def listed(s, lembrix_db, data):
    return s.run(os.path.abspath(lembrix_db), "list", data).strip().splitlines()


def save_new(s, main, date_keys, hora, description, day_words):
    """Ctrl+N, the date field's keys, Tab, the time, Tab, the description,
    Ctrl+S; the calendar then shows the day saved."""
    keys(s, "ctrl+n", *date_keys)
    keys(s, "Tab")
    s.type(hora)
    keys(s, "Tab")
    s.type(description)
    keys(s, "ctrl+s")
    wait_for_words(s, f"the day of {description!r}", main, DIA_ESCOLHIDO, day_words)


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\nAlarm=0\n")
    managed_desktop(s)
    s.add_appointments(lembrix_db, data, [("15/12/2026", "18:30", "Academia")])
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)
    wait_for_words(s, "the first day", main, DIA_ESCOLHIDO, ("15", "dezembro", "2026"))

    # Tab leaves the date field for the time field.
    save_new(s, main, ["Up"], "0930", "Teste seta", ("16", "dezembro", "2026"))
    wait_for_words(s, "the grid of 16/12", main, DAY_GRID, ("09:30", "Teste", "seta"))

    # A moment gone by: stored, and said so.
    save_new(s, main, ["Down", "Down"], "0800", "Ontem", ("14", "dezembro", "2026"))
    wait_for_words(s, "the status bar after a Save in the past", main, STATUS,
                   ("passou", "aviso", "14", "dezembro", "08:00"))
    s.shot("saved-in-the-past")

    # The date's parts: the arrows to the month, the separator to the year.
    save_new(s, main, ["Home", "Right", "Right", "Right", "Down", "slash", "2", "0", "2", "7"],
             "1000", "Seta ano", ("14", "novembro", "2027"))

    # Ctrl+E: the time typed replaces the selected appointment's.
    keys(s, "ctrl+t")
    wait_for_words(s, "today's grid", main, DAY_GRID, ("18:30", "Academia"))
    keys(s, "ctrl+e")
    s.type("1900")
    keys(s, "ctrl+s")
    wait_for_words(s, "the grid after Ctrl+E", main, DAY_GRID, ("19:00", "Academia"))

    # Ctrl+E, a time typed, then another day: the panel closes, saying so.
    keys(s, "ctrl+e")
    s.type("2000")
    keys(s, "F6", "Right")
    wait_for_words(s, "the status bar after leaving the edit", main, STATUS,
                   ("Nada", "gravado", "Gravar"))
    wait_for_words(s, "the grid of 16/12 again", main, DAY_GRID, ("09:30", "Teste"))
    s.type("x")  # the panel is closed: this goes nowhere
    s.shot("edit-left")

    # F4, Right, Right, Return: two days later.
    save_new(s, main, ["F4", "Right", "Right", "Return"], "1100", "Dois dias",
             ("18", "dezembro", "2026"))

    # Ten presses 15 ms apart: ten months, none merged.
    s.run("xdotool", "key", "--delay", "15", *["Next"] * 10)
    wait_for_words(s, "the month after ten PageDown", main, MES_ANO, ("outubro", "2027"))
    s.shot("ten-months-on")

    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    stored = listed(s, lembrix_db, data)
    expected = ["14/12/2026 08:00 Ontem", "15/12/2026 19:00 Academia",
                "16/12/2026 09:30 Teste seta", "18/12/2026 11:00 Dois dias",
                "14/11/2027 10:00 Seta ano"]
    if stored != expected:
        raise Failure(f"the table holds {stored}, not {expected}")


if __name__ == "__main__":
    sys.exit(main())
