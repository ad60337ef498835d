// The frame ring: what the monitor shows and saves for every kind of frame, the wrap with its
// sequence numbers, frames that have left, the bytes of every frame through the store's growth and
// wrap, and no allocation per frame once the ring has grown.
#include "diagnostics/every_frame.h"
#include "diagnostics/frame_ring.h"
#include "diagnostics/line_tap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
#include <set>

// Every allocation of this program is counted.
namespace {
// Counts every call of the replaced global operator new across all threads; a test reads it before
// and after a stretch of work.
std::atomic<std::size_t> gAllocations{0};
}
// A zero-size request is passed to malloc as one byte, so a null return always means failure and
// becomes bad_alloc.
void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kelvane::test {
namespace {

using diagnostics::FrameOutcome;
using diagnostics::FrameRing;
using diagnostics::LineFrame;
using every_frame::Bytes;

// Both clocks read the caller's counter by reference, as integer wall milliseconds and as a
// double, so now must outlive the tap and a test moves time by changing it.
diagnostics::LineTap TapAt(std::int64_t& now, std::size_t capacity = diagnostics::kRingCapacity) {
    return diagnostics::LineTap({[&now] { return now; }, [&now] { return double(now); }}, capacity);
}

// The frame's lines are those the monitor wrote for the frame of that sequence number.
void ExpectWritten(const LineFrame& f) {
    // Built once for the whole run and indexed by sequence number.
    static const std::vector<every_frame::Written> expected = every_frame::Expected();
    ASSERT_LT(f.seq, expected.size());
    const every_frame::Written& w = expected[f.seq];
    // Expected lines are stored without their time; it is rebuilt from the session start plus the
    // frame's offset and put in front.
    const std::string time = diagnostics::TimeText(every_frame::kStartMs + w.afterMs);
    EXPECT_EQ(diagnostics::FrameTextLine(f), time + w.line) << "frame " << f.seq;
    EXPECT_EQ(diagnostics::FrameCsvLine(f), time + w.csv) << "frame " << f.seq;
}

// With the default capacity the ring keeps the whole session, so each frame's number equals its
// index; the sets then show that the session reaches every outcome and every kind.
TEST(FrameRing, EveryKindAndOutcomeReadsAsTheMonitorWritesIt) {
    std::int64_t now = every_frame::kStartMs;
    diagnostics::LineTap tap = TapAt(now);
    every_frame::Play(tap, now);

    const FrameRing& ring = tap.ring();
    ASSERT_EQ(ring.size(), every_frame::Expected().size());
    std::set<FrameOutcome> outcomes;
    std::set<diagnostics::FrameKind> kinds;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const LineFrame f = ring.at(i);
        EXPECT_EQ(f.seq, i);
        ExpectWritten(f);
        outcomes.insert(f.outcome);
        kinds.insert(f.kind);
    }
    EXPECT_EQ(outcomes.size(), std::size_t{diagnostics::kFrameOutcomeCount})
        << "the session has every outcome";
    EXPECT_EQ(kinds.size(), std::size_t{diagnostics::kFrameKindCount}) << "and every kind";
    EXPECT_EQ(tap.counters().purgedBytes, 3003u);
}

// Rings smaller than the session: the last frames, numbered on across the wrap, each named and
// written as in a ring that holds them all, also a reply whose request has left.
TEST(FrameRing, SmallRingsKeepTheLastFramesWithTheirNamesAndNumbers) {
    const std::size_t total = every_frame::Expected().size();
    // Capacities from one up to just past the session's length, so the ring wraps many times,
    // drops a single frame, or keeps them all.
    for (std::size_t capacity :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, total - 1, total, total + 1}) {
        SCOPED_TRACE(capacity);
        std::int64_t now = every_frame::kStartMs;
        diagnostics::LineTap tap = TapAt(now, capacity);
        every_frame::Play(tap, now);
        FrameRing& ring = tap.ring();
        // Numbering goes on across the wrap: with capacity 3 the ring holds frames total-3 to
        // total-1 and nextSeq is still total.
        ASSERT_EQ(ring.size(), std::min(capacity, total));
        EXPECT_EQ(ring.nextSeq(), total);
        EXPECT_EQ(ring.firstSeq(), total - ring.size());
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const LineFrame f = ring.at(i);
            EXPECT_EQ(f.seq, ring.firstSeq() + i);
            ExpectWritten(f);
            const std::optional<LineFrame> found = ring.find(f.seq);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->text(), f.text());
        }
        // Past the held range, at throws and find gives nothing for the next number not yet
        // pushed.
        EXPECT_THROW(ring.at(ring.size()), std::out_of_range);
        EXPECT_FALSE(ring.find(ring.nextSeq()).has_value());
        if (ring.firstSeq() > 0) {
            EXPECT_FALSE(ring.find(ring.firstSeq() - 1).has_value()) << "a frame that has left";
            // Settling a number that has left reports false.
            EXPECT_FALSE(ring.setOutcome(ring.firstSeq() - 1, FrameOutcome::Good));
        }
    }
}

TEST(FrameRing, OutcomeSettlesInPlaceWhileTheFrameIsHeld) {
    // Only kind, bytes and length are set; the defaults must give an outbound request whose text
    // is decoded from its bytes.
    FrameRing ring(3);
    const Bytes request = every_frame::Of(link::BuildRead(1, link::TransactionId::PollStep4));
    LineFrame f;
    f.kind = diagnostics::FrameKind::Poll;
    f.bytes = request;
    f.length = request.size();
    const std::uint64_t seq = ring.push(f);
    // The outcome is changed in place on the held frame found by its number.
    EXPECT_TRUE(ring.setOutcome(seq, FrameOutcome::Timeout));
    const LineFrame settled = *ring.find(seq);
    EXPECT_EQ(settled.outcome, FrameOutcome::Timeout);
    EXPECT_EQ(settled.source, diagnostics::FrameSource::Request);
    EXPECT_EQ(settled.kind, diagnostics::FrameKind::Poll);
    EXPECT_EQ(settled.direction, diagnostics::Direction::Out);
    EXPECT_EQ(settled.text(), "poll step 4, holding 41-43");
    EXPECT_EQ(Bytes(settled.bytes.begin(), settled.bytes.end()), request);

    // Three more frames push the request out of a ring of three.
    for (int i = 0; i < 3; ++i) {
        ring.push(LineFrame{});
    }
    EXPECT_FALSE(ring.find(seq).has_value());
    EXPECT_FALSE(ring.setOutcome(seq, FrameOutcome::Good));
    // The failed setOutcome on a number that has left touched none of the frames still held, so
    // all stay Pending.
    for (std::size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring.at(i).outcome, FrameOutcome::Pending) << "another frame was changed";
    }
}

// Each byte depends on both the frame's number and its position, truncated to eight bits, so bytes
// taken from another frame or shifted would show up.
std::uint8_t Pattern(std::uint64_t seq, std::size_t at) {
    return static_cast<std::uint8_t>(seq * 131 + at * 7 + 1);
}

// Frames of every length from none to beyond the byte limit, through rings of several sizes, with
// clears: every frame held keeps its own bytes and length.
TEST(FrameRing, BytesOfEveryFrameSurviveWrapBlockReuseAndClear) {
    // Fixed seed so every run pushes the same lengths.
    std::mt19937 random(12);
    for (std::size_t capacity : {1, 3, 64, 1000}) {
        SCOPED_TRACE(capacity);
        FrameRing ring(capacity);
        // Mirrors what the ring should hold, dropping the oldest entry once it exceeds the
        // capacity.
        std::deque<std::pair<std::uint64_t, std::size_t>> model; // seq, length
        Bytes bytes;
        for (int n = 0; n < 6000; ++n) {
            const auto pick = random() % 100;
            // About one frame in ten is empty, most are short, and one in twenty may reach up to
            // 2999 bytes.
            const std::size_t length = pick < 10   ? 0
                                       : pick < 80 ? random() % 80
                                       : pick < 95 ? random() % 300
                                                   : random() % 3000;
            bytes.resize(length);
            // The number is taken before the push so the pattern uses the one push will assign,
            // which the assert then confirms.
            const std::uint64_t seq = ring.nextSeq();
            for (std::size_t j = 0; j < length; ++j) {
                bytes[j] = Pattern(seq, j);
            }
            LineFrame f;
            f.direction = diagnostics::Direction::In;
            f.bytes = bytes;
            f.length = length;
            ASSERT_EQ(ring.push(f), seq);
            model.emplace_back(seq, length);
            if (model.size() > capacity) {
                model.pop_front();
            }
            // Clears after pushes 1500, 3000, 4500 and 6000 empty both ring and model; after each,
            // firstSeq equals nextSeq.
            if (n % 1500 == 1499) {
                ring.clear();
                model.clear();
                EXPECT_EQ(ring.firstSeq(), ring.nextSeq());
            }
            // Every thirteenth push and the last check all held frames; the rest check only the
            // newest two.
            const bool all = n % 13 == 0 || n == 5999;
            ASSERT_EQ(ring.size(), model.size());
            // Subtracting at most the model's size keeps the start index from wrapping below zero
            // when fewer than two frames are held.
            for (std::size_t i = all ? 0 : model.size() - std::min<std::size_t>(model.size(), 2);
                 i < model.size(); ++i) {
                const LineFrame held = ring.at(i);
                ASSERT_EQ(held.seq, model[i].first);
                ASSERT_EQ(held.length, model[i].second);
                // Stored bytes stop at the byte limit while length keeps the frame's full size.
                ASSERT_EQ(held.bytes.size(), std::min(model[i].second, diagnostics::kFrameByteLimit));
                std::size_t j = 0;
                while (j < held.bytes.size() && held.bytes[j] == Pattern(held.seq, j)) {
                    ++j;
                }
                ASSERT_EQ(j, held.bytes.size()) << "frame " << held.seq << " differs at byte " << j;
            }
        }
    }
}

// Once the ring is full and its store has grown, the tap and the ring allocate nothing for a frame,
// whatever the exchange's outcome.
TEST(FrameRing, NoAllocationPerFrameOnceGrown) {
    // The first 2000 cycles fill the 500-frame ring and grow its store; allocations are then
    // counted over 2000 more cycles, which must add none.
    std::int64_t now = every_frame::kStartMs;
    diagnostics::LineTap tap = TapAt(now, 500);
    const Bytes request = every_frame::Of(link::BuildRead(1, link::TransactionId::PollStep6));
    const Bytes good = WithCrc(Bytes(73, 0x11));
    const Bytes exception = WithCrc({0x01, 0x84, 0x02});
    const Bytes stray{0xEE};
    // Each cycle moves the clock 10 ms and writes the request, then plays one of five reply shapes
    // in turn.
    auto cycle = [&](int i) {
        now += 10;
        tap.written(request);
        switch (i % 5) {
        case 0:
        case 1:
            tap.received(good);
            tap.judged(link::Outcome::Good);
            break;
        case 2:
            // Exception bytes arrive but the exchange still ends by timeout.
            tap.received(exception);
            tap.timedOut();
            break;
        case 3:
            // Twenty bytes judged as a bad CRC, then ten more that arrive after the verdict and
            // one stray byte purged.
            tap.received({good.data(), 20});
            tap.judged(link::Outcome::BadCrc);
            tap.received({good.data() + 20, 10}); // late
            tap.purged(stray);
            break;
        case 4:
            tap.received({good.data(), 5});
            break; // abandoned by the next request
        }
    };
    for (int i = 0; i < 2000; ++i) {
        cycle(i);
    }
    ASSERT_EQ(tap.ring().size(), 500u);
    const std::size_t before = gAllocations.load();
    for (int i = 0; i < 2000; ++i) {
        cycle(i);
    }
    EXPECT_EQ(gAllocations.load() - before, 0u);
    // One request is counted per cycle, across both passes.
    EXPECT_EQ(tap.counters().requests, 4000u) << "the tap saw every exchange";
}

} // namespace
} // namespace kelvane::test
