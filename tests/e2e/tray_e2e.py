#!/usr/bin/env python3
"""The real program under Xvfb with a real tray host (trayer), driven with xdotool.

It starts minimised into the tray; the icon shows its tool tip; a right click
opens the menu with the next appointment's caption; a double click brings the
main window back and takes the icon away; the hide button puts it back; and
"Fechar" ends the process with the settings file unchanged. Texts on screen are
read with OCR. Any step that cannot be done fails the test.

usage: tray_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time

TIMEOUT = 15.0


class Failure(Exception):
    pass


def wait_for(what, check, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Session:
    def __init__(self, tmp, shots):
        self.tmp = tmp
        self.shots = shots
        self.procs = []
        self.env = dict(os.environ)
        self.shot_count = 0

    def spawn(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def run(self, *args, check=True):
        r = subprocess.run(list(args), env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"{args[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def start_display(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"], pass_fds=(write,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise Failure("the virtual display did not start")
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("the virtual display did not start")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        wait_for("the display", lambda: self.run("xdpyinfo", check=False))

    def windows(self):
        """Top-level windows and the tray's children: (depth, id, name, class, x, y, w, h)."""
        out = self.run("xwininfo", "-root", "-tree")
        rows = []
        pattern = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): '
                             r'\(([^)]*)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')
        for line in out.splitlines():
            m = pattern.match(line)
            if m:
                rows.append((len(m.group(1)), m.group(2), m.group(3) or "", m.group(4),
                             int(m.group(7)), int(m.group(8)), int(m.group(5)), int(m.group(6))))
        return rows

    def tray_icon(self):
        """The program's window embedded in the tray's panel, if any."""
        rows = self.windows()
        for i, row in enumerate(rows):
            if '"panel" "trayer"' in row[3]:
                for child in rows[i + 1:]:
                    if child[0] <= row[0]:
                        break
                    if '"lembrix"' in child[3] and child[6] > 4:
                        return child
        return None

    def main_window_visible(self):
        return self.run("xdotool", "search", "--onlyvisible", "--name", "^N@vo's Lembrix$",
                        check=False).strip()

    def popup(self, exclude, min_height, max_height):
        """A newly mapped top-level window of the program (a tool tip, a menu)."""
        for row in self.windows():
            if row[0] == 5 and '"lembrix"' in row[3] and row[1] not in exclude \
                    and min_height <= row[7] <= max_height and "Lembrix" not in row[2]:
                if self.run("xdotool", "search", "--onlyvisible", "--classname", "lembrix",
                            check=False).split().count(str(int(row[1], 16))):
                    return row
        return None

    def shot(self, name):
        path = os.path.join(self.tmp, "screen.png")
        self.run("import", "-window", "root", path)
        if self.shots:
            self.shot_count += 1
            self.run("cp", path, os.path.join(self.shots, f"{self.shot_count}-{name}.png"))
        return path

    def read_text(self, screen, geometry, lang, border):
        x, y, w, h = geometry
        crop = os.path.join(self.tmp, "crop.png")
        self.run("convert", screen, "-crop", f"{w - 2 * border}x{h - 2 * border}"
                 f"+{x + border}+{y + border}", "+repage", "-colorspace", "gray", "-resize",
                 "400%", "-threshold", "60%", "-bordercolor", "white", "-border", "40", crop)
        return self.run("tesseract", crop, "stdout", "-l", lang, "--psm", "6")

    def cleanup(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def settled_icon(s, what):
    """The icon once the tray has stopped moving it (the panel grows as it embeds)."""
    last = None
    def settled():
        nonlocal last
        icon = s.tray_icon()
        current = icon[4:8] if icon else None
        stable = current is not None and current == last
        last = current
        time.sleep(0.3)
        return icon if stable else None
    return wait_for(what, settled)


def icon_centre(icon):
    return icon[4] + icon[6] // 2, icon[5] + icon[7] // 2


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    lembrix, lembrix_db = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    with tempfile.TemporaryDirectory() as tmp:
        s = Session(tmp, shots)
        try:
            scenario(s, tmp, lembrix, lembrix_db)
        except (Failure, OSError) as f:
            print("FAILED:", f)
            print("0 passed, 1 failed")
            return 1
        finally:
            s.cleanup()
    print("1 passed, 0 failed")
    return 0


def scenario(s, tmp, lembrix, lembrix_db):
    data = os.path.join(tmp, "data")
    config = os.path.join(tmp, "config")
    os.makedirs(data)
    os.makedirs(config)
    s.run(lembrix_db, "create", data)
    day = datetime.date.today() + datetime.timedelta(days=1)
    day_text = f"{day.day}/{day.month}/{day.year}"
    with sqlite3.connect(os.path.join(data, "lembrix.db")) as db:
        db.execute("INSERT INTO Compromisso VALUES (?, ?, ?, ?)",
                   (day_text, "10:30", "Dentista", day.toordinal() + 1721425))
    settings = os.path.join(config, "lembrix.ini")
    with open(settings, "w") as f:
        f.write(f"[Config]\nPath={data}\nAlarm=1\nTray=1\n")
    with open(settings, "rb") as f:
        before = f.read()

    s.start_display()
    s.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", "32", "--SetDockType", "true", "--transparent", "false",
             "--tint", "0xc0c0c0"])
    wait_for("the tray host", lambda: any('"panel" "trayer"' in r[3] for r in s.windows()))

    s.env["XDG_CONFIG_HOME"] = config
    app = s.spawn([lembrix], cwd=tmp)

    # Started minimised: the icon is in the tray and the main window is hidden.
    icon = settled_icon(s, "the icon in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())
    x, y = icon_centre(icon)

    # Its tool tip.
    known = {r[1] for r in s.windows()}
    tip = None
    for _ in range(3):  # a hover that came too early, before the icon took the pointer
        s.run("xdotool", "mousemove", str(x), str(y - 100))
        time.sleep(0.2)
        s.run("xdotool", "mousemove", str(x - 1), str(y))
        s.run("xdotool", "mousemove", str(x), str(y))
        try:
            tip = wait_for("the tool tip", lambda: s.popup(known, 10, 40), timeout=4)
            break
        except Failure:
            continue
    if tip is None:
        raise Failure("no tool tip over the icon; windows: " + repr(s.windows()))
    time.sleep(0.3)  # let it draw
    text = s.read_text(s.shot("tooltip"), tip[4:8], "eng", 2)
    if not re.search(r"Nuvo.s Lembrix", text):
        raise Failure(f"tool tip reads {text!r}")

    # A right click opens the menu with the next appointment's caption.
    s.run("xdotool", "mousemove", str(x), str(y - 200))
    wait_for("the tool tip to go", lambda: not s.popup(known, 10, 40))
    known = {r[1] for r in s.windows()}
    s.run("xdotool", "mousemove", str(x), str(y), "click", "3")
    menu = wait_for("the tray menu", lambda: s.popup(known, 60, 300))
    time.sleep(0.3)
    text = s.read_text(s.shot("menu"), menu[4:8], "por", 1)
    for expected in ("Abrir", "Compromisso", f"Dia {day_text}", "10:30", "Fechar"):
        if expected not in text:
            raise Failure(f"the menu lacks {expected!r}: it reads {text!r}")
    s.run("xdotool", "key", "Escape")
    wait_for("the menu to close", lambda: not s.popup(known, 60, 300))

    # A double click brings the main window back and takes the icon away.
    s.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
    wait_for("the main window", s.main_window_visible)
    wait_for("the icon to leave", lambda: not s.tray_icon())
    s.shot("restored")

    # The hide button puts it back into the tray.
    window = s.main_window_visible().split()[0]
    geometry = dict(line.split("=") for line in
                    s.run("xdotool", "getwindowgeometry", "--shell", window).split())
    s.run("xdotool", "mousemove", str(int(geometry["X"]) + 508 + 19),
          str(int(geometry["Y"]) + 271 + 19), "click", "1")
    icon = settled_icon(s, "the icon back in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())

    # "Fechar" ends the process; the settings file is left as it was.
    x, y = icon_centre(icon)
    known = {r[1] for r in s.windows()}
    s.run("xdotool", "mousemove", str(x), str(y), "click", "3")
    wait_for("the tray menu", lambda: s.popup(known, 60, 300))
    s.run("xdotool", "key", "Up", "Return")
    try:
        code = app.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure('"Fechar" did not end the program')
    if code != 0:
        raise Failure(f"the program ended with {code}")
    if s.tray_icon():
        raise Failure("the icon stayed in the tray")
    with open(settings, "rb") as f:
        if f.read() != before:
            raise Failure('the settings file changed on "Fechar"')


if __name__ == "__main__":
    sys.exit(main())
