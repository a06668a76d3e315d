#!/usr/bin/env python3
"""A start that finds the program running but not answering says so.

The running program is stopped (SIGSTOP). A second start shows a box that
says the program is open but does not answer; after OK it asks once more and,
finding it still stopped, says so again and ends with status 1. Once the
stopped program has gone, a start runs and shows its main window.

usage: stopped_instance_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import os
import signal
import sys

from e2e_session import (APP_TITLE, Failure, no_session_bus, private_runtime_dir, run_journey,
                         wait_for, wait_for_screen_text, words)


def main():
    return run_journey(scenario, __doc__, 2)


def press_ok(s, what, expected):
    box = wait_for(what, lambda: s.visible(APP_TITLE), timeout=30)[0]
    wait_for_screen_text(s, what, s.geometry(box), lambda text: expected in words(text), "por")
    s.run("xdotool", "windowfocus", "--sync", box)
    s.run("xdotool", "key", "Return")
    wait_for(what + " to go", lambda: not s.visible(APP_TITLE), timeout=10)


def scenario(s, lembrix, lembrix_db):
    lembrix, lembrix_db = os.path.abspath(lembrix), os.path.abspath(lembrix_db)
    no_session_bus(s)
    private_runtime_dir(s)
    _, config = s.prepare(lembrix_db, "Tray=0\n", tray=False)
    first = s.start_program(lembrix, config, s.tmp)
    s.main_window()
    os.kill(first.pid, signal.SIGSTOP)

    second = s.start_program(lembrix, config, s.tmp)
    press_ok(s, "the box of a start that gets no answer", "não responde")
    press_ok(s, "the box that it still does not answer", "sem responder")
    try:
        code = second.wait(30)
    except Exception:
        raise Failure("the second start did not end")
    if code != 1:
        raise Failure(f"the second start ended with {code}")

    os.kill(first.pid, signal.SIGKILL)
    first.wait(10)
    third = s.start_program(lembrix, config, s.tmp)
    try:
        s.main_window()
    except Failure as failure:
        ended = third.poll()
        raise Failure(f"{failure} (the start after it "
                      f"{'is still running' if ended is None else f'ended with {ended}'})")
    s.expect_running(third)


if __name__ == "__main__":
    sys.exit(main())
