/*
 * Builds test response frames by appending a Modbus CRC-16, computed over the given bytes, to
 * those bytes.
 */
#include "support/fakes.h"

#include "link/crc.h"

namespace kelvane::test {

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes) {
    const std::uint16_t crc = link::Crc16Modbus(bytes.data(), bytes.size());
    // High byte first: a CRC of 0x1234 appends 0x12, then 0x34.
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return bytes;
}

} // namespace kelvane::test
