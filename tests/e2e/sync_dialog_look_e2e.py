#!/usr/bin/env python3
"""The sync dialog's pictures, in the light and the dark palette (Fusion with
qt6ct's darker colours), under X11 and under Wayland (headless weston, which
draws no frames: the dialog draws its own title bar).

The dialog runs on its own (sync_dialog_driver), filled in as after a test
that found two calendars and a Save that found no keyring, so that every part
of it shows. Each picture is kept with the run's screenshots; in each, the
words of the title, the buttons and the message are read back, and a picture
in the dark palette is darker than its light one.

usage: sync_dialog_look_e2e.py DRIVER [SHOTS_DIR]
"""
import glob
import os
import subprocess
import sys

from e2e_session import Failure, private_runtime_dir, run_journey, start_weston, wait_for

TITLE = "Sincronizar com o celular"
QT6CT = """[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion
standard_dialogs=default
"""
EXPECTED = ("Salvar", "chaveiro", "frequência", "Endereço")
SOCKET = "lembrix-sync-dialog-look"


def main():
    return run_journey(journey, __doc__, 1)


def palette_env(s, dark):
    if not dark:
        return {"QT_QPA_PLATFORMTHEME": "generic"}
    config = os.path.join(s.tmp, "qt6ct-config")
    os.makedirs(os.path.join(config, "qt6ct"), exist_ok=True)
    with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
        f.write(QT6CT)
    return {"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": config}


def mean(s, shot):
    return float(s.run("convert", shot, "-colorspace", "Gray", "-format", "%[fx:mean]",
                       "info:").strip())


def read_words(s, shot):
    """The words tesseract reads in the picture, enlarged for it."""
    big = shot + ".big.png"
    s.run("convert", shot, "-resize", "200%", big)
    text = s.run("tesseract", big, "-", "-l", "por", check=False)
    os.remove(big)
    return set(text.replace(":", " ").replace(".", " ").split())


def expect_words(s, shot, where):
    found = read_words(s, shot)
    missing = [w for w in EXPECTED if w.lower() not in {f.lower() for f in found}]
    if missing:
        raise Failure(f"{where}: {missing} not read in the picture; read {sorted(found)}")


def x11(s, driver, dark):
    env = dict(s.env, **palette_env(s, dark))
    env["QT_QPA_PLATFORM"] = "xcb"
    app = s.spawn([driver, "no-keyring"], env=env, group=True)
    window = wait_for("the dialog", lambda: s.visible(TITLE))[0]
    shot = None

    def read():
        nonlocal shot
        shot = s.shot(f"x11-{'dark' if dark else 'light'}")
        found = {f.lower() for f in read_words(s, shot)}
        return all(w.lower() in found for w in EXPECTED)
    try:
        wait_for("the dialog painted", read, timeout=20, interval=0.5)
    except Failure:
        expect_words(s, shot, "X11")
    s.run("xdotool", "windowclose", window, check=False)
    app.kill()
    app.wait()
    return shot


def weston_shot(s, env, path):
    """weston's output as a picture at `path`; False when none was taken."""
    for old in glob.glob(os.path.join(s.tmp, "wayland-screenshot-*.png")):
        os.remove(old)
    subprocess.run(["weston-screenshooter"], cwd=s.tmp, env=env, capture_output=True,
                   timeout=30)
    taken = glob.glob(os.path.join(s.tmp, "wayland-screenshot-*.png"))
    if taken:
        os.replace(taken[0], path)
    return bool(taken)


def wayland(s, driver, dark, runtime):
    env = dict(s.env, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland",
               **palette_env(s, dark))
    name = f"wayland-{'dark' if dark else 'light'}"
    shot = os.path.join(s.taken, f"{name}.png")
    # An earlier dialog gone from the output first (weston fades windows out).
    wait_for("the desktop without a dialog", lambda: weston_shot(s, env, shot) and "Salvar"
             not in read_words(s, shot), timeout=30, interval=0.5)
    app = s.spawn([driver, "no-keyring"], env=env, group=True)

    def read():
        if not weston_shot(s, env, shot):
            return False
        if s.shots:
            subprocess.run(["cp", shot, s.shots])
        found = {f.lower() for f in read_words(s, shot)}
        return all(w.lower() in found for w in EXPECTED + ("celular",))
    try:
        wait_for(f"the dialog painted under weston ({name})", read, timeout=30, interval=0.5)
    except Failure:
        if not os.path.exists(shot):
            raise
        expect_words(s, shot, "Wayland")
    app.kill()
    app.wait()
    return shot


def journey(s, driver):
    driver = os.path.abspath(driver)
    s.start_display()
    light, dark = x11(s, driver, False), x11(s, driver, True)
    if mean(s, dark) >= mean(s, light):
        raise Failure("the dark palette's picture is not darker than the light one")

    runtime = private_runtime_dir(s)
    start_weston(s, runtime, SOCKET, "--use-pixman", "--debug", "--width=800", "--height=600")
    light, dark = wayland(s, driver, False, runtime), wayland(s, driver, True, runtime)
    if mean(s, dark) >= mean(s, light):
        raise Failure("under Wayland the dark palette's picture is not darker")
    print("four pictures read")


if __name__ == "__main__":
    sys.exit(main())
