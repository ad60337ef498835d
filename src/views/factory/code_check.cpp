/*
 * Checks the code field's text on one worker thread, started by the first start() and joined by
 * the destructor. start() fills the single waiting slot under the mutex and wakes the worker;
 * run() moves that text to running_, checks it with the lock released, then leaves the verdict in
 * finished_, which finished() hands out once, and wakes waitIdle().
 */
#include "views/factory/code_check.h"

#include <exception>
#include <utility>

namespace kelvane::factory {

CodeCheck::CodeCheck(const AccessCodes& codes) : codes_(codes) {}

CodeCheck::~CodeCheck() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.reset();
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CodeCheck::start(std::string text) {
    {
        std::lock_guard lock(mutex_);
        if (running_ == text) {
            waiting_.reset(); // the running check already answers for this text
        } else {
            waiting_ = std::move(text);
        }
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
}

std::optional<CodeCheck::Verdict> CodeCheck::finished() {
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, std::nullopt);
}

bool CodeCheck::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return !running_ && !waiting_; });
}

void CodeCheck::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (stopping_) {
            return;
        }
        running_ = std::exchange(waiting_, std::nullopt);
        const std::string text = *running_;
        // Releasing the lock during the slow hash keeps start() and finished() from blocking,
        // while running_ still names the text being checked.
        lock.unlock();
        Verdict verdict{text, false, false};
        try {
            verdict.vendor = codes_.isVendorCode(text);
            // The && skips the second slow hash when the vendor code already matched.
            verdict.service = !verdict.vendor && codes_.isServiceCode(text);
        } catch (const std::exception&) {
            verdict = {text, false, false}; // a hash that cannot be made matches nothing
        }
        lock.lock();
        finished_ = std::move(verdict);
        running_.reset();
        idle_.notify_all();
    }
}

} // namespace kelvane::factory
