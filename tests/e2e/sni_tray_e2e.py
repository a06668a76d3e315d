#!/usr/bin/env python3
"""The real program in a StatusNotifierItem tray host: xfce4-panel with its
status tray plugin, on a private D-Bus session bus, under Xvfb.

The program starts minimised into the tray and its icon registers with
org.kde.StatusNotifierWatcher; the menu it exports over the bus has both
separators, and a right click opens it as the host draws it, separators
included. Such a host reports a left click as an activation and never a
double click: a single click brings the window back
and takes the icon away; after the hide button, a double click does too. When
the panel goes away while the window is hidden, the window comes back (there
is no window manager here to keep it minimised).

usage: sni_tray_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import os
import signal
import sys

from e2e_session import (Failure, hide_button, private_runtime_dir, run_journey, separator_lines,
                         start_status_notifier_host, status_notifier_menu, status_notifier_watcher,
                         status_tray, wait_for, words)


def main():
    return run_journey(scenario, __doc__, 2)


def registered(s):
    return "StatusNotifierItem" in status_notifier_watcher(s, "RegisteredStatusNotifierItems")


def scenario(s, lembrix, lembrix_db):
    lembrix, lembrix_db = os.path.abspath(lembrix), os.path.abspath(lembrix_db)
    private_runtime_dir(s)
    _, config = s.prepare(lembrix_db, "Tray=1\n", tray=False)
    start_status_notifier_host(s)

    app = s.start_program(lembrix, config, s.tmp)
    wait_for("the icon registered with the watcher", lambda: registered(s))
    area = wait_for("the icon in the panel", lambda: status_tray(s))
    wait_for("the main window to hide", lambda: not s.main_window_visible())
    s.shot("in-the-status-tray")

    def click(*options, button="1"):
        x, y = area[0] + area[2] // 2, area[1] + area[3] // 2
        s.run("xdotool", "mousemove", str(x), str(y), "click", *options, button)

    # The host reads the menu over the bus: its entries with both separators.
    entries = status_notifier_menu(s)
    fixed = ("-", "Abrir", "Próximo Compromisso:", "Sincronizar com o celular…", "Fechar")
    if [e if e in fixed else "next" for e in entries] \
            != ["Abrir", "-", "Próximo Compromisso:", "next", "-", "Sincronizar com o celular…",
                "Fechar"]:
        raise Failure(f"the item exports the menu {entries!r}")

    # A right click opens the tray menu, which the host draws itself.
    click(button="3")
    text, lines, below = "", 0, (0, area[1] + area[3], 260, 140)

    def menu_shown():
        nonlocal text, lines
        screen = s.shot("menu")
        text = words(s.read_text(screen, below, "por", 0))
        lines = separator_lines(screen, below)
        return all(e in text for e in ("Abrir", "Próximo Compromisso", "Fechar")) and lines == 2
    try:
        wait_for("the tray menu", menu_shown, timeout=8)
    except Failure:
        raise Failure(f"the right click shows {text!r} with {lines} separators, not the tray menu")
    s.run("xdotool", "key", "Escape")
    # Gone from the screen: a click while it is open would only close it.
    wait_for("the tray menu to close", lambda: "Fechar" not in words(
        s.read_text(s.shot("menu closing"), below, "por", 0)), timeout=8)

    # The bus's menu has no default entry: the item's activation, a single
    # click, does what the default entry "Abrir" does.
    click()
    wait_for("the main window after a single click", s.main_window_visible)
    wait_for("the icon to leave the watcher", lambda: not registered(s))
    s.shot("restored-by-a-click")

    hide_button(s, s.main_window(), "the main window to hide", lambda: not s.main_window_visible())
    wait_for("the icon registered again", lambda: registered(s))
    area = wait_for("the icon back in the panel", lambda: status_tray(s))

    click("--repeat", "2", "--delay", "80")
    wait_for("the main window after a double click", s.main_window_visible)
    wait_for("the icon to leave the watcher", lambda: not registered(s))
    if len(s.visible("N@vo's Lembrix")) != 1:
        raise Failure("the main window is not shown exactly once")

    hide_button(s, s.main_window(), "the main window to hide", lambda: not s.main_window_visible())
    wait_for("the icon registered again", lambda: registered(s))
    panel = next(p for p in s.groups if p.args[0] == "xfce4-panel")
    os.killpg(panel.pid, signal.SIGTERM)
    panel.wait(5)
    wait_for("the main window after the panel left", s.main_window_visible)

    s.close_window(s.main_window())
    s.expect_exit(app, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
