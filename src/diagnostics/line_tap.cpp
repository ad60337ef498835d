/*
 * Watches the engine's port and its judgements and turns them into frames in a ring, counters and
 * round-trip times. TappedPort reports each write, read and purge to the LineTap, and
 * ObservedOwner reports each outcome before the wrapped owner sees it. written opens an exchange
 * by pushing its request as Pending; received collects reply bytes while it is open and late bytes
 * otherwise; end closes it by settling the request's outcome and pushing the collected reply. Late
 * bytes are held and pushed as one Unexpected frame at the next write, purge, flood or repeated
 * judgement.
 */
#include "diagnostics/line_tap.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace kelvane::diagnostics {
namespace {

// A purge reads at most this much first; whatever is beyond it goes unseen.
constexpr std::size_t kPurgeReadLimit = 4096;

// Keeps bytes up to kFrameByteLimit but counts them all: with 2,000 kept, a 100-byte read keeps 48
// more and adds 100 to length.
void Append(std::vector<std::uint8_t>& into, std::size_t& length, std::span<const std::uint8_t> bytes) {
    const std::size_t room = kFrameByteLimit - std::min(into.size(), kFrameByteLimit);
    into.insert(into.end(), bytes.begin(),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
    length += bytes.size();
}

} // namespace

TapClock TapClock::System() {
    // The wall clock stamps frames; round trips use the steady clock, which a change of the system
    // time does not move.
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

LineFrame LineTap::frame(Direction d, FrameOutcome o, FrameKind kind, FrameSource source,
                         std::span<const std::uint8_t> bytes, std::size_t length) const {
    LineFrame f;
    f.wallMs = clock_.wallMs();
    f.direction = d;
    f.outcome = o;
    f.kind = kind;
    f.source = source;
    f.length = length;
    // Only a view of the caller's bytes; the ring copies them when the frame is pushed.
    f.bytes = bytes;
    return f;
}

// The bytes read for the current exchange, named by its request.
LineFrame LineTap::reply(FrameOutcome o) const {
    // Carries the request's kind and head so that the reply is named by the request it answers.
    LineFrame f = frame(Direction::In, o, request_.kind, FrameSource::Reply, reply_, replyLength_);
    f.request = requestHead_;
    return f;
}

void LineTap::written(std::span<const std::uint8_t> bytes) {
    // Late bytes pending from before are pushed first, so they appear ahead of this request.
    flushLate();
    if (open_) {
        // Another request went out before this one's outcome: its reply is no longer awaited.
        ring_.setOutcome(requestSeq_, FrameOutcome::Abandoned);
        if (replyLength_ > 0) {
            ring_.push(reply(FrameOutcome::Abandoned));
        }
        open_ = false;
    }
    request_ = ClassifyRequest(bytes);
    requestHead_ = RequestHead::Of(bytes);
    requestSeq_ = ring_.push(frame(Direction::Out, FrameOutcome::Pending, request_.kind, FrameSource::Request,
                                   bytes, bytes.size()));
    ++counters_.requests;
    // sentAt_ is taken after the push, so the round trip does not include the tap's own work.
    sentAt_ = clock_.monotonicMs();
    reply_.clear();
    replyLength_ = 0;
    open_ = true;
    // Called last, once the new exchange is open.
    if (sentListener_) {
        sentListener_();
    }
}

void LineTap::received(std::span<const std::uint8_t> bytes) {
    // An empty read changes nothing and does not stamp lateWall_.
    if (bytes.empty()) {
        return;
    }
    if (open_) {
        Append(reply_, replyLength_, bytes);
        return;
    }
    if (lateLength_ == 0) {
        // Late bytes take the time of their first arrival, used as the frame's time when flushed.
        lateWall_ = clock_.wallMs();
    }
    Append(late_, lateLength_, bytes);
}

void LineTap::purged(std::span<const std::uint8_t> bytes) {
    flushLate();
    // Late bytes are flushed even when the purge found nothing.
    if (bytes.empty()) {
        return;
    }
    counters_.purgedBytes += bytes.size();
    ring_.push(frame(Direction::In, FrameOutcome::Purged, FrameKind::Other, FrameSource::Purge, bytes,
                     bytes.size()));
}

void LineTap::flooded(std::span<const std::uint8_t> sample) {
    flushLate();
    // Pushed even with an empty sample; no counter is raised.
    ring_.push(frame(Direction::In, FrameOutcome::Flood, FrameKind::Other, FrameSource::Purge, sample,
                     sample.size()));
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
        // The reply is not complete yet: the exchange stays open and further bytes keep joining
        // it.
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
        // Only good exchanges give a round trip, stored at count modulo 100, so the 105th
        // overwrites slot 4.
        roundTrips_[roundTripCount_++ % kRoundTripWindow] = clock_.monotonicMs() - sentAt_;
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
        // An exception reply is only checked on timeout, since the engine waits it out instead of
        // judging it.
        if (IsExceptionReply(reply_, request_.address, request_.function)) {
            outcome = FrameOutcome::Exception;
            ++counters_.exceptions;
        } else {
            ++counters_.timeouts;
        }
        break;
    }
    ring_.setOutcome(requestSeq_, outcome);
    // The reply is pushed even when nothing arrived, as a frame of length 0 that still names its
    // request.
    ring_.push(reply(outcome));
}

void LineTap::flushLate() {
    if (lateLength_ == 0) {
        return;
    }
    LineFrame f = frame(Direction::In, FrameOutcome::Unexpected, FrameKind::Other, FrameSource::Late, late_,
                        lateLength_);
    f.wallMs = lateWall_;
    ring_.push(f);
    late_.clear();
    lateLength_ = 0;
}

void LineTap::resetCounters() {
    counters_ = {};
    // The ring keeps its frames.
    roundTripCount_ = 0;
}

std::optional<double> LineTap::lastRoundTripMs() const {
    if (roundTripCount_ == 0) {
        return std::nullopt;
    }
    // The newest entry sits at (count - 1) modulo the window.
    return roundTrips_[(roundTripCount_ - 1) % kRoundTripWindow];
}

std::optional<double> LineTap::medianRoundTripMs() const {
    if (roundTripCount_ == 0) {
        return std::nullopt;
    }
    // Only the first min(count, 100) entries hold values; e.g. 3, 1, 2, 5 sort to 1, 2, 3, 5,
    // giving (2 + 3) / 2 = 2.5.
    std::vector<double> sorted(roundTrips_.begin(),
                               roundTrips_.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(roundTripCount_, kRoundTripWindow)));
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
    // The count is clamped to the buffer, so the tap never reads past what was given.
    tap_.received(into.first(std::min(got, into.size())));
    return got;
}

// The line itself says what its purge threw away, so that the monitor can show it: a read before
// the purge would make a network line take in the reply to the request just written and lose it.
void TappedPort::purgeInput() {
    std::array<std::uint8_t, kPurgeReadLimit> seen; // only what the line fills is looked at
    purgeInputInto(seen);
}

std::size_t TappedPort::purgeInputInto(std::span<std::uint8_t> into) {
    // The same clamp; the tap sees only the bytes the inner port filled.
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
    // The wrappers hold references to the owners and the tap, and owners() hands out pointers into
    // this object, so it must outlive any engine given them.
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
    // Owners that were null stay null.
    auto ptr = [](std::optional<ObservedOwner>& o) -> link::TransactionOwner* { return o ? &*o : nullptr; };
    return {ptr(configuration_), ptr(command_), ptr(poll_), ptr(fanCurve_)};
}

} // namespace kelvane::diagnostics
