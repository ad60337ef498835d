// Arbitrary byte streams through the engine's wait step and the response check: nothing may crash
// or read out of bounds (the sanitizer build runs this too), and the verdicts keep their rules.
#include "link/crc.h"
#include "link/engine.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace kelvane::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

class OutcomeOwner : public TransactionOwner {
  public:
    Transaction transaction() override { return t; }
    void onGood() override { outcome = Outcome::Good; }
    void onBadHeader() override { outcome = Outcome::BadHeader; }
    void onBadCrc() override { outcome = Outcome::BadCrc; }
    void onTimeout() override { timedOut = true; }
    Transaction t;
    std::optional<Outcome> outcome;
    bool timedOut = false;
};

// A well-formed reply to `info` from `slave`, with random data.
Bytes ValidReply(const TransactionInfo& info, std::uint8_t slave, std::mt19937& rng) {
    Bytes f{slave, static_cast<std::uint8_t>(info.function)};
    std::size_t data = 4; // writes echo four bytes
    if (info.function == Function::ReadCoils || info.function == Function::ReadDiscreteInputs) {
        data = (info.quantity + 7u) / 8u;
        f.push_back(static_cast<std::uint8_t>(data));
    } else if (info.function == Function::ReadHoldingRegisters ||
               info.function == Function::ReadInputRegisters) {
        data = 2u * info.quantity;
        f.push_back(static_cast<std::uint8_t>(data));
    }
    for (std::size_t i = 0; i < data; ++i) {
        f.push_back(static_cast<std::uint8_t>(rng()));
    }
    return test::WithCrc(f);
}

Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

TEST(RandomInput, StreamsThroughTheWaitStep) {
    std::mt19937 rng(20240611);
    const auto rows = AllTransactions();
    const std::uint8_t slaves[] = {0, 1, 2, 247};

    for (int stream = 0; stream < 20000; ++stream) {
        const TransactionInfo& info = rows[rng() % rows.size()];
        const std::uint8_t slave = slaves[rng() % 4];
        const bool isRegisterRead =
            info.function == Function::ReadHoldingRegisters || info.function == Function::ReadInputRegisters;

        // Half the streams are replies, intact or with one damaged byte; the others are noise, now
        // and then more than the driver bound.
        Bytes bytes;
        enum { Intact, Damaged, Noise } kind = Noise;
        if (rng() % 2 == 0) {
            bytes = ValidReply(info, slave, rng);
            kind = Intact;
            if (rng() % 2 == 0) {
                std::size_t at = rng() % bytes.size();
                if (isRegisterRead && at == 2) {
                    at = 3; // the byte count moves the CRC; damage the data instead
                }
                bytes[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
                kind = Damaged;
            }
        } else {
            const std::size_t n = (rng() % 10 == 0) ? 1000 + rng() % 1200 : rng() % 300;
            bytes = RandomBytes(n, rng);
        }

        test::FakeHost host;
        test::ScriptedPort port;
        TransactionEngine engine(host);
        OutcomeOwner owner;
        owner.t.request = BuildRead(1, info.id);
        owner.t.function = static_cast<std::uint8_t>(info.function);
        owner.t.expectedLength = info.expectedLength;
        owner.t.rule = info.rule;
        engine.state.SlaveAddress = slave;
        engine.setPort(&port);
        engine.setOwners({nullptr, nullptr, &owner, nullptr});
        engine.Timer2Timer(); // view switch
        engine.Timer2Timer(); // send

        // The bytes arrive in random pieces, one piece per tick, until a verdict or the timeout.
        std::size_t fed = 0;
        for (int tick = 0; tick < 102 && !owner.outcome && !owner.timedOut; ++tick) {
            if (fed < bytes.size()) {
                const std::size_t piece = std::min<std::size_t>(bytes.size() - fed, 1 + rng() % 64);
                port.arrive(Bytes(bytes.begin() + static_cast<long>(fed),
                                  bytes.begin() + static_cast<long>(fed + piece)));
                fed += piece;
            }
            engine.Timer2Timer();
            ASSERT_LE(engine.state.RxCount, 1000u);
        }

        const auto rx = engine.received();
        SCOPED_TRACE(std::string(info.name) + ", stream " + std::to_string(stream));
        if (kind == Intact) {
            ASSERT_EQ(owner.outcome, Outcome::Good);
            ASSERT_EQ(Bytes(rx.begin(), rx.end()), bytes);
        }
        if (kind == Damaged) {
            ASSERT_NE(owner.outcome, Outcome::Good);
        }
        if (owner.outcome == Outcome::Good) {
            ASSERT_GE(rx.size(), 4u);
            ASSERT_EQ(rx[0], slave);
            ASSERT_EQ(rx[1], static_cast<std::uint8_t>(info.function));
        }
        if (owner.timedOut) {
            ASSERT_EQ(CheckResponse(rx, slave, owner.t.function, info.expectedLength, info.rule),
                      Outcome::Incomplete);
        }
    }
}

TEST(RandomInput, CheckResponseOnArbitrarySpans) {
    std::mt19937 rng(7);
    const CheckRule rules[] = {CheckRule::Standard, CheckRule::LengthFromByteCount, CheckRule::FixedSpan};
    for (int i = 0; i < 20000; ++i) {
        // Exactly sized heap copies, so that a read past the end is a sanitizer report.
        const Bytes rx = RandomBytes(rng() % 300, rng);
        const std::uint8_t slave = static_cast<std::uint8_t>(rng() % 3);
        const std::uint8_t function = static_cast<std::uint8_t>(rng() % 20);
        const std::size_t expected = rng() % 300;
        const CheckRule rule = rules[rng() % 3];
        const Outcome outcome = CheckResponse(rx, slave, function, expected, rule);
        if (rule != CheckRule::LengthFromByteCount) {
            ASSERT_EQ(outcome == Outcome::Incomplete, rx.size() < std::max<std::size_t>(expected, 4)) << i;
        }
        if (outcome == Outcome::Good || outcome == Outcome::BadCrc) {
            ASSERT_EQ(rx[0], slave) << i;
            ASSERT_EQ(rx[1], function) << i;
        }
    }
}

} // namespace
} // namespace kelvane::link
