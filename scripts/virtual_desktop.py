#!/usr/bin/env python3
"""A virtual X display (Xvfb, on a free display number) with a tray host
(trayer) docked at its bottom right: where the program runs with no screen,
for scripts/run, bench/perf.sh and the end-to-end journeys.

From a shell:
    eval "$(scripts/virtual_desktop.py [--size 1024x768x24] [--no-tray])"
sets DISPLAY and LEMBRIX_DESKTOP_PIDS (the processes to end, last first);
the processes live on until they are ended.
"""
import argparse
import os
import subprocess
import sys
import time

TIMEOUT = 15.0


class DesktopError(Exception):
    pass


def start_display(size="800x600x24"):
    """Starts Xvfb on the first free display number; returns (process, ":N")."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", size,
                             "-nolisten", "tcp"], pass_fds=(write,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write)
    number = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                raise DesktopError("the virtual display did not start")
            chunk = os.read(read, 16)
            if not chunk:
                raise DesktopError("the virtual display did not start")
            number += chunk
    except DesktopError:
        xvfb.kill()
        raise
    finally:
        os.close(read)
    display = ":" + number.decode().strip()
    env = dict(os.environ, DISPLAY=display)
    _wait("the display", lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True)
          .returncode == 0)
    return xvfb, display


def tray_host_running(display):
    out = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True).stdout
    return '"panel" "trayer"' in out


def start_tray(display):
    """Starts trayer on the display and waits for its panel; returns the process."""
    tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                             "request", "--height", "32", "--SetDockType", "true",
                             "--transparent", "false", "--tint", "0xc0c0c0"],
                            env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        _wait("the tray host", lambda: tray.poll() is None and tray_host_running(display))
    except DesktopError:
        tray.kill()
        raise
    return tray


def _wait(what, check):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.05)
    raise DesktopError("timed out waiting for " + what)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="1024x768x24")
    parser.add_argument("--no-tray", action="store_true")
    options = parser.parse_args()
    started = []
    try:
        xvfb, display = start_display(options.size)
        started.append(xvfb)
        if not options.no_tray:
            started.append(start_tray(display))
    except (DesktopError, OSError) as e:
        for p in reversed(started):
            p.kill()
        print(f"virtual_desktop: {e}", file=sys.stderr)
        return 1
    print(f"export DISPLAY={display}")
    print(f"LEMBRIX_DESKTOP_PIDS=\"{' '.join(str(p.pid) for p in started)}\"")
    return 0


if __name__ == "__main__":
    sys.exit(main())
