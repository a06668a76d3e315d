#!/usr/bin/env python3
"""Closing the main window keeps the alarm switch and "Iniciar Minimizado".

First run, shown at start (Tray=0, no Alarm key): the alarm is switched off
with its button and "Iniciar Minimizado" checked in the hide button's menu;
closing the main window ends the program and leaves `Alarm` 0 and `Tray` 1 in
the settings file, its `Path` line kept. Second run: the program starts hidden
in the tray, and once brought back its alarm button says the alarm is off.

usage: settings_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import os
import re
import sys

from e2e_session import (Failure, double_click_icon, read_settings, run_journey,
                         settled_icon, wait_for, wait_for_words)

ONOFF = (549, 193)  # the alarm switch, first button of ToolBar2 in GroupBox3
HIDE_BUTTON = (508 + 19, 271 + 19)
STATUS = (0, 315, 603, 19)
ALARM_OFF = "O alarme está agora desligado."


def main():
    return run_journey(journey, __doc__, 2)


def setting(text, key):
    m = re.search(rf"^{key}=(.*)$", text, re.MULTILINE)
    return m.group(1).strip() if m else None


def journey(s, lembrix, lembrix_db):
    lembrix = os.path.abspath(lembrix)
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    settings = os.path.join(config, "lembrix.ini")

    app = s.start_program(lembrix, config, data)
    main = s.main_window()
    s.click(main, *ONOFF)
    s.point(main, ONOFF[0] + 1, ONOFF[1])
    wait_for_words(s, "the status bar", main, STATUS, (ALARM_OFF,))
    s.click(main, *HIDE_BUTTON, button=3)
    wait_for("the hide button's menu", lambda: s.popup({}, 15, 90))
    s.run("xdotool", "key", "Down", "Return")
    wait_for("the menu to close", lambda: not s.popup({}, 15, 90), timeout=5)
    if not s.visible("N@vo's Lembrix"):
        raise Failure("the option hid the window at once")
    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    text = read_settings(settings)
    for key, value in (("Path", data), ("Alarm", "0"), ("Tray", "1")):
        if setting(text, key) != value:
            raise Failure(f"the settings file holds {text!r}: {key} should be {value}")

    # The state is back: hidden in the tray, and the alarm off.
    app = s.start_program(lembrix, config, data)
    icon = settled_icon(s, "the icon in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())
    double_click_icon(s, icon)
    main = s.main_window()
    s.point(main, ONOFF[0], ONOFF[1])
    s.point(main, ONOFF[0] + 1, ONOFF[1])
    wait_for_words(s, "the status bar again", main, STATUS, (ALARM_OFF,))
    s.expect_running(app)


if __name__ == "__main__":
    sys.exit(main())
