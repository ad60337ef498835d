#pragma once
// A helper program that a test starts through QProcess ends with the test, however the test ends: a
// time limit's SIGKILL leaves no helper running. Call before start(), from the thread that starts it
// (the parent-death signal follows that thread).
//
//   QProcess p;
//   test::EndsWithTest(p);
//   p.start(program, args);
#include <QProcess>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace kelvane::test {

inline void EndsWithTest([[maybe_unused]] QProcess& process) {
#if defined(__linux__)
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // In the child between fork and exec: if the test ended before the signal was asked for,
        // the child is already an orphan and goes at once.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
    });
#endif
}

} // namespace kelvane::test
