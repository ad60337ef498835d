// A serial device that goes away while the port is open (adapter pulled, the far end of a
// pseudo-terminal closed) and comes back: the port stops all work on the dead handle at the first
// sign, the engine's ticks go on as on a silent line, and the device is found again by looking.
#include "link/engine.h"
#include "link/pty_line.h"
#include "link/serial_port.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace kelvane::link {
namespace {

using test::AliasFolder;
using test::Eventually;
using test::FakeHost;
using test::PtyLine;
using Bytes = std::vector<std::uint8_t>;

constexpr int kTicksPerSecond = 100; // the engine waits in 10 ms ticks

// Polls one fixed request for ever, like the poll cycle: the next request after every outcome.
class Poller : public TransactionOwner {
  public:
    explicit Poller(TransactionEngine& engine) : engine_(engine) {}
    Transaction transaction() override {
        ++sends;
        Transaction t;
        t.request = BuildRead(1, TransactionId::PollStep0);
        t.function = 0x01;
        t.expectedLength = 7;
        return t;
    }
    void onGood() override { next(good); }
    void onBadHeader() override { next(bad); }
    void onBadCrc() override { next(bad); }
    void onTimeout() override { next(timeouts); }
    int sends = 0;
    int good = 0;
    int bad = 0;
    int timeouts = 0;

  private:
    void next(int& outcome) {
        ++outcome;
        engine_.state.RequestDue = 1;
    }
    TransactionEngine& engine_;
};

const Bytes kCoilReply = test::WithCrc({0x01, 0x01, 0x02, 0x55, 0xAA});

Bytes Sent() {
    const Request r = BuildRead(1, TransactionId::PollStep0);
    return Bytes(r.view().begin(), r.view().end());
}

// Every call that reached a device handle, over all the handles a port was given.
struct HandleCalls {
    int opens = 0;          // handles asked for, granted or not
    int calls = 0;          // calls on handles
    int gone = 0;           // results that said the device had gone
    int callsAfterGone = 0; // calls on a handle after it said so
    int live = 0;           // handles not yet released
    std::vector<std::pair<int, int>> settings;
};

// Wraps a handle and counts what is asked of it.
class CountingHandle : public SerialHandle {
  public:
    CountingHandle(std::unique_ptr<SerialHandle> inner, HandleCalls& calls)
        : inner_(std::move(inner)), calls_(calls) {
        ++calls_.live;
    }
    ~CountingHandle() override { --calls_.live; }
    bool applySettings(int baudRate, int dataBits) override {
        calls_.settings.emplace_back(baudRate, dataBits);
        return inner_->applySettings(baudRate, dataBits);
    }
    HandleResult write(std::span<const std::uint8_t> bytes) override { return count(inner_->write(bytes)); }
    HandleResult purgeInput() override { return count(inner_->purgeInput()); }
    HandleResult queued() override { return count(inner_->queued()); }
    HandleResult read(std::span<std::uint8_t> into) override { return count(inner_->read(into)); }

  private:
    HandleResult count(HandleResult r) {
        ++calls_.calls;
        calls_.callsAfterGone += goneBefore_ ? 1 : 0;
        if (r.gone) {
            ++calls_.gone;
            goneBefore_ = true;
        }
        return r;
    }
    std::unique_ptr<SerialHandle> inner_;
    HandleCalls& calls_;
    bool goneBefore_ = false;
};

SerialPort::HandleOpener Counting(SerialPort::HandleOpener open, HandleCalls& calls) {
    return [open = std::move(open), &calls](const std::string& path) -> std::unique_ptr<SerialHandle> {
        ++calls.opens;
        std::unique_ptr<SerialHandle> handle = open(path);
        if (!handle) {
            return nullptr;
        }
        return std::make_unique<CountingHandle>(std::move(handle), calls);
    };
}

// --- A fake device ----------------------------------------------------------------------------------

enum class Call { Write, Purge, Queued, Read };

// A device on a noisy line (three stray bytes always waiting, so that every kind of call is made)
// that goes away at its first call of one kind, failing it as the driver does (EIO and the like).
struct FakeDevice {
    bool present = true;
    std::optional<Call> vanishOn;
    bool noisy = true;
    bool refuseSettings = false;
    std::deque<std::uint8_t> input;
    std::vector<Bytes> writes;
};

class FakeDeviceHandle : public SerialHandle {
  public:
    explicit FakeDeviceHandle(FakeDevice& device) : device_(device) {}
    bool applySettings(int, int) override { return device_.present && !device_.refuseSettings; }
    HandleResult write(std::span<const std::uint8_t> bytes) override {
        if (vanishes(Call::Write)) {
            return {0, true};
        }
        device_.writes.emplace_back(bytes.begin(), bytes.end());
        return {bytes.size(), false};
    }
    HandleResult purgeInput() override {
        if (vanishes(Call::Purge)) {
            return {0, true};
        }
        device_.input.clear();
        return {};
    }
    HandleResult queued() override {
        if (vanishes(Call::Queued)) {
            return {0, true};
        }
        return {device_.noisy ? 3 : device_.input.size(), false};
    }
    HandleResult read(std::span<std::uint8_t> into) override {
        if (vanishes(Call::Read)) {
            return {0, true};
        }
        std::size_t n = 0;
        for (; n < into.size() && (device_.noisy || !device_.input.empty()); ++n) {
            into[n] = device_.noisy ? 0 : device_.input.front();
            if (!device_.noisy) {
                device_.input.pop_front();
            }
        }
        return {n, false};
    }

  private:
    bool vanishes(Call call) {
        if (!device_.present || device_.vanishOn == call) {
            device_.present = false;
            return true;
        }
        return false;
    }
    FakeDevice& device_;
};

class VanishingDevice : public ::testing::Test {
  protected:
    VanishingDevice() {
        engine.state.SlaveAddress = 1;
        engine.setOwners({nullptr, nullptr, &poller, nullptr});
    }
    std::unique_ptr<SerialPort> openFake() {
        auto port = SerialPort::Open([] { return std::string("/dev/fake"); },
                                     Counting(
                                         [this](const std::string&) -> std::unique_ptr<SerialHandle> {
                                             if (!device.present) {
                                                 return nullptr;
                                             }
                                             return std::make_unique<FakeDeviceHandle>(device);
                                         },
                                         calls));
        EXPECT_NE(port, nullptr);
        return port;
    }
    // One second of the engine's ticks, then the device watch's look.
    void second(SerialPort& port) {
        for (int i = 0; i < kTicksPerSecond; ++i) {
            engine.Timer2Timer();
        }
        port.LookForDevice();
    }

    FakeHost host;
    TransactionEngine engine{host};
    Poller poller{engine};
    FakeDevice device;
    HandleCalls calls;
};

TEST_F(VanishingDevice, FirstFailedCallReleasesTheHandleAndNothingIsTriedAgain) {
    struct Case {
        const char* what;
        Call call;
    };
    for (const Case& c : {Case{"write (EIO)", Call::Write}, Case{"purge", Call::Purge},
                          Case{"queued count", Call::Queued}, Case{"read", Call::Read}}) {
        SCOPED_TRACE(c.what);
        device = FakeDevice{};
        calls = HandleCalls{};
        engine.state = EngineState{};
        engine.state.SlaveAddress = 1;
        poller.sends = poller.timeouts = 0;

        auto port = openFake();
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(port->ApplySettings(9600, 8));
        engine.setPort(port.get());
        device.vanishOn = c.call;

        // Ten seconds without the device: one failed call, then no more work on the handle. The
        // only work left is one look for the device a second.
        for (int s = 0; s < 10; ++s) {
            second(*port);
        }
        EXPECT_EQ(calls.gone, 1);
        EXPECT_EQ(calls.callsAfterGone, 0);
        EXPECT_EQ(calls.live, 0) << "the dead handle is released";
        EXPECT_LE(device.writes.size(), 1u);
        EXPECT_EQ(calls.opens, 1 + 10);
        EXPECT_TRUE(port->isLost());

        // The engine's ticks went on as on a silent line: every request ended by its attempt limit.
        EXPECT_GE(poller.timeouts, 9);
        EXPECT_EQ(poller.sends, poller.timeouts + poller.bad + poller.good + 1);
        EXPECT_EQ(host.intervalMs, 10);
        engine.setPort(nullptr);
    }
}

TEST_F(VanishingDevice, ReturningDeviceIsReopenedWithTheSameSettingsAndPolledAgain) {
    auto port = openFake();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(19200, 7));
    engine.setPort(port.get());
    device.vanishOn = Call::Write;
    second(*port);
    second(*port);
    ASSERT_TRUE(port->isLost());
    const int sendsWhileGone = poller.sends;

    // Back, quiet, and answering.
    device = FakeDevice{};
    device.noisy = false;
    EXPECT_TRUE(port->LookForDevice());
    EXPECT_FALSE(port->isLost());
    EXPECT_TRUE(port->isOpen());
    ASSERT_EQ(calls.settings.size(), 2u);
    EXPECT_EQ(calls.settings.back(), std::make_pair(19200, 7));
    EXPECT_FALSE(port->LookForDevice()) << "nothing to look for while the device is there";

    // The request under way when it came back ends by its attempt limit; the next one goes out.
    int ticks = 0;
    while (device.writes.empty() && ticks++ < kTicksPerSecond + 10) {
        engine.Timer2Timer();
    }
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], Sent());
    EXPECT_GT(poller.sends, sendsWhileGone);
    device.input.assign(kCoilReply.begin(), kCoilReply.end());
    engine.Timer2Timer(); // the send interval
    engine.Timer2Timer(); // the first look at the reply
    EXPECT_EQ(poller.good, 1);
}

TEST_F(VanishingDevice, ADeviceThatRefusesTheSettingsIsNotTakenAndCloseEndsTheLooking) {
    auto port = openFake();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(9600, 8));
    device.vanishOn = Call::Queued;
    EXPECT_EQ(port->queryInput(), 0u);
    ASSERT_TRUE(port->isLost());

    // Back, but refusing the settings: released again, and the next look tries once more.
    device = FakeDevice{};
    device.refuseSettings = true;
    EXPECT_FALSE(port->LookForDevice());
    EXPECT_TRUE(port->isLost());
    EXPECT_EQ(calls.live, 0);
    device.refuseSettings = false;
    EXPECT_TRUE(port->LookForDevice());

    // Lost again, then closed by the operator: no more looking.
    device.vanishOn = Call::Purge;
    port->purgeInput();
    ASSERT_TRUE(port->isLost());
    port->close();
    EXPECT_FALSE(port->isLost());
    EXPECT_FALSE(port->isOpen());
    device = FakeDevice{};
    const int opens = calls.opens;
    EXPECT_FALSE(port->LookForDevice());
    EXPECT_EQ(calls.opens, opens);
    EXPECT_FALSE(port->isOpen());
}

// --- A real line: a pseudo-terminal whose far end closes --------------------------------------------

class VanishingPty : public ::testing::Test {
  protected:
    VanishingPty() {
        engine.state.SlaveAddress = 1;
        engine.setOwners({nullptr, nullptr, &poller, nullptr});
    }
    // Ticks the engine until the request reaches the far end.
    bool requestReaches(PtyLine& far) {
        for (int i = 0; i < 3 * kTicksPerSecond; ++i) {
            engine.Timer2Timer();
            if (engine.state.RequestDue == 0 && engine.state.PollAttempt == 0) { // it was just sent
                return far.receive(Sent().size()) == Sent();
            }
        }
        return false;
    }

    AliasFolder aliases;
    FakeHost host;
    TransactionEngine engine{host};
    Poller poller{engine};
    HandleCalls calls;
};

TEST_F(VanishingPty, FarEndClosingStopsTheWorkAndTheReturnThroughTheAliasIsPolled) {
    auto first = std::make_unique<PtyLine>();
    aliases.link("COM5", first->devicePath());
    auto port = SerialPort::Open(LocateComName("COM5"), Counting(OpenSerialHandle, calls));
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->ApplySettings(19200, 8));
    engine.setPort(port.get());
    ASSERT_TRUE(requestReaches(*first));

    // The far end goes (the simulator stops): the next call on the line says so.
    first.reset();
    std::filesystem::remove(aliases.folder() / "COM5");
    for (int i = 0; i < 3 && !port->isLost(); ++i) {
        engine.Timer2Timer();
    }
    ASSERT_TRUE(port->isLost());
    EXPECT_EQ(calls.gone, 1);
    EXPECT_EQ(calls.live, 0);
    const int callsAtLoss = calls.calls;

    // Three seconds without it: no call on the line, one look a second (no alias, so no open either;
    // the /dev/ttyS fallback is not a place to look).
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < kTicksPerSecond; ++i) {
            engine.Timer2Timer();
        }
        EXPECT_FALSE(port->LookForDevice());
    }
    EXPECT_EQ(calls.calls, callsAtLoss);
    EXPECT_EQ(calls.callsAfterGone, 0);
    EXPECT_EQ(calls.opens, 1);

    // It comes back on another pseudo-terminal, and the alias points there.
    PtyLine second;
    aliases.link("COM5", second.devicePath());
    termios before = second.settings();
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    second.setSettings(before);
    ASSERT_TRUE(port->LookForDevice());
    EXPECT_EQ(port->devicePath(), second.devicePath());
    const termios t = second.settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});

    // Polling goes on by itself: the next request reaches the new line, and its reply is taken.
    ASSERT_TRUE(requestReaches(second));
    const int good = poller.good;
    second.send(kCoilReply);
    ASSERT_TRUE(Eventually([&] { return port->queryInput() == kCoilReply.size(); }));
    for (int i = 0; i < 10 && poller.good == good; ++i) {
        engine.Timer2Timer();
    }
    EXPECT_EQ(poller.good, good + 1);
    engine.setPort(nullptr);
}

TEST_F(VanishingPty, WritesToAHungUpLineStopAtTheFirstError) {
    PtyLine line;
    auto port = SerialPort::Open([&] { return line.devicePath(); }, Counting(OpenSerialHandle, calls));
    ASSERT_NE(port, nullptr);
    line.hangUp();
    // The first write fails (EIO) and is the last call on the handle.
    for (int i = 0; i < 50; ++i) {
        port->write(Sent());
    }
    EXPECT_EQ(calls.calls, 1);
    EXPECT_EQ(calls.gone, 1);
    EXPECT_TRUE(port->isLost());
}

} // namespace
} // namespace kelvane::link
