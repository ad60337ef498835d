/*
 * Gathers bytes from the line and hands back request frames. RequestLength measures a frame from
 * its function code. RequestFramer::next cuts that many bytes when they are all there; otherwise,
 * once the line has been quiet for kSilence or kMaxFrame bytes are waiting, it cuts everything up
 * to kMaxFrame. deadline tells the caller's poll loop when to ask next again.
 */
#include "framer.h"

#include <algorithm>

namespace kelvane::sim {

std::optional<std::size_t> RequestLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    switch (bytes[1]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
        return 8;
    case 0x0F:
    case 0x10:
        if (bytes.size() < 7) {
            return std::nullopt;
        }
        // 0x0F and 0x10 carry a byte count at offset 6: seven header bytes, that many data bytes
        // and two CRC bytes, so a count of 4 gives 13.
        return 9 + std::size_t{bytes[6]};
    default:
        return std::nullopt;
    }
}

void RequestFramer::add(std::span<const std::uint8_t> bytes, Clock::time_point now) {
    if (bytes.empty()) {
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    last_ = now;
}

std::optional<std::vector<std::uint8_t>> RequestFramer::next(Clock::time_point now) {
    if (buffer_.empty()) {
        return std::nullopt;
    }
    std::size_t take = 0;
    if (const auto length = RequestLength(buffer_); length && *length <= buffer_.size()) {
        take = *length;
    } else if (now - last_ >= kSilence || buffer_.size() >= kMaxFrame) {
        // A measured frame that is still incomplete also waits here for silence, and is then taken
        // as it stands.
        take = std::min(buffer_.size(), kMaxFrame);
    }
    if (take == 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(take));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(take));
    return frame;
}

std::optional<RequestFramer::Clock::time_point> RequestFramer::deadline() const {
    if (buffer_.empty()) {
        return std::nullopt;
    }
    return last_ + kSilence;
}

} // namespace kelvane::sim
