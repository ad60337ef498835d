#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane::link {

// What a port offers a window that lets the engine's timer rest while the engine has nothing to do:
// a descriptor that turns readable when bytes arrive (a file descriptor or a socket), or one of these.
inline constexpr std::intptr_t kNoArrivals = -2; // nothing can arrive (a closed port)
inline constexpr std::intptr_t kUnwatched = -1;  // arrivals cannot be watched: the timer never rests

// The serial line as the engine uses it. Results are never examined; a port that is not open
// fails every operation without effect.
class Port {
  public:
    virtual ~Port() = default;
    // The whole request is handed to the driver before the call returns.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Everything in the receive queue is discarded.
    virtual void purgeInput() = 0;
    // Clears the line error state and returns the number of bytes waiting.
    virtual std::size_t queryInput() = 0;
    // Copies out up to into.size() bytes that are already queued; returns how many.
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
    virtual void close() = 0;

    // Purges as purgeInput() does and copies what it discarded, up to into.size() bytes, into
    // `into`; returns how many were copied. An observer that shows purged bytes purges through this,
    // never by reading first: a line that takes bytes in when asked (a network line, which may
    // already hold the reply to the request just written in its socket) would otherwise take in the
    // reply and throw it away. The default suits a line whose receive queue fills by itself.
    virtual std::size_t purgeInputInto(std::span<std::uint8_t> into) {
        const std::size_t queued = queryInput();
        const std::size_t got = queued > 0 ? read(into.first(std::min(queued, into.size()))) : 0;
        purgeInput();
        return got;
    }

    // See kNoArrivals. Changes when the port takes another handle (a device found again).
    virtual std::intptr_t arrivalDescriptor() const { return kUnwatched; }
};

// The port before the first open and after a close.
class NoPort final : public Port {
  public:
    void write(std::span<const std::uint8_t>) override {}
    void purgeInput() override {}
    std::size_t queryInput() override { return 0; }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    void close() override {}
    std::intptr_t arrivalDescriptor() const override { return kNoArrivals; }
};

} // namespace kelvane::link
