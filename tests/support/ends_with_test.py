"""Helper processes of a test script end with it, however it ends: a time limit's SIGKILL of the
script leaves no simulator, broker, X server or program running.

    from ends_with_test import ends_with_test
    subprocess.Popen(argv, preexec_fn=ends_with_test)

The child asks for SIGKILL when the script's process ends (on Linux, the parent-death signal); it is
asked after any change of user that Popen makes, which would clear it. Start helpers from the main
thread: the signal follows the thread that started the child.
"""
import ctypes
import os
import signal

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_script = os.getpid()


def ends_with_test():
    """For Popen's preexec_fn: runs in the child before it starts the program."""
    if _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL) != 0 or os.getppid() != _script:
        os._exit(127)  # the script already ended: the child is an orphan
