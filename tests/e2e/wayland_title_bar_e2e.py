#!/usr/bin/env python3
"""Under a Wayland compositor that draws no window frames, the main window's
title bar has no maximise button: the window is of fixed size.

Weston runs headless with a software renderer and lets its screenshot client
in (--debug). A picture of the desktop is taken before the program starts and
once its main window is up; the window is where the two differ. Each is taken
once it has settled, the same in two pictures in a row: weston fades its
desktop in from black, slowly on a loaded machine, and a desktop caught in the
fade differs from every later picture far beyond the window. In the right end
of the window's title bar the buttons are counted as the groups of columns
that hold anything but the bar's own colour: minimise and close, two, where
Qt's own frame would draw three.

usage: wayland_title_bar_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import glob
import os
import re
import shutil
import subprocess
import sys

from e2e_session import TIMEOUT, Failure, run_journey, start_weston, wait_for, wayland_table

SOCKET = "lembrix-title-bar-test"
PANEL = 40       # weston's panel along the top, with its clock, and a margin
TITLE_BAR = 20   # the height looked at, below the window's top edge and above the bar's line
BUTTONS = 90     # the width of the bar's right end that holds the buttons
WIDTH, HEIGHT = 800, 600  # weston's output


def main():
    return run_journey(journey, __doc__, 2)


def screenshot(s, env, name):
    """A picture of weston's output, kept with the run's screenshots."""
    for old in glob.glob(os.path.join(s.tmp, "wayland-screenshot-*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=s.tmp, env=env, capture_output=True,
                   timeout=TIMEOUT)
    taken = glob.glob(os.path.join(s.tmp, "wayland-screenshot-*.png"))
    if not taken:
        raise Failure("weston took no screenshot")
    s.shot_count += 1
    path = os.path.join(s.taken, f"{s.shot_count:03d}-{name}.png")
    shutil.move(taken[0], path)
    if s.shots:
        shutil.copy(path, s.shots)
    return path


def differs(s, before, after, area):
    """Whether two pictures differ in any pixel of the area (x, y, w, h)."""
    x, y, w, h = area
    return s.run("convert", before, after, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-compose",
                 "difference", "-composite", "-format", "%[max]", "info:").strip() != "0"


def settled(s, env, name, area_of):
    """A picture taken once the screen has stopped changing, and its area:
    area_of(picture) gives the same area as in the picture before, with the
    same pixels in it. area_of gives None while what is waited for is not there."""
    last = None

    def check():
        nonlocal last
        shot = screenshot(s, env, name)
        area = area_of(shot)
        same = area is not None and last is not None and last[1] == area and not differs(
            s, last[0], shot, area)
        last = shot, area
        return (shot, area) if same else None
    return wait_for(f"{name} to settle", check, timeout=2 * TIMEOUT, interval=0.2)


def changed_area(s, before, after):
    """x, y, w, h of what differs below the panel, or None."""
    box = s.run("convert", before, after, "-crop", f"+0+{PANEL}", "+repage", "-compose",
                "difference", "-composite", "-colorspace", "gray", "-threshold", "2%",
                "-format", "%@", "info:").strip()
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box)
    if not m or int(m.group(1)) < 200:
        return None
    w, h, x, y = map(int, m.groups())
    return x, y + PANEL, w, h


def button_count(s, screen, area):
    """Groups of columns in the area with anything but its commonest colour."""
    x, y, w, h = area
    raw = s.run_bytes("convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                      "rgb:-")
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]
    background = max(set(pixels), key=pixels.count)

    def inked(column):
        return any(sum(abs(a - b) for a, b in zip(pixels[row * w + column], background)) > 90
                   for row in range(h))
    groups, inside, gap = 0, False, 0
    for column in range(w):
        if inked(column):
            if not inside:
                groups += 1
            inside, gap = True, 0
        else:
            gap += 1
            if gap >= 3:
                inside = False
    return groups


def journey(s, lembrix, lembrix_db):
    runtime, data, config = wayland_table(s, lembrix_db)

    start_weston(s, runtime, SOCKET, "--use-pixman", "--debug", f"--width={WIDTH}",
                 f"--height={HEIGHT}")
    env = dict(s.env, WAYLAND_DISPLAY=SOCKET)
    below_panel = (0, PANEL, WIDTH, HEIGHT - PANEL)

    def lit(shot):  # faded in from the black weston starts with
        black = s.run("convert", shot, "-crop", "{2}x{3}+{0}+{1}".format(*below_panel), "-format",
                      "%[max]", "info:").strip() == "0"
        return None if black else below_panel
    desktop, _ = settled(s, env, "desktop", lit)

    s.spawn([os.path.abspath(lembrix)], env=dict(env, QT_QPA_PLATFORM="wayland",
                                                  XDG_CONFIG_HOME=config), cwd=data)

    def title_bar(shot):  # the right end of the window's title bar, once there is a window
        window = changed_area(s, desktop, shot)
        if window is None:
            return None
        x, y, w, _ = window
        return x + w - BUTTONS, y + 2, BUTTONS - 3, TITLE_BAR
    # Painted: the title bar in the same place, the same, in two pictures in a
    # row (the clock inside the window ticks on).
    screen, bar = settled(s, env, "main-window", title_bar)
    window = changed_area(s, desktop, screen)
    buttons = button_count(s, screen, bar)
    print(f"main window at {window}: {buttons} title bar buttons")
    if buttons != 2:
        raise Failure(f"the title bar shows {buttons} buttons, not minimise and close alone")


if __name__ == "__main__":
    sys.exit(main())
