/*
 * Checks MbapTranslator, which turns an RTU request into a Modbus TCP frame and turns the
 * gateway's replies back into RTU frames. A request loses its CRC and gains a 7-byte header:
 * transaction id, protocol 0, a length counting the unit id and PDU, and the unit id. Replies can
 * arrive split or joined across calls to receive. A reply whose transaction id, unit id, protocol
 * or length does not fit is dropped. The awaited reply is rebuilt with a CRC and read out through
 * available and take.
 */
#include "link/crc.h"
#include "link/mbap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvane::link::Crc16Modbus;
using kelvane::link::MbapTranslator;
using Bytes = std::vector<std::uint8_t>;

// The frame with its CRC appended in wire order.
Bytes WithCrc(Bytes frame) {
    // The CRC's high half is the first wire byte, so it is pushed first.
    const std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Sizes the buffer to what is available and expects take to fill it completely and leave nothing
// behind.
Bytes TakeAll(MbapTranslator& t) {
    Bytes out(t.available());
    EXPECT_EQ(t.take(out), out.size());
    EXPECT_EQ(t.available(), 0u);
    return out;
}

const Bytes kReadRequest = WithCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
// Transaction id 1 (the first request of a new translator), protocol 0, length 6: the unit id plus
// the 5-byte PDU, with the RTU CRC removed.
const Bytes kReadMbap = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x10, 0x00, 0x02};
// Length 7 covers the unit, the function, the byte count and 4 data bytes.
const Bytes kReadReply = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44};
const Bytes kReadRtu = WithCrc({0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44});

struct Case {
    std::string name;
    Bytes rtuRequest;
    Bytes mbapRequest;           // what goes to the gateway
    std::vector<Bytes> segments; // what comes back, as the connection delivers it
    Bytes rtuReply;              // what the engine reads
};

// Each case below starts with a new translator, so every request carries transaction id 1. The
// length cases show that a header with length 0, length 1, length 300 or protocol 1 yields
// nothing, even when a good reply follows in the same segment. A length longer than the bytes
// received leaves the reply waiting. A foreign reply before the awaited one is skipped, and a
// duplicate after it is dropped.
TEST(MbapTranslator, RequestsAndRepliesBothWays) {
    const std::vector<Case> cases = {
        {"read holding registers", kReadRequest, kReadMbap, {kReadReply}, kReadRtu},
        {"read input registers, unit 247",
         WithCrc({0xF7, 0x04, 0x00, 0x00, 0x00, 0x01}),
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0xF7, 0x04, 0x00, 0x00, 0x00, 0x01},
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0xF7, 0x04, 0x02, 0xAB, 0xCD}},
         WithCrc({0xF7, 0x04, 0x02, 0xAB, 0xCD})},
        {"write single register",
         WithCrc({0x02, 0x06, 0x00, 0x05, 0x01, 0x2C}),
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x02, 0x06, 0x00, 0x05, 0x01, 0x2C},
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x02, 0x06, 0x00, 0x05, 0x01, 0x2C}},
         WithCrc({0x02, 0x06, 0x00, 0x05, 0x01, 0x2C})},
        {"write multiple registers",
         WithCrc({0x01, 0x10, 0x00, 0x20, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x00, 0x0B}),
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x00, 0x20, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x00,
          0x0B},
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x00, 0x20, 0x00, 0x02}},
         WithCrc({0x01, 0x10, 0x00, 0x20, 0x00, 0x02})},
        {"exception reply stays an exception",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}},
         WithCrc({0x01, 0x83, 0x02})},
        {"wrong transaction id is foreign",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}},
         {}},
        {"wrong unit id is foreign",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}},
         {}},
        {"split into single bytes", kReadRequest, kReadMbap,
         [] {
             // One byte per segment, so the header and the PDU both have to be put back together
             // across calls.
             std::vector<Bytes> one;
             for (std::uint8_t b : kReadReply) {
                 one.push_back({b});
             }
             return one;
         }(),
         kReadRtu},
        {"split inside the header and inside the PDU",
         kReadRequest,
         kReadMbap,
         {Bytes(kReadReply.begin(), kReadReply.begin() + 5),
          Bytes(kReadReply.begin() + 5, kReadReply.begin() + 9),
          Bytes(kReadReply.begin() + 9, kReadReply.end())},
         kReadRtu},
        {"coalesced: a foreign reply and the awaited one in one segment",
         kReadRequest,
         kReadMbap,
         {Cat({{0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x0B}, kReadReply})},
         kReadRtu},
        {"coalesced: a duplicate after the awaited reply is dropped",
         kReadRequest,
         kReadMbap,
         {Cat({kReadReply, kReadReply})},
         kReadRtu},
        {"length 0 lies: the stream is out of step",
         kReadRequest,
         kReadMbap,
         {Cat({{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, kReadReply})},
         {}},
        {"length 1 leaves no function code",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03}},
         {}},
        {"length above 254 lies",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x00, 0x01, 0x2C, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}},
         {}},
        {"length longer than what arrives waits, nothing is read past the bytes",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}},
         {}},
        {"protocol other than Modbus",
         kReadRequest,
         kReadMbap,
         {{0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x01, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MbapTranslator t;
        EXPECT_EQ(t.request(c.rtuRequest), c.mbapRequest);
        for (const Bytes& segment : c.segments) {
            t.receive(segment);
        }
        EXPECT_EQ(TakeAll(t), c.rtuReply);
    }
}

// The second request gets id 2, so a reply still carrying id 1 yields nothing, while the same
// reply with id 2 is delivered.
TEST(MbapTranslator, TransactionIdsCountUpAndALateReplyIsForeign) {
    MbapTranslator t;
    EXPECT_EQ(t.request(kReadRequest), kReadMbap);
    const Bytes second = t.request(WithCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02}));
    ASSERT_EQ(second.size(), kReadMbap.size());
    EXPECT_EQ(second[0], 0x00);
    EXPECT_EQ(second[1], 0x02);

    t.receive(kReadReply); // the answer to the first request, too late
    EXPECT_EQ(t.available(), 0u);
    Bytes reply = kReadReply;
    reply[1] = 0x02;
    t.receive(reply);
    EXPECT_EQ(TakeAll(t), kReadRtu);

    // the id wraps from 65535 to 0 and stays in step
    for (int i = 2; i < 65535; ++i) {
        // Requests 3 to 65535, so the last id used is 65535 and the next one is 0.
        t.request(kReadRequest);
    }
    EXPECT_EQ(t.lastTransactionId(), 65535);
    const Bytes wrapped = t.request(kReadRequest);
    EXPECT_EQ(wrapped[0], 0x00);
    EXPECT_EQ(wrapped[1], 0x00);
}

TEST(MbapTranslator, FramesThatCannotBeSentAwaitNothing) {
    MbapTranslator t;
    // Three bytes leave only one byte once the CRC is removed, too few for a unit and a function,
    // so nothing is sent.
    EXPECT_TRUE(t.request(Bytes{0x01, 0x03, 0x00}).empty());
    // 257 bytes, less the unit and the CRC, leave a 254-byte PDU.
    EXPECT_TRUE(t.request(Bytes(257, 0x01)).empty()) << "a PDU longer than 253 bytes";
    // No reply is awaited after the refused requests, so even a well-formed exception reply with
    // id 0 yields nothing.
    t.receive(Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02});
    EXPECT_EQ(t.available(), 0u);
    // 256 bytes give a 253-byte PDU, the largest accepted, so the frame is 7 + 253 bytes.
    EXPECT_EQ(t.request(Bytes(256, 0x01)).size(), MbapTranslator::kHeaderSize + 253);
}

TEST(MbapTranslator, PurgeDropsWhatIsReadyButKeepsAReplyHalfwayIn) {
    MbapTranslator t;
    t.request(kReadRequest);
    t.receive(kReadReply);
    t.purge();
    EXPECT_EQ(t.available(), 0u);

    t.request(kReadRequest);
    Bytes reply = kReadReply;
    reply[1] = 0x02;
    // Eight bytes are the whole header plus the function code. The purge must keep this partial
    // reply, or the remaining bytes would be read as a new header.
    t.receive(Bytes(reply.begin(), reply.begin() + 8));
    t.purge();
    t.receive(Bytes(reply.begin() + 8, reply.end()));
    EXPECT_EQ(TakeAll(t), kReadRtu) << "the rest of a reply is not taken for a header";

    // reading in small pieces
    t.request(kReadRequest);
    // The third request carries id 3.
    reply[1] = 0x03;
    t.receive(reply);
    Bytes got;
    std::uint8_t two[2];
    // take returns how many bytes it copied, and 0 ends the loop. The 9-byte RTU reply comes out
    // as four full reads and one single byte.
    while (std::size_t n = t.take(two)) {
        got.insert(got.end(), two, two + n);
    }
    EXPECT_EQ(got, kReadRtu);
}

} // namespace
