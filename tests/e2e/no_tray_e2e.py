#!/usr/bin/env python3
"""The real program on a desktop without a notification area: a window manager
(openbox) and no tray host, under Xvfb.

Started with "Iniciar Minimizado" on, the main window is minimised, not lost;
the hide button minimises it too. A tray host (trayer) that starts later takes
the icon, a single click on it does nothing there (XEmbed reports double clicks)
and a double click brings the window back; the next hide goes into the tray.
When the host leaves again, the hidden window comes back minimised.

usage: no_tray_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import os
import sys
import time

from e2e_session import (TIMEOUT, Failure, double_click_icon, hide_button, icon_centre,
                         main_windows, no_session_bus, private_runtime_dir, run_journey,
                         settled_icon, start_window_manager, viewable, wait_for, wm_state)

HOST_WATCH = 2.0  # seconds between the program's looks for a tray host


def main():
    return run_journey(scenario, __doc__, 2)


def scenario(s, lembrix, lembrix_db):
    lembrix, lembrix_db = os.path.abspath(lembrix), os.path.abspath(lembrix_db)
    no_session_bus(s)
    private_runtime_dir(s)
    config = prepare(s, lembrix_db)
    start_window_manager(s)
    app = s.start_program(lembrix, config, s.tmp)

    # Started minimised: the window is iconic, still there for the user.
    window = wait_for("the main window", lambda: main_windows(s))[0]
    iconic(s, window, "the window to be minimised")
    s.shot("started-minimised")
    time.sleep(1)
    if wm_state(s, window) != "Iconic" or viewable(s, window):
        raise Failure(f"the start-up left the window {wm_state(s, window)}")
    s.expect_running(app)

    restore_by_a_second_start(s, lembrix, config, window)

    # The hide button minimises as well.
    hide_button(s, window, "the window minimised by the hide button",
                lambda: wm_state(s, window) == "Iconic")
    s.shot("hidden-without-tray")

    # A tray host comes: the icon docks; XEmbed keeps the double click.
    s.start_tray()
    icon = settled_icon(s, "the icon in the late tray")
    x, y = icon_centre(icon)
    s.run("xdotool", "mousemove", str(x), str(y), "click", "1")
    time.sleep(1.5)
    if wm_state(s, window) != "Iconic":
        raise Failure("a single click on an XEmbed tray icon restored the window")
    double_click_icon(s, icon)
    wait_for("the window back by a double click", lambda: viewable(s, window))
    if wm_state(s, window) != "Normal":
        raise Failure(f"the double click left the window {wm_state(s, window)}")
    wait_for("the icon to leave", lambda: not s.tray_icon())

    # Once the program has seen the host, hiding goes into the tray. It looks
    # for one every HOST_WATCH seconds, however late a busy machine runs its
    # look: a hide before it still minimises, and the window is brought back
    # from the taskbar to be hidden again.
    def hidden_into_tray():
        hide_button(s, window, "the window hidden", lambda: not viewable(s, window))
        if wm_state(s, window) != "Iconic":
            return True
        s.run("xdotool", "windowactivate", "--sync", window)
        wait_for("the minimised window back", lambda: viewable(s, window))
        return False
    try:
        wait_for("the hide button to hide into the tray", hidden_into_tray,
                 timeout=TIMEOUT + HOST_WATCH)
    except Failure:
        raise Failure("the hide button minimised although a tray host is there") from None
    settled_icon(s, "the icon back in the tray")
    s.shot("hidden-into-tray")

    # The host leaves: the hidden window comes back minimised.
    tray = next(p for p in s.procs if p.args[0] == "trayer")
    tray.terminate()
    tray.wait(5)
    iconic(s, window, "the window minimised after the tray left", HOST_WATCH + 8)
    s.expect_running(app)

    restore_by_a_second_start(s, lembrix, config, window)
    s.close_window(window)
    s.expect_exit(app, "closing the main window")
    if main_windows(s):
        raise Failure("a main window stayed after the program ended")


def iconic(s, window, what, timeout=TIMEOUT):
    """Waits for the window manager to hold the window iconic; fails naming
    the state it holds instead."""
    try:
        wait_for(what, lambda: wm_state(s, window) == "Iconic", timeout=timeout)
    except Failure:
        seen = "viewable" if viewable(s, window) else "not viewable"
        raise Failure(f"timed out waiting for {what}: the window is "
                      f"{wm_state(s, window) or 'not managed'} and {seen}") from None


def prepare(s, lembrix_db):
    """A table and settings with the option on, and a display without any tray."""
    _, config = s.prepare(lembrix_db, "Tray=1\n", tray=False)
    return config


def restore_by_a_second_start(s, lembrix, config, window):
    started = time.monotonic()
    second = s.start_program(lembrix, config, s.tmp)
    s.expect_exit(second, "a second start")
    print(f"second start ended after {time.monotonic() - started:.2f} s")
    wait_for("the window back after a second start", lambda: viewable(s, window))
    if wm_state(s, window) != "Normal":
        raise Failure(f"a second start left the window {wm_state(s, window)}")
    if len(main_windows(s)) != 1:
        raise Failure("a second main window came up")


if __name__ == "__main__":
    sys.exit(main())
