// The vendor-code gate: which text of Edit21 reveals the FactoryData tab or the compressor-model
// Set button, with the codes held only as salted hashes checked on a worker thread.
#include "support/fakes.h"
#include "views/factory/access_codes.h"
#include "views/factory/factory_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelvane::factory {
namespace {

// Few iterations keep the suite fast; the count is part of each record.
constexpr int kTestIterations = 10;
const std::string kVendor = "Kelvin-Alpha7";
const std::string kService = "70321";

AccessFile BothCodes() {
    AccessFile f;
    f.vendor = HashCode(kVendor, kTestIterations);
    f.service = HashCode(kService, kTestIterations);
    return f;
}

constexpr std::chrono::seconds kGenerous{30};

// Counts how often the codes are checked.
struct CountingCodes final : AccessCodes {
    explicit CountingCodes(AccessFile f) : inner(std::move(f)) {}
    bool isVendorCode(const std::string& t) const override { return ++checks, inner.isVendorCode(t); }
    bool isServiceCode(const std::string& t) const override { return ++checks, inner.isServiceCode(t); }
    HashedAccessCodes inner;
    mutable std::atomic<int> checks = 0;
};

class VendorGate : public ::testing::Test {
  protected:
    explicit VendorGate(AccessFile file = BothCodes()) : codes(std::move(file)) {
        form.edit("Edit21").value = "4860118252";
    }

    // Types `text`, runs the tick that starts its check, waits for the check to end and runs the
    // tick that shows its verdict.
    void type(const std::string& text) {
        form.edit("Edit21").value = text;
        view.VendorGate();
        ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
        view.VendorGate();
    }
    bool factoryTab() const { return form.isTabVisible(ui::Page::FactoryData); }
    test::FakeButton& set() { return form.button("Button23"); }

    test::FakeForm form;
    device::LiveValues live;
    std::uint8_t lampPhase = 0;
    link::EngineState engine;
    CountingCodes codes;
    FactoryView view{form, live, lampPhase, codes, engine};
};

TEST_F(VendorGate, OnlyTheWholeExactTextOfACodeRevealsItsFeature) {
    struct Case {
        std::string text;
        bool tab;
        bool button;
    };
    const Case cases[] = {
        {"4860118252", false, false}, // the text the field starts with
        {"", false, false},
        {kVendor, true, false},
        {"kelvin-alpha7", false, false},
        {"KELVIN-ALPHA7", false, false},
        {" " + kVendor, false, false},
        {kVendor + " ", false, false},
        {kVendor + "\t", false, false},
        {kVendor.substr(0, kVendor.size() - 1), false, false},
        {kVendor + kService, false, false},
        {kService, false, true},
        {"0" + kService, false, false},
        {"+" + kService, false, false},
        {kService + "0", false, false},
        {" " + kService, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        type(c.text);
        EXPECT_EQ(factoryTab(), c.tab);
        EXPECT_EQ(set().visible, c.button);
        EXPECT_EQ(set().enabled, c.button);
        EXPECT_FALSE(factoryTab() && set().visible);
    }
}

TEST_F(VendorGate, FirstTickHidesBothFeaturesShownAtStartUp) {
    ASSERT_TRUE(factoryTab());
    ASSERT_TRUE(set().visible);
    view.VendorGate();
    EXPECT_FALSE(factoryTab());
    EXPECT_FALSE(set().visible);
}

TEST_F(VendorGate, SwitchingBetweenTheCodesSwapsTheFeatures) {
    type(kVendor);
    ASSERT_TRUE(factoryTab());
    type(kService);
    EXPECT_FALSE(factoryTab());
    EXPECT_TRUE(set().visible);
    EXPECT_TRUE(set().enabled);
    type(kVendor);
    EXPECT_TRUE(factoryTab());
    EXPECT_FALSE(set().visible);
    EXPECT_FALSE(set().enabled);
    type("x");
    EXPECT_FALSE(factoryTab());
    EXPECT_FALSE(set().visible);
}

TEST_F(VendorGate, CodesAreCheckedOnlyWhenTheTextChanges) {
    type(kVendor);
    const int afterFirst = codes.checks;
    ASSERT_GT(afterFirst, 0);
    for (int i = 0; i < 20; ++i) {
        view.VendorGate();
    }
    EXPECT_EQ(codes.checks, afterFirst);
    EXPECT_TRUE(factoryTab());

    // The gate still applies its verdict at every tick, without checking again.
    form.setTabVisible(ui::Page::FactoryData, false);
    view.VendorGate();
    EXPECT_TRUE(factoryTab());
    EXPECT_EQ(codes.checks, afterFirst);

    type(kService);
    EXPECT_GT(codes.checks, afterFirst);
    EXPECT_TRUE(set().visible);
}

class VendorGateWithoutCodes : public VendorGate {
  protected:
    VendorGateWithoutCodes() : VendorGate(AccessFile{}) {}
};

TEST_F(VendorGateWithoutCodes, NothingIsRevealedWhateverIsTyped) {
    for (const std::string& text : {std::string("4860118252"), std::string(""), kVendor, kService}) {
        SCOPED_TRACE(text);
        type(text);
        EXPECT_FALSE(factoryTab());
        EXPECT_FALSE(set().visible);
        EXPECT_FALSE(set().enabled);
    }
}

class VendorGateOneCode : public VendorGate {
  protected:
    static AccessFile serviceOnly() {
        AccessFile f;
        f.service = HashCode(kService, kTestIterations);
        return f;
    }
    VendorGateOneCode() : VendorGate(serviceOnly()) {}
};

TEST_F(VendorGateOneCode, AnUnconfiguredCodeStaysHidden) {
    type(kVendor);
    EXPECT_FALSE(factoryTab());
    type(kService);
    EXPECT_TRUE(set().visible);
}

class VendorGateSameCodeTwice : public VendorGate {
  protected:
    static AccessFile sameCode() {
        AccessFile f;
        f.vendor = HashCode(kVendor, kTestIterations);
        f.service = HashCode(kVendor, kTestIterations);
        return f;
    }
    VendorGateSameCodeTwice() : VendorGate(sameCode()) {}
};

TEST_F(VendorGateSameCodeTwice, TheTwoFeaturesAreNeverShownTogether) {
    type(kVendor);
    EXPECT_TRUE(factoryTab());
    EXPECT_FALSE(set().visible);
    EXPECT_FALSE(set().enabled);
}

// The hash as slow as the test wants: every call waits for a permit from the test, and records the
// text and the thread it ran on.
struct HeldCodes final : AccessCodes {
    explicit HeldCodes(AccessFile f) : inner(std::move(f)) {}
    bool isVendorCode(const std::string& t) const override { return hold(t), inner.isVendorCode(t); }
    bool isServiceCode(const std::string& t) const override { return hold(t), inner.isServiceCode(t); }

    void hold(const std::string& text) const {
        std::unique_lock lock(mutex);
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        // Without a permit the call ends after a long while, so that a fault cannot hang the suite.
        changed.wait_for(lock, kGenerous, [this] { return permits > 0 || released; });
        permits -= permits > 0 ? 1 : 0;
    }
    void allow(int calls) {
        std::lock_guard lock(mutex);
        permits += calls;
        changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    void holdAgain() {
        std::lock_guard lock(mutex);
        released = false;
    }
    // Waits until the hash has been entered `calls` times in all.
    bool entered(std::size_t calls) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kGenerous, [&] { return texts.size() >= calls; });
    }
    std::vector<std::string> hashed() {
        std::lock_guard lock(mutex);
        return texts;
    }

    HashedAccessCodes inner;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable std::vector<std::string> texts;
    mutable std::vector<std::thread::id> threads;
    mutable int permits = 0;
    bool released = false;
};

class SlowVendorGate : public ::testing::Test {
  protected:
    SlowVendorGate() { form.edit("Edit21").value = "4860118252"; }
    ~SlowVendorGate() override { codes.releaseAll(); }

    // One supervision tick with `text` in the field.
    void tick(const std::string& text) {
        form.edit("Edit21").value = text;
        view.VendorGate();
    }
    bool factoryTab() const { return form.isTabVisible(ui::Page::FactoryData); }
    bool setButton() { return form.button("Button23").visible; }

    test::FakeForm form;
    test::FakeHost host;
    link::TransactionEngine engine{host};
    device::LiveValues live;
    std::uint8_t lampPhase = 0;
    HeldCodes codes{BothCodes()};
    FactoryView view{form, live, lampPhase, codes, engine.state};
};

TEST_F(SlowVendorGate, TheEngineTicksOnWhileACheckRunsAndTheFeatureFollowsItsEnd) {
    tick(kVendor);
    ASSERT_TRUE(codes.entered(1));
    EXPECT_NE(codes.threads.front(), std::this_thread::get_id());

    // A second of ticks as the window runs them: five supervision ticks, a hundred engine ticks.
    for (int round = 0; round < 5; ++round) {
        view.VendorGate();
        for (int i = 0; i < 20; ++i) {
            engine.Timer2Timer();
        }
        EXPECT_FALSE(factoryTab());
        EXPECT_FALSE(setButton());
    }
    EXPECT_EQ(host.sizeHolds, 100); // every engine tick ran its steps
    EXPECT_EQ(codes.hashed().size(), 1U);

    codes.releaseAll();
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    EXPECT_FALSE(factoryTab()); // ready, shown from the next tick
    view.VendorGate();
    EXPECT_TRUE(factoryTab());
    EXPECT_FALSE(setButton());
    EXPECT_EQ(codes.hashed(), std::vector<std::string>{kVendor}); // the vendor code needs no second hash
}

TEST_F(SlowVendorGate, AVerdictForATextThatHasChangedSinceDoesNotUnlock) {
    tick(kVendor);
    ASSERT_TRUE(codes.entered(1));
    tick("Kelvin");                // waits behind the running check
    codes.allow(1);                // the vendor code's check ends: a match, for a text no longer in the field
    ASSERT_TRUE(codes.entered(2)); // the next check has begun, so the first verdict is ready
    tick("Kelvin");
    EXPECT_FALSE(factoryTab());

    codes.releaseAll();
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    tick("Kelvin");
    EXPECT_FALSE(factoryTab());
    EXPECT_FALSE(setButton());

    // A verdict that is ready by the tick that sees the text change is dropped as well.
    tick(kService);
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    tick(kService + "0");
    EXPECT_FALSE(setButton());
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    tick(kService + "0");
    EXPECT_FALSE(setButton());
    EXPECT_FALSE(factoryTab());
}

TEST_F(SlowVendorGate, TextsThatCameAndWentDuringACheckAreNeverHashed) {
    tick("K");
    ASSERT_TRUE(codes.entered(1));
    for (const std::string& text : {std::string("Ke"), std::string("Kel"), kService}) {
        tick(text);
    }
    codes.releaseAll();
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    view.VendorGate();
    EXPECT_TRUE(setButton());
    EXPECT_EQ(codes.hashed(), (std::vector<std::string>{"K", "K", kService, kService}));

    // Away and back while the check of the text runs: the running check answers for it.
    codes.holdAgain();
    tick(kVendor);
    ASSERT_TRUE(codes.entered(5));
    tick("x");
    tick(kVendor);
    EXPECT_FALSE(factoryTab());
    codes.releaseAll();
    ASSERT_TRUE(view.waitForCodeCheck(kGenerous));
    view.VendorGate();
    EXPECT_TRUE(factoryTab());
    EXPECT_EQ(codes.hashed().size(), 5U);
}

} // namespace
} // namespace kelvane::factory
