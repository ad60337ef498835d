#include "link/crc.h"

#include <array>

namespace kelvane::link {
namespace {

// The two 256-entry tables (high and low CRC byte) of the table method, generated once from the
// reflected polynomial 0xA001 so that they cannot carry a typing error.
struct CrcTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

constexpr CrcTables makeTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
        }
        // The classic tables are indexed so that hi holds the byte that is XORed into the running
        // high register and lo the byte that becomes the new high register.
        t.hi[i] = static_cast<std::uint8_t>(crc & 0xFFU);
        t.lo[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr CrcTables kTables = makeTables();

} // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t crcHi = 0xFF; // byte sent first
    std::uint8_t crcLo = 0xFF; // byte sent second
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = static_cast<std::uint8_t>(crcHi ^ bytes[i]);
        crcHi = static_cast<std::uint8_t>(crcLo ^ kTables.hi[index]);
        crcLo = kTables.lo[index];
    }
    return static_cast<std::uint16_t>((crcHi << 8) | crcLo);
}

} // namespace kelvane::link
