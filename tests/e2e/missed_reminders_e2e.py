#!/usr/bin/env python3
"""Reminders that fell due while the program was not running come at its next
start, once, in one list.

Xvfb with openbox, a session bus of the journey's own with the
accessibility bus on it, dunst as the notification service and dbus-monitor
watching it; the program on a clock faked by libfaketime, moved forward in
jumps between its runs.
- The program runs at 14:20 on 5/3/2027 and its main window is closed.
  Another program (lembrix-db, as a sync would) stores 14:30 "Buscar filho na
  escola" and 14:32 "Ligar para o banco" meanwhile.
- Started again at 14:35: one reminder, listing both with their day and time,
  oldest first, and one Notify call naming both. Answered from the keyboard
  (the dialog turned to, Return once its OK reads as enabled and focused on
  the accessibility bus) and closed.
- Started again at 14:36: no reminder, no Notify call.
- A second table, last watched on 25/2 at 10:00 (more than a week before),
  with appointments on 25/2 at 11:00 and on 27/2 at 9:00: started on it at
  14:37, the reminder lists only the one of the last seven days.

usage: missed_reminders_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys
import time

from e2e_session import (Failure, FakeClock, answer_by_keyboard, managed_desktop, run_journey,
                         start_accessibility_bus, wait_for, wait_for_words, write_settings)
from notification_e2e import said, start_notification_service, wait_for_call


def moment(day, month, hour, minute):
    return datetime.datetime(2027, month, day, hour, minute).timestamp()


CLOSED_AT = moment(5, 3, 14, 20)
STARTED_AT = moment(5, 3, 14, 35)
WEEK_TABLE_AT = moment(25, 2, 10, 0)
DIALOG_TEXTS = (0, 0, 379, 80)
# How long a start is watched for a reminder that must not come.
QUIET_LOOK = 4


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    lembrix = os.path.abspath(lembrix)
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    week, _ = s.table_and_settings(lembrix_db, "Tray=0\n", name="week")
    s.add_appointments(lembrix_db, week, [("25/2/2027", "11:00", "Oito dias atrás"),
                                          ("27/2/2027", "09:00", "Dentro da semana")])
    s.start_display()
    managed_desktop(s)
    start_accessibility_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])

    def use(table):
        write_settings(os.path.join(config, "lembrix.ini"), f"[Config]\nPath={table}\nTray=0\n")

    def run_and_close(table, at, what):
        use(table)
        clock.move_on_to(at)
        app = s.start_program(lembrix, config, table, clock)
        s.close_window(s.main_window())
        s.expect_exit(app, what)

    clock = FakeClock(s.tmp, WEEK_TABLE_AT)
    run_and_close(week, WEEK_TABLE_AT, "closing the main window on 25/2")
    run_and_close(data, CLOSED_AT, "closing the main window at 14:20")
    s.add_appointments(lembrix_db, data, [("5/3/2027", "14:32", "Ligar para o banco"),
                                          ("5/3/2027", "14:30", "Buscar filho na escola")])

    # 14:35: one reminder for both, one Notify.
    clock.jump_to(STARTED_AT)
    app = s.start_program(lembrix, config, data, clock)
    dialog = wait_for("the missed reminders", lambda: s.visible("Compromisso"))[0]
    wait_for_words(s, "the missed reminders", dialog, DIALOG_TEXTS,
                   ("fechado,", "você tinha:", "14:30", "Buscar filho na escola", "14:32", "Ligar para o banco"))
    after = wait_for_call(log, "Notify", "Buscar filho na escola", "Ligar para o banco",
                          "Enquanto o Lembrix estava fechado")
    s.shot("the missed reminders")
    time.sleep(QUIET_LOOK)
    if said(log).count("member=Notify") != 1:
        raise Failure("the missed reminders were notified more than once")
    answer_by_keyboard(s, dialog)
    wait_for_call(log, "CloseNotification", after=after)
    s.close_window(s.main_window())
    s.expect_exit(app, "closing the main window at 14:35")

    # 14:36 (or later, the machine being slow): nothing.
    clock.move_on_to(STARTED_AT + 60)
    app = s.start_program(lembrix, config, data, clock)
    s.main_window()
    time.sleep(QUIET_LOOK)
    if s.visible("Compromisso") or said(log).count("member=Notify") != 1:
        raise Failure("a start right after showed the missed reminders again")
    s.shot("nothing at 14:36")
    s.close_window(s.main_window())
    s.expect_exit(app, "closing the main window at 14:36")

    # A table last watched more than a week ago: the last seven days only.
    use(week)
    clock.move_on_to(STARTED_AT + 120)
    app = s.start_program(lembrix, config, week, clock)
    dialog = wait_for("the week's missed reminder", lambda: s.visible("Compromisso"))[0]
    wait_for_call(log, "Notify", "Dentro da semana", after=after)
    wait_for_words(s, "the week's missed reminder", dialog, DIALOG_TEXTS,
                   ("27/2/2027", "09:00", "Dentro da semana"))
    if "Oito dias" in said(log):
        raise Failure("an appointment more than a week old was announced")
    s.shot("only the last seven days")
    answer_by_keyboard(s, dialog)
    s.expect_running(app)



if __name__ == "__main__":
    sys.exit(main())
