/*
 * Keeps the last frames in a ring of fixed-size records whose bytes lie in shared blocks, and
 * turns a held frame back into a LineFrame, a text line or a CSV record. push picks the slot,
 * taking the oldest one once the ring is full, packs the small fields into the record's two bytes
 * and hands the bytes to store. store appends them to the block being filled, or moves on to a
 * spare or new block. view undoes the packing and points the frame's bytes into the block, so a
 * frame read out is valid only until the next push or clear. Sequence numbers map to slots through
 * firstSeq, which is nextSeq_ minus size_.
 */
#include "diagnostics/frame_ring.h"

#include <algorithm>
#include <stdexcept>

namespace kelvane::diagnostics {

namespace {
// One name per FrameOutcome value in enum order, so OutcomeName indexes this array by the value
// itself.
constexpr std::string_view kOutcomeNames[kFrameOutcomeCount] = {
    "pending",   "good",   "bad header", "bad CRC",    "timeout",
    "exception", "purged", "abandoned",  "unexpected", "flood"};
}

std::string_view OutcomeName(FrameOutcome outcome) {
    return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

// Records and bytes are made as frames arrive, so an idle or short session holds only what it saw.
FrameRing::FrameRing(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    // A capacity of 0 is taken as 1, so the modulo in push and record never divides by zero. Only
    // the chunk pointers are reserved: for 100,000 frames that is (100,000 + 4,095) / 4,096 = 25.
    chunks_.reserve((capacity_ + kChunkRecords - 1) / kChunkRecords);
}

RequestHead RequestHead::Of(std::span<const std::uint8_t> request) {
    RequestHead h;
    // Keeps at most kRequestHeadSize bytes; a shorter request keeps its own size, so view()
    // returns only what was given.
    h.size = static_cast<std::uint8_t>(std::min(request.size(), h.bytes.size()));
    std::copy_n(request.begin(), h.size, h.bytes.begin());
    return h;
}

std::string LineFrame::text() const {
    // Checked before the source because a flood frame is pushed with source Purge and would
    // otherwise be named as discarded bytes.
    if (outcome == FrameOutcome::Flood) {
        return "flooded with bytes no request asked for: connection closed, opened again";
    }
    switch (source) {
    case FrameSource::Request:
        return DecodeRequest(bytes).text;
    case FrameSource::Reply:
        // The reply is named from its kept request head, so the request frame may already have
        // left the ring.
        return DecodeReply(bytes, DecodeRequest(request.view())).text;
    case FrameSource::Purge:
        return "discarded unread, " + std::to_string(length) + " bytes";
    case FrameSource::Late:
        return "after the exchange ended";
    }
    return {};
}

namespace {
// How the small fields of a frame are packed into a record's two bytes.
constexpr unsigned kKindShift = 3, kDirectionShift = 6, kSourceShift = 4;
// shape holds the head size in bits 0-2, the kind in bits 3-5 and the direction in bit 6; verdict
// holds the outcome in bits 0-3 and the source in bits 4-5.
constexpr unsigned kHeadSizeMask = 0x07, kKindMask = 0x07, kOutcomeMask = 0x0F, kSourceMask = 0x03;
static_assert(kRequestHeadSize <= kHeadSizeMask && kFrameKindCount <= kKindMask + 1 &&
              kFrameOutcomeCount <= kOutcomeMask + 1);

// For example Timeout (4) with source Reply (1) packs to 4 | 1 << 4 = 20.
std::uint8_t Verdict(FrameOutcome outcome, FrameSource source) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(outcome) | static_cast<unsigned>(source)
                                                                          << kSourceShift);
}
} // namespace

std::uint64_t FrameRing::push(const LineFrame& frame) {
    std::size_t at = 0;
    if (size_ == capacity_) {
        // The oldest frame goes; its block is free when no other frame's bytes are in it.
        at = head_;
        const std::uint32_t block = slot(at).block;
        head_ = (head_ + 1) % capacity_;
        --size_;
        // Bytes lie oldest first, block after block, so if the new oldest frame is not in this
        // block, no held frame is.
        if (block != filling_ && (size_ == 0 || record(0).block != block)) {
            spare_.push_back(block);
        }
    } else {
        // Until the ring is full it holds its frames in order from slot 0.
        at = (head_ + size_) % capacity_;
        // A chunk is made when the slot first reaches it; the last one is cut to the capacity,
        // e.g. capacity 10,000 makes chunks of 4,096, 4,096 and 1,808.
        if (at / kChunkRecords == chunks_.size()) {
            chunks_.push_back(std::make_unique<Record[]>(std::min(kChunkRecords, capacity_ - at)));
        }
    }
    Record& r = slot(at);
    r.wallMs = frame.wallMs;
    r.length = frame.length;
    r.head = frame.request.bytes;
    r.shape = static_cast<std::uint8_t>((frame.request.size & kHeadSizeMask) |
                                        static_cast<unsigned>(frame.kind) << kKindShift |
                                        static_cast<unsigned>(frame.direction) << kDirectionShift);
    r.verdict = Verdict(frame.outcome, frame.source);
    // Only the first kFrameByteLimit bytes are stored while length keeps the full count: a
    // 5,000-byte flood stores 2,048 and keeps length 5,000.
    store(r, frame.bytes, std::min<std::size_t>(frame.length, kFrameByteLimit));
    // Raised only after store, so that store's record(size_ - 1) is the newest frame before this
    // one.
    ++size_;
    return nextSeq_++;
}

void FrameRing::store(Record& r, std::span<const std::uint8_t> bytes, std::size_t count) {
    // A new block is needed when there is none yet or the bytes do not fit: with 64,000 bytes
    // used, a 2,048-byte frame moves on, since 66,048 > 65,536.
    if (blocks_.empty() || filled_ + count > kBlockBytes) {
        if (count == 0) {
            // No bytes: placed at the end of the block being filled, which it keeps from being taken.
            r.block = filling_;
            // With no block made yet this points at block 0, which view never reads for a frame
            // without bytes.
            r.offset = static_cast<std::uint32_t>(filled_);
            return;
        }
        // The block being filled is done; it is free already when the newest frame is not in it.
        if (!blocks_.empty() && (size_ == 0 || record(size_ - 1).block != filling_)) {
            spare_.push_back(filling_);
        }
        if (spare_.empty()) {
            blocks_.push_back(std::make_unique<std::uint8_t[]>(kBlockBytes));
            spare_.reserve(blocks_.size()); // so that freeing a block never allocates
            filling_ = static_cast<std::uint32_t>(blocks_.size() - 1);
        } else {
            filling_ = spare_.back();
            spare_.pop_back();
        }
        filled_ = 0;
    }
    // count is at most kFrameByteLimit, which the header asserts fits in a block, so after a
    // switch the bytes always fit from offset 0.
    r.block = filling_;
    r.offset = static_cast<std::uint32_t>(filled_);
    // A frame given fewer bytes than it keeps shows zeros for the missing ones, never another's.
    std::uint8_t* to = blocks_[filling_].get() + filled_;
    const std::size_t given = std::min(count, bytes.size());
    std::fill(std::copy_n(bytes.begin(), given, to), to + count, std::uint8_t{0});
    filled_ += count;
}

LineFrame FrameRing::view(const Record& r, std::uint64_t seq) const {
    LineFrame f;
    f.seq = seq;
    f.wallMs = r.wallMs;
    f.direction = static_cast<Direction>(r.shape >> kDirectionShift & 1U);
    f.outcome = static_cast<FrameOutcome>(r.verdict & kOutcomeMask);
    f.kind = static_cast<FrameKind>(r.shape >> kKindShift & kKindMask);
    f.source = static_cast<FrameSource>(r.verdict >> kSourceShift & kSourceMask);
    f.length = static_cast<std::size_t>(r.length);
    // The same clamp as in push, so the span covers exactly the bytes stored; a frame without
    // bytes keeps an empty span and no block is touched.
    const std::size_t count = std::min<std::uint64_t>(r.length, kFrameByteLimit);
    if (count > 0) {
        f.bytes = {blocks_[r.block].get() + r.offset, count};
    }
    f.request.bytes = r.head;
    f.request.size = static_cast<std::uint8_t>(r.shape & kHeadSizeMask);
    return f;
}

LineFrame FrameRing::at(std::size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("frame ring index");
    }
    // Index 0 is the oldest frame, so its sequence number is firstSeq() plus the index.
    return view(record(index), firstSeq() + index);
}

std::optional<LineFrame> FrameRing::find(std::uint64_t seq) const {
    if (seq < firstSeq() || seq >= nextSeq_) {
        return std::nullopt;
    }
    // The index is the distance from the oldest: after 100,005 pushes into 100,000 slots, firstSeq
    // is 5 and seq 7 is index 2.
    return view(record(static_cast<std::size_t>(seq - firstSeq())), seq);
}

bool FrameRing::setOutcome(std::uint64_t seq, FrameOutcome outcome) {
    if (seq < firstSeq() || seq >= nextSeq_) {
        return false;
    }
    Record& r = record(static_cast<std::size_t>(seq - firstSeq()));
    // Only the outcome bits change; the source read back from the record is kept.
    r.verdict = Verdict(outcome, static_cast<FrameSource>(r.verdict >> kSourceShift & kSourceMask));
    return true;
}

// Chunks and blocks stay allocated and nextSeq_ is untouched. Every block except the one being
// filled becomes spare, and resetting filled_ reuses that one from its start.
void FrameRing::clear() {
    head_ = 0;
    size_ = 0;
    spare_.clear();
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        if (b != filling_) {
            spare_.push_back(b);
        }
    }
    filled_ = 0;
}

} // namespace kelvane::diagnostics

#include <cstdio>
#include <ctime>

namespace kelvane::diagnostics {
namespace {

// CSV quoting: a quote inside is doubled, so a"b becomes "a""b".
std::string Quoted(std::string_view field) {
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + '"';
}

std::string Bytes(const LineFrame& f) {
    std::string hex = Hex(f.bytes);
    // A frame cut at kFrameByteLimit shows its kept bytes followed by its full length, e.g. " ...
    // (5000 bytes)".
    if (f.length > f.bytes.size()) {
        hex += " ... (" + std::to_string(f.length) + " bytes)";
    }
    return hex;
}

} // namespace

// Whole seconds go to localtime_r for the local hour, minute and second; the remainder gives the
// milliseconds, so 1,000,123 ms shows second 1,000's local time with .123.
std::string TimeText(std::int64_t wallMs) {
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(wallMs % 1000));
    return buf;
}

std::string FrameTextLine(const LineFrame& f) {
    std::string line = TimeText(f.wallMs);
    line += f.direction == Direction::Out ? "  TX  " : "  RX  ";
    line += std::string(OutcomeName(f.outcome));
    // Pads time, direction and outcome to 30 characters so the text column lines up: "12:00:00.000
    // TX  " is 18 characters and the longest outcome name adds 10.
    line.resize(std::max<std::size_t>(line.size(), 30), ' ');
    line += "  " + f.text() + "  |  " + Bytes(f);
    return line;
}

std::string_view CsvHeader() {
    return "time,direction,outcome,kind,what,length,bytes";
}

// Fields follow CsvHeader's order; only the text is quoted, since decoded names such as "poll step
// 4, holding 41-43" hold commas.
std::string FrameCsvLine(const LineFrame& f) {
    return TimeText(f.wallMs) + ',' + (f.direction == Direction::Out ? "TX" : "RX") + ',' +
           std::string(OutcomeName(f.outcome)) + ',' + std::string(KindName(f.kind)) + ',' +
           Quoted(f.text()) + ',' + std::to_string(f.length) + ',' + Bytes(f);
}

} // namespace kelvane::diagnostics
