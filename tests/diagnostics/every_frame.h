#pragma once
// A recorded session that puts a frame of every kind and every outcome into a tap: the tool's own
// requests of each kind, replies good, foreign, bad, cut short, silent and exceptional, purged and
// late bytes, abandoned exchanges, odd requests, bursts longer than the byte limit and a network
// line's flood. Each call is
// played with its own wall time, so every frame's time differs.
#include "diagnostics/line_tap.h"
#include "link/frames.h"
#include "support/fakes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::test::every_frame {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::int64_t kStartMs = 1'700'000'000'123;

inline Bytes Of(const link::Request& r) {
    return {r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(r.length)};
}

// One call on the tap.
struct Step {
    enum Kind { Write, Receive, Purge, Judge, TimeOut, Flood } kind;
    Bytes bytes;
    link::Outcome outcome = link::Outcome::Good;
};

inline std::vector<Step> Session() {
    using link::Function;
    using link::TransactionId;
    using S = Step;
    const std::uint16_t eleven[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    Bytes longRequest{0x01, 0x10, 0x00, 0xC8, 0x00, 0x02};
    longRequest.resize(2100, 0x10);
    return {
        // Poll step 0 answered well.
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep0))},
        {S::Receive, WithCrc({0x01, 0x01, 0x02, 0x05, 0x00})},
        {S::Judge, {}, link::Outcome::Good},
        // Run/stop answered by an exception, which the engine waits out.
        {S::Write, Of(link::BuildRequest(1, Function::WriteSingleCoil, 12, link::kCoilOn))},
        {S::Receive, WithCrc({0x01, 0x85, 0x02})},
        {S::TimeOut, {}},
        // Write kind 0 with a spoilt echo.
        {S::Write, Of(link::BuildWriteMultiple(1, 0, eleven))},
        {S::Receive, {0x01, 0x10, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00}},
        {S::Judge, {}, link::Outcome::BadCrc},
        // Bytes after that exchange ended, then the owner's later judgement of it.
        {S::Receive, {0xAB, 0xCD}},
        {S::Judge, {}, link::Outcome::Good},
        // Read-all answered by another unit.
        {S::Write, Of(link::BuildRead(1, TransactionId::ReadAll))},
        {S::Receive, WithCrc({0x02, 0x03, 0x02, 0x00, 0x01})},
        {S::Judge, {}, link::Outcome::BadHeader},
        // Firmware version cut short.
        {S::Write, Of(link::BuildRead(1, TransactionId::FirmwareVersion))},
        {S::Receive, {0x01, 0x04, 0x12}},
        {S::TimeOut, {}},
        // Fan curve, silent.
        {S::Write, Of(link::BuildRead(1, TransactionId::FanCurveFirstHalf))},
        {S::TimeOut, {}},
        // Debug temperature echoed.
        {S::Write, Of(link::BuildRequest(1, Function::WriteSingleRegister, 30, 250))},
        {S::Receive, Of(link::BuildRequest(1, Function::WriteSingleRegister, 30, 250))},
        {S::Judge, {}, link::Outcome::Good},
        // Not one of the tool's requests, answered well.
        {S::Write, Of(link::BuildRequest(7, Function::ReadHoldingRegisters, 100, 2))},
        {S::Receive, WithCrc({0x07, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02})},
        {S::Judge, {}, link::Outcome::Good},
        // Stray bytes purged before a request; late bytes before the next write.
        {S::Purge, {0xEE, 0xEE, 0xEE}},
        {S::Receive, {0x55}},
        // Poll step 4 abandoned halfway through its reply by the next request, which stays pending.
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep4))},
        {S::Receive, {0x01, 0x03, 0x06, 0x01}},
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep5))},
        {S::Receive, {0x01}},
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep6))},
        // Odd requests: a fragment, a truncated read, an unknown function, one longer than the limit.
        {S::Write, {0x01}},
        {S::Receive, {0x01, 0x03}},
        {S::TimeOut, {}},
        {S::Write, {0x01, 0x03, 0x00}},
        {S::Receive, WithCrc({0x01, 0x83, 0x01})},
        {S::TimeOut, {}},
        {S::Write, {0x01, 0x2B, 0x0E, 0x01, 0x00, 0x00}},
        {S::Judge, {}, link::Outcome::BadHeader},
        {S::Write, longRequest},
        {S::TimeOut, {}},
        // A flood as the reply and as a purge, both longer than the byte limit.
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep1))},
        {S::Receive, Bytes(1500, 0x55)},
        {S::Receive, Bytes(1500, 0x56)},
        {S::TimeOut, {}},
        {S::Purge, Bytes(3000, 0xAA)},
        // The next cycle's first request, awaiting its reply.
        {S::Write, Of(link::BuildRead(1, TransactionId::PollStep0))},
        // The network line floods and closes its connection.
        {S::Flood, Bytes(7, 0x5A)},
    };
}

// Plays the session on the tap; `now` is the tap's wall clock, 7 ms more at every call.
inline void Play(diagnostics::LineTap& tap, std::int64_t& now) {
    for (const Step& s : Session()) {
        now += 7;
        switch (s.kind) {
        case Step::Write:
            tap.written(s.bytes);
            break;
        case Step::Receive:
            tap.received(s.bytes);
            break;
        case Step::Purge:
            tap.purged(s.bytes);
            break;
        case Step::Judge:
            tap.judged(s.outcome);
            break;
        case Step::TimeOut:
            tap.timedOut();
            break;
        case Step::Flood:
            tap.flooded(s.bytes);
            break;
        }
    }
}

// `n` times the hex pair, blank-separated.
inline std::string Run(const char* pair, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += i == 0 ? "" : " ";
        out += pair;
    }
    return out;
}

// What the monitor's files hold for each frame of the session, in order: the text file's line and
// the CSV record, each after the frame's time, which comes `afterMs` after kStartMs.
struct Written {
    std::int64_t afterMs;
    std::string line;
    std::string csv;
};

inline std::vector<Written> Expected() {
    return {
        {7, "  TX  good          poll step 0, coils 0-15  |  01 01 00 00 00 10 3D C6",
         ",TX,good,poll,\"poll step 0, coils 0-15\",8,01 01 00 00 00 10 3D C6"},
        {21, "  RX  good          reply to poll step 0, coils 0-15  |  01 01 02 05 00 BA AC",
         ",RX,good,poll,\"reply to poll step 0, coils 0-15\",7,01 01 02 05 00 BA AC"},
        {28, "  TX  exception     command run/stop, coil 12 ON  |  01 05 00 0C FF 00 4C 39",
         ",TX,exception,command,\"command run/stop, coil 12 ON\",8,01 05 00 0C FF 00 4C 39"},
        {42, "  RX  exception     exception 02 to command run/stop, coil 12 ON  |  01 85 02 C3 51",
         ",RX,exception,command,\"exception 02 to command run/stop, coil 12 ON\",5,01 85 02 C3 51"},
        {49,
         "  TX  bad CRC       write kind 0 Internal Fan, holding 0-10  |  01 10 00 00 00 0B 16 00 01 00 02 "
         "00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 0B FD 8F",
         ",TX,bad CRC,write,\"write kind 0 Internal Fan, holding 0-10\",31,01 10 00 00 00 0B 16 00 01 00 02 "
         "00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 0B FD 8F"},
        {63,
         "  RX  bad CRC       reply to write kind 0 Internal Fan, holding 0-10  |  01 10 00 00 00 0B 00 00",
         ",RX,bad CRC,write,\"reply to write kind 0 Internal Fan, holding 0-10\",8,01 10 00 00 00 0B 00 00"},
        {70, "  RX  unexpected    after the exchange ended  |  AB CD",
         ",RX,unexpected,other,\"after the exchange ended\",2,AB CD"},
        {84, "  TX  bad header    read all, holding 0-54  |  01 03 00 00 00 37 04 1C",
         ",TX,bad header,read all,\"read all, holding 0-54\",8,01 03 00 00 00 37 04 1C"},
        {98, "  RX  bad header    from 2, function 03, to read all, holding 0-54  |  02 03 02 00 01 3D 84",
         ",RX,bad header,read all,\"from 2, function 03, to read all, holding 0-54\",7,02 03 02 00 01 3D 84"},
        {105, "  TX  timeout       firmware version, input registers 15-23  |  01 04 00 0F 00 09 00 0F",
         ",TX,timeout,firmware,\"firmware version, input registers 15-23\",8,01 04 00 0F 00 09 00 0F"},
        {119, "  RX  timeout       reply to firmware version, input registers 15-23  |  01 04 12",
         ",RX,timeout,firmware,\"reply to firmware version, input registers 15-23\",3,01 04 12"},
        {126, "  TX  timeout       fan curve, first half, holding 0-10  |  01 03 00 00 00 0B 04 0D",
         ",TX,timeout,fan curve,\"fan curve, first half, holding 0-10\",8,01 03 00 00 00 0B 04 0D"},
        {133, "  RX  timeout       no reply  |  ", ",RX,timeout,fan curve,\"no reply\",0,"},
        {140, "  TX  good          command debug temperature, holding 30 = 250  |  01 06 00 1E 00 FA 69 8F",
         ",TX,good,command,\"command debug temperature, holding 30 = 250\",8,01 06 00 1E 00 FA 69 8F"},
        {154,
         "  RX  good          reply to command debug temperature, holding 30 = 250  |  01 06 00 1E 00 FA 69 "
         "8F",
         ",RX,good,command,\"reply to command debug temperature, holding 30 = 250\",8,01 06 00 1E 00 FA 69 "
         "8F"},
        {161, "  TX  good          function 03, holding 100-101  |  07 03 00 64 00 02 85 B2",
         ",TX,good,other,\"function 03, holding 100-101\",8,07 03 00 64 00 02 85 B2"},
        {175, "  RX  good          reply to function 03, holding 100-101  |  07 03 04 00 01 00 02 4C 32",
         ",RX,good,other,\"reply to function 03, holding 100-101\",9,07 03 04 00 01 00 02 4C 32"},
        {182, "  RX  purged        discarded unread, 3 bytes  |  EE EE EE",
         ",RX,purged,other,\"discarded unread, 3 bytes\",3,EE EE EE"},
        {189, "  RX  unexpected    after the exchange ended  |  55",
         ",RX,unexpected,other,\"after the exchange ended\",1,55"},
        {196, "  TX  abandoned     poll step 4, holding 41-43  |  01 03 00 29 00 03 D4 03",
         ",TX,abandoned,poll,\"poll step 4, holding 41-43\",8,01 03 00 29 00 03 D4 03"},
        {210, "  RX  abandoned     reply to poll step 4, holding 41-43  |  01 03 06 01",
         ",RX,abandoned,poll,\"reply to poll step 4, holding 41-43\",4,01 03 06 01"},
        {210, "  TX  abandoned     poll step 5, input registers 0-14  |  01 04 00 00 00 0F B0 0E",
         ",TX,abandoned,poll,\"poll step 5, input registers 0-14\",8,01 04 00 00 00 0F B0 0E"},
        {224, "  RX  abandoned     reply to poll step 5, input registers 0-14  |  01",
         ",RX,abandoned,poll,\"reply to poll step 5, input registers 0-14\",1,01"},
        {224, "  TX  abandoned     poll step 6, input registers 24-58  |  01 04 00 18 00 23 31 D4",
         ",TX,abandoned,poll,\"poll step 6, input registers 24-58\",8,01 04 00 18 00 23 31 D4"},
        {231, "  TX  timeout       fragment  |  01", ",TX,timeout,other,\"fragment\",1,01"},
        {245, "  RX  timeout       from 1, function 03, to fragment  |  01 03",
         ",RX,timeout,other,\"from 1, function 03, to fragment\",2,01 03"},
        {252, "  TX  exception     function 03, truncated  |  01 03 00",
         ",TX,exception,other,\"function 03, truncated\",3,01 03 00"},
        {266, "  RX  exception     exception 01 to function 03, truncated  |  01 83 01 80 F0",
         ",RX,exception,other,\"exception 01 to function 03, truncated\",5,01 83 01 80 F0"},
        {273, "  TX  bad header    function 2B  |  01 2B 0E 01 00 00",
         ",TX,bad header,other,\"function 2B\",6,01 2B 0E 01 00 00"},
        {280, "  RX  bad header    no reply  |  ", ",RX,bad header,other,\"no reply\",0,"},
        {287,
         std::string("  TX  timeout       function 10, holding 200-201  |  ") + "01 10 00 C8 00 02 " +
             Run("10", 2042) + " ... (2100 bytes)",
         std::string(",TX,timeout,other,\"function 10, holding 200-201\",2100,") + "01 10 00 C8 00 02 " +
             Run("10", 2042) + " ... (2100 bytes)"},
        {294, "  RX  timeout       no reply  |  ", ",RX,timeout,other,\"no reply\",0,"},
        {301, "  TX  timeout       poll step 1, coils 24-31  |  01 01 00 18 00 08 BD CB",
         ",TX,timeout,poll,\"poll step 1, coils 24-31\",8,01 01 00 18 00 08 BD CB"},
        {322,
         std::string("  RX  timeout       from 85, function 55, to poll step 1, coils 24-31  |  ") +
             Run("55", 1500) + " " + Run("56", 548) + " ... (3000 bytes)",
         std::string(",RX,timeout,poll,\"from 85, function 55, to poll step 1, coils 24-31\",3000,") +
             Run("55", 1500) + " " + Run("56", 548) + " ... (3000 bytes)"},
        {329,
         std::string("  RX  purged        discarded unread, 3000 bytes  |  ") + Run("AA", 2048) +
             " ... (3000 bytes)",
         std::string(",RX,purged,other,\"discarded unread, 3000 bytes\",3000,") + Run("AA", 2048) +
             " ... (3000 bytes)"},
        {336, "  TX  pending       poll step 0, coils 0-15  |  01 01 00 00 00 10 3D C6",
         ",TX,pending,poll,\"poll step 0, coils 0-15\",8,01 01 00 00 00 10 3D C6"},
        {343,
         "  RX  flood         flooded with bytes no request asked for: connection closed, opened again  |  "
         "5A 5A 5A 5A 5A 5A 5A",
         ",RX,flood,other,\"flooded with bytes no request asked for: connection closed, opened again\",7,"
         "5A 5A 5A 5A 5A 5A 5A"},
    };
}

} // namespace kelvane::test::every_frame
