#!/usr/bin/python3
"""The real window read as a screen reader reads it: over the accessibility bus of a private session
(a session D-Bus, the accessibility bus and its registry, a private X server), against the simulated
controller on COM1. Every instrument of every page must be there with the role of its kind, its name
and its value in the words the technician sees; edit boxes and combo boxes with their group and
label. A change on screen reaches the bus once; a page not on show sends nothing. The pages kept out
of sight (Declaration always, FactoryData until the vendor code is typed) have no page tab and
nothing on the bus.

usage: bus_instruments.py --program KELVANE --sim KELVANE_SIM --access KELVANE_ACCESS
                          --items WINDOW_ITEMS --launcher AT_SPI_BUS_LAUNCHER
needs: Xvfb, xdotool, dbus-daemon, at-spi2-core, python3-gi, gir1.2-atspi-2.0
"""
import argparse
import collections
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

PATIENCE = 60  # seconds; a loaded machine starts the window late
VENDOR_CODE = "bus-4711"

# The role each kind of element has on the bus, and what its value must look like there.
ROLES = {
    "readout": "label",
    "odometer": "label",
    "clock": "label",
    "lamp": "label",
    "rotary": "label",
    "gauge": "progress bar",
    "thermometer": "progress bar",
    "link bar": "progress bar",
    "led switch": "check box",
    "plot": "chart",
    "edit": "text",
    "combo": "combo box",
}
TEXTS = {
    "readout": r"-?\d+(\.\d+)?[^\d\s.]*",  # "32.0℃", "53.5V", "77Hour", "0"
    "odometer": r"\d{4,}",  # "0400"
    "clock": r"\d\d:\d\d:\d\d",
    "lamp": r"on|off",
    "rotary": r"On|Off",
}


# libatspi's Python binding marks some calls deprecated that have no replacement in Debian 12's.
warnings.simplefilter("ignore", DeprecationWarning)


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def wait_for(condition, what, timeout=PATIENCE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    fail(f"no {what} within {timeout} s")


def tidy(text):
    """Blanks collapsed, a trailing colon dropped: what a person reads."""
    return " ".join(text.split()).rstrip(":").strip()


def own_group_ended_with_us():
    """In a child before it runs: a process group of its own (which close() ends with all that the
    child started), and a SIGTERM should this test die without closing it."""
    os.setsid()
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Session:
    """A private X server, session bus and accessibility bus, and the programs started in them; all
    ended by their process group when the test ends."""

    def __init__(self, work, launcher):
        self.work = work
        self.processes = []
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "DBUS_", "AT_SPI", "XDG_")) and k != "DISPLAY"}
        self.env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(work, "run")
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env["DISPLAY"] = ":" + self._started_with_fd(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"])
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._started_with_fd(
            ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"])
        self.start([launcher, "--launch-immediately"])

    def _started_with_fd(self, argv):
        """Starts a server that writes where it listens to a pipe, and returns that line."""
        read, write = os.pipe()
        self.start([a.replace("{fd}", str(write)) for a in argv], pass_fds=[write])
        os.close(write)
        with os.fdopen(read) as f:
            line = f.readline().strip()
        if not line:
            fail(f"{argv[0]} did not start")
        return line

    def start(self, argv, env=None, **kwargs):
        log = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, preexec_fn=own_group_ended_with_us, **kwargs)
        process.log = log
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def said(process):
    process.log.seek(0)
    return process.log.read()[-3000:]


class Bus:
    """The window's tree as AT-SPI gives it."""

    def __init__(self, atspi, glib, program):
        self.atspi, self.glib = atspi, glib
        self.program = program
        self.events = []
        self.listener = atspi.EventListener.new(self._noted)
        for kind in ("object:text-changed:insert", "object:property-change:accessible-value",
                     "object:state-changed:checked"):
            self.listener.register(kind)

    def app(self):
        desktop = self.atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.program.pid:
                # Names and states as they are now, not as an earlier question found them.
                app.set_cache_mask(self.atspi.Cache.NONE)
                return app
        return None

    def window(self):
        app = self.app()
        if app is None:
            return None
        for i in range(app.get_child_count()):
            child = app.get_child_at_index(i)
            if child.get_name() == " Kelvane V20A":
                return child
        return None

    @staticmethod
    def walk(root):
        todo = [root]
        while todo:
            node = todo.pop()
            yield node
            todo.extend(node.get_child_at_index(i) for i in range(node.get_child_count() - 1, -1, -1))

    @staticmethod
    def states(node):
        return {str(s.value_nick) for s in node.get_state_set().get_states()}

    def shown(self, root):
        """Every element on screen (a hidden element and whatever it holds is left out)."""
        todo = [root]
        while todo:
            node = todo.pop()
            if "showing" not in self.states(node):
                continue
            yield node
            todo.extend(node.get_child_at_index(i) for i in range(node.get_child_count() - 1, -1, -1))

    def find(self, root, role, name):
        for node in self.walk(root):
            if node.get_role_name() == role and node.get_name() == name:
                return node
        return None

    def text(self, node):
        if "Text" not in node.get_interfaces():
            return None
        return self.atspi.Text.get_text(node, 0, -1)

    def value(self, node):
        if "Value" not in node.get_interfaces():
            return None
        v = self.atspi.Value
        return v.get_current_value(node), v.get_minimum_value(node), v.get_maximum_value(node)

    def act(self, node, *names):
        """Runs the first of the named actions that the element offers."""
        if node is None or "Action" not in node.get_interfaces():
            fail(f"no element offering {names}" if node is None else
                 f"{node.get_role_name()} {node.get_name()!r} offers no actions")
        action = self.atspi.Action
        offered = [action.get_action_name(node, i) for i in range(action.get_n_actions(node))]
        for name in names:
            if name in offered:
                action.do_action(node, offered.index(name))
                return
        fail(f"{node.get_role_name()} {node.get_name()!r} offers {offered}, none of {names}")

    def labels(self, node):
        """The names of the elements that label it (its label and its group)."""
        out = []
        for relation in node.get_relation_set():
            if relation.get_relation_type() == self.atspi.RelationType.LABELLED_BY:
                out += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
        return out

    def _noted(self, event):
        try:
            source = event.source
            self.events.append((event.type, source.get_role_name(), source.get_name(), event.any_data,
                                event.detail1))
        except Exception as e:  # an element gone by the time its event is read
            self.events.append((event.type, "?", str(e), None, 0))

    def pump(self, seconds):
        """Lets the events of `seconds` arrive."""
        context = self.glib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def take_events(self):
        self.pump(0.3)
        out, self.events = self.events, []
        return out


def readable(bus, item, node):
    """Why the element does not give its value as the kind requires, or None when it does."""
    kind = item["kind"]
    role = node.get_role_name()
    if role != ROLES[kind]:
        return f"role {role!r}, not {ROLES[kind]!r}"
    if kind in TEXTS:
        text = bus.text(node)
        if text is None:
            return "no text"
        if not re.fullmatch(TEXTS[kind], text):
            return f"text {text!r}"
    elif role == "progress bar":
        value = bus.value(node)
        if value is None:
            return "no value"
        current, low, high = value
        if not low < high or not low <= current <= high:
            return f"value {current} outside {low} … {high}"
    return None


def check_page(bus, window, items, page, required):
    """Reads every instrument, edit box and combo box that the page shows; returns the instruments
    readable and expected, and the problems found."""
    expected = [i for i in items if i["page"] in (page, "") and not i["hidden"]]
    nodes = collections.defaultdict(list)
    for node in bus.shown(window):
        nodes[(node.get_role_name(), node.get_name())].append(node)
    problems, good, instruments = [], 0, 0
    for item in expected:
        kind = item["kind"]
        if kind == "combo":
            # A combo box reads its chosen item as its name; its label and group come as the
            # elements that label it.
            found = [n for (r, _), ns in nodes.items() if r == "combo box" for n in ns
                     if tidy(" ".join(reversed(bus.labels(n)))) == item["name"]]
            if len(found) != 1:
                problems.append(f"{page}: combo box {item['name']!r} labelled by its group and label: "
                                f"{len(found)} found")
            continue
        candidates = nodes.get((ROLES[kind], item["name"]))
        if kind == "edit" or kind == "plot":
            if not candidates:
                problems.append(f"{page}: no {ROLES[kind]} named {item['name']!r}")
            continue
        instruments += 1
        if not candidates:
            same_name = [r for (r, n) in nodes if n == item["name"]]
            problems.append(f"{page}: {kind} {item['name']!r} ({item['object']}): "
                            f"role {same_name or 'none'}, not {ROLES[kind]!r}")
            continue
        node = candidates.pop(0)
        why = readable(bus, item, node)
        if why is None:
            good += 1
        else:
            problems.append(f"{page}: {kind} {item['name']!r} ({item['object']}): {why}")
    for (role, name), texts in required.items():
        node = bus.find(window, role, name)
        got = None if node is None else (bus.text(node) if role == "label" else bus.value(node)[0])
        if got not in texts:
            problems.append(f"{page}: {role} {name!r} reads {got!r}, not {texts}")
    # What the page keeps hidden is not on screen for a screen reader either.
    for item in items:
        if item["page"] == page and item["hidden"] and nodes.get((ROLES[item["kind"]], item["name"])):
            problems.append(f"{page}: hidden {item['kind']} {item['name']!r} ({item['object']}) is on show")
    return good, instruments, problems


def control(sim, env, *commands):
    out = subprocess.run([sim, "--control", "COM1", *commands], env=env, capture_output=True, text=True,
                         timeout=20)
    if out.returncode != 0:
        fail(f"simulator console: {commands} -> {out.returncode} {out.stdout} {out.stderr}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "sim", "access", "items", "launcher"):
        parser.add_argument(f"--{option}", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "dbus-daemon"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (scripts/deps --all installs it)")
    items = [json.loads(line) for line in subprocess.run([args.items], capture_output=True, text=True,
                                                         check=True).stdout.splitlines()]

    # Ended from outside (ctest's timeout): the servers and programs are closed all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended from outside"))
    work = tempfile.mkdtemp(prefix="kelvane-bus-")
    session = Session(work, args.launcher)
    try:
        env = session.env
        subprocess.run([args.access, "set", "vendor"], input=VENDOR_CODE + "\n", env=env, text=True,
                       check=True, capture_output=True)
        sim = session.start([args.sim, "--port", "COM1", "--turnaround", "40"])
        link = os.path.join(env["XDG_CONFIG_HOME"], "kelvane", "ports", "COM1")
        wait_for(lambda: os.path.islink(link) or sim.poll() is not None, "simulator on COM1")
        if sim.poll() is not None:
            fail(f"the simulator ended: {said(sim)}")
        control(args.sim, env, "set ireg 4 320", "alarm highpressure on")

        program = session.start([args.program], env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                                          QT_QPA_PLATFORM="xcb"))
        os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        import gi

        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib

        bus = Bus(Atspi, GLib, program)

        def alive():
            if program.poll() is not None:
                fail(f"the window ended with {program.returncode}:\n{said(program)}")
            return bus.window()

        window = wait_for(alive, "window on the accessibility bus")

        # COM1, Open: as a technician with a screen reader does it, from the keyboard.
        port = next((n for n in bus.walk(window) if n.get_role_name() == "combo box"
                     and tidy(" ".join(reversed(bus.labels(n)))) == "Serial Port Port Num"), None)
        if port is None:
            fail("no combo box labelled Serial Port Port Num")

        def choose_com1():
            # The X server has no window manager: the window takes the keyboard when told to.
            subprocess.run(["xdotool", "search", "--pid", str(program.pid), "--name", "^ Kelvane V20A$",
                            "windowfocus", "--sync"], env=env, check=True, capture_output=True)
            box = Atspi.Component.get_extents(port, Atspi.CoordType.SCREEN)
            subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 3), str(box.y + box.height // 2),
                            "click", "1", "key", "Down"], env=env, check=True)
            bus.pump(0.3)
            return port.get_name() == "COM1"

        wait_for(choose_com1, "COM1 chosen")
        bus.act(bus.find(window, "push button", "Open"), "Press", "press")
        wait_for(lambda: bus.find(window, "push button", "Close"), "open port")

        report = []
        failures = []

        # The page tabs without the vendor code: the Declaration page never has one and FactoryData
        # has none yet, so no action of a screen reader can bring either on show; nothing of theirs
        # is on the bus at all.
        def page_tabs():
            return [n.get_name() for n in bus.walk(window) if n.get_role_name() == "page tab"]

        tabs = wait_for(lambda: page_tabs() if "FactoryData" not in page_tabs() else None,
                        "FactoryData tab gone at the gate's first tick")
        if tabs != ["Configuration", "RealTimeData"]:
            failures.append(f"page tabs without the vendor code: {tabs}")
        closed = ("Declaration", "FactoryData")
        elsewhere = {(ROLES[i["kind"]], i["name"]) for i in items if i["page"] not in closed}
        on_bus = {(n.get_role_name(), n.get_name()) for n in bus.walk(window)}
        for item in items:
            key = (ROLES[item["kind"]], item["name"])
            if item["page"] in closed and item["kind"] != "combo" and key not in elsewhere and key in on_bus:
                failures.append(f"{item['page']}'s {item['kind']} {item['name']!r} on the bus without the code")

        pages = [("RealTimeData", {("label", "Temperature Indoor"): ["32.0℃"],
                                   ("progress bar", "Temperature Indoor"): [32.0],
                                   ("label", "Alarm HighPressure"): ["on"]}),
                 ("Configuration", {})]
        for page, required in pages:
            bus.act(bus.find(window, "page tab", page), "Press", "press")
            if page == "RealTimeData":
                # Values arriving: the pinned indoor temperature on its thermometer.
                wait_for(lambda: (bus.value(bus.find(window, "progress bar", "Temperature Indoor")) or [0])[0]
                         == 32.0, "live values on RealTimeData")
                time.sleep(2)  # a few poll cycles: every group has been read
            else:
                time.sleep(1)
            good, total, problems = check_page(bus, window, items, page, required)
            report.append(f"{page}: {good} of {total} instruments readable")
            failures += problems

        # The FactoryData page, opened by the vendor code typed into its field.
        code = bus.find(window, "text", "Vendor Code")
        Atspi.EditableText.set_text_contents(code, VENDOR_CODE)
        def factory_tab():
            tab = bus.find(window, "page tab", "FactoryData")
            return tab if tab is not None and "showing" in bus.states(tab) else None

        tab = wait_for(factory_tab, "FactoryData page after the vendor code")
        if page_tabs() != ["Configuration", "RealTimeData", "FactoryData"]:
            failures.append(f"page tabs with the vendor code: {page_tabs()}")
        bus.act(tab, "Press", "press")
        time.sleep(3)
        good, total, problems = check_page(bus, window, items, "FactoryData", {})
        report.append(f"FactoryData: {good} of {total} instruments readable")
        failures += problems

        # Changes reach the bus once each, from instruments on show only.
        bus.act(bus.find(window, "page tab", "RealTimeData"), "Press", "press")
        bus.pump(3)
        bus.take_events()
        def of(events, kind, role, name):
            return [e for e in events if e[0] == kind and e[1] == role and e[2] == name]

        control(args.sim, env, "set ireg 4 321", "alarm highpressure off")
        # Until the new values are on screen (a loaded machine polls late), then a few more poll
        # cycles in which they stay as they are.
        end = time.monotonic() + PATIENCE
        while time.monotonic() < end and not (
                of(bus.events, "object:text-changed:insert", "label", "Temperature Indoor")
                and of(bus.events, "object:text-changed:insert", "label", "Alarm HighPressure")):
            bus.pump(0.5)
        bus.pump(4)
        events = bus.take_events()

        for kind, role, name, want in (
                ("object:text-changed:insert", "label", "Temperature Indoor", ["32.1℃"]),
                ("object:property-change:accessible-value", "progress bar", "Temperature Indoor", [None]),
                ("object:text-changed:insert", "label", "Alarm HighPressure", ["off"])):
            got = [e[3] if kind.endswith("insert") else None for e in of(events, kind, role, name)]
            if got != want:
                failures.append(f"events of {role} {name!r} after one change: {got}, not {want}")
        # Whatever changed in those cycles was reported once: never the same text twice running.
        last = {}
        for e in events:
            if e[0] == "object:text-changed:insert":
                if last.get((e[1], e[2])) == e[3]:
                    failures.append(f"{e[1]} {e[2]!r} reported {e[3]!r} twice running")
                last[(e[1], e[2])] = e[3]

        # A page not on show sends nothing.
        bus.act(bus.find(window, "page tab", "Configuration"), "Press", "press")
        bus.pump(2)
        bus.take_events()
        control(args.sim, env, "set ireg 4 330", "alarm highpressure on")
        bus.pump(4)
        hidden = [e for e in bus.take_events() if e[2] in ("Temperature Indoor", "Alarm HighPressure")]
        if hidden:
            failures.append(f"events from a page not on show: {hidden}")

        # Run/Stop pressed through the bus: the switch is checked once, and the box that answers the
        # command is closed through the bus too.
        bus.act(bus.find(window, "page tab", "RealTimeData"), "Press", "press")
        bus.pump(2)
        bus.take_events()
        switch = bus.find(window, "check box", "Control Run/Stop")
        if switch is None:
            failures.append("no check box named 'Control Run/Stop'")
        else:
            before = "checked" in bus.states(switch)
            bus.act(switch, "Press", "press")
            box = wait_for(lambda: next((n for n in bus.walk(bus.app()) if n.get_role_name() in
                                         ("dialog", "alert") and "showing" in bus.states(n)), None),
                           "box answering Run/Stop")
            bus.pump(1)
            after = "checked" in bus.states(switch)
            # Lit by the press, then lit or put out by the unit's answer: each change once.
            changes = [e[4] for e in of(bus.take_events(), "object:state-changed:checked", "check box",
                                        "Control Run/Stop")]
            expected = [int(not before)] + ([int(after)] if after == before else [])
            if changes != expected:
                failures.append(f"Run/Stop pressed: checked {before} -> {after}, events {changes}, "
                                f"not {expected}")
            ok = next((n for n in bus.walk(box) if n.get_role_name() == "push button"), None)
            bus.act(ok, "Press", "press")

        for line in report:
            print(line)
        if failures:
            fail("\n".join(failures))
        print("ok: every instrument, edit box and combo box read over the accessibility bus")
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
