// Our link layer (the transaction engine on the real serial port) against the simulated controller, a
// Modbus slave built on an independent stack: every function the tool uses, and every line fault.
#include "link/engine.h"
#include "link/frames.h"
#include "link/serial_port.h"
#include "support/sim_process.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kelvane::link {
namespace {

enum class Result { None, Good, BadHeader, BadCrc, Timeout, Purged };

const char* Name(Result r) {
    switch (r) {
    case Result::None:
        return "none";
    case Result::Good:
        return "good";
    case Result::BadHeader:
        return "bad header";
    case Result::BadCrc:
        return "bad CRC";
    case Result::Timeout:
        return "timeout";
    case Result::Purged:
        return "purged";
    }
    return "?";
}

// The serial port, noting purges of more than the engine's bound while a response is awaited, and
// counting every byte that came in: read, or discarded by a purge. The purge takes what is queued
// itself, so that no byte is lost uncounted.
class WatchedPort final : public Port {
  public:
    explicit WatchedPort(Port& inner) : inner_(inner) {}
    void write(std::span<const std::uint8_t> bytes) override {
        inner_.write(bytes);
        waiting_ = false;
    }
    void purgeInput() override {
        if (waiting_ && lastQueued_ > 1024) {
            purgedFlood = true;
        }
        drain();
        waiting_ = true; // the purge right after a send starts the wait
    }
    std::size_t queryInput() override { return lastQueued_ = inner_.queryInput(); }
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = inner_.read(into);
        received += n;
        return n;
    }
    void close() override { inner_.close(); }

    // Takes whatever is queued now and forgets it.
    void drain() {
        std::array<std::uint8_t, 4096> sink{};
        for (std::size_t n = inner_.queryInput(); n > 0; n = inner_.queryInput()) {
            received += inner_.read({sink.data(), std::min(n, sink.size())});
        }
    }

    bool purgedFlood = false;
    std::size_t received = 0;

  private:
    Port& inner_;
    bool waiting_ = false;
    std::size_t lastQueued_ = 0;
};

struct Host final : EngineHost {
    View pageOnShow() override { return View::RealTime; }
    void setEngineInterval(int ms) override { interval = ms; }
    void holdWindowSize() override {}
    void advanceLinkBar() override {}
    int interval = 10;
};

// Runs one transaction through the engine, ticking it at the intervals it asks for, as Timer2 would.
class OneTransaction final : public TransactionOwner {
  public:
    explicit OneTransaction(Transaction t) : t_(std::move(t)) {}
    Transaction transaction() override { return t_; }
    void onGood() override { result = Result::Good; }
    void onBadHeader() override { result = Result::BadHeader; }
    void onBadCrc() override { result = Result::BadCrc; }
    void onTimeout() override { result = Result::Timeout; }
    Result result = Result::None;

  private:
    Transaction t_;
};

class LinkSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready()) << sim.error();
        serial = SerialPort::Open("COM1"); // through the simulator's alias link
        ASSERT_NE(serial, nullptr) << "COM1 -> " << ResolveDeviceName("COM1");
        ASSERT_TRUE(serial->ApplySettings(9600, 8));
        watched = std::make_unique<WatchedPort>(*serial);
    }

    Result run(const Transaction& t) {
        Host host;
        TransactionEngine engine(host);
        OneTransaction owner(t);
        engine.setOwners({.poll = &owner});
        engine.setPort(watched.get());
        engine.state.SlaveAddress = 1;
        engine.state.ServedView = static_cast<std::uint8_t>(View::RealTime);
        engine.state.WriteKind = 20;
        watched->purgedFlood = false;
        watched->received = 0;
        // The send tick and at most 101 wait ticks; the engine asks for its next tick after the
        // interval it sets, as Timer2 would run it.
        for (int tick = 0; tick < 102 && owner.result == Result::None && !watched->purgedFlood; ++tick) {
            engine.Timer2Timer();
            QTest::qWait(host.interval);
        }
        return watched->purgedFlood ? Result::Purged : owner.result;
    }

    static Transaction FromTable(TransactionId id, Request request) {
        const TransactionInfo& info = Info(id);
        Transaction t;
        t.request = request;
        t.function = static_cast<std::uint8_t>(info.function);
        t.expectedLength = info.expectedLength;
        t.rule = info.rule;
        return t;
    }
    static Transaction Read(TransactionId id) { return FromTable(id, BuildRead(1, id)); }

    test::SimProcess sim{KELVANE_SIM};
    std::unique_ptr<SerialPort> serial;
    std::unique_ptr<WatchedPort> watched;
};

TEST_F(LinkSimTest, EveryFunctionTheToolUsesIsAnsweredGood) {
    for (const TransactionInfo& info : AllTransactions()) {
        if (info.function == Function::ReadCoils || info.function == Function::ReadDiscreteInputs ||
            info.function == Function::ReadHoldingRegisters ||
            info.function == Function::ReadInputRegisters) {
            EXPECT_STREQ(Name(run(Read(info.id))), "good") << info.name;
        }
    }
    const std::array<std::uint16_t, 3> compressor = {300, 20, 4000};
    struct Write {
        const char* what;
        Transaction t;
        const char* check;
        const char* expected;
    };
    const std::vector<Write> writes = {
        {"05 run/stop coil off",
         FromTable(TransactionId::CmdRunStop, BuildRequest(1, Function::WriteSingleCoil, 12, kCoilOff)),
         "get coil 12", "ok coil 12 = 0"},
        {"06 debug temperature",
         FromTable(TransactionId::CmdDebugTemperature,
                   BuildRequest(1, Function::WriteSingleRegister, 30, 255)),
         "get holding 30", "ok holding 30 = 255"},
        {"16 compressor group", FromTable(TransactionId::WriteKind4, BuildWriteMultiple(1, 41, compressor)),
         "get holding 42", "ok holding 42 = 20"},
    };
    for (const auto& w : writes) {
        EXPECT_STREQ(Name(run(w.t)), "good") << w.what;
        EXPECT_EQ(sim.command(w.check), w.expected) << w.what;
    }
}

TEST_F(LinkSimTest, EachLineFaultGivesItsOutcome) {
    // Each fault with the outcome it gives and the bytes the unit sends for it (the 11-byte answer
    // to poll step 4, a 5-byte exception, 3 stray bytes before the answer, 1500 bytes of flood).
    struct Case {
        const char* fault;
        const char* outcome;
        std::size_t bytes;
    };
    for (const Case c :
         {Case{"silence", "timeout", 0}, Case{"exception", "timeout", 5}, Case{"badcrc", "bad CRC", 11},
          Case{"address", "bad header", 11}, Case{"function", "bad header", 11},
          Case{"noise", "bad header", 14}, Case{"flood", "purged", 1500}, Case{"split", "good", 11},
          Case{"slow 300", "good", 11}}) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(sim.command(std::string("fault ") + c.fault).rfind("ok fault", 0), 0u);
        EXPECT_STREQ(Name(run(Read(TransactionId::PollStep4))), c.outcome);
        sim.command("fault none");
        // The whole of the faulty answer has come in before the next case starts.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                watched->drain();
                return watched->received >= c.bytes;
            },
            20000));
        EXPECT_EQ(watched->received, c.bytes);
        // The line is clean again afterwards.
        EXPECT_STREQ(Name(run(Read(TransactionId::PollStep4))), "good");
    }
}

} // namespace
} // namespace kelvane::link
