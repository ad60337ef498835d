#!/usr/bin/python3
"""The real program under a private X server, driven from outside: Qt Charts and the trends module are
not mapped until View → Trends (Ctrl+T) opens the trends window, and then they are, from the module
where the program looks for it. A copy of the program without its module says so in a box titled
"Trends" and goes on running.

usage: program_trends.py PROGRAM MODULE
  PROGRAM  the kelvane program (of the build folder or of an unpacked package)
  MODULE   the kelvane-trends module that it is to load
needs: Xvfb, xdotool
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from ends_with_test import ends_with_test  # noqa: E402

PATIENCE = 60  # seconds; a loaded machine starts the window late


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def wait_for(condition, what, timeout=PATIENCE, explain=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail(f"no {what} within {timeout} s" + (f"\n{explain()}" if explain else ""))


class Display:
    """A private Xvfb on a display number that the server chooses itself. It does not reset when its
    last client leaves: a reset refuses connections for a moment, and the next program started just
    then could not open the display."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL,
                                       preexec_fn=ends_with_test)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number.isdigit():
            self.close()
            fail("Xvfb did not start")
        self.name = f":{number}"

    def windows(self, name):
        """The visible windows whose title matches the regular expression `name`."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                             env=dict(os.environ, DISPLAY=self.name), capture_output=True, text=True)
        return out.stdout.split()

    def names(self):
        """The titles of all visible windows, to say what the server shows when a window is missing."""
        env = dict(os.environ, DISPLAY=self.name)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                             capture_output=True, text=True).stdout.split()
        return [subprocess.run(["xdotool", "getwindowname", i], env=env, capture_output=True,
                               text=True).stdout.strip() for i in ids]

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.name), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.server.terminate()
        self.server.wait(10)


class Program:
    def __init__(self, path, display, config):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.update(DISPLAY=display.name, XDG_CONFIG_HOME=config)
        self.log = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([path], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=ends_with_test)
        self.display = display
        self.window = wait_for(lambda: self.ended() or display.windows("^ Kelvane V20A$"), "main window",
                               explain=self.explain)[0]

    def ended(self):
        if self.process.poll() is not None:
            fail(f"the program ended with {self.process.returncode} before its window showed\n{self.explain()}")
        return None

    def explain(self):
        """What the program said and which windows the server shows."""
        self.log.seek(0)
        said = self.log.read()[-4000:]
        return f"visible windows: {self.display.names()}\nthe program said:\n{said}"

    def mapped(self):
        """The files mapped into the process."""
        with open(f"/proc/{self.process.pid}/maps") as f:
            return {line.split(maxsplit=5)[5].strip() for line in f if len(line.split(maxsplit=5)) == 6}

    def charts_mapped(self):
        return any("libQt6Charts" in path for path in self.mapped())

    def press_ctrl_t(self, until):
        """Ctrl+T to the main window (focused, as a click would), again until `until` holds."""

        def press():
            if self.process.poll() is not None:
                fail(f"the program ended with {self.process.returncode}")
            self.display.xdo("windowfocus", "--sync", self.window)
            self.display.xdo("key", "ctrl+t")
            end = time.monotonic() + 3
            while time.monotonic() < end:
                found = until()
                if found:
                    return found
                time.sleep(0.1)
            return None

        return wait_for(press, "window after Ctrl+T", explain=self.explain)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, module = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    if not os.path.isfile(module):
        fail(f"{module} is missing")
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (scripts/deps --all installs it)")
    work = tempfile.mkdtemp(prefix="kelvane-trends-")
    display = Display()
    try:
        # The program with its module: nothing of Qt Charts until the trends are shown.
        tool = Program(program, display, os.path.join(work, "config"))
        try:
            if tool.charts_mapped() or module in tool.mapped():
                fail("Qt Charts or the trends module is mapped before the trends are shown")
            tool.press_ctrl_t(lambda: display.windows("^Trends — live$"))
            mapped = tool.mapped()
            if module not in mapped:
                fail(f"{module} is not mapped after View → Trends; mapped modules: "
                     f"{sorted(p for p in mapped if 'trends' in p)}")
            if not tool.charts_mapped():
                fail("Qt Charts is not mapped after View → Trends")
            time.sleep(1)  # the window's live timer runs once
            if tool.process.poll() is not None:
                fail(f"the program ended with {tool.process.returncode} after showing the trends")
            print(f"ok: Qt Charts mapped only after View → Trends, from {module}")
        finally:
            tool.close()

        # A copy of the program without the module (in a bin folder of its own, so that the installed
        # layout's place, ../lib/kelvane, is empty too): a box says the trends are not available.
        alone = os.path.join(work, "bin", os.path.basename(program))
        os.makedirs(os.path.dirname(alone))
        shutil.copy2(program, alone)
        tool = Program(alone, display, os.path.join(work, "config"))
        try:
            tool.press_ctrl_t(lambda: display.windows("^Trends$"))
            if display.windows("^Trends — "):
                fail("a trends window without the module")
            if tool.charts_mapped():
                fail("Qt Charts is mapped without the module")
            if tool.process.poll() is not None:
                fail(f"the program ended with {tool.process.returncode} without its module")
            print("ok: without the module, a box titled Trends and the program goes on")
        finally:
            tool.close()
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
