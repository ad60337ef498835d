// The watch on the configuration exchanges: "as found" is the first read-all of each opening of the
// port, so a Close and an Open of another unit begin the report again with that unit.
#include "report/read_watch.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace kelvane {
namespace {

constexpr std::uint8_t kReadAll = 14;
constexpr std::uint8_t kFirmwareVersion = 15;

struct CountingOwner : link::TransactionOwner {
    link::Transaction transaction() override { return {}; }
    void onGood() override { ++good; }
    void onBadHeader() override {}
    void onBadCrc() override {}
    void onTimeout() override {}
    int good = 0;
};

class ReadWatchTest : public testing::Test, public test::EngineRig {
  protected:
    // The engine as it stands when a reply of `kind` passed its checks, then the watch told of it.
    void answer(std::uint8_t kind, const std::vector<std::uint8_t>& reply) {
        engine.state.WriteKind = kind;
        std::copy(reply.begin(), reply.end(), engine.state.RxBuffer.begin());
        engine.state.RxCount = static_cast<std::uint32_t>(reply.size());
        watch.onGood();
    }
    // A read-all reply whose InternalFan/StepRev (register 0) is `stepRev`.
    void readAll(std::uint16_t stepRev) {
        std::vector<std::uint8_t> reply{1, 3, 110};
        for (std::size_t reg = 0; reg < device::kRegisterCount; ++reg) {
            const std::uint16_t w = reg == 0 ? stepRev : 0;
            reply.push_back(static_cast<std::uint8_t>(w >> 8));
            reply.push_back(static_cast<std::uint8_t>(w));
        }
        answer(kReadAll, test::WithCrc(reply));
    }
    void firmware(const std::string& text) {
        std::vector<std::uint8_t> reply{1, 3, 18};
        for (std::size_t i = 0; i < 18; ++i) {
            reply.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
        }
        answer(kFirmwareVersion, test::WithCrc(reply));
    }
    std::string stepRev(const std::optional<report::SettingsRead>& read) {
        return read ? read->settings.values.at(0) : "(none)";
    }

    CountingOwner inner;
    report::ReadWatch watch{inner, engine, [] { return recording::Timestamp{}; }};
};

TEST_F(ReadWatchTest, AsFoundIsTheFirstReadOfEachOpeningAndAnotherUnitBeginsAgain) {
    firmware("UNIT-A 1.00");
    readAll(3000); // as found
    readAll(3100); // the technician's change, read back
    readAll(3200); // as left
    EXPECT_EQ(stepRev(watch.asFound()), "3000");
    EXPECT_EQ(stepRev(watch.asLeft()), "3200");
    EXPECT_EQ(watch.firmware(), "UNIT-A 1.00");
    EXPECT_EQ(inner.good, 4) << "every reply goes on to the owner";

    // Close, then Open of another unit: its first read is what was found there.
    engine.setPort(nullptr);
    engine.setPort(&port);
    readAll(2500);
    EXPECT_EQ(stepRev(watch.asFound()), "2500");
    EXPECT_EQ(stepRev(watch.asLeft()), "(none)");
    EXPECT_FALSE(watch.firmware().has_value()) << "the first unit's firmware is not this one's";
    readAll(2600);
    EXPECT_EQ(stepRev(watch.asFound()), "2500");
    EXPECT_EQ(stepRev(watch.asLeft()), "2600");

    // A firmware read first on the next opening begins it just the same.
    engine.setPort(&port);
    firmware("UNIT-C 2.00");
    EXPECT_FALSE(watch.asFound().has_value());
    readAll(2700);
    EXPECT_EQ(stepRev(watch.asFound()), "2700");
    EXPECT_EQ(watch.firmware(), "UNIT-C 2.00");
}

} // namespace
} // namespace kelvane
