#!/usr/bin/env python3
"""The program starts and paints under a Wayland compositor.

Weston runs with its headless backend on a private runtime directory; the
program, told to use Wayland, reports the wall-clock moment of its main
window's first paint (LEMBRIX_FIRST_PAINT_PROBE) and quits. Its main window
carries the desktop entry's name as its application id, by which compositors
match the window to the entry (seen in the client's protocol log).

usage: wayland_e2e.py LEMBRIX LEMBRIX_DB
"""
import os
import subprocess
import sys

from e2e_session import TIMEOUT, Failure, run_journey, start_weston, wayland_table

SOCKET = "lembrix-wayland-test"


def main():
    return run_journey(journey, __doc__, 2)


def journey(s, lembrix, lembrix_db):
    runtime, data, config = wayland_table(s, lembrix_db)

    start_weston(s, runtime, SOCKET)

    # On a machine without a GPU, Qt's EGL start-up loads Mesa's llvmpipe, whose
    # LLVM keeps a block to the end and is unloaded before LeakSanitizer looks
    # at the program's exit: a leak no suppression can name. softpipe is the
    # same software path without LLVM; the program paints into shared memory.
    env = dict(s.env, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland",
               XDG_CONFIG_HOME=config, LEMBRIX_FIRST_PAINT_PROBE="1", WAYLAND_DEBUG="client",
               GALLIUM_DRIVER="softpipe")
    try:
        r = subprocess.run([os.path.abspath(lembrix)], env=env, cwd=data, capture_output=True,
                           text=True, timeout=2 * TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not paint under Wayland")
    if r.returncode != 0 or "first-paint-ms" not in r.stdout:
        raise Failure(f"no first paint under Wayland (status {r.returncode}): "
                      f"{r.stdout.strip()} {r.stderr.strip()[-400:]}")
    if 'set_app_id("org.example.lembrix")' not in r.stderr:
        raise Failure("the main window does not carry the entry's application id")


if __name__ == "__main__":
    sys.exit(main())
