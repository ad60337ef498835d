#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane::link {

inline constexpr std::size_t kFrameBufferSize = 76; // FrameBuffer
inline constexpr std::size_t kRxBufferSize = 1000;  // RxBuffer

// A request built into the front of a FrameBuffer.
struct Request {
    std::array<std::uint8_t, kFrameBufferSize> bytes{};
    std::size_t length = 0;
    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

enum class Function : std::uint8_t {
    ReadCoils = 0x01,
    ReadDiscreteInputs = 0x02,
    ReadHoldingRegisters = 0x03,
    ReadInputRegisters = 0x04,
    WriteSingleCoil = 0x05,
    WriteSingleRegister = 0x06,
    WriteMultipleRegisters = 0x10,
};

inline constexpr std::uint16_t kCoilOn = 0xFF00;
inline constexpr std::uint16_t kCoilOff = 0x0000;

// Requests of functions 01 to 04 (start and quantity), 05 (coil and value), 06 (register and value).
Request BuildRequest(std::uint8_t slave, Function function, std::uint16_t start,
                     std::uint16_t quantityOrValue);
// Function 16: start, quantity q, byte count 2q, then the q values in register order.
Request BuildWriteMultiple(std::uint8_t slave, std::uint16_t start, std::span<const std::uint16_t> values);

enum class Outcome { Incomplete, BadHeader, BadCrc, Good };

// How a response's expected length and CRC span are found.
enum class CheckRule {
    // Expected length as given; CRC span 3 + byte count for 03/04, expected length - 2 otherwise.
    Standard,
    // Reads whose length comes from byte 2 (read-all, firmware version): 5 + byte count,
    // incomplete while byte 2 has not arrived.
    LengthFromByteCount,
    // Fixed length with the CRC over the first expected length - 2 bytes (the fan-curve reads).
    FixedSpan,
};

// Judges the bytes received since the request. The CRC is computed only over bytes that arrived:
// a span that reaches past them is a bad CRC.
Outcome CheckResponse(std::span<const std::uint8_t> rx, std::uint8_t slave, std::uint8_t function,
                      std::size_t expectedLength, CheckRule rule = CheckRule::Standard);

// Every transaction of the system, as one table.
enum class TransactionId : std::uint8_t {
    PollStep0,
    PollStep1,
    PollStep2,
    PollStep3,
    PollStep4,
    PollStep5,
    PollStep6,
    CmdDebugTemperature,
    CmdRunStop,
    CmdReCover,
    CmdReCheck,
    WriteKind0,
    WriteKind1,
    WriteKind2,
    WriteKind3,
    WriteKind4,
    WriteKind5,
    WriteKind6,
    WriteKind7,
    WriteKind8,
    WriteKind9,
    WriteKind10,
    WriteKind11,
    WriteKind12,
    WriteKind13,
    WriteKind16,
    ReadAll,
    FirmwareVersion,
    FanCurveFirstHalf,
    FanCurveSecondHalf,
    Count
};

struct TransactionInfo {
    TransactionId id;
    std::string_view name;
    Function function;
    std::uint16_t start;
    std::uint16_t quantity; // quantity, or 0 where the value is chosen at run time (05, 06)
    std::size_t requestLength;
    std::size_t expectedLength;
    CheckRule rule;
};

const TransactionInfo& Info(TransactionId id);
std::span<const TransactionInfo> AllTransactions();

// Reads of the table build from the table alone.
Request BuildRead(std::uint8_t slave, TransactionId id);

} // namespace kelvane::link
