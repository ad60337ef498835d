// The paced line: every byte takes its wire time, in both directions, on a schedule that keeps its
// times however late the simulator wakes.
#include "pace.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace kelvane::sim {
namespace {

using namespace std::chrono_literals;
using Clock = WirePace::Clock;

TEST(WirePace, ARequestArrivesByteByByteAtItsWireTime) {
    WirePace pace(9600); // 10 bits a byte: 1.0417 ms
    ASSERT_EQ(pace.byteTime(), std::chrono::nanoseconds(1'041'666));
    const Clock::time_point t0 = Clock::time_point{} + 1s;
    const std::array<std::uint8_t, 8> request{1, 3, 0, 41, 0, 3, 0x55, 0xAA};
    pace.receive(request, t0);

    Clock::time_point at;
    EXPECT_TRUE(pace.arrived(t0 + 1ms, at).empty());
    EXPECT_EQ(pace.arrived(t0 + 3200us, at), (std::vector<std::uint8_t>{1, 3, 0}));
    EXPECT_EQ(at, t0 + 3 * pace.byteTime());
    // A late look gets all that has arrived, stamped with the last byte's own time.
    EXPECT_EQ(pace.arrived(t0 + 50ms, at).size(), 5U);
    EXPECT_EQ(at, t0 + 8 * pace.byteTime());
    EXPECT_FALSE(pace.nextArrival().has_value());

    // Bytes written while others are still on the wire queue behind them.
    pace.receive(request, t0 + 9ms);
    pace.receive(request, t0 + 9ms);
    EXPECT_EQ(pace.nextArrival(), t0 + 9ms + pace.byteTime());
    EXPECT_EQ(pace.arrived(t0 + 9ms + 16 * pace.byteTime(), at).size(), 16U);
}

TEST(WirePace, AReplyLeavesByteByByteWithoutDrift) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    WirePace pace(115200);
    const Clock::time_point start = Clock::time_point{} + 2s;
    const std::array<std::uint8_t, 7> reply{1, 1, 2, 5, 0x30, 0xBA, 0xB8};
    std::span<const std::uint8_t> rest(reply);

    EXPECT_EQ(pace.send(fds[1], rest, start, start), 0U); // the first byte is still on its way
    EXPECT_EQ(pace.nextSent(start), start + pace.byteTime());
    // Woken late: the bytes whose time has passed go together, the next keeps its own time.
    const std::size_t n = pace.send(fds[1], rest, start, start + 3 * pace.byteTime() + 10us);
    EXPECT_EQ(n, 3U);
    rest = rest.subspan(n);
    EXPECT_EQ(pace.nextSent(start), start + 4 * pace.byteTime());
    EXPECT_EQ(pace.send(fds[1], rest, start, start + 1s), 4U);

    std::array<std::uint8_t, 16> got{};
    EXPECT_EQ(read(fds[0], got.data(), got.size()), 7);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), got.begin()));
    close(fds[0]);
    close(fds[1]);
}

TEST(WirePace, WithoutPacingBytesPassAtOnce) {
    WirePace pace(0);
    EXPECT_FALSE(pace.on());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const std::array<std::uint8_t, 3> bytes{1, 2, 3};
    EXPECT_EQ(pace.send(fds[1], bytes, Clock::time_point{}, Clock::time_point{}), 3U);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
} // namespace kelvane::sim
