#!/usr/bin/env python3
"""Start-up on a `Path` that holds no table.

The error box titled "Nuvo's Lembrix", in Portuguese, comes up before the
main window; after
its OK the main window opens with its designed captions, the clock keeps
running, and in the seconds that follow no box comes back on any tick. Closing
the main window ends the program cleanly. The directory is left without a
table: the program never creates one.

usage: missing_table_e2e.py LEMBRIX [SHOTS_DIR]
"""
import os
import sys

from e2e_session import (APP_TITLE, Failure, MAIN_TITLE, run_journey, wait_for,
                         wait_for_screen_text, wait_for_words, words)

CLOCK = (480, 0, 123, 17)  # HoraLabel, right-aligned at 594
CAPTIONS = (7, 17, 420, 30)  # the month caption and the day caption
TICKS = 3  # new seconds the clock shows while it is watched


def main():
    return run_journey(journey, __doc__, 1)


def journey(s, lembrix):
    empty, config = s.prepare(None, "Tray=0\n", table=False)
    app = s.start_program(os.path.abspath(lembrix), config, s.tmp)

    box = wait_for("the error box", lambda: s.visible(APP_TITLE))[0]
    if s.visible(MAIN_TITLE):
        raise Failure("the main window came before the error box")
    wait_for_screen_text(s, "the error box", s.geometry(box), lambda text: "lembrix.db" in text,
                         "eng")
    # In the person's language: the table is not found, and why.
    wait_for_screen_text(s, "the error box", s.geometry(box),
                         lambda text: "tabela" in text and "não existe" in words(text), "por")
    s.run("xdotool", "windowfocus", "--sync", box)
    s.run("xdotool", "key", "Return")

    main = s.main_window()
    wait_for("the error box to go", lambda: not s.visible(APP_TITLE), timeout=5)
    wait_for_words(s, "the captions", main, CAPTIONS, ("Mês/Ano", "Dia"))

    # The clock runs on, and no box comes back on any tick: watched until
    # the clock has shown TICKS new seconds.
    wx, wy, _, _ = s.geometry(main)
    clock_area = (wx + CLOCK[0], wy + CLOCK[1], CLOCK[2], CLOCK[3])
    shown = [s.pixels(s.shot("clock"), clock_area)]

    def ticked():
        if s.visible(APP_TITLE) or s.visible("Compromisso"):
            raise Failure("a box came up on a tick")
        s.expect_running(app)
        now = s.pixels(s.shot("clock later"), clock_area)
        if now != shown[-1]:
            shown.append(now)
        return len(shown) > TICKS
    try:
        wait_for("the clock to run on", ticked, interval=0.2)
    except Failure as f:
        if "timed out" not in str(f):
            raise
        raise Failure(f"the clock stopped: it changed {len(shown) - 1} times") from None
    wait_for_words(s, "the clock", main, CLOCK, (":",), lang="eng")

    s.close_window(main)
    s.expect_exit(app, "closing the main window")
    if os.listdir(empty):
        raise Failure(f"the program wrote into the table's directory: {os.listdir(empty)}")


if __name__ == "__main__":
    sys.exit(main())
