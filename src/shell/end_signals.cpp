#include "shell/end_signals.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvane::shell {

#ifndef _WIN32
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end is what the handler sees; both ends stay open for the life of the process.
int gPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
}

} // namespace

EndSignals::EndSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their default actions
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char drained[16];
        while (::read(gPipe[0], drained, sizeof drained) > 0) {
        }
        if (quit_) {
            quit_();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kEndSignals) {
        ::sigaction(s, &action, nullptr);
    }
}

EndSignals::~EndSignals() {
    if (!notifier_) {
        return;
    }
    for (int s : kEndSignals) {
        ::signal(s, SIG_DFL);
    }
}
#else
// On Windows the console's and the session's end reach the window as its close.
EndSignals::EndSignals(std::function<void()> quit) : quit_(std::move(quit)) {}
EndSignals::~EndSignals() = default;
#endif

} // namespace kelvane::shell
