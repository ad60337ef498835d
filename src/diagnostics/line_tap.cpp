#include "diagnostics/line_tap.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace kelvane::diagnostics {
namespace {

// A purge reads at most this much first; whatever is beyond it goes unseen.
constexpr std::size_t kPurgeReadLimit = 4096;

void Append(std::vector<std::uint8_t>& into, std::size_t& length, std::span<const std::uint8_t> bytes) {
    const std::size_t room = kFrameByteLimit - std::min(into.size(), kFrameByteLimit);
    into.insert(into.end(), bytes.begin(),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
    length += bytes.size();
}

} // namespace

TapClock TapClock::System() {
    return {[] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                    .count();
            },
            [] {
                return std::chrono::duration<double, std::milli>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            }};
}

LineTap::LineTap(TapClock clock, std::size_t ringCapacity) : clock_(std::move(clock)), ring_(ringCapacity) {}

LineFrame LineTap::frame(Direction d, FrameOutcome o, FrameKind kind, std::span<const std::uint8_t> bytes,
                         std::size_t length, std::string text) const {
    LineFrame f;
    f.wallMs = clock_.wallMs();
    f.direction = d;
    f.outcome = o;
    f.kind = kind;
    f.length = length;
    f.bytes.assign(bytes.begin(),
                   bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kFrameByteLimit)));
    f.text = std::move(text);
    return f;
}

void LineTap::written(std::span<const std::uint8_t> bytes) {
    flushLate();
    if (open_) {
        // Another request went out before this one's outcome: its reply is no longer awaited.
        if (LineFrame* req = ring_.find(requestSeq_)) {
            req->outcome = FrameOutcome::Abandoned;
        }
        if (replyLength_ > 0) {
            ring_.push(frame(Direction::In, FrameOutcome::Abandoned, request_.kind, reply_, replyLength_,
                             DecodeReply(reply_, request_).text));
        }
        open_ = false;
    }
    request_ = DecodeRequest(bytes);
    requestSeq_ = ring_.push(
        frame(Direction::Out, FrameOutcome::Pending, request_.kind, bytes, bytes.size(), request_.text));
    ++counters_.requests;
    sentAt_ = clock_.monotonicMs();
    reply_.clear();
    replyLength_ = 0;
    open_ = true;
    if (sentListener_) {
        sentListener_();
    }
}

void LineTap::received(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    if (open_) {
        Append(reply_, replyLength_, bytes);
        return;
    }
    if (lateLength_ == 0) {
        lateWall_ = clock_.wallMs();
    }
    Append(late_, lateLength_, bytes);
}

void LineTap::purged(std::span<const std::uint8_t> bytes) {
    flushLate();
    if (bytes.empty()) {
        return;
    }
    counters_.purgedBytes += bytes.size();
    ring_.push(frame(Direction::In, FrameOutcome::Purged, FrameKind::Other, bytes, bytes.size(),
                     "discarded unread, " + std::to_string(bytes.size()) + " bytes"));
}

void LineTap::judged(link::Outcome outcome) {
    switch (outcome) {
    case link::Outcome::Good:
        end(End::Good);
        return;
    case link::Outcome::BadHeader:
        end(End::BadHeader);
        return;
    case link::Outcome::BadCrc:
        end(End::BadCrc);
        return;
    case link::Outcome::Incomplete:
        return;
    }
}

void LineTap::timedOut() {
    end(End::Timeout);
}

void LineTap::end(End how) {
    if (!open_) {
        // A later judgement of an exchange that has already ended (an owner that waits on after a bad
        // CRC): not counted again; bytes that came meanwhile are shown.
        flushLate();
        return;
    }
    open_ = false;
    FrameOutcome outcome = FrameOutcome::Timeout;
    switch (how) {
    case End::Good:
        outcome = FrameOutcome::Good;
        ++counters_.good;
        roundTrips_.push_back(clock_.monotonicMs() - sentAt_);
        if (roundTrips_.size() > kRoundTripWindow) {
            roundTrips_.pop_front();
        }
        break;
    case End::BadHeader:
        outcome = FrameOutcome::BadHeader;
        ++counters_.badHeader;
        break;
    case End::BadCrc:
        outcome = FrameOutcome::BadCrc;
        ++counters_.badCrc;
        break;
    case End::Timeout:
        if (IsExceptionReply(reply_, request_.address, request_.function)) {
            outcome = FrameOutcome::Exception;
            ++counters_.exceptions;
        } else {
            ++counters_.timeouts;
        }
        break;
    }
    if (LineFrame* req = ring_.find(requestSeq_)) {
        req->outcome = outcome;
    }
    ring_.push(frame(Direction::In, outcome, request_.kind, reply_, replyLength_,
                     DecodeReply(reply_, request_).text));
}

void LineTap::flushLate() {
    if (lateLength_ == 0) {
        return;
    }
    LineFrame f = frame(Direction::In, FrameOutcome::Unexpected, FrameKind::Other, late_, lateLength_,
                        "after the exchange ended");
    f.wallMs = lateWall_;
    ring_.push(std::move(f));
    late_.clear();
    lateLength_ = 0;
}

void LineTap::resetCounters() {
    counters_ = {};
    roundTrips_.clear();
}

std::optional<double> LineTap::lastRoundTripMs() const {
    if (roundTrips_.empty()) {
        return std::nullopt;
    }
    return roundTrips_.back();
}

std::optional<double> LineTap::medianRoundTripMs() const {
    if (roundTrips_.empty()) {
        return std::nullopt;
    }
    std::vector<double> sorted(roundTrips_.begin(), roundTrips_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

void TappedPort::write(std::span<const std::uint8_t> bytes) {
    tap_.written(bytes);
    inner_.write(bytes);
}

std::size_t TappedPort::read(std::span<std::uint8_t> into) {
    const std::size_t got = inner_.read(into);
    tap_.received(into.first(std::min(got, into.size())));
    return got;
}

// The line itself says what its purge threw away, so that the monitor can show it: a read before
// the purge would make a network line take in the reply to the request just written and lose it.
void TappedPort::purgeInput() {
    std::array<std::uint8_t, kPurgeReadLimit> seen{};
    purgeInputInto(seen);
}

std::size_t TappedPort::purgeInputInto(std::span<std::uint8_t> into) {
    const std::size_t got = std::min(inner_.purgeInputInto(into), into.size());
    tap_.purged(into.first(got));
    return got;
}

void ObservedOwner::onGood() {
    tap_.judged(link::Outcome::Good);
    inner_.onGood();
}
void ObservedOwner::onBadHeader() {
    tap_.judged(link::Outcome::BadHeader);
    inner_.onBadHeader();
}
void ObservedOwner::onBadCrc() {
    tap_.judged(link::Outcome::BadCrc);
    inner_.onBadCrc();
}
void ObservedOwner::onTimeout() {
    tap_.timedOut();
    inner_.onTimeout();
}

ObservedOwners::ObservedOwners(const link::TransactionEngine::Owners& owners, LineTap& tap) {
    auto wrap = [&tap](std::optional<ObservedOwner>& slot, link::TransactionOwner* owner) {
        if (owner != nullptr) {
            slot.emplace(*owner, tap);
        }
    };
    wrap(configuration_, owners.configuration);
    wrap(command_, owners.command);
    wrap(poll_, owners.poll);
    wrap(fanCurve_, owners.fanCurve);
}

link::TransactionEngine::Owners ObservedOwners::owners() {
    auto ptr = [](std::optional<ObservedOwner>& o) -> link::TransactionOwner* { return o ? &*o : nullptr; };
    return {ptr(configuration_), ptr(command_), ptr(poll_), ptr(fanCurve_)};
}

} // namespace kelvane::diagnostics
