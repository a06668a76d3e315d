#!/usr/bin/env python3
"""An appointment added through the Add/Edit panel two minutes ahead reminds
the user in its due second, and once more six minutes after a snooze.

The program runs on a clock faked by libfaketime, starting at 14:27:50 on
5/3/2027 and running at the real pace; the test moves it forward in jumps (a
timer sees the jump too) to a few seconds before each moment it checks. The
appointment is typed into the panel and saved; the grid and the Alarm group
show it; the reminder "Compromisso" comes up inside 14:30:00, not before;
Snooze hides it, and it comes back 360 s after the click, not before, under
the snooze title. Closing the main window ends the program, and the table
file holds the appointment afterwards.

usage: reminder_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (ALARM_GROUP_PANEL, DAY_GRID, REMINDER_SNOOZE,
                         REMINDER_TEXTS, Failure, FakeClock, dismiss_reminder, expect_listed,
                         run_journey, save_appointment, shown_between, wait_for, wait_for_words)

DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
# Ten minutes ahead: more than the journey may take to type and save the
# appointment however slow the machine, before the clock jumps to its minute.
START = DUE - 10 * 60  # 14:20
DESCRIPTION = "Reunião de equipe"
SNOOZE_MS = 360000
# How far before a checked moment a jump lands: room for the timers to take
# the jump and realign on the second before the moment comes.
LEAD_IN = 3


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()

    save_appointment(s, main, "14:30", DESCRIPTION)

    wait_for_words(s, "the grid", main, DAY_GRID, ("14:30", "equipe"))
    wait_for_words(s, "the Alarm group", main, ALARM_GROUP_PANEL, ("5/3/2027", "14:30", "equipe"))
    if s.visible("Compromisso"):
        raise Failure("the reminder came before its time")

    # Its due second: not a moment before 14:30:00, and before 14:30:01.
    clock.jump_to(DUE - LEAD_IN)
    seen = shown_between(s, "Compromisso", clock.real(DUE), clock.real(DUE + 1))
    dialog = s.visible("Compromisso")[0]
    wait_for_words(s, "the reminder", dialog, REMINDER_TEXTS,
                   ("Você tem o seguinte compromisso:", "equipe"))
    print(f"reminder seen at most {clock.faked(seen) - DUE:.3f} s into its second")

    # Snooze: the dialog goes; it comes back 360 s after the click.
    clicked = clock.now()
    s.click(dialog, *REMINDER_SNOOZE)
    wait_for("the reminder to go", lambda: not s.visible("Compromisso"), timeout=5)
    back = clicked + SNOOZE_MS / 1000
    clock.jump_to(back - LEAD_IN)
    seen = shown_between(s, "Compromisso", clock.real(back), clock.real(back + 2))
    print(f"snoozed reminder seen at most {clock.faked(seen) - back:.3f} s after the snooze "
          "ran out")
    dialog = s.visible("Compromisso")[0]
    wait_for_words(s, "the snoozed reminder", dialog, REMINDER_TEXTS,
                   ("Você tinha o seguinte compromisso marcado para 14:30:", "equipe"))

    dismiss_reminder(s, dialog)
    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    expect_listed(s, lembrix_db, data, [f"5/3/2027 14:30 {DESCRIPTION}"], "after the close")


if __name__ == "__main__":
    sys.exit(main())
