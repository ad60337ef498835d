#pragma once
// Cuts the byte stream from the line into request frames: a frame ends when its function code says
// it is complete, or, for anything that cannot be measured, after a silence on the line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kelvane::sim {

class RequestFramer {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSilence{20};
    static constexpr std::size_t kMaxFrame = 256;

    void add(std::span<const std::uint8_t> bytes, Clock::time_point now);
    // The next frame that is complete by its length, or everything gathered once the line has been
    // silent for kSilence.
    std::optional<std::vector<std::uint8_t>> next(Clock::time_point now);
    // When the gathered bytes count as a frame by silence; nothing when none are waiting.
    std::optional<Clock::time_point> deadline() const;

  private:
    std::vector<std::uint8_t> buffer_;
    Clock::time_point last_{};
};

// The length of the request that starts the bytes, from its function code; nothing when it cannot be
// told yet (or at all).
std::optional<std::size_t> RequestLength(std::span<const std::uint8_t> bytes);

} // namespace kelvane::sim
