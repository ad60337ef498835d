#pragma once
// The signals that ask a program to end (SIGTERM from the session or systemd, SIGINT from Ctrl+C in
// its terminal, SIGHUP when that terminal closes) end the window as Quit does: the recording closed,
// the port and its locks released. The signal only writes a byte into a pipe; the window's thread
// reads it from its message loop and quits there, never inside the signal handler.
//
//   EndSignals ends([&window] { window.Button2Click(); });   // for as long as the window lives
#include <functional>
#include <memory>

class QSocketNotifier;

namespace kelvane::shell {

class EndSignals {
  public:
    // One watcher at a time in a process; a second one takes the signals over.
    explicit EndSignals(std::function<void()> quit);
    ~EndSignals(); // the signals' default actions again
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  private:
    std::function<void()> quit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvane::shell
