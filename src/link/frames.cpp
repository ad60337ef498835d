/*
 * Builds Modbus RTU request frames, judges the responses that come back, and keeps one table that
 * describes every transaction the system makes. Requests are built byte by byte into a fixed
 * Request buffer: big-endian fields first, then a CRC over everything before it. CheckResponse
 * uses the transaction's CheckRule to find the expected length and the CRC span. It reads the
 * carried CRC in the same byte order that appendCrc writes it. Info and BuildRead look rows up
 * using the TransactionId directly as an index, which the compile-time check below keeps valid.
 */
#include "link/frames.h"

#include "link/crc.h"

#include <algorithm>
#include <cassert>

namespace kelvane::link {
namespace {

using enum TransactionId;
using F = Function;
constexpr auto kStd = CheckRule::Standard;
constexpr std::size_t kShortestFrame = 4;

// Columns are id, name, function, start, quantity, request length, expected response length and
// rule. The lengths follow from the function: 16 coils answer with address, function, byte count
// 2, two data bytes and the CRC, which is 7 bytes. Fifteen input registers answer with 3 + 30 + 2
// = 35 bytes. Writing 11 registers sends 7 header bytes, 22 data bytes and the CRC, which is 31
// bytes.
constexpr std::array<TransactionInfo, static_cast<std::size_t>(TransactionId::Count)> kTable{{
    {PollStep0, "poll step 0", F::ReadCoils, 0, 16, 8, 7, kStd},
    {PollStep1, "poll step 1", F::ReadCoils, 24, 8, 8, 6, kStd},
    {PollStep2, "poll step 2", F::ReadDiscreteInputs, 0, 32, 8, 9, kStd},
    {PollStep3, "poll step 3", F::ReadDiscreteInputs, 32, 16, 8, 7, kStd},
    {PollStep4, "poll step 4", F::ReadHoldingRegisters, 41, 3, 8, 11, kStd},
    {PollStep5, "poll step 5", F::ReadInputRegisters, 0, 15, 8, 35, kStd},
    {PollStep6, "poll step 6", F::ReadInputRegisters, 24, 35, 8, 75, kStd},
    {CmdDebugTemperature, "CmdDebugTemperature", F::WriteSingleRegister, 30, 0, 8, 8, kStd},
    {CmdRunStop, "CmdRunStop", F::WriteSingleCoil, 12, 0, 8, 8, kStd},
    {CmdReCover, "CmdReCover", F::WriteSingleCoil, 20, 0, 8, 8, kStd},
    {CmdReCheck, "CmdReCheck", F::WriteSingleCoil, 11, 0, 8, 8, kStd},
    {WriteKind0, "WriteKind 0", F::WriteMultipleRegisters, 0, 11, 31, 8, kStd},
    {WriteKind1, "WriteKind 1", F::WriteMultipleRegisters, 11, 11, 31, 8, kStd},
    {WriteKind2, "WriteKind 2", F::WriteMultipleRegisters, 28, 2, 13, 8, kStd},
    {WriteKind3, "WriteKind 3", F::WriteMultipleRegisters, 22, 5, 19, 8, kStd},
    {WriteKind4, "WriteKind 4", F::WriteMultipleRegisters, 41, 3, 15, 8, kStd},
    {WriteKind5, "WriteKind 5", F::WriteMultipleRegisters, 39, 2, 13, 8, kStd},
    {WriteKind6, "WriteKind 6", F::WriteMultipleRegisters, 48, 2, 13, 8, kStd},
    {WriteKind7, "WriteKind 7", F::WriteMultipleRegisters, 50, 2, 13, 8, kStd},
    {WriteKind8, "WriteKind 8", F::WriteMultipleRegisters, 52, 1, 11, 8, kStd},
    {WriteKind9, "WriteKind 9", F::WriteMultipleRegisters, 37, 2, 13, 8, kStd},
    {WriteKind10, "WriteKind 10", F::WriteMultipleRegisters, 46, 2, 13, 8, kStd},
    {WriteKind11, "WriteKind 11", F::WriteMultipleRegisters, 33, 4, 17, 8, kStd},
    {WriteKind12, "WriteKind 12", F::WriteMultipleRegisters, 27, 1, 11, 8, kStd},
    {WriteKind13, "WriteKind 13", F::WriteMultipleRegisters, 53, 2, 13, 8, kStd},
    {WriteKind16, "WriteKind 16", F::WriteMultipleRegisters, 44, 1, 11, 8, kStd},
    {ReadAll, "read all", F::ReadHoldingRegisters, 0, 55, 8, 115, CheckRule::LengthFromByteCount},
    {FirmwareVersion, "firmware version", F::ReadInputRegisters, 15, 9, 8, 23,
     CheckRule::LengthFromByteCount},
    {FanCurveFirstHalf, "fan-curve read, first half", F::ReadHoldingRegisters, 0, 11, 8, 27,
     CheckRule::FixedSpan},
    {FanCurveSecondHalf, "fan-curve read, second half", F::ReadHoldingRegisters, 11, 11, 8, 27,
     CheckRule::FixedSpan},
}};

// Info indexes kTable by the id's numeric value, so row i must hold id i. The static_assert fails
// the build if a row is added, dropped or moved out of enum order.
constexpr bool tableInOrder() {
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (static_cast<std::size_t>(kTable[i].id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableInOrder(), "transaction table rows follow TransactionId");

// Writes the high byte and then the low byte at the current end, advancing length by two. Nothing
// checks the bound, so callers must stay within kFrameBufferSize.
void put16(Request& r, std::uint16_t v) {
    r.bytes[r.length++] = static_cast<std::uint8_t>(v >> 8);
    r.bytes[r.length++] = static_cast<std::uint8_t>(v & 0xFF);
}

// The CRC covers every byte written so far, so it must be appended last. Its high byte goes first,
// which is the order CheckResponse reads it back.
void appendCrc(Request& r) {
    const std::uint16_t crc = Crc16Modbus(r.bytes.data(), r.length);
    r.bytes[r.length++] = static_cast<std::uint8_t>(crc >> 8);
    r.bytes[r.length++] = static_cast<std::uint8_t>(crc & 0xFF);
}

} // namespace

Request BuildRequest(std::uint8_t slave, Function function, std::uint16_t start,
                     std::uint16_t quantityOrValue) {
    Request r;
    r.bytes[r.length++] = slave;
    r.bytes[r.length++] = static_cast<std::uint8_t>(function);
    put16(r, start);
    put16(r, quantityOrValue);
    appendCrc(r);
    return r;
}

Request BuildWriteMultiple(std::uint8_t slave, std::uint16_t start, std::span<const std::uint16_t> values) {
    // The longest request of the system has 11 registers; the buffer holds up to 33.
    assert(9 + 2 * values.size() <= kFrameBufferSize);
    Request r;
    r.bytes[r.length++] = slave;
    r.bytes[r.length++] = static_cast<std::uint8_t>(Function::WriteMultipleRegisters);
    put16(r, start);
    put16(r, static_cast<std::uint16_t>(values.size()));
    // The byte count is a single byte holding 2q; for the 11 registers of WriteKind0 it is 22.
    r.bytes[r.length++] = static_cast<std::uint8_t>(2 * values.size());
    for (std::uint16_t v : values) {
        put16(r, v);
    }
    appendCrc(r);
    return r;
}

Outcome CheckResponse(std::span<const std::uint8_t> rx, std::uint8_t slave, std::uint8_t function,
                      std::size_t expectedLength, CheckRule rule) {
    const std::size_t count = rx.size();
    if (rule == CheckRule::LengthFromByteCount) {
        if (count < 3) {
            return Outcome::Incomplete;
        }
        // Address, function, byte count and CRC make five bytes, so a byte count of 110 gives a
        // read-all response of 115 bytes.
        expectedLength = 5 + static_cast<std::size_t>(rx[2]);
    }
    // No frame is shorter than address, function and CRC; a smaller expected length still waits
    // for those four bytes, so that the header and the CRC are never looked for past the data.
    expectedLength = std::max(expectedLength, kShortestFrame);
    if (count < expectedLength) {
        return Outcome::Incomplete;
    }
    if (rx[0] != slave || rx[1] != function) {
        return Outcome::BadHeader;
    }
    // Responses other than register reads carry their CRC right after expectedLength - 2 bytes;
    // for example, an 8-byte write echo has a span of 6.
    std::size_t span = expectedLength - 2;
    const bool registerRead = function == static_cast<std::uint8_t>(Function::ReadHoldingRegisters) ||
                              function == static_cast<std::uint8_t>(Function::ReadInputRegisters);
    // For 03/04 under Standard or LengthFromByteCount, the span follows the byte count the device
    // sent, not the table. With 3 registers, rx[2] is 6 and the span is 9. If rx[2] announces more
    // than has arrived, say 10 with 11 bytes in, the span is 13 and the test below returns BadCrc.
    if (rule != CheckRule::FixedSpan && registerRead) {
        span = 3 + static_cast<std::size_t>(rx[2]);
    }
    if (span + 2 > count) {
        return Outcome::BadCrc; // the CRC the response announces has not arrived
    }
    const std::uint16_t crc = Crc16Modbus(rx.data(), span);
    const std::uint16_t carried = static_cast<std::uint16_t>((rx[span] << 8) | rx[span + 1]);
    return crc == carried ? Outcome::Good : Outcome::BadCrc;
}

// at throws std::out_of_range for Count or any value past the table.
const TransactionInfo& Info(TransactionId id) {
    return kTable.at(static_cast<std::size_t>(id));
}

std::span<const TransactionInfo> AllTransactions() {
    return kTable;
}

Request BuildRead(std::uint8_t slave, TransactionId id) {
    const TransactionInfo& s = Info(id);
    return BuildRequest(slave, s.function, s.start, s.quantity);
}

} // namespace kelvane::link
