#include "link/crc.h"
#include "link/frames.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvane::link {
namespace {

using test::WithCrc;
using Bytes = std::vector<std::uint8_t>;

Bytes Of(const Request& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + static_cast<long>(r.length));
}

bool CarriesItsCrc(const Bytes& frame) {
    const std::size_t n = frame.size() - 2;
    return Crc16Modbus(frame.data(), n) == ((frame[n] << 8) | frame[n + 1]);
}

TEST(BuildRequest, KnownFrames) {
    EXPECT_EQ(Of(BuildRequest(1, Function::ReadHoldingRegisters, 0, 1)),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(Of(BuildRequest(0x11, Function::ReadHoldingRegisters, 0x006B, 3)),
              (Bytes{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}));
    EXPECT_EQ(Of(BuildRequest(1, Function::WriteSingleCoil, 12, kCoilOn)),
              (Bytes{0x01, 0x05, 0x00, 0x0C, 0xFF, 0x00, 0x4C, 0x39}));

    // Function 16: start, quantity, byte count 2q, values high byte first, CRC.
    const std::uint16_t values[] = {0x1234, 0x00FF, 0xA000};
    const Bytes multiple = Of(BuildWriteMultiple(7, 0x0129, values));
    EXPECT_EQ(Bytes(multiple.begin(), multiple.end() - 2),
              (Bytes{0x07, 0x10, 0x01, 0x29, 0x00, 0x03, 0x06, 0x12, 0x34, 0x00, 0xFF, 0xA0, 0x00}));
    EXPECT_TRUE(CarriesItsCrc(multiple));
}

// Every row of the transaction table: its request builds to the stated length with its header and
// CRC, and its expected response length follows the layout rules of its function.
TEST(TransactionTable, RowsAgreeWithTheFrameLayouts) {
    for (const TransactionInfo& s : AllTransactions()) {
        SCOPED_TRACE(std::string(s.name));
        Bytes request;
        if (s.function == Function::WriteMultipleRegisters) {
            const std::vector<std::uint16_t> values(s.quantity, 0x0102);
            request = Of(BuildWriteMultiple(1, s.start, values));
        } else {
            request = Of(BuildRequest(1, s.function, s.start, s.quantity));
        }
        ASSERT_EQ(request.size(), s.requestLength);
        EXPECT_EQ(request[0], 1);
        EXPECT_EQ(request[1], static_cast<std::uint8_t>(s.function));
        EXPECT_EQ((request[2] << 8) | request[3], s.start);
        EXPECT_TRUE(CarriesItsCrc(request));

        switch (s.function) {
        case Function::ReadCoils:
        case Function::ReadDiscreteInputs:
            EXPECT_EQ(s.expectedLength, 5u + (s.quantity + 7u) / 8u);
            EXPECT_EQ(Of(BuildRead(1, s.id)), request);
            break;
        case Function::ReadHoldingRegisters:
        case Function::ReadInputRegisters:
            EXPECT_EQ(s.expectedLength, 5u + 2u * s.quantity);
            EXPECT_EQ(Of(BuildRead(1, s.id)), request);
            break;
        default:
            EXPECT_EQ(s.expectedLength, 8u);
        }
    }
}

struct CheckCase {
    std::string what;
    Bytes rx;
    std::uint8_t function;
    std::size_t expected;
    CheckRule rule;
    Outcome outcome;
};

// A register-read frame: slave 1, the function, a byte count, `data`, CRC.
Bytes Registers(std::uint8_t function, std::uint8_t byteCount, std::size_t dataBytes) {
    Bytes f{0x01, function, byteCount};
    for (std::size_t i = 0; i < dataBytes; ++i) {
        f.push_back(static_cast<std::uint8_t>(0x30 + i));
    }
    return WithCrc(f);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Corrupt(Bytes f, std::size_t at) {
    f[at] ^= 0x01;
    return f;
}

TEST(CheckResponse, Outcomes) {
    constexpr auto kStd = CheckRule::Standard;
    constexpr auto kByteCount = CheckRule::LengthFromByteCount;
    constexpr auto kFixed = CheckRule::FixedSpan;
    using enum Outcome;
    const Bytes coils = WithCrc({0x01, 0x01, 0x02, 0x55, 0xAA}); // 16 coils, 7 bytes
    const Bytes echo = WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x0B});
    const Bytes exception = WithCrc({0x01, 0x83, 0x02});
    const Bytes readAll = Registers(0x03, 110, 110);
    // Fan-curve reply whose byte count is wrong but whose CRC covers bytes 0 to 24.
    Bytes fanCurve = Registers(0x03, 22, 22);
    fanCurve[2] = 4;
    const std::uint16_t fanCrc = Crc16Modbus(fanCurve.data(), 25);
    fanCurve[25] = static_cast<std::uint8_t>(fanCrc >> 8);
    fanCurve[26] = static_cast<std::uint8_t>(fanCrc & 0xFF);

    const std::vector<CheckCase> cases = {
        {"coils, whole frame", coils, 0x01, 7, kStd, Good},
        {"coils, one byte short is incomplete, not bad CRC", Bytes(coils.begin(), coils.end() - 1), 0x01, 7,
         kStd, Incomplete},
        {"coils, nothing yet", {}, 0x01, 7, kStd, Incomplete},
        {"coils, damaged data", Corrupt(coils, 3), 0x01, 7, kStd, BadCrc},
        {"coils, damaged CRC", Corrupt(coils, 6), 0x01, 7, kStd, BadCrc},
        {"bytes after the frame are ignored", Concat(coils, {0xDE, 0xAD}), 0x01, 7, kStd, Good},
        {"other unit address", WithCrc({0x02, 0x01, 0x02, 0x55, 0xAA}), 0x01, 7, kStd, BadHeader},
        {"other function", coils, 0x02, 7, kStd, BadHeader},
        {"stray leading byte before a correct frame", Concat({0x00}, coils), 0x01, 7, kStd, BadHeader},
        {"header is judged before the CRC", Corrupt(Corrupt(coils, 0), 6), 0x01, 7, kStd, BadHeader},
        {"write echo", echo, 0x10, 8, kStd, Good},
        {"exception reply waits for a coil read", exception, 0x01, 7, kStd, Incomplete},
        {"exception reply waits for a register read", exception, 0x03, 11, kStd, Incomplete},
        {"exception reply waits for a write", exception, 0x10, 8, kStd, Incomplete},
        {"exception reply waits for the read-all", exception, 0x03, 115, kByteCount, Incomplete},
        // 03/04: the CRC follows the data that the byte count announces.
        {"3 registers", Registers(0x03, 6, 6), 0x03, 11, kStd, Good},
        {"byte count 4 of 6 registers: CRC over 7 bytes", Concat(Registers(0x03, 4, 4), Bytes(8, 0)), 0x03,
         17, kStd, Good},
        {"short byte count, not all arrived", Registers(0x03, 4, 4), 0x03, 17, kStd, Incomplete},
        {"byte count reaching past the bytes received", Concat(Registers(0x04, 200, 6), Bytes(24, 0)), 0x04,
         35, kStd, BadCrc},
        {"byte count 255 in a full-length reply", Concat({0x01, 0x04, 0xFF}, Bytes(72, 0)), 0x04, 75, kStd,
         BadCrc},
        // Read-all and firmware version: the length comes from byte 2.
        {"length from byte count, two bytes", {0x01, 0x03}, 0x03, 115, kByteCount, Incomplete},
        {"length from byte count, complete", Registers(0x04, 18, 18), 0x04, 23, kByteCount, Good},
        {"length from byte count, short reply is complete", Registers(0x03, 4, 4), 0x03, 115, kByteCount,
         Good},
        {"length from byte count, read-all", readAll, 0x03, 115, kByteCount, Good},
        {"length from byte count, one short", Bytes(readAll.begin(), readAll.end() - 1), 0x03, 115,
         kByteCount, Incomplete},
        {"length from byte count, damaged", Corrupt(readAll, 50), 0x03, 115, kByteCount, BadCrc},
        // Fan-curve reads: fixed length, CRC over the first 25 bytes whatever byte 2 says.
        {"fan curve, CRC over bytes 0 to 24", fanCurve, 0x03, 27, kFixed, Good},
        {"fan curve rule differs from the byte-count span", fanCurve, 0x03, 27, kStd, BadCrc},
        {"fan curve, damaged", Corrupt(Registers(0x03, 22, 22), 10), 0x03, 27, kFixed, BadCrc},
        // An expected length below the shortest frame still waits for address, function and CRC.
        {"no expected length, nothing received", {}, 0x03, 0, kStd, Incomplete},
        {"no expected length, three bytes", {0x01, 0x05, 0x00}, 0x05, 1, kStd, Incomplete},
        {"no expected length, a short frame", WithCrc({0x01, 0x05}), 0x05, 0, kStd, Good},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckResponse(c.rx, 1, c.function, c.expected, c.rule), c.outcome) << c.what;
    }
}

TEST(CheckResponse, SlaveAddressZeroIsMatchedLikeAnyOther) {
    const Bytes frame = WithCrc({0x00, 0x06, 0x00, 0x1E, 0x01, 0x2C});
    EXPECT_EQ(CheckResponse(frame, 0, 0x06, 8), Outcome::Good);
    EXPECT_EQ(CheckResponse(frame, 1, 0x06, 8), Outcome::BadHeader);
}

} // namespace
} // namespace kelvane::link
