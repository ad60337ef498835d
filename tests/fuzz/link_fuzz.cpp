// libFuzzer target: arbitrary byte streams through the response check and the transaction engine, in
// exchanges of every kind queued on their pages one after another.
//
// Input layout (tests/fuzz/make_corpus.cpp writes seeds in it):
//   byte 0  the transaction row of the first exchange; each later exchange takes the next row
//   byte 1  the unit address
//   byte 2  bits 0-5: bytes that arrive per wait tick - 1, where 63 means the whole rest at once;
//           bits 6-7: what the owner does on a bad CRC (wait on, purge and go on, purge and wait on,
//           go on), as the poll cycle's steps differ in this
//   then    the bytes on the line, arriving only after a request has gone out
//
// Nothing may crash or read past the bytes received; a good outcome must carry a frame whose CRC
// holds, the check must not depend on bytes past the longest frame, and the receive buffer keeps its
// bound.
#include "link/engine.h"
#include "link/frames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

using namespace kelvane::link;

// The longest frame the check can look at: address, function, a byte count of 255, the data, the CRC.
// Bytes past it never change an outcome.
constexpr std::size_t kLongestLook = 3 + 255 + 2;
constexpr int kTickLimit = 2000;

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// CRC-16/MODBUS bit by bit, independent of the table method under test.
std::uint16_t BitwiseCrc(std::uint16_t crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int i = 0; i < 8; ++i) {
        crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Some prefix of the bytes, at least address and function long, is followed by its CRC in wire order.
bool CarriesSealedFrame(std::span<const std::uint8_t> rx) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t span = 0; span + 2 <= rx.size(); ++span) {
        if (span >= 2 && rx[span] == (crc & 0xFF) && rx[span + 1] == (crc >> 8)) {
            return true;
        }
        crc = BitwiseCrc(crc, rx[span]);
    }
    return false;
}

class Host final : public EngineHost {
  public:
    View pageOnShow() override { return page; }
    View page = View::RealTime;
    void setEngineInterval(int) override {}
    void holdWindowSize() override {}
    void advanceLinkBar() override {}
};

// The receive queue as one contiguous buffer: bytes go in at the back and are taken from `head`, so that
// reads and purges are block copies, not byte by byte.
class Line final : public Port {
  public:
    void write(std::span<const std::uint8_t>) override {}
    void purgeInput() override {
        bytes_.clear();
        head_ = 0;
    }
    std::size_t queryInput() override { return bytes_.size() - head_; }
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), queryInput());
        if (n > 0) {
            std::memcpy(into.data(), bytes_.data() + head_, n);
        }
        head_ += n;
        return n;
    }
    void close() override {}
    void arrive(std::span<const std::uint8_t> piece) {
        bytes_.insert(bytes_.end(), piece.begin(), piece.end());
    }
    bool empty() const { return head_ == bytes_.size(); }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

enum class OnBadCrc { WaitOn, PurgeNext, PurgeWaitOn, Next };

// Where the window queues a row's exchange: the page on show and the pending item the engine serves.
enum class Slot { Poll, Command, Configuration, FanCurve };
struct Route {
    View page;
    Slot slot;
    std::uint8_t code; // poll step, command code, or WriteKind
};

Route RouteOf(TransactionId id) {
    using enum TransactionId;
    const auto from = [id](TransactionId first) {
        return static_cast<std::uint8_t>(static_cast<int>(id) - static_cast<int>(first));
    };
    if (id <= PollStep6) {
        return {View::RealTime, Slot::Poll, from(PollStep0)};
    }
    if (id <= CmdReCheck) {
        return {View::RealTime, Slot::Command, static_cast<std::uint8_t>(1 + from(CmdDebugTemperature))};
    }
    if (id <= WriteKind13) {
        return {View::Configuration, Slot::Configuration, from(WriteKind0)};
    }
    switch (id) {
    case WriteKind16:
        return {View::Configuration, Slot::Configuration, 16};
    case ReadAll:
        return {View::Configuration, Slot::Configuration, 14};
    case FirmwareVersion:
        return {View::Configuration, Slot::Configuration, 15};
    case FanCurveFirstHalf:
        return {View::FanCurve, Slot::FanCurve, 1};
    default:
        return {View::FanCurve, Slot::FanCurve, 2};
    }
}

// Exchanges one after the other, each with the next row of the transaction table, each queued as the
// window would queue it: the page it needs is shown first, then its item is queued. One owner serves
// all four of the engine's slots.
class Owner final : public TransactionOwner {
  public:
    Owner(TransactionEngine& engine, Host& host, Line& line, std::size_t row, OnBadCrc badCrc)
        : engine_(engine), host_(host), line_(line), row_(row), badCrc_(badCrc) {}

    // Before each tick: the next exchange's page, and on the tick after the page change its item.
    void queueNext() {
        if (!setUp_) {
            return;
        }
        const Route route = RouteOf(AllTransactions()[row_].id);
        if (host_.page != route.page) {
            host_.page = route.page; // the engine takes a tick to change pages and drops what was queued
            return;
        }
        switch (route.slot) {
        case Slot::Poll:
            engine_.state.PollStep = route.code;
            engine_.state.RequestDue = 1;
            break;
        case Slot::Command:
            engine_.queueCommand(route.code);
            break;
        case Slot::Configuration:
        case Slot::FanCurve:
            engine_.queueWrite(route.code);
            break;
        }
        setUp_ = false;
    }

    Transaction transaction() override {
        const TransactionInfo& info = AllTransactions()[row_];
        Transaction t;
        t.request = BuildRead(engine_.state.SlaveAddress, info.id);
        t.function = static_cast<std::uint8_t>(info.function);
        t.expectedLength = info.expectedLength;
        t.rule = info.rule;
        return t;
    }
    void onGood() override {
        const auto rx = engine_.received();
        const TransactionInfo& info = AllTransactions()[row_];
        Require(rx.size() >= 4 && rx[0] == engine_.state.SlaveAddress &&
                rx[1] == static_cast<std::uint8_t>(info.function));
        Require(CarriesSealedFrame(rx));
        line_.purgeInput();
        engine_.NoteLinkActivity();
        next();
    }
    void onBadHeader() override {
        engine_.NoteLinkActivity();
        next();
    }
    void onBadCrc() override {
        switch (badCrc_) {
        case OnBadCrc::WaitOn:
            return;
        case OnBadCrc::PurgeNext:
            line_.purgeInput();
            next();
            return;
        case OnBadCrc::PurgeWaitOn:
            line_.purgeInput();
            return;
        case OnBadCrc::Next:
            next();
            return;
        }
    }
    void onTimeout() override { next(); }
    int finished = 0;

  private:
    // The exchange is over: its item is consumed, and the next row waits to be queued.
    void next() {
        switch (RouteOf(AllTransactions()[row_].id).slot) {
        case Slot::Poll:
            ++engine_.state.PollStep;
            break;
        case Slot::Command:
            engine_.state.ControlCommand = 0;
            break;
        case Slot::Configuration:
        case Slot::FanCurve:
            engine_.state.WritePending = 0;
            break;
        }
        engine_.state.RequestDue = 1;
        ++finished;
        row_ = (row_ + 1) % AllTransactions().size();
        setUp_ = true;
    }

    TransactionEngine& engine_;
    Host& host_;
    Line& line_;
    std::size_t row_;
    OnBadCrc badCrc_;
    bool setUp_ = true;
};

// The check over every prefix that can matter, each placed at the very end of one heap buffer so that
// a read past the bytes received leaves the allocation; then the whole stream, which must be judged
// as its first kLongestLook bytes are.
void CheckPrefixes(std::span<const std::uint8_t> stream, std::uint8_t slave, const TransactionInfo& info) {
    static std::vector<std::uint8_t> buffer(kLongestLook);
    const auto check = [&](std::span<const std::uint8_t> rx) {
        return CheckResponse(rx, slave, static_cast<std::uint8_t>(info.function), info.expectedLength,
                             info.rule);
    };
    Outcome longest = Outcome::Incomplete;
    const std::size_t last = std::min(stream.size(), kLongestLook);
    for (std::size_t n = 0; n <= last; ++n) {
        std::uint8_t* at = buffer.data() + (buffer.size() - n);
        std::copy_n(stream.begin(), n, at);
        longest = check({at, n});
    }
    if (stream.size() > kLongestLook) {
        Require(check(stream) == longest);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto rows = AllTransactions();
    const std::size_t row = data[0] % rows.size();
    const std::uint8_t slave = data[1];
    const std::size_t perTick = (data[2] & 0x3F) == 0x3F ? size : 1 + (data[2] & 0x3F);
    const auto badCrc = static_cast<OnBadCrc>(data[2] >> 6);
    const std::span<const std::uint8_t> stream(data + 3, size - 3);

    CheckPrefixes(stream, slave, rows[row]);

    // The engine: each request goes out, then the stream arrives piece by piece, one piece per wait
    // tick, until it is used up and the exchange under way has ended.
    Host host;
    Line line;
    TransactionEngine engine(host);
    engine.setPort(&line);
    engine.state.SlaveAddress = slave;
    engine.state.ServedView = static_cast<std::uint8_t>(View::RealTime);
    Owner owner(engine, host, line, row, badCrc);
    engine.setOwners({&owner, &owner, &owner, &owner});
    std::size_t at = 0;
    int endedAtUse = -1; // exchanges finished when the stream was used up
    for (int tick = 0; tick < kTickLimit; ++tick) {
        owner.queueNext();
        if (engine.state.RequestDue == 0) {
            const std::size_t n = std::min(perTick, stream.size() - at);
            line.arrive(stream.subspan(at, n));
            at += n;
        }
        if (at == stream.size() && endedAtUse < 0) {
            endedAtUse = owner.finished;
        }
        const bool quiet = at == stream.size() && line.empty() && engine.state.RequestDue == 0;
        engine.Timer2Timer();
        Require(engine.state.RxCount <= kRxBufferSize);
        if (quiet && engine.state.RequestDue == 0 && engine.state.PollAttempt < kAttemptLimit - 1) {
            // Nothing more will arrive: the ticks up to the attempt limit are all alike, go to the last.
            engine.state.PollAttempt = kAttemptLimit - 1;
        }
        if (endedAtUse >= 0 && owner.finished > endedAtUse) {
            break;
        }
    }
    return 0;
}
