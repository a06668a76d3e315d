#!/usr/bin/env python3
"""One program per user, on the real binary under Xvfb with a tray host (trayer).

A second start while the program sits in the tray ends at once with status 0,
and the running program's main window comes out of the tray; no second window
or icon appears. After the running program is killed (its socket is left
behind), the next start becomes the running one, and a later start hands over
to it in turn.

usage: single_instance_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import os
import signal
import sys
import time

from e2e_session import (Failure, hide_button, main_windows, no_session_bus, private_runtime_dir,
                         run_journey, settled_icon, wait_for)


def main():
    return run_journey(scenario, __doc__, 2)


def scenario(s, lembrix, lembrix_db):
    lembrix, lembrix_db = os.path.abspath(lembrix), os.path.abspath(lembrix_db)
    no_session_bus(s)
    runtime = private_runtime_dir(s)
    _, config = s.prepare(lembrix_db, "Tray=1\n")

    first = s.start_program(lembrix, config, s.tmp)
    settled_icon(s, "the icon in the tray")
    wait_for("the main window to hide", lambda: not s.main_window_visible())

    hand_over(s, lembrix, config, "a second start")
    wait_for("the icon to leave the tray", lambda: not s.tray_icon())
    s.expect_running(first)
    s.shot("handed-over")

    # Back into the tray, then the running program dies without cleaning up.
    hide_button(s, s.main_window(), "the main window to hide", lambda: not s.main_window_visible())
    settled_icon(s, "the icon back in the tray")
    first.send_signal(signal.SIGKILL)
    first.wait(5)
    left = [f for f in os.listdir(runtime) if f.startswith("lembrix-")]
    if not left:
        raise Failure("the killed program left no socket to test with")
    wait_for("the dead program's icon to leave", lambda: not s.tray_icon())

    # The next start becomes the running one, in spite of what was left.
    third = s.start_program(lembrix, config, s.tmp)
    settled_icon(s, "the new program's icon")
    wait_for("the new main window to hide", lambda: not s.main_window_visible())
    time.sleep(1)
    s.expect_running(third)

    hand_over(s, lembrix, config, "a start after the crash")
    s.close_window(s.main_window())
    s.expect_exit(third, "closing the main window")
    if [f for f in os.listdir(runtime) if not f.endswith(".lock")]:
        raise Failure(f"the program left {os.listdir(runtime)} behind")


def hand_over(s, lembrix, config, what):
    started = time.monotonic()
    later = s.start_program(lembrix, config, s.tmp)
    s.expect_exit(later, what)
    print(f"{what} ended with status 0 after {time.monotonic() - started:.2f} s")
    wait_for(f"the main window after {what}", s.main_window_visible)
    if len(main_windows(s)) != 1:
        raise Failure(f"{what} brought up a main window of its own")


if __name__ == "__main__":
    sys.exit(main())
