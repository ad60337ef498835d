// The vendor-code gate: which text of Edit21 reveals the FactoryData tab or the compressor-model
// Set button, with the codes held only as salted hashes.
#include "support/fakes.h"
#include "views/factory/access_codes.h"
#include "views/factory/factory_view.h"

#include <gtest/gtest.h>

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

// Counts how often the codes are checked.
struct CountingCodes final : AccessCodes {
    explicit CountingCodes(AccessFile f) : inner(std::move(f)) {}
    bool isVendorCode(const std::string& t) const override { return ++checks, inner.isVendorCode(t); }
    bool isServiceCode(const std::string& t) const override { return ++checks, inner.isServiceCode(t); }
    HashedAccessCodes inner;
    mutable int checks = 0;
};

class VendorGate : public ::testing::Test {
  protected:
    explicit VendorGate(AccessFile file = BothCodes()) : codes(std::move(file)) {
        form.edit("Edit21").value = "4860118252";
    }

    void type(const std::string& text) {
        form.edit("Edit21").value = text;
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

} // namespace
} // namespace kelvane::factory
