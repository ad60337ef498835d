#pragma once
// The last frames seen on the line, oldest first, in a ring of fixed capacity: once full, every new
// frame replaces the oldest. Every frame carries a sequence number that keeps counting across the
// ring's wrap, so a viewer can tell which frames it has shown and which have gone.
#include "diagnostics/frame_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

inline constexpr std::size_t kRingCapacity = 100'000;
// Bytes kept of one frame; a longer burst (a flood of noise) keeps its first bytes and its length.
inline constexpr std::size_t kFrameByteLimit = 2048;

enum class Direction : std::uint8_t { Out, In };

enum class FrameOutcome : std::uint8_t {
    Pending, // a request whose reply is still awaited
    Good,
    BadHeader,
    BadCrc,
    Timeout,    // no complete reply before the attempt limit
    Exception,  // an exception reply (function | 0x80); the engine waits it out
    Purged,     // bytes discarded unread
    Abandoned,  // a request whose reply was not awaited further (another request went out first)
    Unexpected, // bytes that arrived after their exchange had ended
};
inline constexpr int kFrameOutcomeCount = 9;
std::string_view OutcomeName(FrameOutcome outcome);

struct LineFrame {
    std::uint64_t seq = 0;
    std::int64_t wallMs = 0; // milliseconds since the epoch
    Direction direction = Direction::Out;
    FrameOutcome outcome = FrameOutcome::Pending;
    FrameKind kind = FrameKind::Other;
    std::size_t length = 0; // bytes on the line (bytes holds at most kFrameByteLimit of them)
    std::vector<std::uint8_t> bytes;
    std::string text; // what the frame is
};

class FrameRing {
  public:
    explicit FrameRing(std::size_t capacity = kRingCapacity);

    // Stores the frame with the next sequence number and returns that number.
    std::uint64_t push(LineFrame frame);
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // 0 is the oldest frame held.
    const LineFrame& at(std::size_t index) const;
    // Sequence number of the oldest frame held and of the next frame to come.
    std::uint64_t firstSeq() const { return nextSeq_ - size_; }
    std::uint64_t nextSeq() const { return nextSeq_; }
    // The frame with that sequence number while the ring holds it, else nullptr.
    LineFrame* find(std::uint64_t seq);
    // Drops every frame; sequence numbers go on counting.
    void clear();

  private:
    std::size_t capacity_;
    std::vector<LineFrame> slots_; // grows to the capacity, then the oldest frame is replaced
    std::size_t head_ = 0;         // slot of the oldest frame
    std::size_t size_ = 0;
    std::uint64_t nextSeq_ = 0;
};

} // namespace kelvane::diagnostics

namespace kelvane::diagnostics {

// A frame as one line of the monitor's text file and as one CSV record (with the header line).
// The time is local time with milliseconds.
std::string TimeText(std::int64_t wallMs);
std::string FrameTextLine(const LineFrame& frame);
std::string_view CsvHeader();
std::string FrameCsvLine(const LineFrame& frame);

} // namespace kelvane::diagnostics
