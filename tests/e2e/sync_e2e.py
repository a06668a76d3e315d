#!/usr/bin/env python3
"""An appointment made on the phone ten minutes ahead reaches the running
program through a calendar sync, and reminds the user in its due second.

A CalDAV server runs on 127.0.0.1 with a password; a second client (the
phone) puts an event for 14:30 into its calendar while the program runs on a
clock faked to 14:20 on 5/3/2027. `lembrix-db sync` brings it into the
table; the program notices the other process's commit by itself and shows
the appointment in its Alarm group, and the reminder comes up inside
14:30:00, not before. Closing the main window ends the program, and the table
holds the appointment.

usage: sync_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sync"))
from caldav_server import Phone, Server  # noqa: E402
from e2e_session import (ALARM_GROUP_PANEL, REMINDER_TEXTS, Failure, FakeClock,  # noqa: E402
                         dismiss_reminder, expect_listed, run_journey,
                         shown_between, wait_for_words)

DUE = datetime.datetime(2027, 3, 5, 14, 30)
# More than the journey may take to sync however slow the machine, before the
# clock jumps to just ahead of the appointment.
START = DUE.timestamp() - 10 * 60  # 14:20
DESCRIPTION = "Consulta marcada no telefone"
PASSWORD = "senha-do-telefone"


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    server = Server({"ana": PASSWORD})
    try:
        phone_journey(s, lembrix, lembrix_db, server)
    finally:
        server.stop()


def phone_journey(s, lembrix, lembrix_db, server):
    phone = Phone(server, "ana", PASSWORD)
    url = phone.make_calendar("agenda")
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()

    phone.put("agenda", "consulta", DUE, DESCRIPTION)
    password_file = os.path.join(s.tmp, "password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write(PASSWORD + "\n")
    synced = s.run(os.path.abspath(lembrix_db), "sync", data, url, "--user", "ana",
                   "--password-file", password_file)
    if "to the table 1 added" not in synced:
        raise Failure(f"the sync said {synced!r}")

    wait_for_words(s, "the Alarm group", main, ALARM_GROUP_PANEL,
                   ("5/3/2027", "14:30", "telefone"))
    if s.visible("Compromisso"):
        raise Failure("the reminder came before its time")

    due = DUE.timestamp()
    clock.jump_to(due - 8)
    seen = shown_between(s, "Compromisso", clock.real(due), clock.real(due + 1))
    dialog = s.visible("Compromisso")[0]
    # Mapped is not yet painted, on a slow (sanitized) build: read until it is.
    wait_for_words(s, "the reminder", dialog, REMINDER_TEXTS,
                   ("Você tem o seguinte compromisso:", "telefone"))
    print(f"reminder seen at most {clock.faked(seen) - due:.3f} s into its second")

    dismiss_reminder(s, dialog)
    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    expect_listed(s, lembrix_db, data, [f"5/3/2027 14:30 {DESCRIPTION}"], "after the close")


if __name__ == "__main__":
    sys.exit(main())
