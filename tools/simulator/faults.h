#pragma once
// Faults on the line: what the console asks for the next requests, and the byte stream that a reply
// becomes under each of them.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::sim {

enum class FaultKind { None, Silence, BadCrc, Address, Function, Exception, Noise, Split, Flood, Slow };

std::optional<FaultKind> ParseFaultKind(std::string_view name);
std::string_view FaultName(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::None;
    int delayMs = 0; // slow: how long the reply is held back
};

// The fault for the next requests that reach the unit. A new fault replaces the one before.
class FaultPlan {
  public:
    void set(FaultKind kind, int count, int delayMs = 0);
    void clear() { set(FaultKind::None, 0); }
    // The fault for one request addressed to the unit; counts it down.
    Fault take();
    std::string describe() const;

  private:
    Fault fault_;
    int left_ = 0;
};

// Faults at random, for long runs: each request that no console fault covers goes wrong with the
// given probability, in a kind drawn evenly from all kinds (slow holds the reply 100 to 800 ms). Counts
// what it chose, by kind.
class RandomFaults {
  public:
    RandomFaults(double rate, std::uint32_t seed) : rate_(rate), random_(seed) {}
    bool active() const { return rate_ > 0; }
    Fault next();
    int requests() const { return requests_; }
    const std::map<FaultKind, int>& counts() const { return counts_; }
    // "requests N faults N silence N badcrc N ..." with every kind, for the end of a run.
    std::string summary() const;

  private:
    double rate_;
    std::mt19937 random_;
    int requests_ = 0;
    std::map<FaultKind, int> counts_;
};

// One piece of the byte stream on the line, written delayMs after the piece before it.
struct Piece {
    int delayMs = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kFloodLength = 1500;
inline constexpr int kSplitGapMs = 40;

// The pieces that a reply frame turns into under a fault (silence and exception are decided before a
// reply exists and are not shaped here).
std::vector<Piece> Shape(const Fault& fault, std::span<const std::uint8_t> reply);

// CRC-16/MODBUS, bitwise, for the frames that a fault rewrites; wire order is low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

} // namespace kelvane::sim
