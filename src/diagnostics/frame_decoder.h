#pragma once
// Names what a frame on the line is: which transaction of this tool a request belongs to (poll step,
// control command, configuration write with its group, read-all, firmware, fan curve) and which
// registers, coils or inputs it covers. A reply is named by the request it answers. Decoding looks
// only at the bytes it is given: a short frame is named as far as its bytes go.
//
//   FrameInfo req = DecodeRequest(bytes);         // req.kind == FrameKind::Poll, req.text "poll step 4 ..."
//   FrameInfo rep = DecodeReply(bytes, req);      // "reply to poll step 4 ..." or "exception 02 ..."
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::diagnostics {

// The kinds a technician filters by.
enum class FrameKind : std::uint8_t { Poll, Command, Write, ReadAll, Firmware, FanCurve, Other };
inline constexpr int kFrameKindCount = 7;
std::string_view KindName(FrameKind kind);

struct FrameInfo {
    FrameKind kind = FrameKind::Other;
    std::string text; // e.g. "poll step 4, holding 41-43", "write kind 0 Internal Fan, holding 0-10"
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    bool exception = false; // a reply with function | 0x80 and a good CRC
};

// A request is named by its first bytes alone (address, function, start, quantity or value).
inline constexpr std::size_t kRequestHeadSize = 6;

// The request as built by this tool (or any Modbus request of functions 01 to 06 and 16).
FrameInfo DecodeRequest(std::span<const std::uint8_t> frame);
// The same without its text: kind, address and function.
FrameInfo ClassifyRequest(std::span<const std::uint8_t> frame);
// A reply, named by the request it answers.
FrameInfo DecodeReply(std::span<const std::uint8_t> frame, const FrameInfo& request);

// True when the frame holds a complete Modbus exception reply (address, function | 0x80, code, CRC)
// at its start for the given request address and function.
bool IsExceptionReply(std::span<const std::uint8_t> frame, std::uint8_t address, std::uint8_t function);

// The configuration group a write kind writes ("Internal Fan" for 0 ...); empty for other kinds.
std::string_view WriteKindGroup(int kind);

// Bytes as upper-case hex pairs separated by blanks.
std::string Hex(std::span<const std::uint8_t> bytes);

} // namespace kelvane::diagnostics
