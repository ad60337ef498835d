#include "link/crc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CrcCase {
    std::vector<std::uint8_t> bytes;
    std::uint16_t wire; // first wire byte in the high half
};

TEST(Crc16Modbus, KnownVectorsInWireOrder) {
    const std::vector<CrcCase> cases = {
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x840A},
        // "123456789": the catalogue check value of CRC-16/MODBUS is 0x4B37, sent 37 4B.
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x374B},
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x7687},
        {{0x01, 0x05, 0x00, 0x0C, 0xFF, 0x00}, 0x4C39},
        {{}, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kelvane::link::Crc16Modbus(c.bytes.data(), c.bytes.size()), c.wire) << c.bytes.size();
    }
}

} // namespace
