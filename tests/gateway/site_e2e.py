#!/usr/bin/python3
"""kelvane-gateway with real parts: the Debian mosquitto broker on a loopback port, an independent
subscriber (python3-paho-mqtt), three simulated units sharing one RS-485 line (three kelvane-sim on
their own pseudo-terminals behind a bus that joins them: every request reaches every unit, every
reply comes back) and one kelvane-sim as a Modbus TCP gateway.

    site_e2e.py KELVANE_GATEWAY KELVANE_SIM

Checks: the values published are the units' values; a forced alarm appears once; a silenced unit
goes offline within its timeout and comes back; a command out of range is refused and nothing is
written, a good one is written; bad commands are refused and logged; a restarted broker gets the
retained state back; SIGTERM publishes offline and ends with status 0; the last will says offline
when the gateway dies, and is kept for a subscriber that comes later.
"""
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

import paho.mqtt.client as mqtt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from ends_with_test import ends_with_test  # noqa: E402

GATEWAY, SIM = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


class Sim:
    """A kelvane-sim with its console on standard input and output."""

    def __init__(self, args, env):
        self.p = subprocess.Popen([SIM] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env, text=True, bufsize=1,
                                  preexec_fn=ends_with_test)
        self.device = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("kelvane-sim %s did not start" % args)
            if line.startswith("device "):
                self.device = line.split()[1]
            if line.strip() == "ready":
                break

    def command(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()

    def stop(self):
        self.p.terminate()
        self.p.wait(5)


class Bus(threading.Thread):
    """An RS-485 line joining the units: a new pseudo-terminal for the master, whose every byte goes to
    every unit's device, and every unit's bytes come back to the master."""

    def __init__(self, devices):
        super().__init__(daemon=True)
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.units = []
        for d in devices:
            fd = os.open(d, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(fd)
            attrs = termios.tcgetattr(fd)
            attrs[4] = attrs[5] = termios.B9600
            termios.tcsetattr(fd, termios.TCSANOW, attrs)
            self.units.append(fd)
        self.running = True

    def run(self):
        while self.running:
            ready, _, _ = select.select([self.master] + self.units, [], [], 0.1)
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    continue
                if fd == self.master:
                    for u in self.units:
                        os.write(u, data)
                else:
                    os.write(self.master, data)


class Subscriber:
    """Every message under the root, with its time and retain flag."""

    def __init__(self, port, ca=None, user=None, password=None):
        self.messages = []
        self.lock = threading.Lock()
        self.client = mqtt.Client(client_id="e2e-subscriber-%d" % time.monotonic_ns(), clean_session=True)
        if ca:
            self.client.tls_set(ca_certs=ca)
        if user:
            self.client.username_pw_set(user, password)
        self.client.on_connect = lambda c, u, f, rc: c.subscribe("kelvane/#", qos=1)
        self.client.on_message = self._message
        self.client.connect("127.0.0.1", port, 30)
        self.client.loop_start()

    def _message(self, client, userdata, m):
        with self.lock:
            self.messages.append((time.monotonic(), m.topic, m.payload.decode("utf-8", "replace"), m.retain))

    def on(self, topic, since=0.0):
        with self.lock:
            return [(t, p, r) for (t, tp, p, r) in self.messages if tp == topic and t >= since]

    def last(self, topic, since=0.0):
        got = self.on(topic, since)
        return got[-1][1] if got else None

    def stop(self):
        self.client.loop_stop()
        self.client.disconnect()


def start_broker(port, folder, settings="allow_anonymous true\n", log=subprocess.DEVNULL):
    """mosquitto on 127.0.0.1:port with the listener's settings (TLS files, authentication)."""
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener %d 127.0.0.1\n%spersistence false\n" % (port, settings))
    p = subprocess.Popen(["mosquitto", "-c", conf], stdout=log, stderr=log, preexec_fn=ends_with_test)
    def up():
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            return False
    if not wait_for(up, 10):
        raise RuntimeError("mosquitto did not start")
    return p


def state(sub, topic, since=0.0):
    text = sub.last(topic, since)
    return json.loads(text) if text else None


def main():
    folder = tempfile.mkdtemp(prefix="kelvane-gateway-e2e-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    ports_folder = os.path.join(folder, "config", "kelvane", "ports")
    os.makedirs(ports_folder)
    broker_port, tcp_port = free_port(), free_port()
    procs = []
    broker = start_broker(broker_port, folder)
    sims = {a: Sim(["--port", "COM%d" % (20 + a), "--address", str(a), "--turnaround", "30"], env) for a in (1, 2, 3)}
    sims[5] = Sim(["--modbus-tcp", str(tcp_port), "--address", "5"], env)
    bus = Bus([sims[a].device for a in (1, 2, 3)])
    bus.start()
    os.symlink(bus.path, os.path.join(ports_folder, "COM20"))

    # Known values on every unit: pinned input registers and a set temperature.
    expected = {}
    for a in (1, 2, 3, 5):
        indoor, humidity, current = 200 + a * 11, 400 + a * 7, 100 + a * 3
        for reg, value in ((4, indoor), (14, humidity), (31, current)):
            check(sims[a].command("set ireg %d %d" % (reg, value)).startswith("ok"), "unit %d pins ireg %d" % (a, reg))
        sims[a].command("set holding 41 %d" % (250 + a))
        expected[a] = {"indoor_temperature_c": indoor / 10, "humidity_rh": humidity / 10, "dc_current_a": current / 100,
                       "set_temperature_c": (250 + a) / 10}

    conf = os.path.join(folder, "gateway.conf")
    with open(conf, "w") as f:
        f.write("[Broker]\nUrl=mqtt://127.0.0.1:%d\n[Site]\nName=e2e\n"
                "[bus]\nPort=COM20\nUnits=1,2,3\nTimeout=2000\nCommands=2\n"
                "[tcp]\nPort=modbus-tcp://127.0.0.1:%d\nUnits=5\n" % (broker_port, tcp_port))
    log_path = os.path.join(folder, "gateway.log")
    log = open(log_path, "w")
    sub = Subscriber(broker_port)
    gateway = subprocess.Popen([GATEWAY, "--config", conf], stdout=subprocess.DEVNULL, stderr=log, env=env,
                               preexec_fn=ends_with_test)
    units = {a: "kelvane/e2e/%s/%d/" % ("tcp" if a == 5 else "bus", a) for a in (1, 2, 3, 5)}

    def read_again(a, indoor):
        """Gives unit a a new indoor temperature (tenths) and waits until its state shows it: the gateway
        has read the unit since."""
        sims[a].command("set ireg 4 %d" % indoor)
        return wait_for(lambda: (state(sub, units[a] + "state") or {}).get("indoor_temperature_c") == indoor / 10,
                        10)

    def gateway_log():
        with open(log_path) as f:
            return f.read()

    try:
        # Every unit online, and its values as the unit holds them.
        online = wait_for(lambda: all(sub.last(units[a] + "availability") == "online" for a in units), 30)
        check(online, "every unit online")
        check(sub.last("kelvane/e2e/gateway") == "online", "the gateway online")
        for a in units:
            def matches(a=a):
                s = state(sub, units[a] + "state")
                return s and all(abs(s[k] - v) < 1e-9 for k, v in expected[a].items()) and s
            s = wait_for(matches, 15)
            check(bool(s), "unit %d publishes its own values %s (got %s)" % (a, expected[a], state(sub, units[a] + "state")))
            if s:
                check(s["firmware"].startswith("KV20A"), "unit %d's state carries its firmware (%r)" % (a, s["firmware"]))
                check(s["running"] is True and "HighPressureAlarm" in s["alarms"] and "time" in s,
                      "unit %d's state has run state, alarms by name and time" % a)
        late = Subscriber(broker_port)  # subscribes after the fact: gets what the broker retained
        kept = wait_for(lambda: all(late.on(units[a] + "state") for a in units), 10)
        check(kept and all(late.on(units[a] + "state")[0][2] and late.on(units[a] + "availability")[0][2]
                           for a in units), "state and availability are retained")
        late.stop()

        # An alarm forced on one unit appears once.
        since = time.monotonic()
        sims[3].command("alarm highpressure on")
        def alarm_on():
            return [json.loads(p) for (_, p, _) in sub.on(units[3] + "alarm", since)
                    if json.loads(p)["name"] == "HighPressureAlarm"]
        check(bool(wait_for(alarm_on, 10)), "the forced alarm is published")
        # Two more reads of the unit, with the alarm still on, publish it no more.
        check(read_again(3, 234) and read_again(3, 235), "the unit with the alarm is read again")
        got = alarm_on()
        check(len(got) == 1 and got[0]["state"] == "on", "the forced alarm appears once (%s)" % got)
        check(state(sub, units[3] + "state")["alarms"]["HighPressureAlarm"] is True, "the state shows the alarm")

        # A silenced unit goes offline within its timeout, the others go on, and it comes back.
        since = time.monotonic()
        sims[1].command("fault silence 100000")
        went = wait_for(lambda: [t for (t, p, _) in sub.on(units[1] + "availability", since) if p == "offline"], 2 + 3)
        check(bool(went), "the silenced unit goes offline within its timeout (2 s) and one visit")
        sims[2].command("set ireg 4 333")
        others = wait_for(lambda: (state(sub, units[2] + "state", since) or {}).get("indoor_temperature_c") == 33.3, 4)
        check(others, "another unit of the line goes on meanwhile: its new value is published")
        since = time.monotonic()
        sims[1].command("fault none")
        back = wait_for(lambda: sub.last(units[1] + "availability", since) == "online", 5 + 3)
        check(back, "the unit comes back online")

        # Commands: refused before the line when out of range, written when good.
        cmd = sub.client
        before = sims[2].command("get holding 28")
        since = time.monotonic()
        cmd.publish(units[2] + "command", json.dumps(
            {"command": "write", "group": "InsideTempAlarm", "values": {"HighTemp": "99999", "LowTemp": "-5"}}), qos=1)
        result = wait_for(lambda: sub.last(units[2] + "result", since), 5)
        check(result is not None and json.loads(result)["ok"] is False, "an out-of-range write is refused (%s)" % result)
        # A read of the unit after the refusal: a write queued for it would have gone before it.
        check(read_again(2, 334), "the unit is read after the refusal")
        check(sims[2].command("get holding 28") == before, "nothing was written (%s)" % before)
        since = time.monotonic()
        cmd.publish(units[2] + "command", json.dumps(
            {"command": "write", "group": "InsideTempAlarm", "values": {"HighTemp": "45.5", "LowTemp": "-5"}}), qos=1)
        result = wait_for(lambda: sub.last(units[2] + "result", since), 10)
        check(result is not None and json.loads(result)["ok"] is True, "a good write is confirmed (%s)" % result)
        check(sims[2].command("get holding 28").endswith("455"), "and reaches the unit")
        since = time.monotonic()
        cmd.publish(units[2] + "command", json.dumps({"command": "stop"}), qos=1)
        result = wait_for(lambda: sub.last(units[2] + "result", since), 10)
        check(result is not None and json.loads(result)["ok"] is True, "stop is confirmed")
        check(sims[2].command("get coil 12").endswith(" 0"), "and the unit stopped")
        stopped = wait_for(lambda: (state(sub, units[2] + "state", since) or {}).get("running") is False, 10)
        check(stopped, "the state shows it stopped")
        cmd.publish(units[2] + "command", "{not json", qos=1)
        cmd.publish(units[2] + "command", "x" * 100000, qos=1)
        cmd.publish("kelvane/e2e/bus/9/command", json.dumps({"command": "run"}), qos=1)
        cmd.publish(units[1] + "command", json.dumps({"command": "run"}), qos=1)
        reasons = ("not a JSON object", "too large", "unknown topic", "not enabled")
        wait_for(lambda: "refused" in gateway_log() and all(why in gateway_log() for why in reasons), 10)
        text = gateway_log()
        for why in reasons:
            check(("refused" in text) and (why in text), "a bad command is refused and logged: " + why)
        check(sims[1].command("get coil 12").endswith(" 1"), "the unit without commands still runs")

        # The line side recovers: the Modbus TCP gateway goes away (its unit offline) and comes back.
        since = time.monotonic()
        sims[5].stop()
        check(wait_for(lambda: sub.last(units[5] + "availability", since) == "offline", 3 + 3),
              "the unit behind a vanished network line goes offline")
        sims[5] = Sim(["--modbus-tcp", str(tcp_port), "--address", "5"], env)
        since = time.monotonic()
        check(wait_for(lambda: sub.last(units[5] + "availability", since) == "online", 5 + 5),
              "and comes back online when the line is back")
        check(wait_for(lambda: state(sub, units[5] + "state", since) is not None, 5), "with its state")

        # The broker restarted (it keeps nothing) gets every unit's retained state back.
        sub.stop()
        losses = gateway_log().count("broker connection lost")
        broker.terminate()
        broker.wait(10)
        check(wait_for(lambda: gateway_log().count("broker connection lost") > losses, 10),
              "the gateway notices the broker gone")
        broker = start_broker(broker_port, folder)
        fresh = Subscriber(broker_port)
        back = wait_for(lambda: all(fresh.last(units[a] + "state") for a in units)
                        and fresh.last("kelvane/e2e/gateway") == "online", 40)
        check(back, "after a broker restart the retained state of every unit and the gateway are back")
        late = Subscriber(broker_port)
        wait_for(lambda: all(late.on(units[a] + "availability") for a in units), 10)
        availability = [late.on(units[a] + "availability") for a in units]
        late.stop()
        check(all(got and got[0][1] == "online" and got[0][2] for got in availability),
              "every unit's retained availability is back too")

        # SIGTERM: offline published, status 0.
        since = time.monotonic()
        gateway.send_signal(signal.SIGTERM)
        code = gateway.wait(10)
        check(code == 0, "SIGTERM ends with status 0 (%s)" % code)
        check(wait_for(lambda: fresh.last("kelvane/e2e/gateway", since) == "offline", 5), "offline is published at the end")

        # The last will: a gateway that dies is said offline by the broker.
        gateway = subprocess.Popen([GATEWAY, "--config", conf], stdout=subprocess.DEVNULL, stderr=log, env=env,
                                   preexec_fn=ends_with_test)
        since = time.monotonic()
        check(wait_for(lambda: fresh.last("kelvane/e2e/gateway", since) == "online", 15), "a new gateway is online")
        since = time.monotonic()
        gateway.kill()
        gateway.wait(5)
        check(wait_for(lambda: fresh.last("kelvane/e2e/gateway", since) == "offline", 10), "the last will says offline")
        fresh.stop()
        # A dashboard that connects after the crash gets the will, retained, not the old "online".
        late = Subscriber(broker_port)
        kept = wait_for(lambda: late.on("kelvane/e2e/gateway"), 10)
        late.stop()
        check(bool(kept) and kept[0][1] == "offline" and kept[0][2],
              "the last will is retained: a later subscriber sees offline (%s)" % kept)
    finally:
        if gateway.poll() is None:
            gateway.kill()
            gateway.wait()
        bus.running = False
        for s in sims.values():
            s.stop()
        broker.terminate()
        broker.wait(10)
        log.close()
    if failures:
        print("gateway log:\n" + open(log_path).read()[-4000:])
    shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
