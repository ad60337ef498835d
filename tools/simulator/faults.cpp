/*
 * Decides how a reply frame goes wrong on the line and reshapes it. A fault comes either from a
 * FaultPlan, which repeats one console-set fault for a number of replies, or from RandomFaults,
 * which draws one per request at a rate; Shape then turns the reply and the fault into timed
 * pieces to send. kKinds holds each kind with its console name, and its order drives the random
 * picks and the summary. Frames with an altered header are resealed with Crc16 so they still pass
 * the check.
 */
#include "faults.h"

#include <algorithm>
#include <array>

namespace kelvane::sim {

namespace {

struct KindName {
    FaultKind kind;
    std::string_view name;
};

// None must stay first: RandomFaults and summary skip index 0.
constexpr std::array<KindName, 10> kKinds = {{
    {FaultKind::None, "none"},
    {FaultKind::Silence, "silence"},
    {FaultKind::BadCrc, "badcrc"},
    {FaultKind::Address, "address"},
    {FaultKind::Function, "function"},
    {FaultKind::Exception, "exception"},
    {FaultKind::Noise, "noise"},
    {FaultKind::Split, "split"},
    {FaultKind::Flood, "flood"},
    {FaultKind::Slow, "slow"},
}};

// Recomputes the CRC over all but the last two bytes and stores it low byte first; a frame under
// four bytes is left alone.
void Reseal(std::vector<std::uint8_t>& frame) {
    if (frame.size() < 4) {
        return;
    }
    const std::uint16_t crc = Crc16(std::span(frame).first(frame.size() - 2));
    frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

// A function code of the same reply length, so that only the header is wrong.
std::uint8_t OtherFunction(std::uint8_t function) {
    switch (function) {
    case 0x01:
        return 0x02;
    case 0x02:
        return 0x01;
    case 0x03:
        return 0x04;
    case 0x04:
        return 0x03;
    case 0x05:
        return 0x06;
    case 0x06:
        return 0x05;
    case 0x10:
        return 0x0F;
    default:
        // Other codes, exception replies included, get bit 6 flipped: 0x83 becomes 0xC3.
        return static_cast<std::uint8_t>(function ^ 0x40);
    }
}

} // namespace

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    for (const auto& k : kKinds) {
        if (k.name == name) {
            return k.kind;
        }
    }
    // "clear" and "off" are extra spellings of none; FaultName gives back "none" for it.
    if (name == "clear" || name == "off") {
        return FaultKind::None;
    }
    return std::nullopt;
}

std::string_view FaultName(FaultKind kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    return "?";
}

void FaultPlan::set(FaultKind kind, int count, int delayMs) {
    fault_ = Fault{kind, delayMs};
    // Setting None clears the count whatever count is given; a count of 0 or less also means no
    // fault.
    left_ = kind == FaultKind::None ? 0 : count;
}

// Each call uses up one remaining reply; once none is left it returns a default Fault.
Fault FaultPlan::take() {
    if (left_ <= 0) {
        return {};
    }
    --left_;
    return fault_;
}

std::string FaultPlan::describe() const {
    if (left_ <= 0) {
        return "none";
    }
    std::string s(FaultName(fault_.kind));
    if (fault_.kind == FaultKind::Slow) {
        s += ' ';
        s += std::to_string(fault_.delayMs);
        s += "ms";
    }
    // For example "slow 300ms x2" or "badcrc x5", the count being the replies still to go.
    return s + " x" + std::to_string(left_);
}

Fault RandomFaults::next() {
    ++requests_;
    // A rate of 0 or less never faults and one of 1 or more always does; every request is counted,
    // faulted or not.
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= rate_) {
        return {};
    }
    // Every kind after None, in table order.
    const auto pick = std::uniform_int_distribution<std::size_t>(1, kKinds.size() - 1)(random_);
    Fault fault{kKinds[pick].kind, 0};
    if (fault.kind == FaultKind::Slow) {
        fault.delayMs = std::uniform_int_distribution<int>(100, 800)(random_);
    }
    ++counts_[fault.kind];
    return fault;
}

std::string RandomFaults::summary() const {
    int total = 0;
    std::string kinds;
    // Every kind is listed, zero counts included: "requests 120 faults 3 silence 1 badcrc 0 ...".
    for (std::size_t i = 1; i < kKinds.size(); ++i) {
        const auto it = counts_.find(kKinds[i].kind);
        const int n = it == counts_.end() ? 0 : it->second;
        total += n;
        kinds += " " + std::string(kKinds[i].name) + " " + std::to_string(n);
    }
    return "requests " + std::to_string(requests_) + " faults " + std::to_string(total) + kinds;
}

std::vector<Piece> Shape(const Fault& fault, std::span<const std::uint8_t> reply) {
    std::vector<std::uint8_t> frame(reply.begin(), reply.end());
    // An empty reply yields no pieces, whatever the fault.
    if (frame.empty()) {
        return {};
    }
    switch (fault.kind) {
    case FaultKind::None:
    case FaultKind::Silence:
    case FaultKind::Exception:
        break;
    case FaultKind::BadCrc:
        // Only the CRC high byte changes, so the body is intact but fails the check.
        frame.back() = static_cast<std::uint8_t>(frame.back() ^ 0x5A);
        break;
    case FaultKind::Address:
        // The next address, wrapping 0xFF to 0x01 so that 0 is skipped.
        frame[0] = static_cast<std::uint8_t>(frame[0] == 0xFF ? 0x01 : frame[0] + 1);
        Reseal(frame);
        break;
    case FaultKind::Function:
        if (frame.size() > 1) {
            frame[1] = OtherFunction(frame[1]);
            Reseal(frame);
        }
        break;
    case FaultKind::Noise:
        // Stray bytes ahead of the frame; the first is never a unit address.
        frame.insert(frame.begin(), {0x00, 0xA5, 0x3C});
        break;
    case FaultKind::Split: {
        std::vector<Piece> pieces;
        // At most three parts of equal size rounded up: a 7-byte frame goes as 3, 3 and 1 bytes, a
        // 2-byte frame as 1 and 1; the first part goes at once, each later one after kSplitGapMs.
        const std::size_t parts = std::min<std::size_t>(3, frame.size());
        const std::size_t size = (frame.size() + parts - 1) / parts;
        for (std::size_t at = 0; at < frame.size(); at += size) {
            const auto end = frame.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, frame.size()));
            pieces.push_back(
                {at == 0 ? 0 : kSplitGapMs,
                 std::vector<std::uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(at), end)});
        }
        return pieces;
    }
    case FaultKind::Flood: {
        // Replaces the reply with kFloodLength xorshift bytes from a fixed seed, so every flood
        // sends the same bytes; the first is then forced to 0x00.
        std::vector<std::uint8_t> garbage(kFloodLength);
        std::uint32_t x = 0x2545F491u;
        for (auto& b : garbage) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        garbage[0] = 0x00;
        return {Piece{0, std::move(garbage)}};
    }
    case FaultKind::Slow:
        // The whole frame, held back by the fault's delay.
        return {Piece{fault.delayMs, std::move(frame)}};
    }
    return {Piece{0, std::move(frame)}};
}

// The CRC-16 of Modbus RTU: starts at 0xFFFF and shifts right eight times per byte, XORing 0xA001
// whenever a 1 bit drops out.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ b);
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

} // namespace kelvane::sim
