#!/usr/bin/env python3
"""What a person types is stored as typed, or refused with the reason, never
lost or moved.

The table lies on a small file system of its own (a tmpfs of 1 MiB the journey
mounts; as root only). With the disk filled by another file, Save answers
with its own message, not the one that asks for another time; the panel keeps
what was typed. Once the file is removed, Save stores the appointment at the
time typed. Then a date typed for another month than the calendar shows
(31/12 while November, 30 days, shows) is stored as typed; and 5,000
characters pasted into the description keep their first 100, with a word in
the status bar. The table is checked with lembrix-db afterwards.

usage: refused_save_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import subprocess
import sys

from e2e_session import (DAY_GRID, PANEL_DESC, PANEL_HORA, PANEL_NEW, PANEL_SAVE, Failure,
                         FakeClock, focus_window, keys, listed, run_journey, type_new, wait_for,
                         wait_for_words)

START = datetime.datetime(2026, 11, 5, 10, 0).timestamp()
ERROR_TITLE = "Error"
STATUS = (0, 315, 603, 19)
PANEL_DATE = (78, 239)  # the day section of DataPic


def main():
    return run_journey(journey, __doc__, 2)


def error_box(s, what, expected):
    """Waits for the error box, reads it, checks its words, presses OK."""
    box = wait_for(what, lambda: s.visible(ERROR_TITLE))[0]
    _, _, w, h = s.geometry(box)
    # Read until it has painted them: mapped, it may not have yet.
    text = wait_for_words(s, what, box, (0, 0, w, h), expected)
    if "horário" in text:
        raise Failure(f"{what} asks for another time: {text!r}")
    s.run("xdotool", "windowfocus", "--sync", box)
    s.run("xdotool", "key", "Return")
    wait_for(what + " to go", lambda: not s.visible(ERROR_TITLE), timeout=5)


def mount_small_disk(s, path):
    os.makedirs(path)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0777", "tmpfs", path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("cannot mount a tmpfs here (the journey needs root): " + r.stderr.strip())
    s.mounts.append(path)


def fill(path):
    """Writes a file until the disk is full."""
    with open(os.path.join(path, "filler"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"x" * 4096)
        except OSError:
            pass
        try:
            while True:
                f.write(b"x")
        except OSError:
            pass


def journey(s, lembrix, lembrix_db):
    s.mounts = []
    try:
        run(s, lembrix, lembrix_db)
    finally:
        # Lazily: the program may still hold the table when this runs.
        for path in s.mounts:
            subprocess.run(["umount", "-l", path], check=False)


def run(s, lembrix, lembrix_db):
    disk = os.path.join(s.tmp, "disk")
    mount_small_disk(s, disk)
    _, config = s.prepare(lembrix_db, "Tray=0\n", table=False)
    s.run(os.path.abspath(lembrix_db), "create", disk)
    with open(os.path.join(config, "lembrix.ini"), "w", encoding="utf-8") as f:
        f.write(f"[Config]\nPath={disk}\nTray=0\n")
    clock = FakeClock(s.tmp, START)
    app = s.start_program(os.path.abspath(lembrix), config, s.tmp, clock)
    main = s.main_window()
    focus_window(s, main)

    # A full disk: its own message; what was typed stays; stored once freed.
    type_new(s, main, "16:00", "Dentista")
    fill(disk)
    s.click(main, *PANEL_SAVE)
    error_box(s, "the full disk's message", ("espaço", "disco"))
    s.expect_running(app)
    os.remove(os.path.join(disk, "filler"))
    s.click(main, *PANEL_SAVE)
    wait_for_words(s, "the grid after the second Save", main, DAY_GRID, ("16:00", "Dentista"))
    if s.visible(ERROR_TITLE):
        raise Failure("the second Save was refused")
    if listed(s, lembrix_db, disk) != ["5/11/2026 16:00 Dentista"]:
        raise Failure(f"after the full disk the table holds {listed(s, lembrix_db, disk)!r}")

    # A date typed for another month: 31/12/2026 while November shows.
    s.click(main, *PANEL_NEW)
    s.click(main, *PANEL_DATE)
    keys(s, "Home")
    s.type("31/12/2026")
    s.click(main, *PANEL_HORA)
    s.type("09:00")
    s.click(main, *PANEL_DESC)
    s.type("Fim de ano")
    s.click(main, *PANEL_SAVE)
    wait_for_words(s, "the grid on the typed day", main, DAY_GRID, ("09:00", "ano"))
    if "31/12/2026 09:00 Fim de ano" not in listed(s, lembrix_db, disk):
        raise Failure(f"the typed date was not stored as typed: {listed(s, lembrix_db, disk)!r}")

    # 5,000 characters pasted: the first 100 kept, and the status bar says so.
    pasted = "".join("abcdefghij"[i % 10] for i in range(5000))
    copy = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=s.env)
    s.procs.append(copy)
    copy.stdin.write(pasted.encode())
    copy.stdin.close()
    wait_for("the clipboard to hold the text", lambda: s.run(
        "xclip", "-o", "-selection", "clipboard", check=False) == pasted)
    s.click(main, *PANEL_NEW)
    s.click(main, *PANEL_HORA)
    s.type("10:00")
    s.click(main, *PANEL_DESC)
    keys(s, "ctrl+v")
    wait_for_words(s, "the status bar after the paste", main, STATUS, ("cortada", "100"))
    s.click(main, *PANEL_SAVE)
    wait_for_words(s, "the grid after the paste", main, DAY_GRID, ("10:00",))
    stored = [line for line in listed(s, lembrix_db, disk) if " 10:00 " in line]
    if stored != ["31/12/2026 10:00 " + pasted[:100]]:
        raise Failure(f"the pasted description was stored as {stored!r}")

    s.close_window(main)
    s.expect_exit(app, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
