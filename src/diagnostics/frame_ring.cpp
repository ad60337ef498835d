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

// The slots are made as frames arrive, so an idle or short session holds only what it saw.
FrameRing::FrameRing(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

std::uint64_t FrameRing::push(LineFrame frame) {
    frame.seq = nextSeq_++;
    if (size_ < capacity_) {
        // Until the ring is full it holds its frames in order from slot 0.
        slots_.push_back(std::move(frame));
        ++size_;
    } else {
        slots_[head_] = std::move(frame);
        head_ = (head_ + 1) % slots_.size();
    }
    return nextSeq_ - 1;
}

const LineFrame& FrameRing::at(std::size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("frame ring index");
    }
    return slots_[(head_ + index) % slots_.size()];
}

LineFrame* FrameRing::find(std::uint64_t seq) {
    if (seq < firstSeq() || seq >= nextSeq_) {
        return nullptr;
    }
    return &slots_[(head_ + static_cast<std::size_t>(seq - firstSeq())) % slots_.size()];
}

void FrameRing::clear() {
    slots_.clear();
    head_ = 0;
    size_ = 0;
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
    line += "  " + f.text + "  |  " + Bytes(f);
    return line;
}

std::string_view CsvHeader() {
    return "time,direction,outcome,kind,what,length,bytes";
}

std::string FrameCsvLine(const LineFrame& f) {
    return TimeText(f.wallMs) + ',' + (f.direction == Direction::Out ? "TX" : "RX") + ',' +
           std::string(OutcomeName(f.outcome)) + ',' + std::string(KindName(f.kind)) + ',' + Quoted(f.text) +
           ',' + std::to_string(f.length) + ',' + Bytes(f);
}

} // namespace kelvane::diagnostics
