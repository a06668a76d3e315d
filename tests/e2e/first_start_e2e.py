#!/usr/bin/env python3
"""First start on a fresh home, through scripts/run as a user starts it.

With HOME a new empty directory (no XDG directories set) and a display with a
tray host, scripts/run creates the table in ~/.local/share/lembrix and starts
the program there. No settings file exists, so "Iniciar Minimizado" is on: the
program starts hidden, as an icon in the tray. A double click on the icon
brings the main window, on today's empty day. Nothing writes a settings file
on the way.

usage: first_start_e2e.py SOURCE_DIR BUILD_DIR [SHOTS_DIR]
"""
import os
import sys

from e2e_session import (Failure, double_click_icon, run_journey, settled_icon,
                         wait_for, wait_for_words)

GRID_HEADER = (214, 41, 382, 20)


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, source, build):
    home = os.path.join(s.tmp, "home")
    os.makedirs(home)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        s.env.pop(name, None)
    s.env["HOME"] = home
    s.env["LEMBRIX_BUILD_DIR"] = os.path.abspath(build)
    table_dir = os.path.join(home, ".local", "share", "lembrix")
    settings = os.path.join(home, ".config", "lembrix.ini")
    s.start_display()
    s.start_tray()

    # scripts/run may build first; the icon comes once the program runs.
    run = s.spawn([os.path.join(os.path.abspath(source), "scripts", "run")], group=True)
    icon = settled_icon_within(s, run, 240)
    wait_for("the main window to hide", lambda: not s.main_window_visible())
    # lembrix-db check fails the journey unless the table is there, whole and sound.
    s.run(os.path.join(os.path.abspath(build), "lembrix-db"), "check", table_dir)

    double_click_icon(s, icon)
    main = s.main_window()
    wait_for("the icon to leave", lambda: not s.tray_icon())
    wait_for_words(s, "the day view", main, GRID_HEADER, ("Hora", "Descrição"))
    if run.poll() is not None:
        raise Failure(f"scripts/run ended with {run.returncode}")
    if os.path.exists(settings):
        raise Failure("a settings file was written at start-up")


def settled_icon_within(s, run, timeout):
    """The icon in the tray, waiting while scripts/run sets up and builds."""
    def running_program():
        if run.poll() is not None:
            raise Failure(f"scripts/run ended with {run.returncode}")
        return s.tray_icon()
    wait_for("the program under scripts/run", running_program, timeout=timeout,
             interval=0.5)
    return settled_icon(s, "the icon in the tray")


if __name__ == "__main__":
    sys.exit(main())
