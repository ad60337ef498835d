// Naming frames: every transaction of the tool as its request, replies by their request, and frames
// cut short anywhere.
#include "diagnostics/frame_decoder.h"
#include "diagnostics/frame_ring.h"
#include "link/frames.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvane::test {
namespace {

using diagnostics::FrameKind;
using Bytes = std::vector<std::uint8_t>;

// Pairs a request built by the link layer with the kind and exact text DecodeRequest must give for
// it.
struct Named {
    link::Request request;
    FrameKind kind;
    const char* text;
};

TEST(FrameDecoder, EveryTransactionOfTheToolIsNamed) {
    // Two values written from holding 53 make the range 53-54, since the end is start plus count
    // minus one.
    const std::uint16_t two[] = {1, 2};
    // Eleven zero values from holding 0 give the range 0-10.
    const std::uint16_t eleven[11] = {};
    // The last case goes to slave 7 with a read that matches none of the tool's transactions, so
    // it is Other and named only by function and register range.
    const Named cases[] = {
        {link::BuildRead(1, link::TransactionId::PollStep0), FrameKind::Poll, "poll step 0, coils 0-15"},
        {link::BuildRead(1, link::TransactionId::PollStep3), FrameKind::Poll, "poll step 3, inputs 32-47"},
        {link::BuildRead(1, link::TransactionId::PollStep4), FrameKind::Poll, "poll step 4, holding 41-43"},
        {link::BuildRead(1, link::TransactionId::PollStep6), FrameKind::Poll,
         "poll step 6, input registers 24-58"},
        {link::BuildRequest(1, link::Function::WriteSingleCoil, 12, link::kCoilOn), FrameKind::Command,
         "command run/stop, coil 12 ON"},
        {link::BuildRequest(1, link::Function::WriteSingleCoil, 11, link::kCoilOn), FrameKind::Command,
         "command self-check, coil 11 ON"},
        {link::BuildRequest(1, link::Function::WriteSingleRegister, 30, 250), FrameKind::Command,
         "command debug temperature, holding 30 = 250"},
        {link::BuildWriteMultiple(1, 0, eleven), FrameKind::Write, "write kind 0 Internal Fan, holding 0-10"},
        {link::BuildWriteMultiple(1, 53, two), FrameKind::Write,
         "write kind 13 Temp. Alarm (outside), holding 53-54"},
        {link::BuildRead(1, link::TransactionId::ReadAll), FrameKind::ReadAll, "read all, holding 0-54"},
        {link::BuildRead(1, link::TransactionId::FirmwareVersion), FrameKind::Firmware,
         "firmware version, input registers 15-23"},
        {link::BuildRead(1, link::TransactionId::FanCurveSecondHalf), FrameKind::FanCurve,
         "fan curve, second half, holding 11-21"},
        // Not one of the tool's own: named by function and registers.
        {link::BuildRequest(7, link::Function::ReadHoldingRegisters, 100, 2), FrameKind::Other,
         "function 03, holding 100-101"},
    };
    for (const Named& c : cases) {
        const diagnostics::FrameInfo info = diagnostics::DecodeRequest(c.request.view());
        EXPECT_EQ(info.text, c.text);
        // The kind check streams the expected text so a failing case says which one it is.
        EXPECT_EQ(info.kind, c.kind) << c.text;
    }
    // Kind 0 maps to its group name, while kind 14 yields an empty string.
    EXPECT_EQ(diagnostics::WriteKindGroup(0), "Internal Fan");
    EXPECT_EQ(diagnostics::WriteKindGroup(14), "");
}

TEST(FrameDecoder, RepliesAreNamedByTheirRequest) {
    // Every reply below is judged against this poll step 4 request to slave 3, and each keeps the
    // kind Poll.
    const diagnostics::FrameInfo request =
        diagnostics::DecodeRequest(link::BuildRead(3, link::TransactionId::PollStep4).view());
    struct Case {
        Bytes reply;
        const char* text;
        bool exception;
    };
    // Address and function matching the request read as a reply; function 0x83 with code 2 is an
    // exception; address 4 makes the text spell out sender and function; no bytes at all read as
    // no reply.
    const Case cases[] = {
        {WithCrc({3, 3, 6, 0, 1, 0, 2, 0, 3}), "reply to poll step 4, holding 41-43", false},
        {WithCrc({3, 0x83, 2}), "exception 02 to poll step 4, holding 41-43", true},
        {WithCrc({4, 3, 6, 0, 1, 0, 2, 0, 3}), "from 4, function 03, to poll step 4, holding 41-43", false},
        {{}, "no reply", false},
    };
    for (const Case& c : cases) {
        const diagnostics::FrameInfo info = diagnostics::DecodeReply(c.reply, request);
        EXPECT_EQ(info.text, c.text);
        EXPECT_EQ(info.exception, c.exception) << c.text;
        EXPECT_EQ(info.kind, FrameKind::Poll);
    }
    // An exception reply with a wrong CRC is not taken for one.
    Bytes spoiled = WithCrc({3, 0x83, 2});
    // Flipping one bit of the final CRC byte leaves address 3 and function 0x83 intact, so only
    // the CRC check can reject the frame.
    spoiled.back() ^= 1;
    EXPECT_FALSE(diagnostics::IsExceptionReply(spoiled, 3, 3));
}

// Every prefix of every request and reply is decoded from a buffer of exactly its length (the
// sanitizer build sees any read past it).
TEST(FrameDecoder, CutFramesAreNamedAsFarAsTheirBytesGo) {
    // Eleven values from holding 11 make a write frame for holdings 11-21.
    const std::uint16_t eleven[11] = {};
    const link::Request requests[] = {
        link::BuildRead(1, link::TransactionId::PollStep5), link::BuildWriteMultiple(1, 11, eleven),
        link::BuildRequest(1, link::Function::WriteSingleCoil, 20, link::kCoilOn)};
    for (const link::Request& r : requests) {
        const diagnostics::FrameInfo whole = diagnostics::DecodeRequest(r.view());
        // n runs from zero up to the whole length, so the empty buffer and the full frame are both
        // decoded.
        for (std::size_t n = 0; n <= r.length; ++n) {
            auto exact = std::make_unique<std::uint8_t[]>(n + 1);
            std::copy_n(r.bytes.begin(), n, exact.get());
            const diagnostics::FrameInfo info = diagnostics::DecodeRequest({exact.get(), n});
            // Six bytes hold address, function and two 16-bit fields, enough for the same text as
            // the whole frame; shorter ones must fall to Other and still get some text.
            if (n >= 6) {
                EXPECT_EQ(info.text, whole.text) << n;
            } else {
                EXPECT_EQ(info.kind, FrameKind::Other) << n;
                EXPECT_FALSE(info.text.empty()) << n;
            }
            // The same cut bytes read as a reply to the whole request still yield text and are
            // never flagged as an exception.
            const diagnostics::FrameInfo reply = diagnostics::DecodeReply({exact.get(), n}, whole);
            EXPECT_FALSE(reply.text.empty());
            EXPECT_FALSE(reply.exception);
        }
    }
    // Three bytes give the function and a truncated note, one byte only a fragment, and six bytes
    // of an unknown function just its hex code.
    EXPECT_EQ(diagnostics::DecodeRequest(Bytes{1, 3, 0}).text, "function 03, truncated");
    EXPECT_EQ(diagnostics::DecodeRequest(Bytes{1}).text, "fragment");
    EXPECT_EQ(diagnostics::DecodeRequest(Bytes{1, 0x2B, 0, 0, 0, 0}).text, "function 2B");
}

// A frame filled by hand: an inbound reply with a bad CRC whose function AB differs from the
// request's 01, so its text names sender and function before the request.
TEST(FrameDecoder, TextAndCsvLines) {
    const Bytes bytes{0x01, 0xAB};
    diagnostics::LineFrame f;
    f.wallMs = 0;
    f.direction = diagnostics::Direction::In;
    f.outcome = diagnostics::FrameOutcome::BadCrc;
    f.kind = FrameKind::Poll;
    f.source = diagnostics::FrameSource::Reply;
    f.bytes = bytes;
    f.length = 2;
    // The reply is named through this head of the poll step 0 request.
    f.request = diagnostics::RequestHead::Of(link::BuildRead(1, link::TransactionId::PollStep0).view());
    const std::string csv = diagnostics::FrameCsvLine(f);
    // The what field is quoted because it holds commas; find is used so the leading time field
    // does not matter.
    EXPECT_NE(csv.find(",RX,bad CRC,poll,\"from 1, function AB, to poll step 0, coils 0-15\",2,01 AB"),
              std::string::npos)
        << csv;
    const std::string text = diagnostics::FrameTextLine(f);
    EXPECT_NE(text.find("RX  bad CRC       from 1, function AB, to poll step 0, coils 0-15  |  01 AB"),
              std::string::npos)
        << text;
    // The header's columns follow the order of the fields in each CSV line.
    EXPECT_EQ(diagnostics::CsvHeader(), "time,direction,outcome,kind,what,length,bytes");
}

} // namespace
} // namespace kelvane::test
