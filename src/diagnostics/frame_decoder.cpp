/*
 * Turns monitored Modbus frames into one-line text for the diagnostics monitor. A request is
 * classified by matching its function, start and second word against the link's transaction table,
 * then labelled and described by area. A reply is read against the FrameInfo that DecodeRequest
 * produced for the same exchange, so the request must be decoded first. Exception replies are
 * recognised by their function bit and the CRC of their first three bytes. Hex renders raw bytes.
 */
#include "diagnostics/frame_decoder.h"

#include "link/crc.h"
#include "link/frames.h"

#include <array>
#include <cstdio>

namespace kelvane::diagnostics {
namespace {

using link::TransactionId;
using enum TransactionId;

// What each transaction of the tool is called on the monitor.
struct Label {
    TransactionId id;
    FrameKind kind;
    std::string_view text;
};

// FindLabel indexes this table by TransactionId value. Its size matches Count, but each entry must
// also sit at its own id's position.
constexpr std::array<Label, static_cast<std::size_t>(TransactionId::Count)> kLabels{{
    {PollStep0, FrameKind::Poll, "poll step 0"},
    {PollStep1, FrameKind::Poll, "poll step 1"},
    {PollStep2, FrameKind::Poll, "poll step 2"},
    {PollStep3, FrameKind::Poll, "poll step 3"},
    {PollStep4, FrameKind::Poll, "poll step 4"},
    {PollStep5, FrameKind::Poll, "poll step 5"},
    {PollStep6, FrameKind::Poll, "poll step 6"},
    {CmdDebugTemperature, FrameKind::Command, "command debug temperature"},
    {CmdRunStop, FrameKind::Command, "command run/stop"},
    {CmdReCover, FrameKind::Command, "command recover"},
    {CmdReCheck, FrameKind::Command, "command self-check"},
    {WriteKind0, FrameKind::Write, "write kind 0 Internal Fan"},
    {WriteKind1, FrameKind::Write, "write kind 1 External Fan"},
    {WriteKind2, FrameKind::Write, "write kind 2 Temp. Alarm (inside)"},
    {WriteKind3, FrameKind::Write, "write kind 3 Heater"},
    {WriteKind4, FrameKind::Write, "write kind 4 Compressor"},
    {WriteKind5, FrameKind::Write, "write kind 5 VoltageAlarm"},
    {WriteKind6, FrameKind::Write, "write kind 6 Humidity Alarm"},
    {WriteKind7, FrameKind::Write, "write kind 7 H2 Discharge"},
    {WriteKind8, FrameKind::Write, "write kind 8 HEX Config"},
    {WriteKind9, FrameKind::Write, "write kind 9 DoorAlarm"},
    {WriteKind10, FrameKind::Write, "write kind 10 SmogAlarm"},
    {WriteKind11, FrameKind::Write, "write kind 11 Calibration"},
    {WriteKind12, FrameKind::Write, "write kind 12 Address"},
    {WriteKind13, FrameKind::Write, "write kind 13 Temp. Alarm (outside)"},
    {WriteKind16, FrameKind::Write, "write kind 16 Compressor model"},
    {ReadAll, FrameKind::ReadAll, "read all"},
    {FirmwareVersion, FrameKind::Firmware, "firmware version"},
    {FanCurveFirstHalf, FrameKind::FanCurve, "fan curve, first half"},
    {FanCurveSecondHalf, FrameKind::FanCurve, "fan curve, second half"},
}};

struct KindGroup {
    int kind;
    std::string_view group;
};
// Kinds 14 and 15 read instead of writing and are left out, so WriteKindGroup returns an empty
// view for them.
constexpr KindGroup kGroups[] = {
    {0, "Internal Fan"},
    {1, "External Fan"},
    {2, "Temp. Alarm (inside)"},
    {3, "Heater"},
    {4, "Compressor"},
    {5, "VoltageAlarm"},
    {6, "Humidity Alarm"},
    {7, "H2 Discharge"},
    {8, "HEX Config"},
    {9, "DoorAlarm"},
    {10, "SmogAlarm"},
    {11, "Calibration"},
    {12, "Address"},
    {13, "Temp. Alarm (outside)"},
    {16, "Compressor model"},
};

// Indexed by FrameKind value, so the names must stay in the enum's order.
constexpr std::string_view kKindNames[kFrameKindCount] = {"poll",     "command",   "write", "read all",
                                                          "firmware", "fan curve", "other"};

struct Area {
    std::uint8_t function;
    std::string_view name;
};
// The read functions 01 ... 04 and the write functions 05, 06 and 10. An empty AreaName marks a
// function the decoder does not describe.
constexpr Area kAreas[] = {
    {0x01, "coils"}, {0x02, "inputs"},  {0x03, "holding"}, {0x04, "input registers"},
    {0x05, "coil"},  {0x06, "holding"}, {0x10, "holding"},
};

std::string_view AreaName(std::uint8_t function) {
    for (const Area& a : kAreas) {
        if (a.function == function) {
            return a.name;
        }
    }
    return {};
}

// Big-endian word at `at`; the caller must ensure that at + 1 is inside the frame.
std::uint16_t Word(std::span<const std::uint8_t> f, std::size_t at) {
    return static_cast<std::uint16_t>((f[at] << 8) | f[at + 1]);
}

// Function 03, start 10, quantity 3 gives "holding 10-12". A quantity of 1 or 0 gives just
// "holding 10".
std::string Range(std::uint8_t function, std::uint16_t start, std::uint16_t quantity) {
    std::string out(AreaName(function));
    out += ' ' + std::to_string(start);
    if (quantity > 1) {
        out += '-' + std::to_string(start + quantity - 1);
    }
    return out;
}

// The first transaction that matches wins. Table entries with quantity 0 match on function and
// start alone.
const Label* FindLabel(std::uint8_t function, std::uint16_t start, std::uint16_t quantity) {
    for (const link::TransactionInfo& t : link::AllTransactions()) {
        if (static_cast<std::uint8_t>(t.function) != function || t.start != start) {
            continue;
        }
        // Single writes carry a value, not a quantity.
        if (t.quantity != 0 && t.quantity != quantity) {
            continue;
        }
        return &kLabels[static_cast<std::size_t>(t.id)];
    }
    return nullptr;
}

std::string FunctionText(std::uint8_t function) {
    char buf[24];
    // Two upper-case hex digits, so function 16 reads "function 10".
    std::snprintf(buf, sizeof buf, "function %02X", function);
    return buf;
}

} // namespace

std::string_view KindName(FrameKind kind) {
    // Unchecked index: `kind` must be below kFrameKindCount.
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::string_view WriteKindGroup(int kind) {
    for (const KindGroup& g : kGroups) {
        if (g.kind == kind) {
            return g.group;
        }
    }
    return {};
}

// {0x01, 0xAB} gives "01 AB". Reserving three characters per byte covers the separators.
std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// An exception reply is address, function | 0x80, code and two CRC bytes. The CRC of the first
// three bytes must equal bytes 3 and 4 read high byte first.
bool IsExceptionReply(std::span<const std::uint8_t> frame, std::uint8_t address, std::uint8_t function) {
    if (frame.size() < 5 || frame[0] != address || frame[1] != (function | 0x80)) {
        return false;
    }
    const std::uint16_t crc = link::Crc16Modbus(frame.data(), 3);
    return crc == static_cast<std::uint16_t>((frame[3] << 8) | frame[4]);
}

FrameInfo ClassifyRequest(std::span<const std::uint8_t> frame) {
    FrameInfo info;
    // Each early return leaves the fields not yet reached at their defaults, the kind among them.
    if (frame.empty()) {
        return info;
    }
    info.address = frame[0];
    if (frame.size() < 2) {
        return info;
    }
    info.function = frame[1];
    if (AreaName(info.function).empty() || frame.size() < kRequestHeadSize) {
        return info;
    }
    // The second word is a quantity for reads and multiple writes, and a value for single writes.
    // FindLabel accepts either.
    if (const Label* label = FindLabel(info.function, Word(frame, 2), Word(frame, 4))) {
        info.kind = label->kind;
    }
    return info;
}

FrameInfo DecodeRequest(std::span<const std::uint8_t> frame) {
    FrameInfo info = ClassifyRequest(frame);
    // ClassifyRequest has already filled the address and function; only the text is added here.
    if (frame.size() < 2) {
        info.text = frame.empty() ? "no bytes" : "fragment";
        return info;
    }
    const std::string_view area = AreaName(info.function);
    // An unknown function shows as "function XX". A known one shorter than the head adds ",
    // truncated".
    if (area.empty() || frame.size() < kRequestHeadSize) {
        info.text = FunctionText(info.function);
        if (!area.empty()) {
            info.text += ", truncated";
        }
        return info;
    }
    const std::uint16_t start = Word(frame, 2);
    const std::uint16_t second = Word(frame, 4);
    const Label* label = FindLabel(info.function, start, second);
    std::string where;
    switch (info.function) {
    // Only kCoilOn and 0 are named; any other value shows the coil number alone.
    case 0x05:
        where = "coil " + std::to_string(start) +
                (second == link::kCoilOn ? " ON"
                 : second == 0           ? " OFF"
                                         : "");
        break;
    case 0x06:
        where = "holding " + std::to_string(start) + " = " + std::to_string(second);
        break;
    default:
        where = Range(info.function, start, second);
        break;
    }
    if (label != nullptr) {
        // The label text comes first, then the area and registers, separated by a comma.
        info.text = std::string(label->text) + ", " + where;
    } else {
        info.text = FunctionText(info.function) + ", " + where;
    }
    return info;
}

FrameInfo DecodeReply(std::span<const std::uint8_t> frame, const FrameInfo& request) {
    FrameInfo info;
    // The reply inherits the request's kind, whatever it holds.
    info.kind = request.kind;
    if (frame.empty()) {
        info.text = "no reply";
        return info;
    }
    info.address = frame[0];
    if (frame.size() >= 2) {
        info.function = frame[1];
    }
    // Tested before the mismatch check, since an exception's function byte differs from the
    // request's and would otherwise read as a reply from elsewhere.
    if (IsExceptionReply(frame, request.address, request.function)) {
        info.exception = true;
        char buf[48];
        // frame[2] is the exception code; IsExceptionReply has already ensured five bytes.
        std::snprintf(buf, sizeof buf, "exception %02X to ", frame[2]);
        info.text = buf + request.text;
        return info;
    }
    // A one-byte reply skips this check and is reported as a reply. Its length and CRC are not
    // checked here.
    if (frame.size() >= 2 && (frame[0] != request.address || frame[1] != request.function)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "from %u, function %02X, to ", frame[0], frame[1]);
        info.text = buf + request.text;
        return info;
    }
    info.text = "reply to " + request.text;
    return info;
}

} // namespace kelvane::diagnostics
