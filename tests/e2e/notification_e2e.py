#!/usr/bin/env python3
"""Reminders reach the person on a desktop with a notification service.

x11: Xvfb with openbox, a session bus of the journey's own, dunst as the
notification service and dbus-monitor watching the bus. The program runs on a
clock faked by libfaketime from 14:29:50 on 5/3/2027.
- A terminal (xterm) holds the keyboard. Just before 14:30 another process
  (lembrix-db) stores an appointment for 14:30, starting 0.4 s before the
  minute, or twice as long before it as a first store took (a sanitized
  lembrix-db takes about 0.5 s; a store that still ends after the minute
  runs the journey again, with twice the room): it is announced inside 14:30:00,
  by the dialog and by a Notify call carrying its description. The terminal
  keeps the keyboard: a typed line with spaces and Return all reaches it, and
  the reminder is still open.
- The notification clicked, with dunst set to invoke the "ok" action: the
  dialog closes.
- Appointments at 14:32 and 14:33, each announced in its second, nobody
  there until 14:33:05: the newer is shown; answering the dialog closes its
  notification (CloseNotification) and brings the older one back, saying when
  it was due.

wayland: the same program under headless weston, with dunst on a display of
its own: an appointment due while it runs sends its Notify call.

usage: notification_e2e.py x11|wayland LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys
import time

from e2e_session import (REMINDER_OK, REMINDER_TEXTS, TIMEOUT, Failure, FakeClock, Unmet,
                         clock_preload, expect_terminal_keeps_keys, managed_desktop,
                         run_journey, shown_between, start_session_bus, terminal_with_keyboard,
                         wait_for, wait_for_words, write_settings)

DAY = "5/3/2027"
DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
START = DUE - 10  # 14:29:50
LEAD_IN = 3
STORE_LEAD = 0.4  # a store starts at 14:29:59.6 at the latest
DESCRIPTION = "Consulta no dentista"
DUNSTRC = """[global]
    font = DejaVu Sans 9
    origin = top-right
    offset = 10x10
    mouse_left_click = do_action, close_current
[lembrix]
    appname = "Nuvo's Lembrix"
    action_name = ok
"""


def main():
    return run_journey(journey, __doc__, 3, attempts=3)


def start_notification_service(s, display):
    """dunst on `display`, owning org.freedesktop.Notifications; and
    dbus-monitor writing what is said to it. Returns the monitor's log."""
    rc = os.path.join(s.tmp, "dunstrc")
    with open(rc, "w") as f:
        f.write(DUNSTRC)
    s.spawn(["dunst", "-config", rc], env=dict(s.env, DISPLAY=display),
            log=os.path.join(s.tmp, "dunst.log"))
    wait_for("the notification service", lambda: "dunst" in s.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetServerInformation",
        check=False))
    log = os.path.join(s.tmp, "monitor.log")
    s.spawn(["stdbuf", "-oL", "dbus-monitor", "--session",
             "interface='org.freedesktop.Notifications'"], log=log)
    time.sleep(0.5)  # the monitor is listening
    return log


def said(log):
    with open(log, errors="replace") as f:
        return f.read()


def wait_for_call(log, method, *words, after=0, timeout=TIMEOUT):
    """The monitor's log from offset `after` holds a call of `method` whose
    message has all of `words`; returns the offset past it."""
    def found():
        text = said(log)
        at = after
        while True:
            start = text.find(f"member={method}", at)
            if start < 0:
                return None
            end = text.find("method call", start + 1)
            end = len(text) if end < 0 else end
            if all(w in text[start:end] for w in words):
                return end
            at = start + 1
    return wait_for(f"a {method} call with {words}", found, timeout=timeout)


def store_elsewhere(s, lembrix_db, data, rows):
    """lembrix-db imports the rows; returns the real moment it ended."""
    csv = os.path.join(s.tmp, f"rows-{time.monotonic_ns()}.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("data;hora;descricao\n")
        for day, hora, text in rows:
            f.write(f'{day};{hora};"{text}"\n')
    s.run(os.path.abspath(lembrix_db), "import-csv", data, csv)
    return time.time()


def prepare_table(s, lembrix_db):
    data = os.path.join(s.tmp, "data")
    config = os.path.join(s.tmp, "config")
    os.makedirs(data)
    s.run(os.path.abspath(lembrix_db), "create", data)
    write_settings(os.path.join(config, "lembrix.ini"), f"[Config]\nPath={data}\nTray=0\n")
    return data, config


def journey(s, mode, lembrix, lembrix_db):
    if mode == "x11":
        x11_journey(s, lembrix, lembrix_db)
    elif mode == "wayland":
        wayland_journey(s, lembrix, lembrix_db)
    else:
        raise Failure(f"no such desktop: {mode}")


def x11_journey(s, lembrix, lembrix_db):
    data, config = prepare_table(s, lembrix_db)
    began = time.time()
    took = store_elsewhere(s, lembrix_db, data, [(DAY, "14:32", "Primeiro lembrete"),
                                                 (DAY, "14:33", "Segundo lembrete")]) - began
    # Room for a store as slow again as this one: it must end before the minute.
    # A loaded machine may slow one down more than that: each run again
    # doubles the room.
    lead = max(STORE_LEAD, 2 * took + 0.1) * 2 ** (s.attempt - 1)
    s.start_display()
    managed_desktop(s)
    start_session_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])

    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    s.main_window()

    terminal, work = terminal_with_keyboard(s)

    # Stored by another process just before its minute.
    clock.sleep_until(DUE - lead)
    ended = store_elsewhere(s, lembrix_db, data, [(DAY, "14:30", DESCRIPTION)])
    if ended >= clock.real(DUE):
        raise Unmet(f"the store ended {ended - clock.real(DUE):.2f} s after 14:30:00 "
                    f"(started {lead:.2f} s before; a store took {took:.2f} s)")
    seen = shown_between(s, "Compromisso", clock.real(DUE), clock.real(DUE + 1))
    print(f"a store took {took:.3f} s; started {lead:.3f} s and ended "
          f"{clock.real(DUE) - ended:.3f} s before 14:30, reminder seen "
          f"{clock.faked(seen) - DUE:.3f} s into its second")
    dialog = s.visible("Compromisso")[0]
    after = wait_for_call(log, "Notify", DESCRIPTION, "14:30", "Você tem o seguinte compromisso:",
                          '"ok"', '"snooze"')
    s.shot("reminder over the terminal")

    # The terminal keeps the keyboard: the whole line reaches it.
    expect_terminal_keeps_keys(s, terminal, work, "the reminder")
    if not s.visible("Compromisso"):
        raise Failure("typing in the terminal answered the reminder")
    wait_for_words(s, "the reminder", dialog, REMINDER_TEXTS, ("compromisso:", "dentista"))

    # The notification's OK: the dialog closes.
    popup = wait_for("the notification on screen",
                     lambda: s.run("xdotool", "search", "--onlyvisible", "--class", "Dunst",
                                   check=False).split())[0]
    s.click(popup, 20, 10)
    wait_for("the dialog to close on the notification's OK",
             lambda: not s.visible("Compromisso"), timeout=5)
    if "member=ActionInvoked" not in said(log)[after:]:
        raise Failure("dunst did not report the action")

    # Two a minute apart while nobody is there: the newer shows, then the older.
    clock.jump_to(DUE + 2 * 60 - LEAD_IN)
    shown_between(s, "Compromisso", clock.real(DUE + 2 * 60), clock.real(DUE + 2 * 60 + 1))
    wait_for_call(log, "Notify", "Primeiro lembrete", after=after)
    clock.sleep_until(DUE + 3 * 60 + 5)
    dialog = wait_for("the reminders left waiting", lambda: s.visible("Compromisso"))[0]
    wait_for_words(s, "the newer reminder", dialog, REMINDER_TEXTS, ("Segundo", "lembrete"))
    after = wait_for_call(log, "Notify", "Segundo lembrete", after=after)
    s.shot("the newer reminder")
    s.click(dialog, *REMINDER_OK)
    after = wait_for_call(log, "CloseNotification", after=after)
    # Hidden and shown again: the dialog may come back as another X window.
    time.sleep(0.5)
    dialog = wait_for("the older reminder back", lambda: s.visible("Compromisso"))[0]
    wait_for_words(s, "the older reminder back", dialog, REMINDER_TEXTS,
                   ("Você tinha", "14:32:", "Primeiro"))
    wait_for_call(log, "Notify", "Primeiro lembrete", after=after)
    s.shot("the older reminder back")
    s.click(dialog, *REMINDER_OK)
    wait_for("the last reminder to close", lambda: not s.visible("Compromisso"), timeout=5)
    s.expect_running(app)


def wayland_journey(s, lembrix, lembrix_db):
    data, config = prepare_table(s, lembrix_db)
    store_elsewhere(s, lembrix_db, data, [(DAY, "14:30", DESCRIPTION)])
    s.start_display()  # for dunst alone
    start_session_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])

    runtime = os.path.join(s.tmp, "runtime")
    os.makedirs(runtime, mode=0o700)
    socket = "lembrix-notify-test"
    env = dict(s.env, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    weston = s.spawn(["weston", "--backend=headless-backend.so", f"--socket={socket}",
                      "--idle-time=0"], env=env)

    def listening():
        if weston.poll() is not None:
            raise Failure(f"weston ended with {weston.returncode}")
        return os.path.exists(os.path.join(runtime, socket))
    wait_for("the compositor", listening)

    clock = FakeClock(s.tmp, START)
    app_env = dict(env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland",
                   XDG_CONFIG_HOME=config, **clock.env())
    clock_preload(os.path.abspath(lembrix), app_env)
    app = s.spawn([os.path.abspath(lembrix)], env=app_env, cwd=data,
                  log=os.path.join(s.tmp, "program.log"))
    s.faked.append(app.pid)
    clock.sleep_until(DUE - 1)
    wait_for_call(log, "Notify", DESCRIPTION, "14:30", timeout=TIMEOUT)
    s.expect_running(app)


if __name__ == "__main__":
    sys.exit(main())
