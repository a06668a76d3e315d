#!/usr/bin/env python3
"""The program as a screen reader reads it through the accessibility bus.

Under a virtual display with a session bus and the accessibility bus of its
own, the program (with accessibility always on) is read through pyatspi:
every shown button, check box and entry field of the main window, with the
Add/Edit panel closed and open, of the about dialog and of the reminder has
a name; the calendar's days are table cells named by their dates with the
selected day marked; the alarm switch is named "Alarme" with on or off as its
checked state; the tool bars are named; the grid's row header reads the row's
state, not the mark it draws; the reminder "Compromisso" comes up as an alert whose
description reads its title and the appointment's description, its picture
named. The program
runs on a clock faked by libfaketime, from ten minutes before the appointment
is due, moved on to just before it once the main window has been read.

usage: accessibility_e2e.py LEMBRIX LEMBRIX_DB [SHOTS_DIR]
"""
import datetime
import os
import sys
import time

from e2e_session import (TIMEOUT, Failure, FakeClock, accessible_tree, focus_window,
                         program_on_bus, reader_reads, run_journey, start_accessibility_bus,
                         wait_for)

DUE = datetime.datetime(2027, 3, 5, 14, 30).timestamp()
# Ten minutes ahead: more than reading the main window may take however slow
# the machine; then the clock jumps to just ahead of the appointment.
START = DUE - 10 * 60
LEAD_IN = 3
DESCRIPTION = "Reunião de equipe"


def main():
    return run_journey(journey, __doc__, 2)


def unnamed_controls(pyatspi, root):
    """The shown controls a user acts on that have no name, as 'role at depth'."""
    acted = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
             pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
             pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX}
    found, checked = [], 0
    for node, depth in accessible_tree(root):
        if node.getRole() not in acted or not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        checked += 1
        if not (node.name or "").strip():
            found.append(f"{node.getRoleName()} at depth {depth} in {node.parent.name!r}")
    return found, checked


def expect_all_named(pyatspi, root, where, at_least):
    # A control that goes while the tree is walked (a box closing, a panel
    # rebuilt) ends the walk with an error for its object path: walk again
    # once the window has settled.
    for attempt in range(10):
        try:
            found, checked = unnamed_controls(pyatspi, root)
            break
        except Exception as e:  # gi's GLib.GError, for an object no longer there
            if "No such object path" not in str(e) or attempt == 9:
                raise
            time.sleep(0.3)
    if found:
        raise Failure(f"{where}: controls without a name: {found}")
    if checked < at_least:
        raise Failure(f"{where}: only {checked} controls read, expected {at_least} or more")
    print(f"{where}: {checked} controls, all named")


def window(pyatspi, app, name, roles):
    """The program's shown window of one of these roles with this name."""
    app.clearCache()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == name and w.getRole() in roles \
                and w.getState().contains(pyatspi.STATE_SHOWING):
            return w
    return None


def journey(s, lembrix, lembrix_db):
    data, config = s.prepare(lembrix_db, "Tray=0\n")
    csv = os.path.join(s.tmp, "due.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write(f"data;hora;descricao\n5/3/2027;14:30;{DESCRIPTION}\n")
    s.run(os.path.abspath(lembrix_db), "import-csv", data, csv)
    start_accessibility_bus(s)
    import pyatspi  # reads the bus named in the environment

    clock = FakeClock(s.tmp, START)
    app_proc = s.start_program(os.path.abspath(lembrix), config, data, clock)
    focus_window(s, s.main_window())

    app = program_on_bus(pyatspi)
    main = wait_for("the main window on the bus",
                    lambda: window(pyatspi, app, "N@vo's Lembrix", {pyatspi.ROLE_FRAME,
                                                                     pyatspi.ROLE_FILLER,
                                                                     pyatspi.ROLE_WINDOW}))
    expect_all_named(pyatspi, main, "the main window", 14)

    names = {node.name for node, _ in accessible_tree(main)}
    for expected in ("Novo", "Editar", "Cancelar", "Gravar", "Excluir", "Mês Anterior",
                     "Próximo Mês", "Alarme", "Atualizar", "Esconder", "Sobre", "Data:",
                     "Hora:", "Descrição:"):
        if expected not in names:
            raise Failure(f"nothing in the main window is named {expected!r}")

    # The alarm switch: a name that stays, on or off as its state.
    switch = next((n for n, _ in accessible_tree(main)
                   if n.name == "Alarme" and n.getRole() in (pyatspi.ROLE_CHECK_BOX,
                                                              pyatspi.ROLE_TOGGLE_BUTTON)), None)
    if switch is None or not switch.getState().contains(pyatspi.STATE_CHECKED):
        raise Failure("no alarm switch named 'Alarme' read as on")
    bars = sorted(n.name for n, _ in accessible_tree(main) if n.getRole() == pyatspi.ROLE_TOOL_BAR)
    if bars != ["Adicionar/Editar", "Alarme", "Programa"]:
        raise Failure(f"the tool bars read {bars}")
    headers = [n.name for n, _ in accessible_tree(main)
               if n.getRole() == pyatspi.ROLE_TABLE_ROW_HEADER]
    if "▶" in headers or "Registro atual" not in headers:
        grid = [(n.getRoleName(), n.name) for n, _ in accessible_tree(main)
                if n.parent is not None and n.parent.getRole() == pyatspi.ROLE_TABLE
                and n.parent.name.startswith("Compromissos")]
        raise Failure(f"the grid's row headers read {headers}; the tables hold {grid[:12]}")

    # The calendar: a table of the month's days, the selected one marked.
    calendar = next((n for n, _ in accessible_tree(main)
                     if n.getRole() == pyatspi.ROLE_TABLE and n.name == "março de 2027"), None)
    if calendar is None:
        raise Failure("no table named by the month 'março de 2027'")
    cells = [calendar.getChildAtIndex(i) for i in range(calendar.childCount)]
    days = [c.name for c in cells if c.name]
    if len(days) != 31 or days[0] != "segunda-feira, 1 de março de 2027":
        raise Failure(f"the calendar's days read {days[:3]}... ({len(days)} days)")
    selected = [c.name for c in cells if c.getState().contains(pyatspi.STATE_SELECTED)]
    if selected != ["sexta-feira, 5 de março de 2027"]:
        raise Failure(f"the selected day reads {selected}")
    weekday = calendar.queryTable().getColumnDescription(0)
    if weekday != "domingo":
        raise Failure(f"the calendar's first column reads {weekday!r}")

    # The Add/Edit panel open: its fields enabled and still named.
    s.run("xdotool", "key", "ctrl+n")

    def date_field_open():
        main.clearCache()
        return any(n.name == "Data:" and n.getState().contains(pyatspi.STATE_ENABLED)
                   for n, _ in accessible_tree(main))
    wait_for("the date field to open", date_field_open)
    expect_all_named(pyatspi, main, "the main window while adding", 14)
    s.run("xdotool", "key", "ctrl+d")

    # The about dialog: read as a dialog with its texts, its fields named.
    s.run("xdotool", "key", "shift+F1")
    about = wait_for("the about dialog on the bus",
                     lambda: window(pyatspi, app, "Sobre o N@vo's Lembrix", {pyatspi.ROLE_DIALOG}))
    if "Versão: 0.5" not in about.description:
        raise Failure(f"the about dialog is described as {about.description!r}")
    expect_all_named(pyatspi, about, "the about dialog", 4)
    s.run("xdotool", "key", "Escape")
    wait_for("the about dialog to close",
             lambda: not window(pyatspi, app, "Sobre o N@vo's Lembrix", {pyatspi.ROLE_DIALOG}))

    # The reminder, read as the alert it is when it comes up.
    clock.jump_to(DUE - LEAD_IN)
    alert = wait_for("the reminder on the bus",
                     lambda: window(pyatspi, app, "Compromisso", {pyatspi.ROLE_ALERT}),
                     timeout=LEAD_IN + TIMEOUT)
    description = alert.description
    print(f"the reminder reads: {description!r}")
    if description != f"Você tem o seguinte compromisso: {DESCRIPTION}":
        raise Failure(f"the reminder is described as {description!r}")
    expect_all_named(pyatspi, alert, "the reminder", 2)
    pictures = [n.name for n, _ in accessible_tree(alert)
                if n.getRole() in (pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON, pyatspi.ROLE_LABEL)
                and n.name == "Lembrete"]
    if not pictures:
        raise Failure("the reminder's picture has no name")

    # It came up without the keyboard; turned to, Esc answers it once the
    # keyboard has been quiet for a second since it came up: its OK reads as
    # enabled and focused in the active dialog. Read as enabled before the
    # program has seen the dialog turned to, it only says that the dialog
    # had not greyed it out yet.
    focus_window(s, s.visible("Compromisso")[0])
    reader_reads(s, "takes-keys", "Compromisso", "the reminder's OK to take keys")
    s.run("xdotool", "key", "Escape")
    wait_for("the reminder to close", lambda: not s.visible("Compromisso"))
    s.close_window(s.main_window())
    s.expect_exit(app_proc, "closing the main window")


if __name__ == "__main__":
    sys.exit(main())
