#!/usr/bin/python3
"""kelvane-gateway against a broker set up the way a site secures it: the Debian mosquitto with TLS
listeners (a throwaway CA and server certificates made with openssl at test time), no anonymous
clients and a password file made with mosquitto_passwd; one kelvane-sim unit on Modbus TCP; an
independent subscriber (python3-paho-mqtt) that trusts the CA and logs in as its own user.

    broker_security_e2e.py KELVANE_GATEWAY KELVANE_SIM

Checks: with mqtts://, the CA file, the user and a password file readable by its group, the unit's
state is published and the password file is not warned about; a wrong password is refused by the
broker, said once in the log, and neither password ever appears in the output; a CA that did not
sign the broker's certificate, and a certificate issued for another host, fail the handshake, said
in the log, with nothing published; every refused gateway keeps trying with back-off (not once, not
in a spin) and ends cleanly; a missing or unreadable password file ends the gateway with one line
that names the file; a password file every user can read is warned about, and still used.
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import site_e2e as e2e
from site_e2e import Sim, Subscriber, check, start_broker, state, wait_for
from ends_with_test import ends_with_test

GATEWAY = e2e.GATEWAY
USER, PASSWORD = "kelvane-site", "Kv-s3cret-%d" % os.getpid()
WRONG = "Kv-wrong-%d" % os.getpid()
WATCHER, WATCHER_PASSWORD = "watcher", "w4tcher-%d" % os.getpid()
INDOOR = 234  # the unit's pinned indoor temperature, 23.4 C


def openssl(folder, *args):
    subprocess.run(["openssl"] + list(args), cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_ca(folder, name):
    openssl(folder, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-days", "2", "-subj", "/CN=Kelvane test CA", "-keyout", name + ".key", "-out", name + ".crt")
    return os.path.join(folder, name + ".crt")


def make_server_certificate(folder, ca, name, alt_names):
    """A key and a certificate signed by `ca` for the subject alternative names given."""
    openssl(folder, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-subj", "/CN=" + name, "-keyout", name + ".key", "-out", name + ".csr")
    with open(os.path.join(folder, name + ".ext"), "w") as f:
        f.write("subjectAltName=%s\n" % alt_names)
    openssl(folder, "x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
            "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".crt")
    return os.path.join(folder, name + ".crt"), os.path.join(folder, name + ".key")


def write(path, text, mode):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)
    return path


class Run:
    """One kelvane-gateway with its own configuration, standard output and standard error."""

    def __init__(self, folder, site, url, ca, password_file, tcp_port, env, user=None):
        self.site = site
        self.conf = write(os.path.join(folder, site + ".conf"),
                          "[Broker]\nUrl=%s\nCaFile=%s\nUser=%s\nPasswordFile=%s\n[Site]\nName=%s\n"
                          "[tcp]\nPort=modbus-tcp://127.0.0.1:%d\nUnits=5\n"
                          % (url, ca, USER, password_file, site, tcp_port), 0o644)
        self.out_path = os.path.join(folder, site + ".out")
        self.err_path = os.path.join(folder, site + ".err")
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            kwargs = {"user": user, "group": user, "extra_groups": []} if user is not None else {}
            self.p = subprocess.Popen([GATEWAY, "--config", self.conf], stdout=out, stderr=err, env=env,
                                      preexec_fn=ends_with_test, **kwargs)

    def output(self):
        with open(self.out_path, errors="replace") as out, open(self.err_path, errors="replace") as err:
            return out.read() + err.read()

    def lines(self, *words):
        """The log lines that have every word."""
        return [l for l in self.output().splitlines() if all(w in l for w in words)]

    def end(self):
        """SIGTERM, then its exit status (None when it did not end within 10 s)."""
        if self.p.poll() is None:
            self.p.send_signal(signal.SIGTERM)
        try:
            return self.p.wait(10)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return None


def nobody_runs_gateway(folder, own_folder):
    """Whether the user nobody can run the gateway and reach `own_folder` inside `folder`."""
    os.chmod(folder, 0o711)
    os.chmod(own_folder, 0o755)
    nobody = pwd.getpwnam("nobody").pw_uid
    try:
        return subprocess.run([GATEWAY, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              user=nobody, group=nobody, extra_groups=[], timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


class Relay(threading.Thread):
    """A loopback TCP relay in front of a broker's listener that counts the connections made through
    it: every attempt of a gateway, whether the broker logs it as a new connection or only as a failed
    handshake."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.target = port
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.count = 0

    def attempts(self):
        with self.lock:
            return self.count

    def run(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            with self.lock:
                self.count += 1
            try:
                upstream = socket.create_connection(("127.0.0.1", self.target), 10)
            except OSError:
                client.close()
                continue
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pump, args=(a, b), daemon=True).start()

    @staticmethod
    def pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.server.close()


def refused_with_back_off(run, sub, relay, words, what):
    """A gateway the broker will not take (connected through `relay`, its own): it says so once, keeps
    trying with back-off, publishes nothing, never shows a password and ends cleanly."""
    started = time.monotonic()
    tried = wait_for(lambda: relay.attempts() >= 3, 25)
    seconds = time.monotonic() - started
    count = relay.attempts()
    check(tried, "%s: the gateway keeps trying (%d connections in %.1f s)" % (what, count, seconds))
    # 1 s, doubling: connections at 0, 1, 3, 7, 15 s; a spin would make hundreds.
    check(count <= 2 + seconds / 2, "%s: with back-off (%d connections in %.1f s)" % (what, count, seconds))
    said = run.lines(*words)
    check(len(said) == 1, "%s: said in one line of the log, once (%s)" % (what, said or run.output()[-600:]))
    check(run.p.poll() is None, "%s: the gateway goes on running" % what)
    check(not [t for (_, t, _, _) in sub.messages if t.startswith("kelvane/%s/" % run.site)],
          "%s: nothing is published" % what)
    check(PASSWORD not in run.output() and WRONG not in run.output(), "%s: no password in the output" % what)
    check(run.end() == 0, "%s: SIGTERM ends it with status 0" % what)


def main():
    folder = tempfile.mkdtemp(prefix="kelvane-gateway-tls-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    port, other_port, tcp_port = e2e.free_port(), e2e.free_port(), e2e.free_port()

    ca = make_ca(folder, "ca")
    rogue_ca = make_ca(folder, "rogue-ca")  # the same name, another key: it signed nothing here
    cert, key = make_server_certificate(folder, "ca", "localhost", "IP:127.0.0.1,DNS:localhost")
    other_cert, other_key = make_server_certificate(folder, "ca", "broker.invalid", "DNS:broker.invalid")
    passwd = os.path.join(folder, "mosquitto.passwd")
    subprocess.run(["mosquitto_passwd", "-c", "-b", passwd, USER, PASSWORD], check=True)
    subprocess.run(["mosquitto_passwd", "-b", passwd, WATCHER, WATCHER_PASSWORD], check=True)
    broker_log = os.path.join(folder, "mosquitto.log")
    log = open(broker_log, "w")
    # One broker, two TLS listeners: the first with the certificate for 127.0.0.1 and localhost, the
    # second with one for another host, signed by the same CA.
    broker = start_broker(port, folder, log=log, settings=(
        "cafile %s\ncertfile %s\nkeyfile %s\n"
        "listener %d 127.0.0.1\ncafile %s\ncertfile %s\nkeyfile %s\n"
        "allow_anonymous false\npassword_file %s\nuser %s\nlog_dest stderr\nlog_type all\n"
        % (ca, cert, key, other_port, ca, other_cert, other_key, passwd, pwd.getpwuid(os.geteuid()).pw_name)))
    unit = Sim(["--modbus-tcp", str(tcp_port), "--address", "5"], env)
    check(unit.command("set ireg 4 %d" % INDOOR).startswith("ok"), "the unit pins its indoor temperature")
    sub = Subscriber(port, ca=ca, user=WATCHER, password=WATCHER_PASSWORD)
    url = "mqtts://127.0.0.1:%d" % port
    runs = []
    relays = []

    def relay_to(broker_port):
        relay = Relay(broker_port)
        relay.start()
        relays.append(relay)
        return relay

    try:
        check(wait_for(lambda: sub.client.is_connected(), 10), "the subscriber logs in over TLS")

        # The right CA, user and password; the file readable by its owner and group, as the service's
        # is (root:kelvane-gateway 0640).
        good_file = write(os.path.join(folder, "good-password"), PASSWORD + "\n", 0o640)
        run = Run(folder, "good", url, ca, good_file, tcp_port, env)
        runs.append(run)
        topic = "kelvane/good/tcp/5/"
        check(wait_for(lambda: sub.last(topic + "availability") == "online", 20), "good: the unit is online")
        s = wait_for(lambda: (state(sub, topic + "state") or {}).get("indoor_temperature_c") == INDOOR / 10
                     and state(sub, topic + "state"), 15)
        check(bool(s), "good: its state is published over TLS (indoor %s)"
              % (state(sub, topic + "state") or {}).get("indoor_temperature_c"))
        check(sub.last("kelvane/good/gateway") == "online", "good: the gateway is online")
        check(len(run.lines("broker connected")) == 1, "good: the log says the broker connected")
        check(not run.lines(good_file), "good: a password file of owner and group is not warned about (%s)"
              % run.lines(good_file))
        since = time.monotonic()
        check(run.end() == 0, "good: SIGTERM ends it with status 0")
        check(wait_for(lambda: sub.last("kelvane/good/gateway", since) == "offline", 5), "good: offline at the end")
        check(PASSWORD not in run.output(), "good: the password is not in the output")

        # A wrong password: the broker refuses it.
        # Each refused gateway connects through a relay of its own that counts its attempts.
        wrong_file = write(os.path.join(folder, "wrong-password"), WRONG + "\n", 0o600)
        relay = relay_to(port)
        run = Run(folder, "wrongpw", "mqtts://127.0.0.1:%d" % relay.port, ca, wrong_file, tcp_port, env)
        runs.append(run)
        refused_with_back_off(run, sub, relay, ("refused", "not authorised"), "wrong password")

        # A CA that did not sign the broker's certificate: the handshake fails.
        relay = relay_to(port)
        run = Run(folder, "rogueca", "mqtts://127.0.0.1:%d" % relay.port, rogue_ca, good_file, tcp_port, env)
        runs.append(run)
        refused_with_back_off(run, sub, relay, ("TLS", "certificate verify failed"), "another CA")

        # The right CA, but a certificate issued for another host.
        relay = relay_to(other_port)
        run = Run(folder, "otherhost", "mqtts://127.0.0.1:%d" % relay.port, ca, good_file, tcp_port, env)
        runs.append(run)
        refused_with_back_off(run, sub, relay, ("TLS", "not issued for 127.0.0.1"),
                              "a certificate for another host")

        # The password file missing, or unreadable by the gateway's user: one line naming the file.
        missing = os.path.join(folder, "no-such-password")
        unreadable_folder = os.path.join(folder, "other-user")
        os.mkdir(unreadable_folder)
        unreadable = write(os.path.join(unreadable_folder, "password"), PASSWORD + "\n", 0o600)
        as_user, unreadable_reason = None, "Permission denied"
        if os.geteuid() != 0:
            os.chmod(unreadable, 0)
        elif nobody_runs_gateway(folder, unreadable_folder):  # root reads every file: run as nobody
            as_user = pwd.getpwnam("nobody").pw_uid
        else:  # nobody cannot reach the program (a build under /root): a folder is unreadable too
            unreadable, unreadable_reason = unreadable_folder, "it is a directory"
        for what, path, reason, user in (("a missing", missing, "No such file or directory", None),
                                         ("an unreadable", unreadable, unreadable_reason, as_user)):
            run = Run(folder if user is None else unreadable_folder, "file" + what.split()[-1], url, ca, path, tcp_port, env,
                      user)
            runs.append(run)
            try:
                code = run.p.wait(15)
            except subprocess.TimeoutExpired:
                code = run.end()
            text = run.output().strip()
            check(code == 3, "%s password file: status 3 (%s)" % (what, code))
            check(len(text.splitlines()) == 1 and path in text and reason in text,
                  "%s password file: one line naming the file and why (%r)" % (what, text))
            check(PASSWORD not in text, "%s password file: no password in the output" % what)

        # A password file that every user can read: warned about, and still used.
        open_file = write(os.path.join(folder, "open-password"), PASSWORD + "\n", 0o644)
        run = Run(folder, "openpw", url, ca, open_file, tcp_port, env)
        runs.append(run)
        check(wait_for(lambda: sub.last("kelvane/openpw/tcp/5/availability") == "online", 20),
              "an open password file: still used, the unit is published")
        warned = run.lines(open_file, "0644")
        check(len(warned) == 1, "an open password file: one warning naming it and its mode (%s)"
              % (warned or run.output()[-600:]))
        check(PASSWORD not in run.output(), "an open password file: no password in the output")
        check(run.end() == 0, "an open password file: SIGTERM ends it with status 0")
    finally:
        for run in runs:
            if run.p.poll() is None:
                run.p.kill()
                run.p.wait()
        for relay in relays:
            relay.close()
        sub.stop()
        unit.stop()
        broker.terminate()
        broker.wait(10)
        log.close()
    if e2e.failures:
        for run in runs:
            print("--- %s:\n%s" % (run.site, run.output()[-1500:]))
        print("--- broker:\n" + open(broker_log, errors="replace").read()[-3000:])
    shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(e2e.failures))
    return 1 if e2e.failures else 0


if __name__ == "__main__":
    sys.exit(main())
