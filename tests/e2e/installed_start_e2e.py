#!/usr/bin/env python3
"""Starts of the installed program from its desktop entries, on a fresh account.

The build is installed into a temporary prefix (its bin directory on the PATH,
as for any prefix). The home directory is new and empty and no XDG directory
is set. Each entry's Exec line runs from the home directory, as the session
and the menu run it, under a display with a tray host. First the autostart
entry: no error box comes up; the program waits in the tray ("Iniciar
Minimizado" is on without settings); a double click on the icon brings the
main window, and closing it ends the program. Then the menu entry: the main
window shows although the option is on; an appointment typed and saved there,
and the window closed, lands in the table in ~/.local/share/lembrix.

usage: installed_start_e2e.py BUILD_DIR LEMBRIX_DB [SHOTS_DIR]
"""
import os
import shlex
import subprocess
import sys

from e2e_session import (APP_TITLE, Failure, double_click_icon, run_journey, save_appointment,
                         settled_icon, wait_for)

DESCRIPTION = "Consulta"


def main():
    return run_journey(journey, __doc__, 2)


def entry_command(desktop):
    """The Exec line of a desktop entry, split, without its field codes."""
    with open(desktop, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                return [a for a in shlex.split(line[5:].strip())
                        if not (len(a) == 2 and a[0] == "%")]
    raise Failure(f"{desktop} has no Exec line")


def journey(s, build, lembrix_db):
    prefix = os.path.join(s.tmp, "prefix")
    r = subprocess.run(["cmake", "--install", os.path.abspath(build), "--prefix", prefix],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("cmake --install failed: " + r.stderr.strip())
    home = os.path.join(s.tmp, "home")
    os.makedirs(home)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
        s.env.pop(name, None)
    s.env["HOME"] = home
    s.env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + s.env.get("PATH", "")
    table_dir = os.path.join(home, ".local", "share", "lembrix")
    s.start_display()
    s.start_tray()

    command = entry_command(os.path.join(prefix, "etc", "xdg", "autostart",
                                         "org.example.lembrix.desktop"))
    app = s.spawn(command, cwd=home)
    icon = settled_icon(s, "the icon in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())
    if s.visible(APP_TITLE):
        s.shot("error-box")
        raise Failure("an error box came up at start-up")
    double_click_icon(s, icon)
    s.close_window(s.main_window())
    s.expect_exit(app, "closing the main window")

    # From the menu the window shows, whatever "Iniciar Minimizado" says.
    command = entry_command(os.path.join(prefix, "share", "applications",
                                         "org.example.lembrix.desktop"))
    app = s.spawn(command, cwd=home)
    main = s.main_window()
    settled_icon(s, "the icon in the tray")
    if s.visible(APP_TITLE):
        raise Failure("an error box came up with the main window")
    save_appointment(s, main, "23:58", DESCRIPTION)
    # Long after its first paint, which would have hidden it.
    if not s.main_window_visible():
        s.shot("hidden")
        raise Failure("started from the menu, the main window hid")

    # The table is shared: the saved appointment can be read while the program runs.
    listed = ""

    def saved():
        nonlocal listed
        listed = s.run(os.path.abspath(lembrix_db), "list", table_dir, check=False)
        return listed.strip().endswith(f"23:58 {DESCRIPTION}")
    try:
        wait_for("the appointment in the table", saved)
    except Failure:
        s.shot("not-saved")
        raise Failure(f"the table in {table_dir} holds {listed!r}")
    if s.visible(APP_TITLE):
        raise Failure("saving brought up a message box")
    s.close_window(main)
    s.expect_exit(app, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
