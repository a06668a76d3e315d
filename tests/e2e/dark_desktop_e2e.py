#!/usr/bin/env python3
"""The program on a dark desktop: Qt's Fusion style with the dark "darker"
colour scheme of qt6ct, as desktops without their own Qt theme give it.

The program runs under QT_QPA_PLATFORMTHEME=qt6ct with qt6ct's settings in
the journey's own XDG_CONFIG_HOME. Each window is photographed: the main
window, the date field's drop-down calendar (Ctrl+N, F4), the key list (F1),
the about dialog (Shift+F1) and the reminder of an appointment at 08:30. In every text area of each picture the
text's contrast against its background is measured from the pixels: the
background is the area's commonest colour, the text its colour farthest from
it in luminance. An area under 4.5:1 (WCAG AA) fails the journey.

usage: dark_desktop_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import collections
import datetime
import os
import sys
import time

from e2e_session import (Failure, FakeClock, focus_window, keys, run_journey, wait_for,
                         write_settings)

# A Friday: the selected day sits in the calendar's first week row.
START = datetime.datetime(2027, 3, 5, 8, 0).timestamp()
DUE = datetime.datetime(2027, 3, 5, 8, 30).timestamp()
QT6CT = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
standard_dialogs=default
"""
# Text areas (x, y, w, h) in each window's client area, each on one background.
MAIN_AREAS = {
    "date label": (8, 3, 200, 13),
    "day heading": (215, 23, 340, 14),
    "month name": (40, 26, 130, 16),
    "weekday names": (12, 48, 185, 13),
    "second week": (12, 78, 185, 13),
    "grid titles": (226, 42, 300, 16),
    "Add/Edit title": (14, 165, 90, 14),
    "Descrição label": (13, 287, 58, 14),
    "Alarm title": (376, 166, 40, 13),
    "next appointment title": (374, 182, 120, 14),
}
ABOUT_AREAS = {
    "N@vo's": (80, 18, 70, 20),
    "version": (84, 69, 60, 13),
    "made by": (3, 98, 60, 14),
    "author": (12, 112, 150, 13),
    "visit line": (7, 170, 280, 13),
    "product page": (7, 184, 149, 14),
    "bug line": (7, 202, 264, 26),
}
REMINDER_AREAS = {
    "title": (40, 7, 230, 16),
    "description": (48, 32, 150, 16),
    "OK": (125, 99, 50, 14),
    "Snooze": (205, 100, 50, 14),
}
DROP_DOWN_AREAS = {"month title": (40, 4, 100, 16), "weekday names": (4, 26, 170, 12)}
KEY_LIST_AREAS = {"keys": (14, 40, 80, 120), "what they do": (120, 40, 180, 120)}


def main():
    return run_journey(journey, __doc__, 2)


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(s, screen, area):
    """The contrast of the text in an area of the screen against its background."""
    x, y, w, h = area
    raw = s.run_bytes("convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                      "rgb:-")
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]
    background = collections.Counter(pixels).most_common(1)[0][0]
    return max(ratio(background, p) for p in pixels), background


def measure(s, name, window_origin, areas, low, timeout=8.0):
    """Adds to `low` each text of the areas under 4.5:1. A window just mapped
    may not have painted yet: it is measured again until every text reaches
    4.5:1 or the time is up, and the last measure counts."""
    ox, oy = window_origin
    deadline = time.monotonic() + timeout
    while True:
        screen = s.shot(name)
        said, found = [], []
        for what, (x, y, w, h) in areas.items():
            contrast, background = text_contrast(s, screen, (ox + x, oy + y, w, h))
            said.append(f"{name}: {what}: {contrast:.1f}:1 on #{bytes(background).hex()}")
            if contrast < 4.5:
                found.append(f"{name}: {what} {contrast:.1f}:1")
        if not found or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    print("\n".join(said))
    low.extend(found)


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n", tray=False)
    write_settings(os.path.join(config, "qt6ct", "qt6ct.conf"), QT6CT)
    s.env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
    s.env.pop("QT_STYLE_OVERRIDE", None)
    s.add_appointments(lembrix_db, data, [("5/3/2027", "08:30", "Reunião")])
    clock = FakeClock(s.tmp, START)
    s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)
    mx, my, _, _ = s.geometry(main)
    low = []
    measure(s, "main window", (mx, my), MAIN_AREAS, low)

    keys(s, "ctrl+n", "F4")
    known = {row[1] for row in s.windows() if "Lembrix" in row[2]}
    drop_down = wait_for("the drop-down calendar", lambda: s.popup(known, 100, 300))
    measure(s, "drop-down calendar", (drop_down[4], drop_down[5]), DROP_DOWN_AREAS, low)
    keys(s, "Escape", "ctrl+d")

    keys(s, "F1")
    key_list = wait_for("the key list", lambda: s.visible("Teclas do N@vo's Lembrix"))[0]
    kx, ky, _, _ = s.geometry(key_list)
    measure(s, "key list", (kx, ky), KEY_LIST_AREAS, low)
    keys(s, "Escape")
    focus_window(s, main)

    keys(s, "shift+F1")
    about = wait_for("the about dialog", lambda: s.visible("Sobre o N@vo's Lembrix"))[0]
    ax, ay, _, _ = s.geometry(about)
    measure(s, "about dialog", (ax, ay), ABOUT_AREAS, low)
    keys(s, "Escape")

    clock.jump_to(DUE - 3)
    reminder = wait_for("the reminder", lambda: s.visible("Compromisso"), timeout=10)[0]
    rx, ry, _, _ = s.geometry(reminder)
    measure(s, "reminder", (rx, ry), REMINDER_AREAS, low)

    if low:
        raise Failure("text under 4.5:1 on a dark desktop: " + "; ".join(low))


if __name__ == "__main__":
    sys.exit(main())
