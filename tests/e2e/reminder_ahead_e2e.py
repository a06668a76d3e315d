#!/usr/bin/env python3
"""The reminder ahead: "Avisar antes" picked from the hide button's menu by
keyboard, written at close, and a reminder fifteen minutes before the
appointment as well as in its due second.

Xvfb with openbox, a session bus of the journey's own with the
accessibility bus on it, dunst as the notification service and dbus-monitor
watching it; the program on a clock faked by libfaketime, from 14:00 on
5/3/2027, with 14:30 "Consulta no dentista" in the table.
- Ctrl+Shift+H opens the menu; Down, Down, Right, Down three times and
  Return pick "15 minutos" under "Avisar antes". The main window closed, the
  settings hold Antecedencia=15.
- Started again at 14:14:50: the reminder comes inside 14:15:00, titled
  "Compromisso às 14:30 (daqui a 15 minutos):", with a Notify call naming
  14:30; answered from the keyboard once it takes keys (its OK enabled and
  focused on the accessibility bus). Again inside 14:30:00, as ever; the
  main window closed with that reminder open ends the program.

usage: reminder_ahead_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (REMINDER_TEXTS, Failure, FakeClock, answer_by_keyboard, keys,
                         managed_desktop, read_settings, run_journey, shown_between,
                         start_accessibility_bus, wait_for, wait_for_words)
from notification_e2e import start_notification_service, wait_for_call

DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
AHEAD = DUE - 15 * 60
DESCRIPTION = "Consulta no dentista"
AHEAD_TITLE = "Compromisso às 14:30 (daqui a 15 minutos):"
LEAD_IN = 3


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    lembrix = os.path.abspath(lembrix)
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    s.add_appointments(lembrix_db, data, [("5/3/2027", "14:30", DESCRIPTION)])
    s.start_display()
    managed_desktop(s)
    start_accessibility_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])
    settings = os.path.join(config, "lembrix.ini")

    clock = FakeClock(s.tmp, DUE - 30 * 60)
    app = s.start_program(lembrix, config, data, clock)
    main_window = s.main_window()
    s.run("xdotool", "windowactivate", "--sync", main_window)
    keys(s, "ctrl+shift+h", "Down", "Down", "Right", "Down", "Down", "Down")
    s.shot("Avisar antes open at 15 minutos")
    keys(s, "Return")
    s.close_window(main_window)
    s.expect_exit(app, "closing the main window")
    if "Antecedencia=15\n" not in read_settings(settings):
        raise Failure("the settings hold no Antecedencia=15: " + read_settings(settings))

    # Fifteen minutes ahead, and in the due second.
    clock.jump_to(AHEAD - 10)
    app = s.start_program(lembrix, config, data, clock)
    s.main_window()
    shown_between(s, "Compromisso", clock.real(AHEAD), clock.real(AHEAD + 1))
    dialog = s.visible("Compromisso")[0]
    after = wait_for_call(log, "Notify", AHEAD_TITLE, "14:30", DESCRIPTION)
    wait_for_words(s, "the reminder ahead", dialog, REMINDER_TEXTS,
                   ("14:30", "(daqui", "15", "minutos):", "dentista"))
    s.shot("the reminder ahead")
    answer_by_keyboard(s, dialog)

    clock.jump_to(DUE - LEAD_IN)
    shown_between(s, "Compromisso", clock.real(DUE), clock.real(DUE + 1))
    dialog = wait_for("the reminder at 14:30", lambda: s.visible("Compromisso"))[0]
    wait_for_call(log, "Notify", "Você tem o seguinte compromisso:", DESCRIPTION, after=after)
    wait_for_words(s, "the reminder at 14:30", dialog, REMINDER_TEXTS,
                   ("Você tem o seguinte compromisso:", "dentista"))
    s.shot("the reminder at 14:30")
    # Closed with the reminder still open, the program ends all the same.
    s.close_window(s.main_window())
    s.expect_exit(app, "closing the main window with a reminder open")


if __name__ == "__main__":
    sys.exit(main())
