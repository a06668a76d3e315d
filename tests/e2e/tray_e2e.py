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
import sys
import time

from e2e_session import (Failure, double_click_icon, icon_centre, run_journey,
                         settled_icon, wait_for, wait_for_screen_text)

HIDE_BUTTON = (508 + 19, 271 + 19)


def main():
    return run_journey(scenario, __doc__, 2)


def scenario(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Alarm=1\nTray=1\n")
    day = datetime.date.today() + datetime.timedelta(days=1)
    day_text = f"{day.day}/{day.month}/{day.year}"
    s.add_appointments(lembrix_db, data, [(day_text, "10:30", "Dentista")])
    settings = os.path.join(config, "lembrix.ini")
    with open(settings, "rb") as f:
        before = f.read()

    app = s.start_program(os.path.abspath(lembrix), config, s.tmp)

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
    wait_for_screen_text(s, "the tool tip", tip[4:8],
                         lambda text: re.search(r"Nuvo.s Lembrix", text), "eng", 2)

    # A right click opens the menu with the next appointment's caption.
    s.run("xdotool", "mousemove", str(x), str(y - 200))
    wait_for("the tool tip to go", lambda: not s.popup(known, 10, 40))
    known = {r[1] for r in s.windows()}
    s.run("xdotool", "mousemove", str(x), str(y), "click", "3")
    menu = wait_for("the tray menu", lambda: s.popup(known, 60, 300))
    expected = ("Abrir", "Compromisso", f"Dia {day_text}", "10:30", "Fechar")
    wait_for_screen_text(s, "the tray menu", menu[4:8],
                         lambda text: all(e in text for e in expected), "por", 1)
    s.run("xdotool", "key", "Escape")
    wait_for("the menu to close", lambda: not s.popup(known, 60, 300))

    # A double click brings the main window back and takes the icon away.
    double_click_icon(s, icon)
    window = s.main_window()
    wait_for("the icon to leave", lambda: not s.tray_icon())
    s.shot("restored")

    # The hide button puts it back into the tray.
    s.click(window, *HIDE_BUTTON)
    icon = settled_icon(s, "the icon back in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())

    # "Fechar" ends the process; the settings file is left as it was.
    x, y = icon_centre(icon)
    known = {r[1] for r in s.windows()}
    s.run("xdotool", "mousemove", str(x), str(y), "click", "3")
    wait_for("the tray menu", lambda: s.popup(known, 60, 300))
    s.run("xdotool", "key", "Up", "Return")
    s.expect_exit(app, '"Fechar"')
    if s.tray_icon():
        raise Failure("the icon stayed in the tray")
    with open(settings, "rb") as f:
        if f.read() != before:
            raise Failure('the settings file changed on "Fechar"')


if __name__ == "__main__":
    sys.exit(main())
