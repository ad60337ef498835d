/*
 * Checks frame building and reply checking. BuildRequest, BuildRead and BuildWriteMultiple must
 * give byte-exact frames, and each row of the transaction table must match the layout of its
 * function. CheckResponse must sort received bytes into Good, Incomplete, BadHeader or BadCrc
 * under each of the three check rules. Expected frames are written without a CRC and passed
 * through WithCrc, so a CRC mistake shows up as a frame mismatch.
 */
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

// Only the first `length` bytes of the fixed buffer are compared, so whatever lies past the frame
// in the buffer cannot fail a test.
Bytes Of(const Request& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + static_cast<long>(r.length));
}

// Recomputes the CRC over all but the last two bytes and reads those two high byte first, since
// Crc16Modbus puts the first wire byte in the high half; the frame must hold at least two bytes,
// or the subtraction wraps.
bool CarriesItsCrc(const Bytes& frame) {
    const std::size_t n = frame.size() - 2;
    return Crc16Modbus(frame.data(), n) == ((frame[n] << 8) | frame[n + 1]);
}

// The first three frames are the same vectors that the CRC test checks, so a wrong CRC order or
// value shows up in both tests.
TEST(BuildRequest, KnownFrames) {
    EXPECT_EQ(Of(BuildRequest(1, Function::ReadHoldingRegisters, 0, 1)),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(Of(BuildRequest(0x11, Function::ReadHoldingRegisters, 0x006B, 3)),
              (Bytes{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}));
    // The coil value kCoilOn goes into the value field as FF 00.
    EXPECT_EQ(Of(BuildRequest(1, Function::WriteSingleCoil, 12, kCoilOn)),
              (Bytes{0x01, 0x05, 0x00, 0x0C, 0xFF, 0x00, 0x4C, 0x39}));

    // Function 16: start, quantity, byte count 2q, values high byte first, CRC.
    const std::uint16_t values[] = {0x1234, 0x00FF, 0xA000};
    // Three values give quantity 3 and byte count 6. The body is compared without its last two
    // bytes, and the CRC is then checked on its own, so the CRC does not have to be written out by
    // hand.
    const Bytes multiple = Of(BuildWriteMultiple(7, 0x0129, values));
    EXPECT_EQ(Bytes(multiple.begin(), multiple.end() - 2),
              (Bytes{0x07, 0x10, 0x01, 0x29, 0x00, 0x03, 0x06, 0x12, 0x34, 0x00, 0xFF, 0xA0, 0x00}));
    EXPECT_TRUE(CarriesItsCrc(multiple));
}

// Every transaction of the system with its numbers written out: function, start, quantity (0 where
// the value is chosen at run time), request length and expected response length. Each row's request
// is built and compared byte for byte with the frame layout of its function.
struct TableRow {
    TransactionId id;
    std::uint8_t function;
    std::uint16_t start;
    std::uint16_t quantity;
    std::size_t requestLength;
    std::size_t responseLength;
    // Picks where CheckResponse looks for the CRC: after the announced byte count, at a length
    // taken from byte 2, or at a fixed span.
    CheckRule rule;
};

// Response lengths follow 3 + data + 2. For example, 16 coils give 2 data bytes and 7 in all, 15
// input registers give 35, 55 registers give 115, and a function 16 echo is always 8. Write
// requests are 7 + 2q + 2, so q = 11 gives 31.
TEST(TransactionTable, EveryRowAsTheFrameLayoutsSay) {
    using enum TransactionId;
    constexpr auto kStd = CheckRule::Standard;
    const TableRow rows[] = {
        {PollStep0, 0x01, 0, 16, 8, 7, kStd},
        {PollStep1, 0x01, 24, 8, 8, 6, kStd},
        {PollStep2, 0x02, 0, 32, 8, 9, kStd},
        {PollStep3, 0x02, 32, 16, 8, 7, kStd},
        {PollStep4, 0x03, 41, 3, 8, 11, kStd},
        {PollStep5, 0x04, 0, 15, 8, 35, kStd},
        {PollStep6, 0x04, 24, 35, 8, 75, kStd},
        {CmdDebugTemperature, 0x06, 30, 0, 8, 8, kStd},
        {CmdRunStop, 0x05, 12, 0, 8, 8, kStd},
        {CmdReCover, 0x05, 20, 0, 8, 8, kStd},
        {CmdReCheck, 0x05, 11, 0, 8, 8, kStd},
        {WriteKind0, 0x10, 0, 11, 31, 8, kStd},
        {WriteKind1, 0x10, 11, 11, 31, 8, kStd},
        {WriteKind2, 0x10, 28, 2, 13, 8, kStd},
        {WriteKind3, 0x10, 22, 5, 19, 8, kStd},
        {WriteKind4, 0x10, 41, 3, 15, 8, kStd},
        {WriteKind5, 0x10, 39, 2, 13, 8, kStd},
        {WriteKind6, 0x10, 48, 2, 13, 8, kStd},
        {WriteKind7, 0x10, 50, 2, 13, 8, kStd},
        {WriteKind8, 0x10, 52, 1, 11, 8, kStd},
        {WriteKind9, 0x10, 37, 2, 13, 8, kStd},
        {WriteKind10, 0x10, 46, 2, 13, 8, kStd},
        {WriteKind11, 0x10, 33, 4, 17, 8, kStd},
        {WriteKind12, 0x10, 27, 1, 11, 8, kStd},
        {WriteKind13, 0x10, 53, 2, 13, 8, kStd},
        {WriteKind16, 0x10, 44, 1, 11, 8, kStd},
        {ReadAll, 0x03, 0, 55, 8, 115, CheckRule::LengthFromByteCount},
        {FirmwareVersion, 0x04, 15, 9, 8, 23, CheckRule::LengthFromByteCount},
        {FanCurveFirstHalf, 0x03, 0, 11, 8, 27, CheckRule::FixedSpan},
        {FanCurveSecondHalf, 0x03, 11, 11, 8, 27, CheckRule::FixedSpan},
    };
    // The sizes must match before the loop, or a missing or extra transaction would go unnoticed.
    ASSERT_EQ(AllTransactions().size(), std::size(rows));
    for (const TableRow& r : rows) {
        // Info looks each row up by id, and the s.id check confirms that the lookup returns that
        // row and not a neighbour.
        const TransactionInfo& s = Info(r.id);
        SCOPED_TRACE(std::string(s.name));
        EXPECT_EQ(s.id, r.id);
        EXPECT_EQ(static_cast<std::uint8_t>(s.function), r.function);
        EXPECT_EQ(s.start, r.start);
        EXPECT_EQ(s.quantity, r.quantity);
        EXPECT_EQ(s.requestLength, r.requestLength);
        EXPECT_EQ(s.expectedLength, r.responseLength);
        EXPECT_EQ(s.rule, r.rule);

        // The request as its layout has it: address, function, start, then the quantity (reads and
        // function 16) or the value (05, 06), all high byte first; function 16 adds the byte count
        // and the values.
        const std::uint16_t field = r.quantity != 0 ? r.quantity : 0xFF00;
        // Rows with quantity 0 are the 05 and 06 commands, whose value is chosen at run time, so
        // the test sends 0xFF00 in their value field and expects FF 00 in place of a quantity.
        Bytes expected{0x01,
                       r.function,
                       static_cast<std::uint8_t>(r.start >> 8),
                       static_cast<std::uint8_t>(r.start & 0xFF),
                       static_cast<std::uint8_t>(field >> 8),
                       static_cast<std::uint8_t>(field & 0xFF)};
        Bytes built;
        // Value i is (i+1) in the high byte and 0x20+i in the low byte. For example, q = 2 gives
        // byte count 4 and data 01 20 02 21, so the request is 13 bytes, as WriteKind2 says.
        if (r.function == 0x10) {
            std::vector<std::uint16_t> values;
            expected.push_back(static_cast<std::uint8_t>(2 * r.quantity));
            for (std::uint16_t i = 0; i < r.quantity; ++i) {
                values.push_back(static_cast<std::uint16_t>(0x0100 * (i + 1) + 0x20 + i));
                expected.push_back(static_cast<std::uint8_t>(i + 1));
                expected.push_back(static_cast<std::uint8_t>(0x20 + i));
            }
            built = Of(BuildWriteMultiple(1, r.start, values));
        } else if (r.quantity == 0) {
            // The single writes are built from the table's function and start, plus the chosen
            // value.
            built = Of(BuildRequest(1, s.function, r.start, field));
        } else {
            // Reads are built from the id alone, so the start and quantity in the table must be
            // the ones BuildRead uses.
            built = Of(BuildRead(1, r.id));
        }
        EXPECT_EQ(built, WithCrc(expected));
        EXPECT_EQ(built.size(), r.requestLength);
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
    // The byte count and the number of data bytes are set separately, so the cases can make them
    // disagree; data byte i is 0x30+i.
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

// Flips the lowest bit, which is enough to change the CRC.
Bytes Corrupt(Bytes f, std::size_t at) {
    f[at] ^= 0x01;
    return f;
}

// All cases use slave address 1.
TEST(CheckResponse, Outcomes) {
    constexpr auto kStd = CheckRule::Standard;
    constexpr auto kByteCount = CheckRule::LengthFromByteCount;
    constexpr auto kFixed = CheckRule::FixedSpan;
    using enum Outcome;
    const Bytes coils = WithCrc({0x01, 0x01, 0x02, 0x55, 0xAA}); // 16 coils, 7 bytes
    const Bytes echo = WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x0B});
    // An exception reply for function 3 (0x83) is 5 bytes. In every case below it comes out
    // Incomplete, never BadHeader, even though its function differs from the one expected.
    const Bytes exception = WithCrc({0x01, 0x83, 0x02});
    // Byte count 110 and 110 data bytes, so the reply is 3 + 110 + 2 = 115 bytes, as the table
    // gives for ReadAll.
    const Bytes readAll = Registers(0x03, 110, 110);
    // Fan-curve reply whose byte count is wrong but whose CRC covers bytes 0 to 24.
    Bytes fanCurve = Registers(0x03, 22, 22);
    // Byte count 4, with 22 data bytes behind it. The CRC over bytes 0 to 24 goes into bytes 25
    // and 26, so only FixedSpan accepts the frame. Standard looks for the CRC after 3 + 4 bytes
    // and reports BadCrc.
    fanCurve[2] = 4;
    const std::uint16_t fanCrc = Crc16Modbus(fanCurve.data(), 25);
    fanCurve[25] = static_cast<std::uint8_t>(fanCrc >> 8);
    fanCurve[26] = static_cast<std::uint8_t>(fanCrc & 0xFF);

    // Worked spans. "Byte count 4 of 6 registers" is 9 bytes plus 8 zeros, 17 in all, and Standard
    // checks the CRC at bytes 7 and 8. Byte count 255 in a 75-byte reply points past the end and
    // gives BadCrc, not a read out of range. Under LengthFromByteCount, a 9-byte reply with count
    // 4 is complete even though 115 bytes are expected. An expected length of 0 still needs 4
    // bytes.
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
    // An 8-byte echo of a function 6 write addressed to unit 0.
    const Bytes frame = WithCrc({0x00, 0x06, 0x00, 0x1E, 0x01, 0x2C});
    EXPECT_EQ(CheckResponse(frame, 0, 0x06, 8), Outcome::Good);
    // The same frame checked for unit 1 is BadHeader, so address 0 is not treated as a wildcard.
    EXPECT_EQ(CheckResponse(frame, 1, 0x06, 8), Outcome::BadHeader);
}

} // namespace
} // namespace kelvane::link
