#!/usr/bin/python3
"""What a screen reader reads of one of the program's windows on the
accessibility bus, asked from a process of its own: pyatspi belongs to the
system's Python, and it keeps the first bus it reached for as long as its
process lives, while each run of a journey has a bus of its own.

Waits until the window titled TITLE, with its OK button, is in STATE:
  takes-keys  the window is the program's active one, its OK enabled and
              focused: a key pressed now reaches OK, as a person sees who
              looks before answering;
  waits       the window shows, its OK greyed out (it takes no key yet).
Prints the states it read last. Exits 0 once the state is met, 1 when
TIMEOUT seconds go by first, 2 when the window went after it was seen.

The program must run with accessibility on, on the bus named by
DBUS_SESSION_BUS_ADDRESS (start_accessibility_bus() in e2e_session.py).

usage: reader.py takes-keys|waits TITLE TIMEOUT
"""
import sys
import time

import pyatspi

POLL = 0.05
# Reads in a row without the window, once seen, before it counts as gone.
GONE_READS = 10


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "lembrix":
            return app
    return None


def shown_window(app, title):
    """The program's shown window with this title, read afresh."""
    app.clearCache()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and w.name == title and w.getState().contains(pyatspi.STATE_SHOWING):
            return w
    return None


def ok_button(window):
    todo = [window]
    while todo:
        node = todo.pop()
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "OK":
            return node
        todo += [c for c in (node.getChildAtIndex(i) for i in range(node.childCount))
                 if c is not None]
    return None


def states(node):
    """The states that tell whether the window takes keys, by name."""
    wanted = {pyatspi.STATE_ACTIVE: "active", pyatspi.STATE_ENABLED: "enabled",
              pyatspi.STATE_SENSITIVE: "sensitive", pyatspi.STATE_FOCUSED: "focused"}
    held = node.getState()
    return {name for state, name in wanted.items() if held.contains(state)}


def read(title):
    """(window's states, OK's states), or None while no such window shows."""
    app = program()
    window = app and shown_window(app, title)
    ok = window and ok_button(window)
    if not ok:
        return None
    return states(window), states(ok)


MET = {
    "takes-keys": lambda window, ok: "active" in window and {"enabled", "sensitive",
                                                           "focused"} <= ok,
    "waits": lambda window, ok: not {"enabled", "sensitive"} & ok,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in MET:
        print(__doc__)
        return 2
    state, title, timeout = sys.argv[1], sys.argv[2], float(sys.argv[3])
    met = MET[state]
    deadline = time.monotonic() + timeout
    last, seen, missed = None, False, 0
    while time.monotonic() < deadline:
        try:
            last = read(title)
        except Exception as e:  # an object that went while it was read: read again
            last = f"unreadable ({e})"
        if isinstance(last, tuple):
            seen, missed = True, 0
            if met(*last):
                print(f"{title}: {sorted(last[0])}, OK {sorted(last[1])}")
                return 0
        elif last is None and seen:
            missed += 1
            if missed == GONE_READS:
                print(f"{title} went before it was {state}")
                return 2
        time.sleep(POLL)
    if isinstance(last, tuple):
        last = f"{sorted(last[0])}, OK {sorted(last[1])}"
    print(f"{title} was not {state} after {timeout:.0f} s; it read {last or 'no such window'}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
