#!/usr/bin/python3
"""What Orca says of the real window: the private session of bus_instruments.py (X server, session
bus, accessibility bus, the simulated controller on COM1 and kelvane with the line open), Orca
started in it with its speech going to its debug file only (no speech server, nothing audible), and
the keys a technician presses: Tab through the controls of RealTimeData, and Orca's flat review
(desktop layout: KP_Up reads the line, KP_Home / KP_Page_Up the line before / after, KP_Begin the
item, KP_Left / KP_Right the item before / after) for the instruments that take no focus.

Prints, per key pressed, the lines Orca spoke. Not a test: a record to read, and to compare with what
the window draws.

usage: orca_listen.py --program KELVANE --sim KELVANE_SIM --access KELVANE_ACCESS
                      --launcher AT_SPI_BUS_LAUNCHER [--log FILE] [--steps KEY,KEY]
needs: what bus_instruments.py needs, and orca (which will not start while another Orca of the same
user runs)
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_instruments as bi  # noqa: E402

# "SPEECH OUTPUT: 'the words'" and the voice after them.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)? ?(?:\[?\{.*)?$", re.M)


class Orca:
    """Orca in the session, with preferences of its own (no speech server: what it says goes to its
    debug file, where the lines are read back)."""

    def __init__(self, session, work):
        prefs = os.path.join(work, "orca")
        os.makedirs(prefs)
        profile = {"profile": ["Default", "default"], "speechServerFactory": "",
                   "keyboardLayout": 1, "enableBraille": False, "enableSound": False,
                   "enableKeyEcho": False}
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": dict(profile), "profiles": {"default": profile},
                       "pronunciations": {}, "keybindings": {}}, f)
        self.log = os.path.join(work, "orca-debug.out")
        env = dict(session.env, HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"))
        os.makedirs(env["HOME"])
        self.process = session.start(["orca", "-u", prefs, "--debug-file", self.log], env=env)
        self.read = 0

    def lines(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken_since_mark(self):
        text = self.lines()
        new, self.read = text[self.read:], len(text)
        return [m.group(1) for m in SPOKEN.finditer(new)]

    def mark(self):
        self.read = len(self.lines())


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "sim", "access", "launcher"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--log", help="where to copy Orca's debug file")
    parser.add_argument("--steps", default="", help="extra xdotool key names, comma separated")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "dbus-daemon", "orca"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is missing")
            sys.exit(0)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended from outside"))
    work = tempfile.mkdtemp(prefix="kelvane-orca-")
    session = bi.Session(work, args.launcher)
    try:
        env = session.env
        subprocess.run([args.access, "set", "vendor"], input=bi.VENDOR_CODE + "\n", env=env, text=True,
                       check=True, capture_output=True)
        sim = session.start([args.sim, "--port", "COM1", "--turnaround", "40"])
        link = os.path.join(env["XDG_CONFIG_HOME"], "kelvane", "ports", "COM1")
        bi.wait_for(lambda: os.path.islink(link) or sim.poll() is not None, "simulator on COM1")
        bi.control(args.sim, env, "set ireg 4 320", "alarm highpressure on")

        program = session.start([args.program], env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                                          QT_QPA_PLATFORM="xcb"))
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib

        bus = bi.Bus(Atspi, GLib, program)
        window = bi.wait_for(bus.window, "window on the accessibility bus")

        orca = Orca(session, work)
        bi.wait_for(lambda: "About to launch Orca" in orca.lines() and
                    ("SPEECH OUTPUT" in orca.lines() or orca.process.poll() is not None), "Orca started")
        if orca.process.poll() is not None:
            bi.fail(f"orca ended: {bi.said(orca.process)}")
        time.sleep(2)

        def focus():
            subprocess.run(["xdotool", "search", "--pid", str(program.pid), "--name", "^ Kelvane V20A$",
                            "windowfocus", "--sync"], env=env, check=True, capture_output=True)

        def press(*keys, wait=1.5):
            orca.mark()
            for key in keys:
                if "+" in key and key.split("+")[0] in ("Insert", "KP_Insert"):
                    mod, k = key.split("+", 1)
                    subprocess.run(["xdotool", "keydown", mod, "key", k, "keyup", mod], env=env, check=True)
                else:
                    subprocess.run(["xdotool", "key", key], env=env, check=True)
                time.sleep(0.15)
            time.sleep(wait)
            spoken = orca.spoken_since_mark()
            print(f"[{' '.join(keys)}]", flush=True)
            for line in spoken:
                print(f"    {line}", flush=True)
            return spoken

        orca.mark()
        focus()
        time.sleep(2)
        print("[window focused]")
        for line in orca.spoken_since_mark():
            print(f"    {line}")

        # COM1, Open, from the keyboard: the port combo box takes the focus first.
        port = next((n for n in bus.walk(window) if n.get_role_name() == "combo box"
                     and bi.tidy(" ".join(reversed(bus.labels(n)))) == "Serial Port Port Num"), None)
        box = Atspi.Component.get_extents(port, Atspi.CoordType.SCREEN)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 3), str(box.y + box.height // 2),
                        "click", "1"], env=env, check=True)
        press("Down")
        bi.wait_for(lambda: port.get_name() == "COM1", "COM1 chosen")
        press("Tab")
        press("space", wait=3)
        bi.wait_for(lambda: bus.find(window, "push button", "Close"), "open port")
        bus.act(bus.find(window, "page tab", "RealTimeData"), "Press", "press")
        bi.wait_for(lambda: (bus.value(bus.find(window, "progress bar", "Temperature Indoor")) or [0])[0]
                    == 32.0, "live values on RealTimeData")
        time.sleep(2)

        # One round of the page's controls.
        for _ in range(14):
            press("Tab", wait=1.0)

        def review(lines=45):
            press("Insert+KP_Home")
            for _ in range(lines):
                press("KP_Page_Up", wait=0.8)

        # Flat review from the top of the window, line by line: the instruments that take no focus.
        review()
        # The high-pressure lamp put out, and the lines read again. Orca keeps the places of the text
        # it found while the review lasts (a value grown longer is read cut to its former length):
        # the focus moved on starts a new review.
        bi.control(args.sim, env, "alarm highpressure off")
        time.sleep(3)
        press("Tab")
        review()
        for key in filter(None, args.steps.split(",")):
            press(key)
    finally:
        if args.log and os.path.exists(os.path.join(work, "orca-debug.out")):
            shutil.copy(os.path.join(work, "orca-debug.out"), args.log)
        session.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
