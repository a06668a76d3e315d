"""What every end-to-end journey shares: a virtual X display with a tray host,
the program's processes, its windows as the X server lists them, input through
xdotool, screenshots and OCR, and a moved clock through libfaketime.

A journey is a function of a Session; run_journey() runs it and fails it on any
step that cannot be done. Nothing is ever skipped. A journey that fails leaves
its screenshots, the last one taken at the failure, in the directory named by
LEMBRIX_E2E_FAILURES (CTest sets it under the build directory).

Each journey starts its own X server on a free display, so journeys may run
side by side.
"""
import ctypes
import ctypes.util
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
import virtual_desktop  # noqa: E402

TIMEOUT = 15.0
# pyatspi belongs to the system's Python, whatever python3 comes first on the path.
SYSTEM_PYTHON = "/usr/bin/python3"
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reader.py")
MAIN_TITLE = "N@vo's Lembrix"
APP_TITLE = "Nuvo's Lembrix"


class Failure(Exception):
    pass


class Unmet(Failure):
    """What the journey set up did not come about in time on a loaded machine
    (another process's store ended later than the moment it was for): no fault
    of the program. run_journey() may run the journey again."""


def wait_for(what, check, timeout=TIMEOUT, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def write_settings(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read_settings(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def words(text):
    """OCR text folded to single blanks, for matching key words."""
    return " ".join(text.split())


def sanitizer_runtime(binary):
    """The AddressSanitizer runtime the binary is linked with, or None."""
    try:
        out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    except OSError:
        return None
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0].startswith("libasan.so") and len(parts) >= 3:
            return parts[2]
    return None


def preload_list(binary, library):
    """LD_PRELOAD for `library` under `binary`: a sanitized binary needs its
    sanitizer runtime first in the list of libraries, before any preload."""
    runtime = sanitizer_runtime(binary)
    return f"{runtime}:{library}" if runtime else library


def clock_preload(binary, env):
    """Puts libfaketime (already in env's LD_PRELOAD) under `binary`. Under the
    sanitizer, its allocator must not read the clock: it does so holding its
    lock, and libfaketime's first clock call allocates, which waits on that
    lock for ever."""
    env["LD_PRELOAD"] = preload_list(binary, env["LD_PRELOAD"])
    if sanitizer_runtime(binary):
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = ":".join(
            o for o in (options, "allocator_release_to_os_interval_ms=-1") if o)


class FakeClock:
    """The program's wall and monotonic clocks, both moved by libfaketime from a
    file that is read on every clock call. The clock runs at the real pace; a
    jump moves it forward at once, as a timer sees it too. now() is the faked
    time of day as the program reads it (seconds since the epoch)."""

    def __init__(self, tmp, start_epoch):
        libs = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
        if not libs:
            raise Failure("libfaketime is not installed (Debian package faketime)")
        self.library = libs[0]
        self.path = os.path.join(tmp, "faketime.rc")
        self.offset = round(start_epoch - time.time())
        self._write()

    def _write(self):
        with open(self.path + ".new", "w") as f:
            f.write(f"{self.offset:+d} x1\n")
        os.replace(self.path + ".new", self.path)

    def env(self):
        # File times stay true: shifted ones make fontconfig take its caches
        # for stale, scan every font and write them again, and then every
        # other program on the machine does the same at its next start.
        return {"LD_PRELOAD": self.library, "FAKETIME_TIMESTAMP_FILE": self.path,
                "FAKETIME_NO_CACHE": "1", "NO_FAKE_STAT": "1"}

    def now(self):
        return time.time() + self.offset

    def real(self, faked):
        """The real moment at which the program's clock reads `faked`."""
        return faked - self.offset

    def faked(self, real):
        return real + self.offset

    def jump_to(self, faked):
        if faked < self.now():
            raise Failure("the clock only moves forward")
        self.offset += round(faked - self.now())
        self._write()

    def move_on_to(self, faked):
        """Jumps to `faked`, or stays where the clock is when it has gone past
        it already: a busy machine took longer to get there."""
        if faked > self.now():
            self.jump_to(faked)

    def sleep_until(self, faked):
        delay = self.real(faked) - time.time()
        if delay > 0:
            time.sleep(delay)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _XDisplay:
    """A connection to the X server through libX11, for what no tool here does."""

    def __init__(self, name):
        self.name = name.encode()
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_Event)]
        x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11

    def __enter__(self):
        self.display = self.x11.XOpenDisplay(self.name)
        if not self.display:
            raise Failure("cannot open the display")
        return self.x11, self.display

    def __exit__(self, *exc):
        self.x11.XCloseDisplay(self.display)


class Session:
    def __init__(self, tmp, shots=None):
        self.tmp = tmp
        self.shots = shots  # where every screenshot is also kept, if anywhere
        self.taken = os.path.join(tmp, "shots")  # every screenshot of this run
        os.makedirs(self.taken)
        self.procs = []
        self.groups = []
        self.programs = []  # (output file, process) of each program started
        self.env = dict(os.environ)
        # The machine's own bus, if any, is not the journey's: start_program()
        # gives each journey one.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.shot_count = 0
        self.faked = []  # processes under libfaketime
        self.bound_keys = set()  # keysyms given a spare key
        self.attempt = 1  # run_journey() counts the runs of a journey

    # Processes

    def spawn(self, args, env=None, cwd=None, group=False, log=None):
        """Starts a process; group=True gives it a process group of its own,
        ended as a whole at cleanup (a script and what it started). Its output
        goes to the file `log` when given, else nowhere."""
        out = open(log, "w") if log else subprocess.DEVNULL
        try:
            p = subprocess.Popen(args, env=env or self.env, cwd=cwd, stdout=out, stderr=out,
                                 start_new_session=group)
        finally:
            if log:
                out.close()
        (self.groups if group else self.procs).append(p)
        return p

    def run(self, *args, check=True, env=None):
        r = subprocess.run(list(args), env=env or self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"{args[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def run_bytes(self, *args):
        """A command's output as bytes (a picture's raw pixels)."""
        r = subprocess.run(list(args), env=self.env, capture_output=True)
        if r.returncode != 0:
            raise Failure(f"{args[0]} failed: {r.stderr.decode(errors='replace').strip()}")
        return r.stdout

    def start_program(self, lembrix, config, cwd, clock=None):
        """The program with its settings in `config`, started in `cwd`."""
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            # As on a desktop. Without one libdbus would start a bus of its
            # own through dbus-launch, under the program's preloads, and that
            # start at times hung the program's first window.
            start_session_bus(self)
        env = dict(self.env, XDG_CONFIG_HOME=config)
        # What the program keeps between runs stays in the journey's directory.
        env.setdefault("XDG_STATE_HOME", os.path.join(self.tmp, "state"))
        if clock:
            env.update(clock.env())
            clock_preload(lembrix, env)
        log = os.path.join(self.tmp, f"program-{len(self.programs) + 1}.log")
        # A session of its own: a journey stops the program now and then, and
        # a stopped process in a process group the kernel finds orphaned gets
        # SIGHUP; it also ends at cleanup with whatever it started.
        app = self.spawn([lembrix], env=env, cwd=cwd, log=log, group=True)
        self.programs.append((log, app))
        if clock:
            self.faked.append(app.pid)
        return app

    def expect_exit(self, app, what):
        try:
            code = app.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what} did not end the program")
        if code != 0 and self.leak_check_crashed(app):
            # The sanitizer's own tracer now and then dies at exit: the leaks
            # went unchecked this once, and that is said, not taken for a leak.
            print(f"the leak check crashed inside the sanitizer after {what}; not a leak")
        elif code != 0:
            raise Failure(f"the program ended with {code} after {what}")

    def leak_check_crashed(self, app):
        """The program's output ends in LeakSanitizer's tracer crashing, with
        no error of the program's own before it."""
        for log, started in self.programs:
            if started is app and os.path.exists(log):
                with open(log, errors="replace") as f:
                    out = f.read()
                return ("Tracer caught signal" in out and
                        "LeakSanitizer has encountered a fatal error" in out and
                        "ERROR:" not in out and "runtime error:" not in out)
        return False

    @staticmethod
    def expect_running(app):
        if app.poll() is not None:
            raise Failure(f"the program ended with {app.returncode}")

    def failed(self, failure, failures):
        """Reports the failure, keeps the screenshots; the exit code."""
        print("FAILED:", failure)
        if failures:
            self.keep_failure(failures, str(failure))
            print("screenshots kept in", failures)
        print("0 passed, 1 failed")
        return 1

    def cleanup(self):
        for p in reversed(self.groups):
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        # libfaketime leaves its shared memory behind when its process is
        # stopped from outside, and a later process with the same id fails on it.
        for pid in self.faked:
            for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
                try:
                    os.remove(os.path.join("/dev/shm", name))
                except FileNotFoundError:
                    pass

    def add_appointments(self, lembrix_db, data, rows):
        """Stores (day text, "hh:nn", description) rows in the table of `data`
        as a user would, with lembrix-db import-csv."""
        csv = os.path.join(self.tmp, "appointments.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("data;hora;descricao\n")
            for day, hour, description in rows:
                f.write(f'{day};{hour};"{description.replace(chr(34), chr(34) * 2)}"\n')
        out = self.run(os.path.abspath(lembrix_db), "import-csv", data, csv)
        said = f"imported {len(rows)} appointment{'' if len(rows) == 1 else 's'} from"
        if said not in out:
            raise Failure("lembrix-db import-csv said: " + out.strip())

    def table_and_settings(self, lembrix_db, settings, table=True, name="data"):
        """A table directory `name` (with a new table unless table=False) and
        the settings file naming it, plus `settings` lines. Returns the
        table's directory and the settings' directory."""
        data = os.path.join(self.tmp, name)
        config = os.path.join(self.tmp, "config")
        os.makedirs(data)
        if table:
            self.run(os.path.abspath(lembrix_db), "create", data)
        write_settings(os.path.join(config, "lembrix.ini"), f"[Config]\nPath={data}\n{settings}")
        return data, config

    def prepare(self, lembrix_db, settings, table=True, tray=True):
        """table_and_settings(), then the display and, unless tray=False, its
        tray. Returns the table's directory and the settings' directory."""
        data, config = self.table_and_settings(lembrix_db, settings, table)
        self.start_display()
        if tray:
            self.start_tray()
        return data, config

    # Display and tray host

    def start_display(self):
        try:
            xvfb, self.env["DISPLAY"] = virtual_desktop.start_display("800x600x24")
        except virtual_desktop.DesktopError as e:
            raise Failure(str(e))
        self.procs.append(xvfb)
        # The X server starts over whenever its last client leaves, and turns
        # connections away meanwhile: the look that found it answering was such
        # a client, and so is every xdotool run. A connection held for the
        # whole journey means it never has none.
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        name = self.env["DISPLAY"].encode()
        self.held_display = wait_for("a lasting connection to the display",
                                     lambda: x11.XOpenDisplay(name))

    def start_tray(self):
        try:
            self.procs.append(virtual_desktop.start_tray(self.env["DISPLAY"]))
        except virtual_desktop.DesktopError as e:
            raise Failure(str(e))

    # Windows

    def windows(self):
        """Top-level windows and the tray's children: (depth, id, name, class, x, y, w, h)."""
        # A window that goes while xwininfo walks the tree fails the walk: walk again.
        def whole_tree():
            r = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env,
                               capture_output=True, text=True)
            return r.stdout if r.returncode == 0 else None
        out = wait_for("a whole window tree", whole_tree, timeout=5)
        rows = []
        pattern = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): '
                             r'\(([^)]*)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')
        for line in out.splitlines():
            m = pattern.match(line)
            if m:
                rows.append((len(m.group(1)), m.group(2), m.group(3) or "", m.group(4),
                             int(m.group(7)), int(m.group(8)), int(m.group(5)), int(m.group(6))))
        return rows

    def tray_icon(self):
        """The program's window embedded in the tray's panel, if any."""
        rows = self.windows()
        for i, row in enumerate(rows):
            if '"panel" "trayer"' in row[3]:
                for child in rows[i + 1:]:
                    if child[0] <= row[0]:
                        break
                    if '"lembrix"' in child[3] and child[6] > 4:
                        return child
        return None

    def visible(self, title):
        """The ids of the program's visible windows with exactly this title."""
        return self.run("xdotool", "search", "--onlyvisible", "--name",
                        "^" + re.escape(title) + "$", check=False).split()

    def main_window_visible(self):
        return " ".join(self.visible(MAIN_TITLE))

    def main_window(self):
        return wait_for("the main window", lambda: self.visible(MAIN_TITLE))[0]

    def geometry(self, window):
        """x, y, width, height; with no window manager the client origin is the position."""
        g = dict(line.split("=") for line in
                 self.run("xdotool", "getwindowgeometry", "--shell", window).split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def popup(self, exclude, min_height, max_height):
        """A newly mapped top-level window of the program (a tool tip, a menu)."""
        for row in self.windows():
            if row[0] == 5 and '"lembrix"' in row[3] and row[1] not in exclude \
                    and min_height <= row[7] <= max_height and "Lembrix" not in row[2]:
                if self.run("xdotool", "search", "--onlyvisible", "--classname", "lembrix",
                            check=False).split().count(str(int(row[1], 16))):
                    return row
        return None

    # Input

    def click(self, window, x, y, button=1):
        """A click at x, y of the window's client area."""
        wx, wy, _, _ = self.geometry(window)
        self.run("xdotool", "mousemove", str(wx + x), str(wy + y), "click", str(button))

    def point(self, window, x, y):
        wx, wy, _, _ = self.geometry(window)
        self.run("xdotool", "mousemove", str(wx + x), str(wy + y))

    def type(self, text):
        self._bind_keys(text)
        self.run("xdotool", "type", "--delay", "40", text)

    def _bind_keys(self, text):
        """Gives each character of the text that has no key a spare key of its
        own, for good. xdotool would otherwise remap a key just for the one
        keystroke, and a busy program reads that keystroke after the map has
        changed back, losing the character."""
        wanted = {0x1000000 + ord(c) if ord(c) > 0xff else ord(c) for c in text if ord(c) > 0x7e}
        wanted -= self.bound_keys
        if not wanted:
            return
        with _XDisplay(self.env["DISPLAY"]) as (x11, display):
            low, high = ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
            per = ctypes.c_int()
            count = high.value - low.value + 1
            keymap = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
            spare = [low.value + i for i in range(count)
                     if not any(keymap[i * per.value + j] for j in range(per.value))]
            x11.XFree(keymap)
            if len(spare) < len(wanted):
                raise Failure("no spare keys to type " + repr(text))
            for keycode, keysym in zip(spare, sorted(wanted)):
                syms = (ctypes.c_ulong * 2)(keysym, keysym)
                x11.XChangeKeyboardMapping(display, keycode, 2, syms, 1)
            x11.XSync(display, 0)
        self.bound_keys |= wanted
        time.sleep(0.5)  # the program takes the new map before the keystrokes

    def close_window(self, window):
        """What a window manager's close box does: WM_DELETE_WINDOW to the window."""
        with _XDisplay(self.env["DISPLAY"]) as (x11, display):
            event = _Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = int(window)
            event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            if not x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event)):
                raise Failure("the close request could not be sent")
            x11.XFlush(display)

    # Pictures and text on screen

    def shot(self, name):
        """A screenshot of the whole display; every one is kept for the run."""
        self.shot_count += 1
        safe = re.sub(r"[^\w.-]+", "-", name)
        path = os.path.join(self.taken, f"{self.shot_count:03d}-{safe}.png")
        self.run("import", "-window", "root", path)
        if self.shots:
            shutil.copy(path, self.shots)
        return path

    def keep_failure(self, where, why):
        """Keeps this run's screenshots, and one of the display as it is now,
        in `where`."""
        if "DISPLAY" in self.env:
            try:
                self.shot("at-failure")
            except (Failure, OSError, subprocess.SubprocessError):
                pass
        os.makedirs(where, exist_ok=True)
        for name in sorted(os.listdir(self.taken)):
            shutil.copy(os.path.join(self.taken, name), where)
        with open(os.path.join(where, "failure.txt"), "w", encoding="utf-8") as f:
            f.write(why + "\n")
            self.describe_programs(f, where)

    def describe_programs(self, f, where):
        """Each started program's state, its output, and the stacks of one
        still running (a start that hangs shows where)."""
        for number, (log, app) in enumerate(self.programs, 1):
            state = "running" if app.poll() is None else f"ended with {app.returncode}"
            f.write(f"program {number} (pid {app.pid}): {state}\n")
            if os.path.exists(log):
                shutil.copy(log, where)
            if app.poll() is None and shutil.which("gdb"):
                r = subprocess.run(["gdb", "-p", str(app.pid), "-batch", "-ex",
                                    "thread apply all bt"], capture_output=True, text=True,
                                   timeout=60, check=False)
                with open(os.path.join(where, f"program-{number}.stacks"), "w") as stacks:
                    stacks.write(r.stdout)

    def read_text(self, screen, geometry, lang, border):
        x, y, w, h = geometry
        # Two readings: black and white reads small dark text best, grey reads
        # the light text of a highlighted row; a word found by either counts.
        texts = []
        for threshold in (["-threshold", "60%"], []):
            crop = os.path.join(self.tmp, "crop.png")
            self.run("convert", screen, "-crop", f"{w - 2 * border}x{h - 2 * border}"
                     f"+{x + border}+{y + border}", "+repage", "-colorspace", "gray",
                     "-resize", "400%", *threshold, "-bordercolor", "white", "-border", "40",
                     crop)
            texts.append(self.run("tesseract", crop, "stdout", "-l", lang, "--psm", "6"))
        texts.append(self.read_highlight(screen, (x + border, y + border, w - 2 * border,
                                                  h - 2 * border), lang))
        return "\n".join(texts)

    def read_highlight(self, screen, geometry, lang):
        """The light text of a highlighted (coloured) band of the area, read on
        its own, negated: a dark selection colour defeats both readings above."""
        x, y, w, h = geometry
        area = os.path.join(self.tmp, "area.png")
        self.run("convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", area)
        band = self.run("convert", area, "-colorspace", "HSL", "-channel", "G", "-separate",
                        "+channel", "-threshold", "50%", "-format", "%@", "info:").strip()
        if not re.fullmatch(r"\d+x\d+\+\d+\+\d+", band) or band.startswith("0x"):
            return ""
        crop = os.path.join(self.tmp, "band.png")
        self.run("convert", area, "-crop", band, "+repage", "-colorspace", "gray", "-negate",
                 "-resize", "400%", "-threshold", "50%", "-bordercolor", "white", "-border",
                 "40", crop)
        return self.run("tesseract", crop, "stdout", "-l", lang, "--psm", "6")

    def read_area(self, name, window, area, lang="por"):
        """OCR of an area (x, y, w, h) of a window's client area, in words."""
        wx, wy, _, _ = self.geometry(window)
        x, y, w, h = area
        return words(self.read_text(self.shot(name), (wx + x, wy + y, w, h), lang, 0))

    def pixels(self, screen, geometry):
        """The raw pixels of an area, to tell whether it changed."""
        x, y, w, h = geometry
        return subprocess.run(["convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                               "rgb:-"], capture_output=True, check=True).stdout


def expect_words(text, expected, where):
    for e in expected:
        if e not in text:
            raise Failure(f"{where} lacks {e!r}: it reads {text!r}")


def wait_for_words(s, where, window, area, expected, timeout=8.0, lang="por"):
    """Reads an area of a window until it shows every expected text; fails
    with what it read last."""
    return wait_for_text(s, where, lambda: s.read_area(where, window, area, lang),
                         lambda text: all(e in text for e in expected), timeout,
                         lambda text: expect_words(text, expected, where))


def wait_for_reminder_words(s, where, expected, timeout=8.0):
    """Reads the reminder dialog until it shows every expected text, looking
    it up afresh at every reading: hidden and shown again, it may come back
    as another X window. Returns the window that showed them."""
    shown = []

    def read():
        windows = s.visible("Compromisso")
        if not windows:
            return ""
        try:
            text = s.read_area(where, windows[0], REMINDER_TEXTS)
        except Failure:  # it went while it was read
            return ""
        shown[:] = windows[:1]
        return text
    wait_for_text(s, where, read, lambda text: all(e in text for e in expected), timeout,
                  lambda text: expect_words(text, expected, where))
    return shown[0]


def wait_for_screen_text(s, where, geometry, matches, lang="por", border=0, timeout=8.0):
    """Reads an area (x, y, w, h) of the screen until matches(text); returns
    the text, or fails with what it read last."""
    def read():
        return s.read_text(s.shot(where), geometry, lang, border)

    def fail(text):
        raise Failure(f"{where} reads {text!r}")
    return wait_for_text(s, where, read, matches, timeout, fail)


def wait_for_text(s, where, read, matches, timeout, fail):
    """Reads with read() until matches(text) or the deadline, at least once;
    at the deadline calls fail(text) with what it read last."""
    deadline = time.monotonic() + timeout
    while True:
        text = read()
        if matches(text):
            return text
        if time.monotonic() >= deadline:
            fail(text)
            raise Failure(f"{where}: no match in {text!r}")
        time.sleep(0.2)


def settled_icon(s, what):
    """The icon once the tray has stopped moving it (the panel grows as it embeds)."""
    last = None

    def settled():
        nonlocal last
        icon = s.tray_icon()
        current = icon[4:8] if icon else None
        stable = current is not None and current == last
        last = current
        time.sleep(0.3)
        return icon if stable else None
    return wait_for(what, settled)


def icon_centre(icon):
    return icon[4] + icon[6] // 2, icon[5] + icon[7] // 2


def double_click_icon(s, icon):
    x, y = icon_centre(icon)
    s.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")


def run_journey(journey, usage, min_args, attempts=1):
    """Runs journey(session, *args) in a temp dir; prints a closing line and
    returns the exit code. The last optional argument is a directory for
    screenshots. A journey that raises Unmet runs again from the start, in a
    fresh session whose `attempt` counts up, up to `attempts` times in all."""
    args = sys.argv[1:]
    if len(args) < min_args:
        print(usage)
        return 2
    shots = args[min_args] if len(args) > min_args else None
    failures = os.environ.get("LEMBRIX_E2E_FAILURES")
    if failures:
        shutil.rmtree(failures, ignore_errors=True)  # what an earlier run left
    started = time.monotonic()
    for attempt in range(1, attempts + 1):
        with tempfile.TemporaryDirectory() as tmp:
            s = Session(tmp, shots)
            s.attempt = attempt
            try:
                journey(s, *args[:min_args])
                break
            except Unmet as f:
                if attempt == attempts:
                    return s.failed(f, failures)
                print(f"not met: {f}; once more from the start")
            except (Failure, OSError, subprocess.SubprocessError) as f:
                return s.failed(f, failures)
            finally:
                s.cleanup()
    print(f"journey took {time.monotonic() - started:.1f} s")
    print("1 passed, 0 failed")
    return 0


# Desktops that differ in their tray host: none, XEmbed only, StatusNotifierItem

XFCE_PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def private_runtime_dir(s):
    """A runtime directory of the journey's own, as a login session has one."""
    runtime = os.path.join(s.tmp, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    s.env["XDG_RUNTIME_DIR"] = runtime
    return runtime


def wayland_table(s, lembrix_db):
    """A new table and settings without the tray, no X display, and a runtime
    directory of the journey's own for a compositor: (runtime, data, config)."""
    runtime = private_runtime_dir(s)
    data, config = s.table_and_settings(lembrix_db, "Tray=0\n")
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        s.env.pop(name, None)
    return runtime, data, config


def start_weston(s, runtime, socket, *options, env=None):
    """Headless weston listening on `socket` in `runtime`; returns once it
    listens, or fails if it ends first."""
    weston = s.spawn(["weston", "--backend=headless-backend.so", f"--socket={socket}",
                      "--idle-time=0", *options], env=env)

    def listening():
        if weston.poll() is not None:
            raise Failure(f"weston ended with {weston.returncode}")
        return os.path.exists(os.path.join(runtime, socket))
    wait_for("the compositor", listening)
    return weston


def no_session_bus(s):
    """No D-Bus session bus, and none started on demand: the program then
    speaks XEmbed to the tray, as it does where no StatusNotifierItem host is."""
    s.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(s.tmp, "no-bus")


def start_window_manager(s, attempts=2):
    """openbox: a window manager that minimises windows and has no tray.

    Once in a long run openbox has ended at once, unable to open a display
    that answered a moment before; a second start is then tried."""
    for attempt in range(1, attempts + 1):
        log_path = os.path.join(s.tmp, f"openbox-{attempt}.log")
        wm = s.spawn(["openbox", "--sm-disable"], group=True, log=log_path)
        try:
            wait_for("the window manager", lambda: wm.poll() is not None or "window id" in s.run(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
            if wm.poll() is None:
                return  # it runs and manages the display
        except Failure:
            pass  # still running, yet not managing the display
        with open(log_path, errors="replace") as log:
            said = log.read().strip()[-600:]
        state = "running" if wm.poll() is None else f"ended with {wm.returncode}"
        if wm.poll() is None or attempt == attempts:
            answers = subprocess.run(["xdpyinfo"], env=s.env, capture_output=True).returncode == 0
            raise Failure(f"timed out waiting for the window manager ({state}; it said "
                          f"{said!r}; the display {s.env.get('DISPLAY')} "
                          f"{'answers' if answers else 'does not answer'} now)")
        print(f"the window manager {state} ({said!r}); starting it again")


def client_geometry(s, window):
    """x, y, width, height of a window's client area on the screen, also when
    a window manager has framed it."""
    out = s.run("xwininfo", "-id", window)
    value = {k.strip(): v.strip() for k, v in
             (line.split(":", 1) for line in out.splitlines() if ":" in line)}
    return (int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"]),
            int(value["Width"]), int(value["Height"]))


def managed_desktop(s):
    """openbox on the display, and the session's places read through its
    frames from then on."""
    start_window_manager(s)
    s.geometry = lambda window: client_geometry(s, window)


TERMINAL_LINE = "echo 'um dois  tres' > typed.txt"


def child_commands(pid):
    """The command names of the process's children, read from /proc."""
    names = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:  # not a process, or one that ended meanwhile
            continue
        # pid (comm) state ppid ...: the name may hold blanks and brackets.
        name, rest = stat[stat.find("(") + 1:stat.rfind(")")], stat[stat.rfind(")") + 2:]
        if rest.split()[1] == str(pid):
            names.append(name)
    return names


def terminal_with_keyboard(s):
    """A terminal (xterm) in the lower half of the screen, made the active
    window by the window manager. Returns its window and its working directory."""
    work = os.path.join(s.tmp, "work")
    os.makedirs(work, exist_ok=True)
    xterm = s.spawn(["xterm", "-geometry", "100x20+0+300", "-title", "terminal", "-e", "bash",
                     "--norc", "--noprofile"], cwd=work)
    terminal = wait_for("the terminal", lambda: s.visible("terminal"))[0]
    s.run("xdotool", "windowactivate", "--sync", terminal)
    # What is typed from now on reaches its shell: the terminal holds the
    # keyboard and its shell runs (keys typed before it reads them wait in
    # the terminal's line).
    wait_for("the terminal's shell", lambda: "bash" in child_commands(xterm.pid))
    wait_for("the terminal to hold the keyboard", lambda: s.run(
        "xdotool", "getactivewindow", check=False).strip() == terminal)
    return terminal, work


def expect_terminal_keeps_keys(s, terminal, work, what):
    """The terminal is still the active window after `what` came up, and a
    line typed now, spaces and Return, all reaches it."""
    active = s.run("xdotool", "getactivewindow").strip()
    if active != terminal:
        raise Failure(f"{what} took the keyboard (active window {active})")
    s.type(TERMINAL_LINE)
    s.run("xdotool", "key", "Return")
    typed = os.path.join(work, "typed.txt")
    wait_for("the typed line to run in the terminal",
             lambda: os.path.exists(typed) and open(typed).read() == "um dois  tres\n")
    os.remove(typed)


def start_status_notifier_host(s):
    """A session bus and an xfce4-panel along the top with its status tray
    plugin, which hosts StatusNotifierItem icons. Returns once a host is
    registered with org.kde.StatusNotifierWatcher."""
    config = os.path.join(s.tmp, "panel-config")
    write_settings(os.path.join(config, "xfce4", "xfconf", "xfce-perchannel-xml",
                                "xfce4-panel.xml"), XFCE_PANEL_CHANNEL)
    bus = os.path.join(s.tmp, "bus")
    env = dict(s.env, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(s.tmp, "panel-cache"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus)
    # Their own process groups: what they start (xfconfd, the plugin) ends with them.
    s.spawn(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus],
            env=env, group=True)
    wait_for("the session bus", lambda: os.path.exists(bus))
    s.env["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
    s.spawn(["xfce4-panel", "--disable-wm-check"], env=env, group=True)
    wait_for("a StatusNotifierItem host", lambda: "true" in status_notifier_watcher(
        s, "IsStatusNotifierHostRegistered"))


def status_notifier_watcher(s, prop):
    """A property of org.kde.StatusNotifierWatcher, as dbus-send prints it."""
    return s.run("dbus-send", "--session", "--print-reply",
                 "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                 "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                 "string:" + prop, check=False)


def status_notifier_item(s):
    """The bus name and object path of the one registered StatusNotifierItem."""
    found = re.search(r'"([^"/]+)(/[^"]*)"', status_notifier_watcher(
        s, "RegisteredStatusNotifierItems"))
    if not found:
        raise Failure("no StatusNotifierItem is registered")
    return found.group(1), found.group(2)


def gdbus_call(s, name, path, method, *args):
    """A method call on the session bus, its reply as gdbus prints it."""
    return s.run("gdbus", "call", "--session", "--dest", name, "--object-path", path,
                 "--method", method, "--", *args)


def status_notifier_menu(s):
    """The menu the item exports (com.canonical.dbusmenu), read as a host reads
    it: its top-level entries in order, each a label, or "-" for a separator."""
    name, path = status_notifier_item(s)
    menu = re.search(r"'(/[^']*)'", gdbus_call(
        s, name, path, "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem",
        "Menu"))
    if not menu:
        raise Failure("the item exports no menu")
    layout = gdbus_call(s, name, menu.group(1), "com.canonical.dbusmenu.GetLayout", "0", "1",
                        "[]")
    entries = []
    for props in re.findall(r"<\(\d+, \{([^}]*)\}, @av \[\]\)>", layout):
        if "'type': <'separator'>" in props:
            entries.append("-")
            continue
        label = re.search(r"'label': <(['\"])(.*?)\1>", props)
        entries.append(label.group(2) if label else "")
    return entries


def separator_lines(screen, geometry):
    """How many separator lines the light menu drawn inside `geometry` (x, y,
    w, h) on a dark desktop shows: runs of rows inside its frame that are one
    even colour other than the menu's own."""
    x, y, w, h = geometry
    raw = subprocess.run(["convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-colorspace", "gray", "-depth", "8", "gray:-"],
                         capture_output=True, check=True).stdout
    rows = [raw[i * w:(i + 1) * w] for i in range(h)]
    # The menu's rows end before the crop's right edge; the panel's reach it.
    light = [(r, c) for r in range(h) if rows[r][-1] <= 128 for c in range(w)
             if rows[r][c] > 128]
    if not light:
        raise Failure("no menu in the picture")
    # Inside the menu's frame, a few pixels in from its border.
    top, bottom = min(r for r, _ in light) + 3, max(r for r, _ in light) - 3
    left, right = min(c for _, c in light) + 3, max(c for _, c in light) - 3
    inner = [rows[r][left:right + 1] for r in range(top, bottom + 1)]
    background = max(set(b for row in inner for b in row), key=lambda b: sum(
        row.count(b) for row in inner))
    lines, inside = 0, False
    for row in inner:
        even = max(row) - min(row) <= 8
        line = even and abs(row[0] - background) > 8
        lines += line and not inside
        inside = line
    return lines


def status_tray(s):
    """The panel's status tray plugin window (x, y, w, h), once it shows an icon."""
    rows = s.windows()
    for i, row in enumerate(rows):
        if '"xfce4-panel"' in row[3] and row[0] == 5 and row[6] > 100:
            for child in rows[i + 1:]:
                if child[0] <= row[0]:
                    break
                if child[2] == "wrapper-2.0" and child[6] >= 16:
                    return child[4:8]
    return None


def main_windows(s):
    """The ids of the program's main windows, mapped or not."""
    return s.run("xdotool", "search", "--name", "^" + re.escape(MAIN_TITLE) + "$",
                 check=False).split()


def wm_state(s, window):
    """The state the window manager gave the window: Normal, Iconic, Withdrawn, or None."""
    m = re.search(r"window state: (\w+)", s.run("xprop", "-id", window, "WM_STATE", check=False))
    return m.group(1) if m else None


def viewable(s, window):
    return "IsViewable" in s.run("xwininfo", "-id", window, check=False)


def click_until(s, window, x, y, what, done, tries=4):
    """Clicks at x, y of the window until done() holds. A click that came
    before the window could take it (a busy machine, a window manager still
    placing the window) is given again; the place clicked must be harmless once
    the click has worked."""
    for _ in range(tries):
        s.click(window, x, y)
        try:
            return wait_for(what, done, timeout=TIMEOUT / tries)
        except Failure:
            continue
    raise Failure("timed out waiting for " + what)


def hide_button(s, window, what, done):
    """The hide button, ToolButton8 at 508, 271 in ToolBar3, until done()."""
    return click_until(s, window, 508 + 19, 271 + 19, what, done)


# The Add/Edit panel, places in the main window's client area.
PANEL_NEW = (62 + 23, 202)  # ToolBar1 in GroupBox1, first 46 x 40 button
PANEL_SAVE = (62 + 3 * 46 + 23, 202)
PANEL_HORA = (88, 266)
PANEL_DESC = (200, 293)
DAY_GRID = (214, 41, 382, 121)
ALARM_GROUP_PANEL = (375, 198, 215, 66)
# Places in the reminder dialog "Compromisso".
REMINDER_SNOOZE = (229, 106)
REMINDER_OK = (149, 105)
REMINDER_TEXTS = (0, 0, 379, 60)


def type_new(s, main, hora, description):
    """New, then the time and the description typed into the panel, on the
    day the panel's date shows; not saved."""
    s.click(main, *PANEL_NEW)
    s.click(main, *PANEL_HORA)
    s.type(hora)
    s.click(main, *PANEL_DESC)
    s.type(description)


def save_appointment(s, main, hora, description):
    """A new appointment typed (type_new) and saved; then waits until the grid
    lists it (by the description's last word: the saved row is highlighted,
    which the text reader takes less well)."""
    type_new(s, main, hora, description)
    s.click(main, *PANEL_SAVE)
    wait_for_words(s, "the grid after saving " + hora, main, DAY_GRID,
                   (description.split()[-1],))


def listed(s, lembrix_db, data):
    """lembrix-db list on the table directory, one line per appointment."""
    return s.run(os.path.abspath(lembrix_db), "list", data).splitlines()


def expect_listed(s, lembrix_db, data, expected, when):
    """Fails unless lembrix-db lists exactly these lines."""
    lines = listed(s, lembrix_db, data)
    if lines != expected:
        raise Failure(f"lembrix-db list {when} shows {lines!r}, not {expected!r}")


def reader_reads(s, state, title, what, timeout=TIMEOUT):
    """Waits until the window `title` is in `state` as a screen reader reads
    it (reader.py: "takes-keys" or "waits"); fails with what it read last.
    The program must have been started after start_accessibility_bus()."""
    r = subprocess.run([SYSTEM_PYTHON, READER, state, title, str(timeout)], env=s.env,
                       capture_output=True, text=True, timeout=timeout + TIMEOUT)
    if r.returncode != 0:
        raise Failure(f"timed out waiting for {what}: {(r.stdout + r.stderr).strip()}")
    return r.stdout.strip()


def answer_by_keyboard(s, dialog):
    """As a person who looks before answering: turns to the reminder (as
    Alt+Tab does), waits until it takes keys (its OK enabled and focused: a
    reminder that came up a moment ago waits for a quiet keyboard first),
    presses Return and waits until it is gone."""
    s.run("xdotool", "windowactivate", "--sync", dialog)
    turned = time.monotonic()
    read = reader_reads(s, "takes-keys", "Compromisso", "the reminder to take keys")
    print(f"{read}, {time.monotonic() - turned:.2f} s after it was turned to")
    s.run("xdotool", "key", "Return")
    wait_for("Return to answer the reminder", lambda: not s.visible("Compromisso"))


def dismiss_reminder(s, dialog):
    """OK on the reminder dialog, then waits until it is gone."""
    s.click(dialog, *REMINDER_OK)
    wait_for("the reminder to close", lambda: not s.visible("Compromisso"), timeout=5)


def shown_between(s, title, not_before, deadline):
    """The real moment by which a window with this title was seen, polling fast.
    Fails when it was certainly there before `not_before` (seen by a look that
    ended before it) or certainly not there by `deadline` (missed by a look
    that began after it)."""
    while True:
        before = time.time()
        shown = s.visible(title)
        after = time.time()
        if shown:
            if after < not_before:
                raise Failure(f'"{title}" came {not_before - after:.2f} s early')
            return after
        if before >= deadline:
            raise Failure(f'"{title}" did not come in time')
        time.sleep(0.02)


# Session bus

BARE_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_session_bus(s, activation=True):
    """A session bus of the journey's own, named in the program's environment.
    Without activation it starts no service that is asked for (a keyring
    installed on the machine stays away)."""
    read, write = os.pipe()
    config = ["--session"]
    if not activation:
        path = os.path.join(s.tmp, "bare-bus.conf")
        with open(path, "w") as f:
            f.write(BARE_BUS_CONFIG)
        config = [f"--config-file={path}"]
    bus = subprocess.Popen(["dbus-daemon", *config, "--nofork", f"--print-address={write}"],
                           pass_fds=(write,), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    s.groups.append(bus)
    os.close(write)
    address = b""
    deadline = time.monotonic() + TIMEOUT
    while not address.endswith(b"\n"):
        chunk = os.read(read, 256)
        if not chunk or time.monotonic() > deadline:
            raise Failure("the session bus did not start")
        address += chunk
    os.close(read)
    s.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()


# Accessibility bus

def start_accessibility_bus(s, activation=True):
    """A session bus of the journey's own with the accessibility bus on it, as
    a desktop gives a screen reader. The program, started after this, always
    speaks to it; this process reads it through pyatspi (import it after)."""
    start_session_bus(s, activation)
    s.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    # The launcher's bus and the registry it starts share its process group.
    # Its socket goes in a runtime directory of the journey's own: without
    # one it is ~/.cache/at-spi/bus for every journey without an X display,
    # and the first launcher to end takes it away from the others.
    runtime = os.path.join(s.tmp, "accessibility-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    s.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            env=dict(s.env, XDG_RUNTIME_DIR=runtime), group=True)
    wait_for("the accessibility bus", lambda: s.run(
        "dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
        "org.a11y.Bus.GetAddress", check=False))
    for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if name in s.env:
            os.environ[name] = s.env[name]


def accessible_tree(node, depth=0):
    """Every object under node, with its depth, depth first."""
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from accessible_tree(child, depth + 1)


def keys(s, *names, pause=0.25):
    """Presses keys one after another, as a person would."""
    for name in names:
        s.run("xdotool", "key", "--delay", "60", name)
        time.sleep(pause)


def accessible_child(parent, name, afresh=False):
    """The first child of parent with that name, or None; afresh, past the
    bus's cache (for windows that come and go)."""
    if afresh:
        parent.clearCache()
    for i in range(parent.childCount):
        child = parent.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


def program_on_bus(pyatspi):
    """Waits for the program's application object on the accessibility bus."""
    return wait_for("the program on the accessibility bus",
                    lambda: accessible_child(pyatspi.Registry.getDesktop(0), "lembrix"))


def focus_window(s, window):
    """Gives a window the keyboard as a window manager would: with none, a
    window under the pointer gets the keys but never counts as active, and
    the keys of its shortcuts go nowhere."""
    s.run("xdotool", "windowfocus", "--sync", window)
    time.sleep(0.3)
