// libFuzzer target: arbitrary byte streams through the engine's wait step and the response check.
// The first bytes choose the transaction, the slave address and how the stream is cut into arrivals;
// the rest arrives on the line. Nothing may crash or read past the bytes received.
#include "link/engine.h"
#include "link/frames.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace {

using namespace kelvane::link;

class Host final : public EngineHost {
  public:
    View pageOnShow() override { return View::RealTime; }
    void setEngineInterval(int) override {}
    void holdWindowSize() override {}
    void advanceLinkBar() override {}
};

class Line final : public Port {
  public:
    void write(std::span<const std::uint8_t>) override {}
    void purgeInput() override { queued.clear(); }
    std::size_t queryInput() override { return queued.size(); }
    std::size_t read(std::span<std::uint8_t> into) override {
        std::size_t n = 0;
        for (; n < into.size() && !queued.empty(); ++n) {
            into[n] = queued.front();
            queued.pop_front();
        }
        return n;
    }
    void close() override {}
    std::deque<std::uint8_t> queued;
};

class Owner final : public TransactionOwner {
  public:
    explicit Owner(TransactionEngine& engine, const TransactionInfo& info) : engine_(engine), info_(info) {}
    Transaction transaction() override {
        Transaction t;
        t.request = BuildRead(engine_.state.SlaveAddress, info_.id);
        t.function = static_cast<std::uint8_t>(info_.function);
        t.expectedLength = info_.expectedLength;
        t.rule = info_.rule;
        return t;
    }
    void onGood() override { done = true; }
    void onBadHeader() override { done = true; }
    void onBadCrc() override {}
    void onTimeout() override { done = true; }
    bool done = false;

  private:
    TransactionEngine& engine_;
    const TransactionInfo& info_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const auto rows = AllTransactions();
    const TransactionInfo& info = rows[data[0] % rows.size()];
    const std::uint8_t slave = data[1];
    const std::size_t chunk = 1 + data[2] % 64;
    const std::span<const std::uint8_t> stream(data + 3, size - 3);

    // The check alone, over every prefix of the stream, each in a buffer of exactly its size so that
    // a read past the bytes received is caught.
    for (std::size_t n = 0; n <= stream.size() && n <= 1200; ++n) {
        const std::vector<std::uint8_t> prefix(stream.begin(),
                                               stream.begin() + static_cast<std::ptrdiff_t>(n));
        (void)CheckResponse(prefix, slave, static_cast<std::uint8_t>(info.function), info.expectedLength,
                            info.rule);
    }

    // The engine: send, then the stream arrives in chunks, one per wait tick.
    Host host;
    Line line;
    TransactionEngine engine(host);
    engine.setPort(&line);
    engine.state.SlaveAddress = slave;
    engine.state.ServedView = static_cast<std::uint8_t>(View::RealTime);
    Owner owner(engine, info);
    engine.setOwners({nullptr, nullptr, &owner, nullptr});
    engine.Timer2Timer(); // send
    std::size_t at = 0;
    for (int tick = 0; tick < 110 && !owner.done; ++tick) {
        for (std::size_t i = 0; i < chunk && at < stream.size(); ++i) {
            line.queued.push_back(stream[at++]);
        }
        engine.Timer2Timer();
    }
    return 0;
}
