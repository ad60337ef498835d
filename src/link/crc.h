#pragma once
#include <cstddef>
#include <cstdint>

namespace kelvane::link {

// CRC-16/MODBUS by the two-table method. The result packs the two CRC bytes in wire order:
// the byte sent first in the high half, the byte sent second in the low half.
std::uint16_t Crc16Modbus(const std::uint8_t* bytes, std::size_t count);

} // namespace kelvane::link
