"""What the sync journeys share: a keyring on the journey's own session bus,
the phone through python3-caldav, the sync dialog read on the accessibility
bus, and the look for a secret in files and processes."""
import datetime
import os
import re
import subprocess
import time

import caldav

from e2e_session import Failure, accessible_child, accessible_tree, keys, wait_for

DIALOG_TITLE = "Sincronizar com o celular"
MAIN_TITLE = "N@vo's Lembrix"


class Phone:
    """Another device on the same account, through the caldav library."""

    def __init__(self, server, user, password):
        self.client = caldav.DAVClient(server.url("/"), username=user, password=password)
        self.calendars = {}

    def make_calendar(self, name, display):
        self.calendars[name] = self.client.principal().make_calendar(name=display, cal_id=name)

    def put(self, name, uid, start, summary):
        self.calendars[name].save_event(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//e2e//EN\r\nBEGIN:VEVENT\r\n"
            f"UID:{uid}\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:{start:%Y%m%dT%H%M%S}\r\n"
            f"DURATION:PT1H\r\nSUMMARY:{summary}\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")

    def shown(self, name):
        """The events as the table lists them: 'd/m/yyyy hh:nn summary'."""
        shown = []
        for event in self.calendars[name].events():
            data = event.data.replace("\r\n ", "").replace("\n ", "")
            start = re.search(r"^DTSTART[^:\r\n]*:(\d{8}T\d{4})", data, re.M)
            summary = re.search(r"^SUMMARY[^:\r\n]*:(.*?)\r?$", data, re.M)
            if not start:
                continue
            moment = datetime.datetime.strptime(start.group(1), "%Y%m%dT%H%M")
            if data.count("DTSTART") and start.group(0).endswith("Z"):
                moment = moment.replace(tzinfo=datetime.timezone.utc).astimezone()
            text = summary.group(1) if summary else ""
            shown.append(f"{moment.day}/{moment.month}/{moment.year} {moment:%H:%M} {text}")
        return sorted(shown)


def start_keyring(s):
    """gnome-keyring-daemon on the journey's session bus (started first),
    its login keyring made and unlocked, its files in a home of the
    journey's own, which the program gets as its $HOME. Returns that home."""
    home = os.path.join(s.tmp, "home")
    runtime = os.path.join(s.tmp, "keyring-runtime")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    s.env["HOME"] = home
    env = dict(s.env, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_RUNTIME_DIR=runtime)
    daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock",
                               "--components=secrets"], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    s.groups.append(daemon)
    daemon.stdin.write(b"chave-do-chaveiro")
    daemon.stdin.close()
    wait_for("the keyring on the session bus", lambda: "true" in s.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
        "string:org.freedesktop.secrets", check=False))
    return home


def keyring_lookup(s, entry):
    """The program's password for `entry` as the desktop's own tool finds it."""
    r = subprocess.run(["secret-tool", "lookup", "server", "lembrix", "user", entry],
                       env=s.env, capture_output=True, text=True, timeout=15)
    return r.stdout if r.returncode == 0 else None


def expect_secret_nowhere(s, secret, dirs):
    """No file under `dirs` holds the secret, and no process's command line
    or environment."""
    for d in dirs:
        r = subprocess.run(["grep", "-r", "-l", "-F", "-a", secret, d], capture_output=True,
                           text=True)
        if r.stdout.strip():
            raise Failure(f"the password is written in {r.stdout.split()}")
    needle = secret.encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        for part in ("cmdline", "environ"):
            try:
                with open(f"/proc/{pid}/{part}", "rb") as f:
                    if needle in f.read():
                        with open(f"/proc/{pid}/cmdline", "rb") as c:
                            who = c.read().replace(b"\0", b" ").decode(errors="replace")
                        raise Failure(f"the password is in the {part} of {pid}: {who[:200]}")
            except OSError:
                pass


def program(pyatspi):
    return wait_for("the program on the accessibility bus",
                    lambda: accessible_child(pyatspi.Registry.getDesktop(0), "lembrix"))


def open_sync_dialog(s, pyatspi, main):
    """Ctrl+Shift+H, then the menu's last item, "Sincronizar com o celular…"."""
    app = program(pyatspi)
    keys(s, "ctrl+shift+h")
    keys(s, "Up")
    keys(s, "Return")
    return wait_for("the sync dialog", lambda: accessible_child(app, DIALOG_TITLE, afresh=True))


def dialog_nodes(dialog):
    """(role, name) of everything in the dialog, read afresh."""
    dialog.clearCache()
    found = set()
    for node, _ in accessible_tree(dialog):
        try:
            found.add((node.getRoleName(), node.name or ""))
        except Exception:  # gone while read
            pass
    return found


def dialog_texts(dialog):
    return {name for _, name in dialog_nodes(dialog)}


def combo_shows(dialog, text):
    return ("combo box", text) in dialog_nodes(dialog)


def status_bar_text(pyatspi):
    app = program(pyatspi)
    app.clearCache()
    main = accessible_child(app, MAIN_TITLE)
    if main is None:
        return None
    for node, _ in accessible_tree(main):
        if node.getRole() == pyatspi.ROLE_STATUS_BAR:
            return node.name
    return None


def grid_cells(pyatspi):
    """The texts of the day grid's cells, as a screen reader reads them."""
    app = program(pyatspi)
    app.clearCache()
    main = accessible_child(app, MAIN_TITLE)
    cells = set()
    if main is None:
        return cells
    for node, _ in accessible_tree(main):
        if node.getRole() == pyatspi.ROLE_TABLE:
            for cell, _ in accessible_tree(node):
                if cell is not node and cell.name:
                    cells.add(cell.name)
    return cells


def wait_for_message(dialog, text, timeout=30):
    """Waits for the dialog's message line to read `text`."""
    def said():
        return text in dialog_texts(dialog)
    try:
        wait_for(f"the dialog to say {text!r}", said, timeout=timeout)
    except Failure:
        raise Failure(f"the dialog never said {text!r}; it reads {sorted(dialog_texts(dialog))}")
    time.sleep(0)
