#!/usr/bin/env python3
"""The table shared with lembrix-db while the program runs: nothing is lost.

First run: an appointment saved through the panel, `lembrix-db list` shows it;
two more saved, the grid and `lembrix-db list` show all three, and the table's
write-ahead log and shared-memory index stay beside it. The program is then
killed (SIGKILL): `lembrix-db list` still shows all three and `check` finds
the table sound.

Second run, on a clock faked by libfaketime at 14:27:20 on 5/3/2027: one
appointment saved for 16:00 and listed; `lembrix-db import-csv` adds one for
14:30 while the program runs; within a few seconds the Alarm group names the
imported one as the next appointment and the grid lists it; one more is saved
for 17:00. The imported appointment is announced inside 14:30:00. Closing the
main window ends the program, and the table holds all three.

usage: shared_table_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import signal
import sys

from e2e_session import (ALARM_GROUP_PANEL, DAY_GRID, REMINDER_TEXTS, Failure, FakeClock,
                         dismiss_reminder, expect_listed, run_journey, save_appointment,
                         shown_between, wait_for_words)

DAY = "5/3/2027"
DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()


def main():
    return run_journey(journey, __doc__, 2)


def killed_after_three_saves(s, lembrix, lembrix_db, data, config):
    clock = FakeClock(s.tmp, datetime.datetime(2027, 3, 5, 9, 0).timestamp())
    app = s.start_program(lembrix, config, data, clock)
    main = s.main_window()
    save_appointment(s, main, "10:00", "Ver dentista")
    expect_listed(s, lembrix_db, data, [f"{DAY} 10:00 Ver dentista"], "after the first save")

    save_appointment(s, main, "11:00", "Ver mercado")
    save_appointment(s, main, "12:00", "Ver padaria")
    three = [f"{DAY} 10:00 Ver dentista", f"{DAY} 11:00 Ver mercado",
             f"{DAY} 12:00 Ver padaria"]
    expect_listed(s, lembrix_db, data, three, "after three saves")
    for suffix in ("-wal", "-shm"):
        if not os.path.exists(os.path.join(data, "lembrix.db" + suffix)):
            raise Failure(f"lembrix.db{suffix} is gone while the program runs")

    app.send_signal(signal.SIGKILL)
    app.wait(10)
    expect_listed(s, lembrix_db, data, three, "after the kill")
    s.run(os.path.abspath(lembrix_db), "check", data)


def import_while_running(s, lembrix, lembrix_db, data, config):
    # Ten minutes ahead: more than the saves and the import may take however
    # slow the machine, before the clock jumps to just ahead of 14:30.
    clock = FakeClock(s.tmp, DUE - 10 * 60)
    app = s.start_program(lembrix, config, data, clock)
    main = s.main_window()
    save_appointment(s, main, "16:00", "Ver depois")
    wait_for_words(s, "the Alarm group", main, ALARM_GROUP_PANEL, ("16:00", "depois"))
    expect_listed(s, lembrix_db, data, [f"{DAY} 16:00 Ver depois"], "after the first save")

    csv = os.path.join(s.tmp, "novo.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write(f"data;hora;descricao\n{DAY};14:30;Ver importado\n")
    s.run(os.path.abspath(lembrix_db), "import-csv", data, csv)
    wait_for_words(s, "the Alarm group after the import", main, ALARM_GROUP_PANEL,
                   ("14:30", "importado"))
    wait_for_words(s, "the grid after the import", main, DAY_GRID,
                   ("importado", "depois"))

    save_appointment(s, main, "17:00", "Ver tarde")

    # The imported appointment: not a moment before 14:30:00, and before 14:30:01.
    clock.jump_to(DUE - 8)
    seen = shown_between(s, "Compromisso", clock.real(DUE), clock.real(DUE + 1))
    print(f"imported reminder seen at most {clock.faked(seen) - DUE:.3f} s into its second")
    dialog = s.visible("Compromisso")[0]
    wait_for_words(s, "the reminder", dialog, REMINDER_TEXTS, ("importado",))
    dismiss_reminder(s, dialog)

    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    expect_listed(s, lembrix_db, data, [f"{DAY} 14:30 Ver importado", f"{DAY} 16:00 Ver depois",
                                        f"{DAY} 17:00 Ver tarde"], "after the close")
    s.run(os.path.abspath(lembrix_db), "check", data)


def journey(s, lembrix, lembrix_db):
    lembrix = os.path.abspath(lembrix)
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    killed_after_three_saves(s, lembrix, lembrix_db, data, config)
    # A new table of its own for the second run.
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n", name="data2")
    import_while_running(s, lembrix, lembrix_db, data, config)


if __name__ == "__main__":
    sys.exit(main())
