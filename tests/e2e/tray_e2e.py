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
import time

from e2e_session import Failure, TIMEOUT, icon_centre, run_journey, settled_icon, wait_for


def main():
    return run_journey(scenario, __doc__, 2)


def scenario(s, lembrix, lembrix_db):
    tmp = s.tmp
    lembrix, lembrix_db = os.path.abspath(lembrix), os.path.abspath(lembrix_db)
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
    s.start_tray()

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
