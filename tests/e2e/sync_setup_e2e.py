#!/usr/bin/env python3
"""The phone's calendar set up from the window with the keyboard alone, the
password in the desktop's keyring, and the table kept in step by the program.

A CalDAV server (Radicale) runs on 127.0.0.1 with a password, and a keyring
(gnome-keyring-daemon, unlocked) on the journey's own session bus. With the
keyboard only, the user opens "Sincronizar com o celular…" from the hide
button's menu (Ctrl+Shift+H), types the server's address, the user and the
password, and presses "Testar": the dialog lists the calendar. "A cada 5
minutos" and "Salvar". The password is then in the keyring (secret-tool
lookup) and nowhere else: in no file of the journey's home, on no process's
command line, in no process's environment. An appointment saved in the window
reaches the server (read by python3-caldav) within 10 s; one the phone makes
appears in the grid (its cells read on the accessibility bus) at the next
interval (the program's clock moved on five minutes), and the status bar says when the sync last went well.

usage: sync_setup_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import secrets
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
from caldav_server import Server  # noqa: E402
from e2e_session import (Failure, FakeClock, child_commands, focus_window,  # noqa: E402
                         keys, listed, run_journey, start_accessibility_bus, wait_for)
from sync_session import (DIALOG_TITLE, Phone, combo_shows, dialog_texts,  # noqa: E402
                          expect_secret_nowhere, grid_cells, keyring_lookup,
                          open_sync_dialog, start_keyring, status_bar_text, wait_for_message)

START = datetime.datetime(2027, 3, 5, 9, 0)
# Its own in every run: a journey beside this one may be typing another's.
PASSWORD = "senha-do-celular-" + secrets.token_hex(4)


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    server = Server({"ana": PASSWORD})
    try:
        setup_journey(s, lembrix, lembrix_db, server)
    finally:
        server.stop()


def setup_journey(s, lembrix, lembrix_db, server):
    phone = Phone(server, "ana", PASSWORD)
    phone.make_calendar("agenda", "Agenda")
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    start_accessibility_bus(s)
    import pyatspi  # reads the bus named in the environment
    home = start_keyring(s)
    clock = FakeClock(s.tmp, START.timestamp())
    s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)

    dialog = open_sync_dialog(s, pyatspi, main)
    s.type(server.url("/"))
    keys(s, "Tab")
    s.type("ana")
    keys(s, "Tab")
    s.type(PASSWORD)
    keys(s, "alt+t")
    wait_for_message(dialog, "Conexão bem-sucedida. Escolha o calendário e clique em Salvar.")
    if not combo_shows(dialog, "Agenda"):
        raise Failure("the test did not list the calendar Agenda")
    s.shot("tested")
    keys(s, "alt+c", "Home")
    wait_for("A cada 5 minutos chosen", lambda: combo_shows(dialog, "A cada 5 minutos"))
    keys(s, "alt+v")
    wait_for("the first run to go well",
             lambda: any(t.startswith("Sincronizado às ") for t in dialog_texts(dialog)),
             timeout=30)
    s.shot("saved")

    entry = f"ana@127.0.0.1:{server.port}"
    if keyring_lookup(s, entry) != PASSWORD:
        raise Failure(f"the keyring holds no password for {entry}")
    with open(os.path.join(config, "lembrix.ini"), encoding="utf-8") as f:
        ini = f.read()
    for line in ("[Sync]", f"Url={server.url('/')}", "User=ana", "Calendar=Agenda",
                 "Interval=5", "Password=keyring"):
        if line not in ini:
            raise Failure(f"lembrix.ini lacks {line!r}:\n{ini}")
    expect_secret_nowhere(s, PASSWORD, [s.tmp, home])

    keys(s, "Escape")
    wait_for("the dialog to close",
             lambda: DIALOG_TITLE not in s.run("xdotool", "search", "--onlyvisible", "--name",
                                               DIALOG_TITLE, check=False))
    focus_window(s, main)
    # An appointment saved here reaches the phone within 10 s.
    keys(s, "ctrl+n", "Tab")
    s.type("16:00")
    keys(s, "Tab")
    s.type("Consulta feita no Lembrix")
    keys(s, "ctrl+s")
    saved = time.monotonic()
    wait_for("the save", lambda: len(listed(s, lembrix_db, data)) == 1)
    try:
        wait_for("the appointment on the server",
                 lambda: phone.shown("agenda") == ["5/3/2027 16:00 Consulta feita no Lembrix"],
                 timeout=10, interval=0.25)
    except Failure:
        s.point(main, 300, 326)  # the status bar's idle line, past the panel's texts
        time.sleep(1)
        raise Failure(f"the appointment is not on the server 10 s after its save; the status "
                      f"bar reads {status_bar_text(pyatspi)!r}, the server holds "
                      f"{phone.shown('agenda')}")
    print(f"saved here, on the server {time.monotonic() - saved:.1f} s later")
    expect_secret_nowhere(s, PASSWORD, [s.tmp, home])

    # One the phone makes shows in the grid at the next interval.
    phone.put("agenda", "feito-no-celular", datetime.datetime(2027, 3, 5, 18, 30),
              "Jantar marcado no celular")
    clock.jump_to(clock.now() + 5 * 60)
    try:
        wait_for("the phone's appointment in the grid",
                 lambda: {"18:30", "Jantar marcado no celular"} <= grid_cells(pyatspi),
                 timeout=60, interval=0.5)
    except Failure as f:
        s.point(main, 300, 326)
        time.sleep(1)
        program = s.programs[-1][1].pid
        raise Failure(f"{f}; it shows {sorted(grid_cells(pyatspi))}, the table holds "
                      f"{listed(s, lembrix_db, data)}, the status bar reads "
                      f"{status_bar_text(pyatspi)!r}, the program's children are "
                      f"{child_commands(program)}, the clock reads "
                      f"{datetime.datetime.fromtimestamp(clock.now())}")
    status = wait_for("the status bar to say when it went well",
                      lambda: (lambda t: t if t and t.startswith("Sincronizado às ") else None)(
                          status_bar_text(pyatspi)))
    print(f"status bar: {status!r}")
    s.shot("caught-up")


if __name__ == "__main__":
    sys.exit(main())
