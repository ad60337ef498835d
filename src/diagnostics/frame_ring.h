#pragma once
// The last frames seen on the line, oldest first, in a ring of fixed capacity: once full, every new
// frame replaces the oldest. Every frame carries a sequence number that keeps counting across the
// ring's wrap, so a viewer can tell which frames it has shown and which have gone.
//
// A frame is kept in a small fixed record; the records are made in chunks and the bytes of all frames
// go into blocks, both as frames arrive and then reused as they wrap, so that pushing a frame
// allocates nothing once the ring has grown and nothing is ever copied to grow. What a frame is
// ("reply to poll step 4, holding 41-43") is not stored but named from its bytes when asked; a reply
// keeps the first bytes of its request for that, so it keeps its name after the request has left.
//
//   FrameRing ring;
//   std::uint64_t seq = ring.push(frame);   // frame.bytes may be longer than kFrameByteLimit
//   ring.setOutcome(seq, FrameOutcome::Good);
//   std::optional<LineFrame> f = ring.find(seq);   // f->text(), f->bytes, ...
#include "diagnostics/frame_decoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane::diagnostics {

inline constexpr std::size_t kRingCapacity = 100'000;
// Bytes kept of one frame; a longer burst (a flood of noise) keeps its first bytes and its length.
inline constexpr std::size_t kFrameByteLimit = 2048;
static_assert(kFrameByteLimit >= kRequestHeadSize);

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
    Flood,      // a network line flooded: its connection was closed, to be opened again (the frame
                // holds the first of the last bytes it brought)
};
inline constexpr int kFrameOutcomeCount = 10;
std::string_view OutcomeName(FrameOutcome outcome);

// Where a frame's bytes came from, which says how it is named.
enum class FrameSource : std::uint8_t {
    Request, // written: named by its own bytes
    Reply,   // read for an exchange: named by the request it answers
    Purge,   // discarded by a purge
    Late,    // read after its exchange had ended
};

// The first bytes of a request: all that naming the request, and so its reply, looks at.
struct RequestHead {
    std::array<std::uint8_t, kRequestHeadSize> bytes{};
    std::uint8_t size = 0;

    static RequestHead Of(std::span<const std::uint8_t> request);
    std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// One frame, as the tap hands it to the ring and as the ring hands it out. `bytes` belongs to the
// giver: in a frame read from the ring it points into the ring, valid until the next push or clear.
struct LineFrame {
    std::uint64_t seq = 0;   // given by the ring
    std::int64_t wallMs = 0; // milliseconds since the epoch
    Direction direction = Direction::Out;
    FrameOutcome outcome = FrameOutcome::Pending;
    FrameKind kind = FrameKind::Other;
    FrameSource source = FrameSource::Request;
    std::size_t length = 0;              // bytes on the line (the ring keeps at most kFrameByteLimit of them)
    std::span<const std::uint8_t> bytes; // the first of them, up to length or kFrameByteLimit
    RequestHead request;                 // of a reply: the request it answers

    // What the frame is, e.g. "poll step 4, holding 41-43".
    std::string text() const;
};

class FrameRing {
  public:
    explicit FrameRing(std::size_t capacity = kRingCapacity);

    // Stores the frame (its first min(length, kFrameByteLimit) bytes) with the next sequence number
    // and returns that number.
    std::uint64_t push(const LineFrame& frame);
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // 0 is the oldest frame held.
    LineFrame at(std::size_t index) const;
    // Sequence number of the oldest frame held and of the next frame to come.
    std::uint64_t firstSeq() const { return nextSeq_ - size_; }
    std::uint64_t nextSeq() const { return nextSeq_; }
    // The frame with that sequence number while the ring holds it.
    std::optional<LineFrame> find(std::uint64_t seq) const;
    // Settles the outcome of a frame the ring still holds; false when it has gone.
    bool setOutcome(std::uint64_t seq, FrameOutcome outcome);
    // Drops every frame; sequence numbers go on counting. The storage stays for the frames to come.
    void clear();

  private:
    // A frame as kept: 32 bytes.
    struct Record {
        std::int64_t wallMs;
        std::uint64_t length;
        std::uint32_t block; // its bytes: the block and where in it they begin
        std::uint32_t offset;
        std::array<std::uint8_t, kRequestHeadSize> head; // of a reply: its request's first bytes
        std::uint8_t shape;                              // head size, kind and direction
        std::uint8_t verdict;                            // outcome and source
    };
    static_assert(sizeof(Record) == 32);
    static constexpr std::size_t kChunkRecords = 4096;
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static_assert(kBlockBytes >= kFrameByteLimit);

    Record& slot(std::size_t s) { return chunks_[s / kChunkRecords][s % kChunkRecords]; }
    const Record& slot(std::size_t s) const { return chunks_[s / kChunkRecords][s % kChunkRecords]; }
    // 0 is the oldest frame's.
    Record& record(std::size_t index) { return slot((head_ + index) % capacity_); }
    const Record& record(std::size_t index) const { return slot((head_ + index) % capacity_); }
    LineFrame view(const Record& r, std::uint64_t seq) const;
    // Puts the record's bytes after those of the newest frame, in the block being filled or a new one.
    void store(Record& r, std::span<const std::uint8_t> bytes, std::size_t count);

    std::size_t capacity_;
    std::vector<std::unique_ptr<Record[]>> chunks_; // made as the ring grows towards its capacity
    std::size_t head_ = 0;                          // slot of the oldest frame
    std::size_t size_ = 0;
    std::uint64_t nextSeq_ = 0;
    // The frames' bytes, oldest first, block after block: a frame's bytes lie in one block, and a
    // block is taken again once the last frame in it has gone.
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::uint32_t> spare_; // blocks no frame uses
    std::uint32_t filling_ = 0;        // the block the next bytes go to, while it has room
    std::size_t filled_ = 0;           // bytes used in it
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
