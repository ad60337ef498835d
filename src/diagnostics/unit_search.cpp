/*
 * Searches a range of addresses for units by asking each, at each baud rate in turn, for its
 * firmware version and collecting those that give a good reply. The runner calls tick()
 * repeatedly, and msToNextStep() says when to call again. Each tick sets the baud rate if it is
 * not set yet, sends one request, or gathers the reply bytes and checks them. next() moves the
 * search on, first through the addresses and then to the next baud rate. send() arms a deadline
 * from TimeoutMs, and an address that stays silent is left once that deadline has passed.
 */
#include "diagnostics/unit_search.h"

#include "device/unit_replies.h"
#include "link/frames.h"

#include <algorithm>
#include <array>

namespace kelvane::diagnostics {
namespace {

// Cap on the reply bytes kept for one request, so a line that keeps talking cannot grow rx_
// without limit.
constexpr std::size_t kReplyBound = 1024;

// The firmware text: the reply's data bytes as single-byte characters, up to the first NUL,
// blanks trimmed.
std::string FirmwareText(std::span<const std::uint8_t> reply) {
    // reply[2] is the data byte count and the data starts at offset 3; both are bounded by the
    // reply's real size, so a short or truncated reply yields fewer bytes, or none.
    const std::size_t count = reply.size() > 2 ? reply[2] : 0;
    std::string bytes = device::UpToNul(reply.subspan(std::min<std::size_t>(3, reply.size()))
                                            .first(std::min(count, reply.size() > 3 ? reply.size() - 3 : 0)));
    // This runs after UpToNul, so a NUL has already ended the text; only the other control bytes
    // are turned into dots.
    for (char& c : bytes) {
        if (static_cast<std::uint8_t>(c) < 0x20) {
            c = '.';
        }
    }
    const std::string text = device::Latin1ToUtf8(bytes);
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // Only spaces are trimmed: "  V1.2 " gives "V1.2", and a text of spaces alone gives "".
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

// Out-of-range limits are pulled into 1..247 and last is never below first: first 300 and last 5
// both become 247. With no baud rates the search is done at once.
UnitSearch::UnitSearch(SearchLine& line, Range range) : line_(line), range_(std::move(range)) {
    range_.first = std::clamp(range_.first, 1, 247);
    range_.last = std::clamp(range_.last, range_.first, 247);
    if (range_.bauds.empty()) {
        done_ = true;
    }
    address_ = range_.first;
    // For 1..247 at two rates this is 247 * 2 = 494, the value tried() reaches at the end.
    total_ = (range_.last - range_.first + 1) * static_cast<int>(range_.bauds.size());
}

int UnitSearch::TimeoutMs(int baud, int replyWaitMs) {
    // 8 request bytes and a 23-byte reply, ten bits a character.
    constexpr int kBits = (8 + 23) * 10;
    // The wire time is rounded up: at 9600 baud, 310 bits take (310000 + 9599) / 9600 = 33 ms, so
    // the wait is 100 + 33 = 133 ms; at 19200 baud it is 117 ms.
    return replyWaitMs + (kBits * 1000 + baud - 1) / std::max(baud, 1);
}

int UnitSearch::currentBaud() const {
    return baudIndex_ < range_.bauds.size() ? range_.bauds[baudIndex_] : 0;
}

void UnitSearch::tick(std::int64_t nowMs) {
    if (done_) {
        return;
    }
    if (!baudSet_) {
        baudSet_ = true;
        if (!line_.setBaudRate(currentBaud())) {
            // A rate the line refuses is skipped.
            tried_ += range_.last - range_.first + 1;
            ++baudIndex_;
            baudSet_ = false;
            done_ = baudIndex_ >= range_.bauds.size();
            return;
        }
    }
    if (!sent_) {
        send(nowMs);
        return;
    }
    const std::size_t queued = line_.queryInput();
    // Reads only what is queued, and no more than the room left under kReplyBound.
    if (queued > 0 && rx_.size() < kReplyBound) {
        std::array<std::uint8_t, kReplyBound> buf{};
        const std::size_t got =
            line_.read({buf.data(), std::min({queued, buf.size(), kReplyBound - rx_.size()})});
        rx_.insert(rx_.end(), buf.begin(),
                   buf.begin() + static_cast<std::ptrdiff_t>(std::min(got, buf.size())));
    }
    const link::TransactionInfo& info = link::Info(link::TransactionId::FirmwareVersion);
    const link::Outcome outcome =
        link::CheckResponse(rx_, static_cast<std::uint8_t>(address_),
                            static_cast<std::uint8_t>(info.function), info.expectedLength, info.rule);
    if (outcome == link::Outcome::Good) {
        found_.push_back({address_, currentBaud(), FirmwareText(rx_)});
        next(); // the next request waits for the next step: the line falls silent between frames
        return;
    }
    // Any outcome short of Good keeps waiting, since more bytes may still complete the reply,
    // until the deadline passes.
    if (nowMs >= deadline_) {
        next();
        // When next() has moved on to a new baud rate, baudSet_ is false, and the request waits
        // for the next tick so the rate is set first.
        if (!done_ && baudSet_) {
            send(nowMs); // nothing came for the whole wait: the line is silent already
        }
    }
}

int UnitSearch::msToNextStep(std::int64_t nowMs) const {
    if (done_ || !sent_) {
        return kSearchTickMs;
    }
    // The runner is woken at the deadline or within kSearchTickMs: 4 ms before the deadline this
    // gives 4, past it 0, and 133 ms before it 10.
    return static_cast<int>(std::clamp<std::int64_t>(deadline_ - nowMs, 0, kSearchTickMs));
}

void UnitSearch::send(std::int64_t nowMs) {
    const link::Request r =
        link::BuildRead(static_cast<std::uint8_t>(address_), link::TransactionId::FirmwareVersion);
    // Stale bytes are dropped before the request goes out, so rx_ can only hold the reply to this
    // request.
    line_.purgeInput();
    line_.write(r.view());
    rx_.clear();
    deadline_ = nowMs + TimeoutMs(currentBaud(), range_.replyWaitMs);
    sent_ = true;
}

// Addresses advance first; after the last address the search goes back to the first address at the
// next baud rate. Once no rate is left, leftover input is purged and the search is done.
void UnitSearch::next() {
    sent_ = false;
    ++tried_;
    if (address_ < range_.last) {
        ++address_;
        return;
    }
    address_ = range_.first;
    ++baudIndex_;
    baudSet_ = false;
    if (baudIndex_ >= range_.bauds.size()) {
        line_.purgeInput();
        done_ = true;
    }
}

} // namespace kelvane::diagnostics
