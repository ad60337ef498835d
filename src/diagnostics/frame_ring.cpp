#include "diagnostics/frame_ring.h"

#include <algorithm>
#include <stdexcept>

namespace kelvane::diagnostics {

namespace {
constexpr std::string_view kOutcomeNames[kFrameOutcomeCount] = {
    "pending", "good", "bad header", "bad CRC", "timeout", "exception", "purged", "abandoned", "unexpected"};
}

std::string_view OutcomeName(FrameOutcome outcome) {
    return kOutcomeNames[static_cast<std::size_t>(outcome)];
}

// Records and bytes are made as frames arrive, so an idle or short session holds only what it saw.
FrameRing::FrameRing(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

RequestHead RequestHead::Of(std::span<const std::uint8_t> request) {
    RequestHead h;
    h.size = static_cast<std::uint8_t>(std::min(request.size(), h.bytes.size()));
    std::copy_n(request.begin(), h.size, h.bytes.begin());
    return h;
}

std::string LineFrame::text() const {
    switch (source) {
    case FrameSource::Request:
        return DecodeRequest(bytes).text;
    case FrameSource::Reply:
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
constexpr unsigned kHeadSizeMask = 0x07, kKindMask = 0x07, kOutcomeMask = 0x0F, kSourceMask = 0x03;
static_assert(kRequestHeadSize <= kHeadSizeMask && kFrameKindCount <= kKindMask + 1 &&
              kFrameOutcomeCount <= kOutcomeMask + 1);

std::uint8_t Verdict(FrameOutcome outcome, FrameSource source) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(outcome) | static_cast<unsigned>(source)
                                                                          << kSourceShift);
}
} // namespace

std::uint64_t FrameRing::push(const LineFrame& frame) {
    std::size_t slot = 0;
    if (size_ == capacity_) {
        // The oldest frame goes first, so that its bytes make room for the new ones.
        slot = head_;
        head_ = (head_ + 1) % capacity_;
        --size_;
    } else {
        // Until the ring is full it holds its frames in order from record 0.
        slot = (head_ + size_) % capacity_;
        if (slot == records_.size()) {
            if (records_.size() == records_.capacity()) {
                records_.reserve(std::min(capacity_, std::max<std::size_t>(256, records_.capacity() * 2)));
            }
            records_.emplace_back();
        }
    }
    const std::size_t count = std::min(frame.bytes.size(), kFrameByteLimit);
    Record& r = records_[slot];
    r.wallMs = frame.wallMs;
    r.pos = reserveBytes(count);
    r.length = frame.length;
    r.head = frame.request.bytes;
    r.shape = static_cast<std::uint8_t>((frame.request.size & kHeadSizeMask) |
                                        static_cast<unsigned>(frame.kind) << kKindShift |
                                        static_cast<unsigned>(frame.direction) << kDirectionShift);
    r.verdict = Verdict(frame.outcome, frame.source);
    if (count > 0) {
        std::copy_n(frame.bytes.begin(), count,
                    store_.begin() + static_cast<std::ptrdiff_t>(r.pos % store_.size()));
    }
    ++size_;
    return nextSeq_++;
}

std::uint64_t FrameRing::reserveBytes(std::size_t count) {
    if (count == 0) {
        return storeEnd_;
    }
    for (;;) {
        if (!store_.empty()) {
            std::uint64_t pos = storeEnd_;
            const std::uint64_t offset = pos % store_.size();
            if (offset + count > store_.size()) {
                pos += store_.size() - offset; // would run over the end: begins at the start
            }
            if (size_ == 0 || pos + count - record(0).pos <= store_.size()) {
                storeEnd_ = pos + count;
                return pos;
            }
        }
        growStore();
    }
}

// Every frame held keeps its pos; at twice the size its bytes land at pos % size again without
// running over the end (the multiples of the new size are multiples of the old one) and without
// meeting another frame's (all of them lie within the old size).
void FrameRing::growStore() {
    std::vector<std::uint8_t> grown(store_.empty() ? 4 * kFrameByteLimit : 2 * store_.size());
    for (std::size_t i = 0; i < size_; ++i) {
        const Record& r = record(i);
        const std::size_t count = std::min<std::uint64_t>(r.length, kFrameByteLimit);
        if (count == 0) {
            continue; // no bytes, and perhaps no store yet
        }
        std::copy_n(store_.begin() + static_cast<std::ptrdiff_t>(r.pos % store_.size()), count,
                    grown.begin() + static_cast<std::ptrdiff_t>(r.pos % grown.size()));
    }
    store_ = std::move(grown);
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
    const std::size_t count = std::min<std::uint64_t>(r.length, kFrameByteLimit);
    if (count > 0) {
        f.bytes = {store_.data() + r.pos % store_.size(), count};
    }
    f.request.bytes = r.head;
    f.request.size = static_cast<std::uint8_t>(r.shape & kHeadSizeMask);
    return f;
}

LineFrame FrameRing::at(std::size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("frame ring index");
    }
    return view(record(index), firstSeq() + index);
}

std::optional<LineFrame> FrameRing::find(std::uint64_t seq) const {
    if (seq < firstSeq() || seq >= nextSeq_) {
        return std::nullopt;
    }
    return view(record(static_cast<std::size_t>(seq - firstSeq())), seq);
}

bool FrameRing::setOutcome(std::uint64_t seq, FrameOutcome outcome) {
    if (seq < firstSeq() || seq >= nextSeq_) {
        return false;
    }
    Record& r = records_[(head_ + static_cast<std::size_t>(seq - firstSeq())) % capacity_];
    r.verdict = Verdict(outcome, static_cast<FrameSource>(r.verdict >> kSourceShift & kSourceMask));
    return true;
}

void FrameRing::clear() {
    head_ = 0;
    size_ = 0;
}

std::size_t FrameRing::storageBytes() const {
    return records_.capacity() * sizeof(Record) + store_.capacity();
}

} // namespace kelvane::diagnostics

#include <cstdio>
#include <ctime>

namespace kelvane::diagnostics {
namespace {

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
    if (f.length > f.bytes.size()) {
        hex += " ... (" + std::to_string(f.length) + " bytes)";
    }
    return hex;
}

} // namespace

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
    line.resize(std::max<std::size_t>(line.size(), 30), ' ');
    line += "  " + f.text() + "  |  " + Bytes(f);
    return line;
}

std::string_view CsvHeader() {
    return "time,direction,outcome,kind,what,length,bytes";
}

std::string FrameCsvLine(const LineFrame& f) {
    return TimeText(f.wallMs) + ',' + (f.direction == Direction::Out ? "TX" : "RX") + ',' +
           std::string(OutcomeName(f.outcome)) + ',' + std::string(KindName(f.kind)) + ',' +
           Quoted(f.text()) + ',' + std::to_string(f.length) + ',' + Bytes(f);
}

} // namespace kelvane::diagnostics
