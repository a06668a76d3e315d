#!/usr/bin/env python3
"""The program with the keyboard alone and a screen reader's ear, on a machine
without the Brazilian locale (LANG=C.UTF-8).

The table holds "09:00 Dentista" and "14:30 Reunião" for today. With no click
at all the user goes round the window with F6, each stop announced on the
accessibility bus as the focus arrives: the grid (named by its day), the
alarm switch (named "Alarme", checked), the calendar (named by its month).
Space on the switch turns the alarm off, and the switch says so as its state.
Ctrl+N opens the panel at its date field; F4 opens the drop-down calendar,
listed among the program's windows and named in Portuguese; Escape closes it.
The time and description are typed and saved with Ctrl+S. In the grid the
second appointment of the day is picked with Home and Down, edited (Ctrl+E
leads to the time field, F6 round to the panel's first field, Tab on to the
description; the description's
context menu, opened with the Menu key, reads in Portuguese) and saved; then
picked again and deleted with Ctrl+Delete. The table ends as expected, and
the status bar reads on the bus what it shows.

usage: reader_keyboard_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys

from e2e_session import (Failure, FakeClock, accessible_child, accessible_tree, expect_listed,
                         focus_window, keys, listed, program_on_bus, run_journey,
                         start_accessibility_bus, wait_for, wait_for_screen_text, words)

START = datetime.datetime(2027, 3, 5, 8, 0).timestamp()


def main():
    return run_journey(journey, __doc__, 2)


class FocusWatch:
    """The objects that took the focus, as the accessibility bus announced them."""

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.seen = []
        pyatspi.Registry.registerEventListener(self._focused, "object:state-changed:focused")

    def _focused(self, event):
        if event.detail1:
            try:
                self.seen.append((event.source.name or "", event.source.getRoleName(),
                                  event.source))
            except Exception:  # the object went before it was read
                pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def expect(self, what, check):
        """Waits until the last announced focus passes check(name, role)."""
        def arrived():
            self.pump()
            return bool(self.seen) and check(self.seen[-1][0], self.seen[-1][1])
        try:
            wait_for(what, arrived, timeout=10)
        except Failure:
            raise Failure(f"{what}: the focus was last announced on "
                          f"{[s[:2] for s in self.seen[-3:]]}")
        name, role, node = self.seen[-1]
        print(f"focus: {role} {name!r}")
        return node



def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\nAlarm=1\n")
    s.add_appointments(lembrix_db, data, [("5/3/2027", "09:00", "Dentista"),
                                          ("5/3/2027", "14:30", "Reunião")])
    start_accessibility_bus(s)
    import pyatspi  # reads the bus named in the environment
    # A machine without the Brazilian locale.
    for name in ("LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "LC_TIME"):
        s.env.pop(name, None)
    s.env["LANG"] = "C.UTF-8"
    watch = FocusWatch(pyatspi)
    clock = FakeClock(s.tmp, START)
    app_proc = s.start_program(os.path.abspath(lembrix), config, data, clock)
    main = s.main_window()
    focus_window(s, main)

    app = program_on_bus(pyatspi)

    # Round the window with F6.
    keys(s, "F6")
    watch.expect("F6 to the grid", lambda n, r: r == "table" and n.startswith(
        "Compromissos para o dia 5 de março de 2027"))
    keys(s, "F6")
    switch = watch.expect("F6 to the alarm switch", lambda n, r: n == "Alarme")
    if not switch.getState().contains(pyatspi.STATE_CHECKED):
        raise Failure("the alarm switch is not read as on")
    keys(s, "space")
    wait_for("the switch read as off",
             lambda: not switch.getState().contains(pyatspi.STATE_CHECKED))
    if switch.name != "Alarme":
        raise Failure(f"the switch is renamed {switch.name!r} by its state")
    keys(s, "F6")
    watch.expect("F6 back to the calendar", lambda n, r: n == "março de 2027")
    keys(s, "shift+F6")
    watch.expect("Shift+F6 back to the switch", lambda n, r: n == "Alarme")
    s.shot("switch-focused")

    # A new appointment: the drop-down calendar first, opened with F4.
    keys(s, "ctrl+n")
    watch.expect("Ctrl+N to the date field", lambda n, r: n == "Data:")
    keys(s, "F4")

    calendar = wait_for("the drop-down calendar among the program's windows",
                        lambda: accessible_child(app, "Calendário", afresh=True))
    names = {n.name for n, _ in accessible_tree(calendar)}
    s.shot("drop-down")
    for expected in ("março", "2027"):
        if expected not in names:
            raise Failure(f"the drop-down calendar has nothing named {expected!r}: {names}")
    keys(s, "Escape")
    wait_for("the drop-down calendar to close",
             lambda: accessible_child(app, "Calendário", afresh=True) is None)
    keys(s, "Tab")
    watch.expect("Tab to the time field", lambda n, r: n == "Hora:")

    def status_bar():
        main_node = next((app.getChildAtIndex(i) for i in range(app.childCount)
                          if app.getChildAtIndex(i).name == "N@vo's Lembrix"), None)
        for node, _ in accessible_tree(main_node):
            if node.getRole() == pyatspi.ROLE_STATUS_BAR:
                return node.name
        return None
    wait_for("the status bar read on the bus",
             lambda: status_bar() == "Digite o horário do compromisso (formato de 24 horas)")
    s.type("16:00")
    keys(s, "Tab")
    s.type("Academia")
    keys(s, "ctrl+s")
    wait_for("the save", lambda: len(listed(s, lembrix_db, data)) == 3)
    expect_listed(s, lembrix_db, data, ["5/3/2027 09:00 Dentista", "5/3/2027 14:30 Reunião",
                                        "5/3/2027 16:00 Academia"], "after the save")

    # The second of the day's appointments, edited.
    keys(s, "F6")
    watch.expect("F6 to the grid again", lambda n, r: r == "table")
    keys(s, "Home", "Down", "ctrl+e")
    watch.expect("Ctrl+E to the time field", lambda n, r: n == "Hora:")
    keys(s, "F6", "F6", "F6", "F6")
    watch.expect("F6 round past the switch to the panel", lambda n, r: n == "Data:")
    keys(s, "Tab", "Tab")
    watch.expect("Tab to the description", lambda n, r: n == "Descrição:")
    # Its context menu, from the keyboard, in Portuguese.
    keys(s, "Menu")
    menu = wait_for("the context menu", lambda: s.popup({main}, 100, 300))
    # The items that can act on the selected text (the others are greyed
    # out), read once the menu has painted them.
    text = words(wait_for_screen_text(s, "the context menu", menu[4:8], lambda read: all(
        e in words(read) for e in ("Recortar", "Copiar", "Excluir"))))
    for english in ("Cut", "Copy", "Delete", "Select"):
        if english in text.split():
            raise Failure(f"the context menu reads {english!r} in English: {text!r}")
    keys(s, "Escape", "End")
    s.type(" adiada")
    keys(s, "ctrl+s")
    wait_for("the edit saved", lambda: any("adiada" in line
                                            for line in listed(s, lembrix_db, data)))
    expect_listed(s, lembrix_db, data, ["5/3/2027 09:00 Dentista",
                                        "5/3/2027 14:30 Reunião adiada",
                                        "5/3/2027 16:00 Academia"], "after the edit")

    # And deleted.
    keys(s, "F6", "Home", "Down", "ctrl+Delete")
    wait_for("the delete", lambda: len(listed(s, lembrix_db, data)) == 2)
    expect_listed(s, lembrix_db, data, ["5/3/2027 09:00 Dentista", "5/3/2027 16:00 Academia"],
                  "after the delete")
    s.shot("deleted")
    seen = [name for name, _, _ in watch.seen]
    print(f"{len(seen)} focus events announced")

    s.close_window(main)
    s.expect_exit(app_proc, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
