#!/usr/bin/python3
"""Runs a program on a private X server with one screen of the given size, on Qt's X11 platform at
the given scale factor.

usage: on_screen.py WIDTHxHEIGHT SCALE PROGRAM [ARGS...]
needs: Xvfb
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from ends_with_test import ends_with_test  # noqa: E402


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    size, scale, program = sys.argv[1], sys.argv[2], sys.argv[3:]
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp",
                               "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL,
                              preexec_fn=ends_with_test)
    os.close(write)
    try:
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number.isdigit():
            print("Xvfb did not start", file=sys.stderr)
            return 1
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.update(DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=scale)
        return subprocess.run(program, env=env, preexec_fn=ends_with_test).returncode
    finally:
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    sys.exit(main())
