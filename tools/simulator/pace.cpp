/*
 * Keeps two wire-time schedules. Incoming bytes are queued with the instant each finishes crossing
 * the wire and handed out once that instant has passed. Outgoing bytes are written only when their
 * own wire time has run out. Both schedules chain each byte to the one before it, so a late call
 * catches up instead of pushing later bytes back.
 */
#include "pace.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kelvane::sim {

// A negative baud turns pacing off, like 0. One byte is ten bit times, 10,000,000,000 ns / baud:
// 9600 baud gives 1,041,666 ns, about 1.04 ms.
WirePace::WirePace(int baud) : baud_(std::max(baud, 0)) {
    if (baud_ > 0) {
        byteTime_ =
            std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud_));
    }
}

void WirePace::receive(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    for (const std::uint8_t b : bytes) {
        // A byte starts at now or when the previous one is through, whichever is later; three
        // bytes received at now on an idle line arrive at now plus one, two and three byte times.
        rxFree_ = std::max(rxFree_, now) + byteTime_;
        incoming_.emplace_back(rxFree_, b);
    }
}

std::vector<std::uint8_t> WirePace::arrived(Clock::time_point now, Clock::time_point& lastAt) {
    std::vector<std::uint8_t> out;
    // lastAt is left unchanged when nothing has arrived.
    while (!incoming_.empty() && incoming_.front().first <= now) {
        lastAt = incoming_.front().first;
        out.push_back(incoming_.front().second);
        incoming_.pop_front();
    }
    return out;
}

std::optional<WirePace::Clock::time_point> WirePace::nextArrival() const {
    if (incoming_.empty()) {
        return std::nullopt;
    }
    return incoming_.front().first;
}

WirePace::Clock::time_point WirePace::nextSent(Clock::time_point start) const {
    // With pacing off, byteTime_ is zero, so this is just the later of start and txFree_.
    return std::max(start, txFree_) + byteTime_;
}

std::size_t WirePace::send(int fd, std::span<const std::uint8_t> bytes, Clock::time_point start,
                           Clock::time_point now) {
    // Unpaced: a single write of everything, with a failed write counting as zero bytes.
    if (!on()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // The bytes that have had their time on the wire by now go out together, each one's departure
    // counted from the one before, not from when this call came.
    std::size_t due = 0;
    // The schedule is worked on a copy; txFree_ advances only for bytes the descriptor actually
    // takes, so a refused or short write leaves the rest timed as before.
    Clock::time_point free = txFree_;
    while (due < bytes.size()) {
        const Clock::time_point done = std::max(start, free) + byteTime_;
        if (done > now) {
            break;
        }
        free = done;
        ++due;
    }
    if (due == 0) {
        return 0;
    }
    ssize_t n = 0;
    do {
        // Only the due prefix is written; EINTR retries, while EAGAIN or any other error returns
        // 0.
        n = write(fd, bytes.data(), due);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return 0;
    }
    // A short write: only the bytes taken have left.
    const auto written = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < written; ++i) {
        txFree_ = std::max(start, txFree_) + byteTime_;
    }
    return written;
}

} // namespace kelvane::sim
