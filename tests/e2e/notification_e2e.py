#!/usr/bin/env python3
"""Reminders reach the person on a desktop with a notification service.

x11: Xvfb with openbox, a session bus of the journey's own with the
accessibility bus on it, dunst as the notification service and dbus-monitor
watching the bus. The program runs on a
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
- The main window minimised, the terminal holding the keyboard and a line
  being typed across 14:40:00, when an appointment falls due: the main window
  comes back and the reminder comes up, yet every key of the line reaches the
  terminal, which keeps the keyboard. The notification clicked (dunst set to
  invoke its default action): the dialog comes forward with the keyboard, OK
  focused and enabled as the accessibility bus reads it, and Return closes it.
- Appointments at 14:50 and 14:51, each announced in its second, nobody
  there until 14:51:05: the newer is shown; answering the dialog closes its
  notification (CloseNotification) and brings the older one back, saying when
  it was due.

wayland: the same program under headless weston, with dunst on a display of
its own: an appointment due while it runs sends its Notify call.

sway: the program under headless sway, mako as the notification service
(it hands over an activation token with a clicked action), and wayvnc lending
the journey a pointer. The reminder comes up, a terminal is put over it and
takes the keyboard; a click on the notification invokes its default action,
and the program asks sway, with mako's token, to activate the dialog (read
from the program's own Wayland requests). Whether the dialog then has the
keyboard is sway's to grant, and this sway (1.7, on wlroots 0.15) refuses a
token whose requesting surface lacks the keyboard, as mako's notification
always does; so the journey stops at the request.

sway_typing: the same sway, mako and wayvnc, now lending the journey a
keyboard as well. A terminal holds the keyboard; words are typed across the
due second, Space and Return among them, and sway hands the reminder the
keyboard the moment it comes up. None of those keys answers it: once it takes
keys (its OK enabled and focused on the accessibility bus, a second after the
last key reached it), the dialog is still there, its notification resident
(no CloseNotification, no action). After that pause to think, the next word
and its Space grey its buttons out again and answer nothing. Once it takes
keys again, Return answers it and its notification goes.

usage: notification_e2e.py x11|wayland|sway|sway_typing LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import glob
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

from e2e_session import (MAIN_TITLE, REMINDER_OK, REMINDER_TEXTS, TIMEOUT, Failure, FakeClock,
                         Unmet, clock_preload, expect_terminal_keeps_keys, managed_desktop,
                         reader_reads, run_journey, shown_between, start_accessibility_bus,
                         start_session_bus, start_weston, terminal_with_keyboard, wait_for,
                         wait_for_reminder_words, wait_for_words, wm_state)

DAY = "5/3/2027"
DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
START = DUE - 10  # 14:29:50
LEAD_IN = 3
STORE_LEAD = 0.4  # a store starts at 14:29:59.6 at the latest
DESCRIPTION = "Consulta no dentista"
# The later appointments lie further on than the journey may take to reach
# them, however slow the machine: each part jumps the clock to its moment.
MINIMISED_DUE = DUE + 10 * 60  # 14:40
PAIR_DUE = DUE + 20 * 60  # 14:50, and a minute later
MINIMISED_TEXT = "Reunião com a equipe"
TYPED_ACROSS = "echo 'quatro cinco  seis sete oito nove dez onze' > across.txt"
DUNSTRC = """[global]
    font = DejaVu Sans 9
    origin = top-right
    offset = 10x10
    mouse_left_click = do_action, close_current
[lembrix]
    appname = "Nuvo's Lembrix"
    action_name = ok
[lembrix-forward]
    appname = "Nuvo's Lembrix"
    body = "*Reunião com a equipe*"
    action_name = default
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
    return watch_notifications(s, "dunst")


def watch_notifications(s, server):
    """Once `server` answers as the notification service, dbus-monitor writes
    what is said to it. Returns the monitor's log."""
    wait_for("the notification service", lambda: server in s.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetServerInformation",
        check=False))
    log = os.path.join(s.tmp, "monitor.log")
    s.spawn(["stdbuf", "-oL", "dbus-monitor", "--session",
             "interface='org.freedesktop.Notifications'"], log=log)
    # Once a monitor, it has given up its name on the bus, and says so.
    wait_for("the monitor to listen", lambda: "member=NameLost" in said(log))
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


def journey(s, mode, lembrix, lembrix_db):
    if mode == "x11":
        x11_journey(s, lembrix, lembrix_db)
    elif mode == "wayland":
        wayland_journey(s, lembrix, lembrix_db)
    elif mode == "sway":
        sway_journey(s, lembrix, lembrix_db)
    elif mode == "sway_typing":
        sway_typing_journey(s, lembrix, lembrix_db)
    else:
        raise Failure(f"no such desktop: {mode}")


def x11_journey(s, lembrix, lembrix_db):
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    began = time.time()
    took = store_elsewhere(s, lembrix_db, data, [(DAY, "14:40", MINIMISED_TEXT),
                                                 (DAY, "14:50", "Primeiro lembrete"),
                                                 (DAY, "14:51", "Segundo lembrete")]) - began
    # Room for a store as slow again as this one: it must end before the minute.
    # A loaded machine may slow one down more than that: each run again
    # doubles the room.
    lead = max(STORE_LEAD, 2 * took + 0.1) * 2 ** (s.attempt - 1)
    s.start_display()
    managed_desktop(s)
    start_accessibility_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])

    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, data, clock)
    app_window = s.main_window()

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
    click_notification(s, "the dialog to close on the notification's OK",
                       lambda: not s.visible("Compromisso"))
    if "member=ActionInvoked" not in said(log)[after:]:
        raise Failure("dunst did not report the action")

    after = typing_across_the_reminder(s, clock, app_window, terminal, work, log, after)

    # Two a minute apart while nobody is there: the newer shows, then the older.
    clock.jump_to(PAIR_DUE - LEAD_IN)
    shown_between(s, "Compromisso", clock.real(PAIR_DUE), clock.real(PAIR_DUE + 1))
    wait_for_call(log, "Notify", "Primeiro lembrete", after=after)
    clock.sleep_until(PAIR_DUE + 60 + 5)
    dialog = wait_for("the reminders left waiting", lambda: s.visible("Compromisso"))[0]
    wait_for_words(s, "the newer reminder", dialog, REMINDER_TEXTS, ("Segundo", "lembrete"))
    after = wait_for_call(log, "Notify", "Segundo lembrete", after=after)
    s.shot("the newer reminder")
    s.click(dialog, *REMINDER_OK)
    after = wait_for_call(log, "CloseNotification", after=after)
    # Hidden and shown again: the dialog may come back as another X window.
    dialog = wait_for_reminder_words(s, "the older reminder back",
                                     ("Você tinha", "14:50:", "Primeiro"))
    wait_for_call(log, "Notify", "Primeiro lembrete", after=after)
    s.shot("the older reminder back")
    s.click(dialog, *REMINDER_OK)
    wait_for("the last reminder to close", lambda: not s.visible("Compromisso"), timeout=5)
    s.expect_running(app)


def click_notification(s, what, done, tries=4):
    """Clicks the notification on screen until done() holds. A click that came
    before dunst could take it is given again, as long as the notification is
    still there: a click after it has gone would land on another window."""
    def popup():
        return s.run("xdotool", "search", "--onlyvisible", "--class", "Dunst",
                     check=False).split()
    for _ in range(tries):
        shown = wait_for("the notification on screen", lambda: popup() or done())
        if shown is True:
            return
        s.click(shown[0], 20, 10)
        try:
            wait_for(what, done, timeout=TIMEOUT / tries)
            return
        except Failure:
            continue
    raise Failure("timed out waiting for " + what)


def typing_across_the_reminder(s, clock, main, terminal, work, log, after):
    """The main window minimised, a line typed in the terminal while the
    reminder comes up: every key reaches the terminal, which keeps the
    keyboard. Returns the monitor's log offset past the reminder's Notify."""
    s.run("xdotool", "windowminimize", "--sync", main)
    wait_for("the main window minimised", lambda: wm_state(s, main) == "Iconic")
    s.run("xdotool", "windowactivate", "--sync", terminal)
    clock.jump_to(MINIMISED_DUE - LEAD_IN)
    # Half the line before the reminder, the rest the moment it is seen.
    half = len(TYPED_ACROSS) // 2
    clock.sleep_until(MINIMISED_DUE - 1)
    s.type(TYPED_ACROSS[:half])
    shown_between(s, "Compromisso", clock.real(MINIMISED_DUE), clock.real(MINIMISED_DUE + 2))
    s.type(TYPED_ACROSS[half:])
    s.run("xdotool", "key", "Return")
    across = os.path.join(work, "across.txt")
    wait_for("the line typed across 14:40 to run in the terminal",
             lambda: os.path.exists(across) and open(across).read() != "")
    with open(across) as f:
        got = f.read()
    if got != "quatro cinco  seis sete oito nove dez onze\n":
        raise Failure(f"keys typed across 14:40 were lost: the terminal ran {got!r}")
    dialog = wait_for("the reminder at 14:40", lambda: s.visible("Compromisso"))[0]
    wait_for_words(s, "the reminder at 14:40", dialog, REMINDER_TEXTS, ("Reunião", "equipe"))
    after = wait_for_call(log, "Notify", MINIMISED_TEXT, "14:40", after=after)
    wait_for("the main window back from the minimised state",
             lambda: wm_state(s, main) == "Normal")
    s.shot("reminder with the main window restored")
    active = s.run("xdotool", "getactivewindow").strip()
    if active != terminal:
        raise Failure(f"the reminder took the keyboard (active window {active})")

    # The person turns to it through the notification: OK has the keyboard
    # and takes keys at once, with no quiet second to wait for.
    click_notification(s, "the reminder to take the keyboard",
                       lambda: s.run("xdotool", "getactivewindow", check=False).strip() == dialog)
    reader_reads(s, "takes-keys", "Compromisso", "the reminder to take keys")
    s.run("xdotool", "key", "Return")
    wait_for("Return to close the reminder", lambda: not s.visible("Compromisso"))
    return after


def wayland_journey(s, lembrix, lembrix_db):
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    store_elsewhere(s, lembrix_db, data, [(DAY, "14:30", DESCRIPTION)])
    s.start_display()  # for dunst alone
    start_session_bus(s)
    log = start_notification_service(s, s.env["DISPLAY"])

    runtime = os.path.join(s.tmp, "runtime")
    os.makedirs(runtime, mode=0o700)
    socket = "lembrix-notify-test"
    env = dict(s.env, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    start_weston(s, runtime, socket, env=env)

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


# sway refuses to run as root; under root it runs as this user, in a runtime
# directory of its own that the journey's processes reach as well.
SWAY_USER = 65534  # nobody
# A granted activation request gives the window the keyboard.
SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768 position 0 0
focus_on_window_activation focus
"""
# mako's notification, by its defaults: 300 wide, 10 from the top right corner.
NOTIFICATION_POINT = (1024 - 10 - 150, 10 + 20)


class Pointer:
    """A pointer and a keyboard through wayvnc's virtual ones: a VNC client
    with no security, speaking just enough of the remote framebuffer protocol
    to move, click and type."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(TIMEOUT)
        self.sock.connect(path)
        self._read(12)  # the server's version
        self.sock.sendall(b"RFB 003.008\n")
        count = self._read(1)[0]
        if 1 not in self._read(count):
            raise Failure("wayvnc asks for a password")
        self.sock.sendall(b"\x01")
        if struct.unpack(">I", self._read(4))[0] != 0:
            raise Failure("wayvnc refused the connection")
        self.sock.sendall(b"\x01")  # shared
        _, _, _, name_length = struct.unpack(">HH16sI", self._read(24))
        self._read(name_length)

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Failure("wayvnc closed the connection")
            data += chunk
        return data

    def click(self, x, y):
        for buttons in (0, 1, 0):
            self.sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))
            time.sleep(0.1)

    def key(self, keysym):
        for down in (1, 0):
            self.sock.sendall(struct.pack(">BBxxI", 4, down, keysym))
            time.sleep(0.02)

    def type(self, text, pause):
        """Types `text` a key every `pause` seconds; a line break is Return."""
        for c in text:
            self.key(KEY_RETURN if c == "\n" else ord(c))
            time.sleep(pause)

    def close(self):
        self.sock.close()


KEY_RETURN = 0xff0d


def sway_tree(env):
    out = subprocess.run(["swaymsg", "-t", "get_tree", "-r"], env=env, capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out)


def sway_windows(env):
    """Every window of sway's tree, tiled or floating."""
    found, todo = [], [sway_tree(env)]
    while todo:
        node = todo.pop()
        if node.get("pid") is not None:
            found.append(node)
        todo += node.get("nodes", []) + node.get("floating_nodes", [])
    return found


def sway_window(env, name):
    return next((w for w in sway_windows(env) if w.get("name") == name), None)


def focused_name(env):
    return next((w.get("name") for w in sway_windows(env) if w.get("focused")), None)


def activations(requests, title):
    """The tokens with which the program asked the compositor to activate its
    window titled `title`, read from its Wayland requests (WAYLAND_DEBUG)."""
    surface_of, toplevel_of, titles, tokens = {}, {}, {}, []
    with open(requests, errors="replace") as f:
        for line in f:
            if " -> " not in line:
                continue
            if m := re.search(r"\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)",
                              line):
                surface_of[m[1]] = m[2]
            elif m := re.search(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)",
                                line):
                toplevel_of[m[2]] = m[1]
            elif m := re.search(r'xdg_toplevel@(\d+)\.set_title\("(.*)"\)', line):
                titles[surface_of.get(toplevel_of.get(m[1]))] = m[2]
            elif m := re.search(r'\.activate\("([^"]*)", wl_surface@(\d+)\)', line):
                if titles.get(m[2]) == title:
                    tokens.append(m[1])
    return tokens


def start_sway(s):
    """Headless sway on a runtime directory of its own; the environment in
    which clients reach it and its IPC."""
    runtime = os.path.join(s.tmp, "sway-runtime")
    os.makedirs(runtime, mode=0o700)
    config = os.path.join(runtime, "config")
    with open(config, "w") as f:
        f.write(SWAY_CONFIG)
    as_user = []
    if os.geteuid() == 0:
        os.chmod(s.tmp, 0o711)  # sway's user passes through to its directory
        for path in (runtime, config):
            os.chown(path, SWAY_USER, SWAY_USER)
        as_user = ["setpriv", f"--reuid={SWAY_USER}", f"--regid={SWAY_USER}", "--clear-groups"]
    env = {k: v for k, v in s.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_RUNTIME_DIR=runtime, HOME=runtime, WLR_BACKENDS="headless",
               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
    sway = s.spawn(as_user + ["sway", "-c", config], env=env,
                   log=os.path.join(s.tmp, "sway.log"))

    def ready():
        if sway.poll() is not None:
            raise Failure(f"sway ended with {sway.returncode}")
        displays = [p for p in glob.glob(os.path.join(runtime, "wayland-*"))
                    if not p.endswith(".lock")]
        ipc = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
        return displays and ipc and (displays[0], ipc[0])
    display, ipc = wait_for("sway", ready)
    return dict(env, WAYLAND_DISPLAY=os.path.basename(display), SWAYSOCK=ipc)


def sway_desktop(s, lembrix_db):
    """A table with DESCRIPTION at 14:30, headless sway with mako, wayvnc and
    a terminal. Returns the table, the settings, sway's environment, the
    monitor's log and the VNC client."""
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    store_elsewhere(s, lembrix_db, data, [(DAY, "14:30", DESCRIPTION)])
    start_accessibility_bus(s)
    env = start_sway(s)
    s.spawn(["mako"], env=env, log=os.path.join(s.tmp, "mako.log"))
    log = watch_notifications(s, "mako")
    vnc = os.path.join(env["XDG_RUNTIME_DIR"], "vnc")
    s.spawn(["wayvnc", "--unix-socket", "--max-fps=1", vnc], env=env,
            log=os.path.join(s.tmp, "wayvnc.log"))
    wait_for("wayvnc", lambda: os.path.exists(vnc))
    pointer = Pointer(vnc)

    s.spawn(["weston-terminal"], env=env)
    wait_for("the terminal", lambda: sway_window(env, "Wayland Terminal"))
    return data, config, env, log, pointer


def start_on_sway(s, lembrix, env, config, data, clock, log_name="program.log", **extra):
    """The program under sway on the faked clock; returns it and its log.
    It has a runtime directory of its own, reaching sway by the socket's
    path: sway's belongs to sway's user, and Qt falls back from one it does
    not own to one shared by every journey (and with it the socket through
    which a second start hands over to the first)."""
    runtime = os.path.join(s.tmp, "program-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    display = os.path.join(env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"])
    app_env = dict(env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config,
                   XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=display,
                   XDG_STATE_HOME=os.path.join(s.tmp, "state"), **extra, **clock.env())
    clock_preload(os.path.abspath(lembrix), app_env)
    out = os.path.join(s.tmp, log_name)
    app = s.spawn([os.path.abspath(lembrix)], env=app_env, cwd=data, log=out)
    s.faked.append(app.pid)
    return app, out


def sway_shot(s, env, name):
    """A screenshot of sway's output, kept with the run's others."""
    s.shot_count += 1
    safe = re.sub(r"[^\w.-]+", "-", name)
    path = os.path.join(s.taken, f"{s.shot_count:03d}-{safe}.png")
    s.run("grim", path, env=env)
    if s.shots:
        shutil.copy(path, s.shots)
    return path


def sway_journey(s, lembrix, lembrix_db):
    data, config, env, log, pointer = sway_desktop(s, lembrix_db)
    clock = FakeClock(s.tmp, START)
    # The program's Wayland requests are logged, to see what it asks of sway.
    app, requests = start_on_sway(s, lembrix, env, config, data, clock, WAYLAND_DEBUG="1")
    clock.sleep_until(DUE - 1)
    wait_for_call(log, "Notify", DESCRIPTION, "14:30", '"default"')
    wait_for("the reminder", lambda: sway_window(env, "Compromisso"))

    # The terminal over the reminder, with the keyboard.
    s.run("swaymsg", '[title="^Wayland Terminal$"] floating enable, focus, '
          'resize set width 1024 px height 768 px, move position 0 0', env=env)
    wait_for("the terminal over the reminder",
             lambda: focused_name(env) == "Wayland Terminal" and sway_window(env, "Compromisso"))

    # The notification clicked: mako hands over a token, and the program asks
    # sway with it to activate the dialog.
    pointer.click(*NOTIFICATION_POINT)
    wait_for_call(log, "ActivationToken")
    token = re.findall(r'member=ActivationToken\n\s*uint32 \d+\n\s*string "([^"]*)"',
                       said(log))[-1]
    wait_for_call(log, "ActionInvoked", '"default"')
    wait_for("the dialog's activation with the notification's token",
             lambda: token in activations(requests, "Compromisso"))
    print(f"the dialog asked to be activated with mako's token {token}")
    pointer.close()
    s.expect_running(app)


# Typed across the due second, a key every TYPING_PAUSE seconds: words with
# their spaces, and Returns.
TYPED_WORDS = "vou buscar o filho\nna escola e volto\nlogo depois das duas\n"
TYPING_PAUSE = 0.08


def reader_reads_on_sway(s, env, state, what, gone):
    """reader_reads() on the reminder; fails with `gone` when the reminder
    is not there any more."""
    began = time.monotonic()
    try:
        read = reader_reads(s, state, "Compromisso", what)
        print(f"{what}: {read}, read {time.monotonic() - began:.2f} s after asking")
    except Failure:
        if not sway_window(env, "Compromisso"):
            raise Failure(gone)
        raise


def sway_typing_journey(s, lembrix, lembrix_db):
    data, config, env, log, keyboard = sway_desktop(s, lembrix_db)
    clock = FakeClock(s.tmp, START)
    app, _ = start_on_sway(s, lembrix, env, config, data, clock)
    wait_for("the main window", lambda: sway_window(env, MAIN_TITLE))
    s.run("swaymsg", '[title="^Wayland Terminal$"] focus', env=env)
    wait_for("the terminal with the keyboard", lambda: focused_name(env) == "Wayland Terminal")

    # Typing from a second before the reminder to well after it comes up.
    clock.sleep_until(DUE - 1)
    typed_from = time.time()
    keyboard.type(TYPED_WORDS, TYPING_PAUSE)
    typed_until = time.time()
    if clock.faked(typed_until) < DUE + 1:
        raise Failure("the typing ended before 14:30:01")
    wait_for_call(log, "Notify", DESCRIPTION, "14:30")
    print(f"typed from {clock.faked(typed_from) - DUE:+.2f} s to "
          f"{clock.faked(typed_until) - DUE:+.2f} s of 14:30:00")

    # Once it takes keys, every key typed has reached it and the keyboard has
    # been quiet for a second since. Nothing answered it: the dialog stands,
    # the notification stays resident.
    reader_reads_on_sway(s, env, "takes-keys", "the reminder to take keys after the typing",
                         "keys typed across 14:30 answered the reminder")
    sway_shot(s, env, "the reminder after the typing")
    for call in ("CloseNotification", "ActionInvoked"):
        if f"member={call}" in said(log):
            raise Failure(f"keys typed across 14:30 reached the notification ({call})")
    # ... although it had the keyboard.
    if focused_name(env) != "Compromisso":
        raise Failure(f"sway did not hand the reminder the keyboard ({focused_name(env)!r} has it)")
    s.expect_running(app)

    # A pause to think (as long as it takes keys), then the next word and
    # its Space: still typing meant for the terminal, which answers nothing
    # and greys the buttons out again.
    keyboard.type("vou ", TYPING_PAUSE)
    reader_reads_on_sway(s, env, "waits", "the reminder to wait again at the next word",
                         "a word typed after a pause answered the reminder")
    if "member=CloseNotification" in said(log):
        raise Failure("a word typed after a pause withdrew the notification")

    # After a pause, once it takes keys again, Return answers it.
    reader_reads_on_sway(s, env, "takes-keys", "the reminder to take keys after a pause",
                         "the reminder went before it took keys again")
    sway_shot(s, env, "the reminder after a pause")
    keyboard.key(KEY_RETURN)
    wait_for("Return to answer the reminder", lambda: not sway_window(env, "Compromisso"))
    wait_for_call(log, "CloseNotification")
    keyboard.close()
    s.expect_running(app)


if __name__ == "__main__":
    sys.exit(main())
