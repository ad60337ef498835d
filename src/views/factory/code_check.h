#pragma once
// The code field's text checked against the codes on a worker thread, so that the slow hash never
// holds up the window's ticks. One check runs at a time; a text asked for while one runs waits in a
// single slot, replacing a text that was still waiting there (its check is no longer wanted).
//
//     CodeCheck check(codes);
//     check.start("70321");                // returns at once
//     ... at a later tick:
//     if (auto done = check.finished()) {  // the newest finished verdict, handed out once
//         if (done->text == currentText) { show done->vendor, done->service }
//     }
#include "views/factory/factory_view.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kelvane::factory {

class CodeCheck {
  public:
    struct Verdict {
        std::string text;
        bool vendor = false;
        bool service = false; // never together with vendor: the vendor code takes precedence
    };

    explicit CodeCheck(const AccessCodes& codes);
    ~CodeCheck(); // lets a running check end, drops a waiting one

    void start(std::string text);
    std::optional<Verdict> finished();
    // Waits until no check is running or waiting, at most `timeout`; true when none is.
    bool waitIdle(std::chrono::milliseconds timeout);

  private:
    void run();

    const AccessCodes& codes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> waiting_;
    std::optional<std::string> running_;
    std::optional<Verdict> finished_;
    bool stopping_ = false;
    std::thread worker_; // started with the first check
};

} // namespace kelvane::factory
