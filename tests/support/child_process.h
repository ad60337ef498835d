#pragma once
// A helper program that a test starts through QProcess ends with the test, however the test ends: a
// time limit's SIGKILL leaves no helper running. Call before start(), from the thread that starts it
// (the parent-death signal follows that thread).
//
//   QProcess p;
//   test::EndsWithTest(p);                      // or EndsWithTest(p, [] { ... more in the child ... })
//   p.start(program, args);
#include <QProcess>

#include <functional>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace kelvane::test {

// `alsoInChild` runs in the child after that, before exec (a resource limit, say).
inline void EndsWithTest([[maybe_unused]] QProcess& process, std::function<void()> alsoInChild = {}) {
#if defined(__linux__)
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, alsoInChild] {
        // In the child between fork and exec: if the test ended before the signal was asked for,
        // the child is already an orphan and goes at once.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
        if (alsoInChild) {
            alsoInChild();
        }
    });
#else
    if (alsoInChild) {
        process.setChildProcessModifier(alsoInChild);
    }
#endif
}

} // namespace kelvane::test
