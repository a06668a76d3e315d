#!/usr/bin/env python3
"""The program started with the sync set up while the server is down.

The settings keep the phone's calendar in step every five minutes, the
password in a real keyring on the journey's bus; the server (Radicale on
127.0.0.1) is not running. The window comes up as always, the status bar
says the server was not reached, an appointment saved in the window is
stored, and the one that falls due rings in its minute. The server comes
back on its address; at the next interval (the program's clock moved on
five minutes) the run catches up: the appointment saved meanwhile is on the
server, and the status bar says when it went well.

usage: sync_offline_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import subprocess
import sys
import time

if "caldav" not in sys.modules:
    try:
        import caldav  # noqa: F401
    except ImportError:  # Debian's python3-caldav lives with Debian's python
        if sys.executable != "/usr/bin/python3":
            os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
        raise

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sync"))
from caldav_server import Server, free_port  # noqa: E402
from e2e_session import (Failure, FakeClock, dismiss_reminder, focus_window, keys,  # noqa: E402
                         listed, run_journey, start_accessibility_bus, wait_for)
from sync_session import Phone, start_keyring, status_bar_text  # noqa: E402

START = datetime.datetime(2027, 3, 5, 9, 0, 40)
PASSWORD = "senha-do-celular-fora-do-ar"


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    storage = os.path.join(s.tmp, "calendars")
    port = free_port()
    # The calendar made once, then the server stopped: down when the program starts.
    server = Server({"ana": PASSWORD}, storage=storage, port=port)
    Phone(server, "ana", PASSWORD).make_calendar("agenda", "Agenda")
    server.stop()
    url = f"http://127.0.0.1:{port}/"
    data, config = s.prepare(
        lembrix_db, f"Tray=0\nAlarm=1\n[Sync]\nUrl={url}\nUser=ana\nCalendar=Agenda\n"
                    "Interval=5\nPassword=keyring\n")
    s.add_appointments(lembrix_db, data, [("5/3/2027", "09:01", "Ligar para o banco")])
    start_accessibility_bus(s)
    import pyatspi  # reads the bus named in the environment
    start_keyring(s)
    subprocess.run(["secret-tool", "store", "--label=Lembrix", "server", "lembrix", "user",
                    f"ana@127.0.0.1:{port}", "type", "plaintext"], input=PASSWORD.encode(),
                   env=s.env, check=True, timeout=30)
    clock = FakeClock(s.tmp, START.timestamp())
    s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)

    said = wait_for("the status bar to say the server was not reached",
                    lambda: (lambda t: t if t and "servidor não alcançado" in t else None)(
                        status_bar_text(pyatspi)), timeout=30)
    print(f"status bar: {said!r}")

    keys(s, "ctrl+n", "Tab")
    s.type("16:00")
    keys(s, "Tab")
    s.type("Salvo sem servidor")
    keys(s, "ctrl+s")
    wait_for("the save", lambda: "5/3/2027 16:00 Salvo sem servidor" in listed(s, lembrix_db,
                                                                               data))
    # The reminder in its minute, as without sync.
    wait_for("the reminder of 09:01", lambda: s.visible("Compromisso"), timeout=40)
    dismiss_reminder(s, s.visible("Compromisso")[0])
    # The pointer off the buttons, onto the status bar: their hints give way
    # to its idle line.
    s.point(main, 300, 326)
    s.shot("offline")

    server = Server({"ana": PASSWORD}, storage=storage, port=port)
    try:
        phone = Phone(server, "ana", PASSWORD)
        phone.calendars["agenda"] = phone.client.calendar(url=server.url("/ana/agenda/"))
        came_back = time.monotonic()
        clock.jump_to(clock.now() + 5 * 60)
        wait_for("the run to catch up", lambda: "5/3/2027 16:00 Salvo sem servidor"
                 in phone.shown("agenda"), timeout=30, interval=0.25)
        print(f"caught up {time.monotonic() - came_back:.1f} s after the interval")
        status = wait_for("the status bar to say it went well",
                          lambda: (lambda t: t if t and t.startswith("Sincronizado às ")
                                   else None)(status_bar_text(pyatspi)), timeout=30)
        print(f"status bar: {status!r}")
        if "Ligar para o banco" not in " ".join(phone.shown("agenda")):
            raise Failure(f"the server holds {phone.shown('agenda')}")
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
