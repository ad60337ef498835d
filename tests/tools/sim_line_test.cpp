// The simulator program on its pseudo-terminal: the alias link, the bytes that each fault puts on the
// line, and an independent Modbus master (mbpoll) reading and writing it.
#include "faults.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kelvane::sim {
namespace {

using Clock = std::chrono::steady_clock;
using test::SimProcess;

// A raw client on the simulator's line, opened through the alias link as the tool would.
class RawLine {
  public:
    explicit RawLine(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) {
            termios tio{};
            tcgetattr(fd_, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
            tcflush(fd_, TCIOFLUSH);
        }
    }
    ~RawLine() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }

    struct Arrival {
        std::vector<std::uint8_t> bytes;
        std::vector<int> chunkTimesMs; // when each read returned, from the send
    };

    // Sends a request and gathers what comes back: `expected` bytes (waiting up to 20 s for them, as
    // a loaded machine may run the simulator late), or, for a request that must stay unanswered, what
    // comes until `quietMs` pass without a byte.
    Arrival exchange(const std::vector<std::uint8_t>& request, std::size_t expected, int quietMs = 150) {
        Arrival a;
        const auto sent = Clock::now();
        if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            return a;
        }
        const auto patience = std::chrono::milliseconds(20000);
        auto last = sent;
        for (;;) {
            if (expected > 0 && a.bytes.size() >= expected) {
                return a;
            }
            const auto now = Clock::now();
            const auto quietLeft =
                expected > 0 ? patience : std::chrono::milliseconds(quietMs) - (now - last);
            const auto totalLeft = patience - (now - sent);
            const auto wait = std::min(quietLeft, totalLeft);
            if (wait <= std::chrono::milliseconds(0)) {
                return a;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1,
                     static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
                         1) <= 0) {
                continue;
            }
            std::uint8_t buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                last = Clock::now();
                a.bytes.insert(a.bytes.end(), buffer, buffer + n);
                a.chunkTimesMs.push_back(static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(last - sent).count()));
            }
        }
    }

  private:
    int fd_ = -1;
};

std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = Crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool CrcHolds(const std::vector<std::uint8_t>& frame) {
    return frame.size() >= 4 && WithCrc(std::vector<std::uint8_t>(frame.begin(), frame.end() - 2)) == frame;
}

class SimLineTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.ready()) << sim.error(); }
    std::string say(const std::string& line) { return sim.command(line); }

    SimProcess sim{KELVANE_SIM};
};

TEST_F(SimLineTest, TakesThePortNameByALinkAndRemovesItWhenStopped) {
    EXPECT_EQ(sim.devicePath().rfind("/dev/pts/", 0), 0u) << sim.devicePath();
    ASSERT_TRUE(std::filesystem::is_symlink(sim.aliasPath()));
    EXPECT_EQ(std::filesystem::read_symlink(sim.aliasPath()).string(), sim.devicePath());
    const auto status = sim.stop();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.aliasPath())));
}

TEST_F(SimLineTest, RefusesToTakeAPortNameThatIsARealDeviceUnlessForced) {
    sim.stop();
    std::filesystem::create_symlink("/dev/null", sim.aliasPath());
    SimProcess::Options options;
    options.configHome = sim.configHome();
    options.startTimeout = std::chrono::milliseconds(3000);
    {
        SimProcess refused(KELVANE_SIM, options);
        EXPECT_FALSE(refused.ready());
        EXPECT_EQ(std::filesystem::read_symlink(refused.aliasPath()).string(), "/dev/null");
    }
    options.extraArgs = {"--force"};
    SimProcess forced(KELVANE_SIM, options);
    ASSERT_TRUE(forced.ready()) << forced.error();
    EXPECT_EQ(std::filesystem::read_symlink(forced.aliasPath()).string(), forced.devicePath());
}

// Poll step 4 (holding 41-43) under every fault, as raw bytes on the line.
TEST_F(SimLineTest, EachFaultPutsItsOwnByteStreamOnTheLine) {
    RawLine line(sim.aliasPath());
    ASSERT_TRUE(line.isOpen());
    const auto request = WithCrc({1, 3, 0, 41, 0, 3});
    const auto clean = line.exchange(request, 11).bytes;
    ASSERT_EQ(clean.size(), 11u);
    EXPECT_EQ(std::vector<std::uint8_t>(clean.begin(), clean.begin() + 5),
              (std::vector<std::uint8_t>{1, 3, 6, 0x01, 0x5E})); // start temperature 350
    EXPECT_TRUE(CrcHolds(clean));

    // The bytes each fault puts on the line: the 11-byte answer, 5 for an exception, 3 stray bytes
    // before the answer, 1500 of flood; none when silent.
    auto under = [&](const std::string& fault, std::size_t expected) {
        const std::string answer = say("fault " + fault);
        EXPECT_EQ(answer.rfind("ok fault", 0), 0u) << answer;
        return line.exchange(request, expected);
    };

    EXPECT_TRUE(under("silence", 0).bytes.empty());

    auto bytes = under("badcrc", 11).bytes;
    ASSERT_EQ(bytes.size(), clean.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1),
              std::vector<std::uint8_t>(clean.begin(), clean.end() - 1));
    EXPECT_NE(bytes.back(), clean.back());

    bytes = under("address", 11).bytes;
    ASSERT_EQ(bytes.size(), clean.size());
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_TRUE(CrcHolds(bytes));

    bytes = under("function", 11).bytes;
    ASSERT_EQ(bytes.size(), clean.size());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_NE(bytes[1], 3);
    EXPECT_TRUE(CrcHolds(bytes));

    bytes = under("exception", 5).bytes;
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0x83);
    EXPECT_TRUE(CrcHolds(bytes));

    bytes = under("noise", 14).bytes;
    ASSERT_EQ(bytes.size(), clean.size() + 3);
    EXPECT_NE(bytes[0], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(clean.size()), bytes.end()),
              clean);

    bytes = under("flood", 1500).bytes;
    EXPECT_EQ(bytes.size(), 1500u);

    const auto split = under("split", 11);
    EXPECT_EQ(split.bytes, clean);
    ASSERT_GE(split.chunkTimesMs.size(), 2u);
    EXPECT_GE(split.chunkTimesMs.back() - split.chunkTimesMs.front(), 2 * kSplitGapMs - 10);

    const auto slow = under("slow 400", 11);
    EXPECT_EQ(slow.bytes, clean);
    ASSERT_FALSE(slow.chunkTimesMs.empty());
    EXPECT_GE(slow.chunkTimesMs.front(), 390);

    // A count covers that many requests, then the line is clean again.
    say("fault badcrc 2");
    EXPECT_NE(line.exchange(request, 11).bytes, clean);
    EXPECT_NE(line.exchange(request, 11).bytes, clean);
    EXPECT_EQ(line.exchange(request, 11).bytes, clean);
}

TEST_F(SimLineTest, OnlyAnswersItsOwnAddressAndFollowsAnAddressWrite) {
    RawLine line(sim.aliasPath());
    ASSERT_TRUE(line.isOpen());
    EXPECT_TRUE(line.exchange(WithCrc({2, 3, 0, 41, 0, 3}), 0).bytes.empty());
    EXPECT_TRUE(line.exchange({1, 3, 0, 41, 0, 3, 0, 0}, 0).bytes.empty()); // bad CRC: no answer

    // Write of the device address (holding 27) is confirmed at the old address, then the new one holds.
    const auto echo = line.exchange(WithCrc({1, 0x10, 0, 27, 0, 1, 2, 0, 5}), 8).bytes;
    EXPECT_EQ(echo, WithCrc({1, 0x10, 0, 27, 0, 1}));
    EXPECT_TRUE(line.exchange(WithCrc({1, 3, 0, 41, 0, 3}), 0).bytes.empty());
    EXPECT_EQ(line.exchange(WithCrc({5, 3, 0, 41, 0, 3}), 11).bytes.size(), 11u);
    EXPECT_EQ(sim.command("get holding 27"), "ok holding 27 = 5");
}

// Unpaced, the reply never comes sooner than the turnaround after the request: a master that purges
// its input right after sending (as the tool does) would lose it. The tests' own simulators use 40 ms.
TEST(SimTurnaround, TheReplyWaitsAtLeastTheTurnaround) {
    for (const int turnaround : {40, 150}) {
        SCOPED_TRACE(turnaround);
        SimProcess::Options options;
        options.turnaroundMs = turnaround;
        SimProcess sim(KELVANE_SIM, options);
        ASSERT_TRUE(sim.ready()) << sim.error();
        RawLine line(sim.aliasPath());
        ASSERT_TRUE(line.isOpen());
        const auto reply = line.exchange(WithCrc({1, 3, 0, 41, 0, 3}), 11);
        ASSERT_EQ(reply.bytes.size(), 11u);
        ASSERT_FALSE(reply.chunkTimesMs.empty());
        EXPECT_GE(reply.chunkTimesMs.front(), turnaround);
    }
}

// --- mbpoll, an independent Modbus master, against the simulator ---------------------------------

struct Mbpoll {
    int status = -1;
    std::map<int, long> values; // reference -> value
    std::string output;
};

// Values to write go after the device ("600 65436"); without them mbpoll reads.
Mbpoll RunMbpoll(const std::string& device, const std::string& options, const std::string& values = {}) {
    Mbpoll result;
    const std::string command = std::string(KELVANE_MBPOLL) + " -m rtu -a 1 -b 9600 -P none -0 -1 -o 2 " +
                                options + " " + device + " " + values + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        result.output += buffer.data();
    }
    result.status = pclose(pipe);
    static const std::regex row(R"(\[(\d+)\]:\s+(-?\d+))");
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), row);
         it != std::sregex_iterator(); ++it) {
        result.values[std::stoi((*it)[1])] = std::stol((*it)[2]);
    }
    return result;
}

class MbpollTest : public SimLineTest {
  protected:
    void SetUp() override {
        SimLineTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(KELVANE_MBPOLL)) << "mbpoll is missing; run scripts/deps";
    }
    long get(const std::string& item) {
        const std::string answer = say("get " + item);
        const auto eq = answer.rfind("= ");
        return eq == std::string::npos ? -1 : std::stol(answer.substr(eq + 2));
    }
};

TEST_F(MbpollTest, ReadsEveryTableTheToolReads) {
    say("door open");
    struct Case {
        const char* table;
        const char* type;
        int count;
    };
    for (const Case c : {Case{"holding", "-t 4", 55}, Case{"ireg", "-t 3", 59}, Case{"coil", "-t 0", 32},
                         Case{"input", "-t 1", 48}}) {
        SCOPED_TRACE(c.table);
        const Mbpoll m =
            RunMbpoll(sim.devicePath(), std::string(c.type) + " -r 0 -c " + std::to_string(c.count));
        ASSERT_EQ(m.status, 0) << m.output;
        ASSERT_EQ(m.values.size(), static_cast<std::size_t>(c.count)) << m.output;
        // The model moves once a second; compare the items that stand still.
        for (const int ref : {12, 15, 16, 27, 33, 41}) {
            if (ref < c.count) {
                const long expected = get(std::string(c.table) + " " + std::to_string(ref));
                EXPECT_EQ(m.values.at(ref), expected) << c.table << " " << ref;
            }
        }
    }
    // One more than there is: an exception, and mbpoll says so.
    const Mbpoll beyond = RunMbpoll(sim.devicePath(), "-t 4 -r 0 -c 56");
    EXPECT_NE(beyond.status, 0) << beyond.output;
}

TEST_F(MbpollTest, WritesARegisterAndACoil) {
    Mbpoll m = RunMbpoll(sim.aliasPath(), "-t 4 -r 41", "-- 280");
    ASSERT_EQ(m.status, 0) << m.output;
    EXPECT_EQ(get("holding 41"), 280);

    m = RunMbpoll(sim.aliasPath(), "-t 4 -r 53", "600 65436");
    ASSERT_EQ(m.status, 0) << m.output;
    EXPECT_EQ(get("holding 53"), 600);
    EXPECT_EQ(get("holding 54"), 65436);

    m = RunMbpoll(sim.aliasPath(), "-t 0 -r 12", "-- 0");
    ASSERT_EQ(m.status, 0) << m.output;
    EXPECT_EQ(get("coil 12"), 0);
    EXPECT_EQ(say("status").rfind("run=off", 0), 0u);
}

} // namespace
} // namespace kelvane::sim
