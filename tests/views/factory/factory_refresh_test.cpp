// Timer5Timer: the factory page follows the display copy once a second, clears its run data when
// the link is lost, and drives the drive-alarm lamps on the LampPhase ticks.
#include "support/fakes.h"
#include "views/factory/factory_view.h"

#include <gtest/gtest.h>

namespace kelvane::factory {
namespace {

struct NoCodes final : AccessCodes {
    bool isVendorCode(const std::string&) const override { return false; }
    bool isServiceCode(const std::string&) const override { return false; }
};

class FactoryRefresh : public ::testing::Test {
  protected:
    FactoryRefresh() {
        form.combo("ComboBoxP4A1").items = {"Disable", "Enable"};
        form.combo("ComboBoxP4A2").items = {"NO", "NC"};
        engine.LinkAliveCount = 10;
        lampPhase = 1;
    }

    // The poll has put `value` into input register `reg`; the real-time refresh copies it.
    void reg(std::size_t r, std::uint32_t value) { live.poll.InputRegisters[r] = value; }
    void copyAndRefresh() {
        live.TakeDisplayCopy(engine.LinkAliveCount > 0);
        view.Timer5Timer();
    }

    test::FakeForm form;
    device::LiveValues live;
    std::uint8_t lampPhase = 0;
    link::EngineState engine;
    NoCodes codes;
    FactoryView view{form, live, lampPhase, codes, engine};
};

TEST_F(FactoryRefresh, ReadoutsShowTheirFieldsSignedOrUnsignedWithTheirScale) {
    struct Case {
        std::size_t reg;
        std::uint32_t value;
        const char* readout;
        double shown;
    };
    const Case cases[] = {
        {6, 0x01F4, "iAnalogP4A1", 50.0},     // DC voltage 0.1 V
        {6, 0xFF9C, "iAnalogP4A1", -10.0},    // read signed
        {34, 0xFFCE, "iAnalogP4A2", -5.0},    // U-phase current
        {35, 0x0019, "iAnalogP4A3", 2.5},     // V-phase current
        {36, 0x8000, "iAnalogP4A4", -3276.8}, // most negative
        {37, 0x0007, "iAnalogP4A5", 0.7},     // rms
        {38, 0xFFFF, "iAnalogP4A6", 65535},   // ADC channels are unsigned and unscaled
        {39, 1023, "iAnalogP4A7", 1023},      {29, 4, "iAnalogP4A8", 4},
        {7, 0xC350, "iAnalogP4A9", 50000}, // compressor speed unsigned here
        {25, 0x9C40, "iAnalogP4A10", 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readout);
        reg(c.reg, c.value);
        copyAndRefresh();
        EXPECT_NEAR(form.readout(c.readout).value, c.shown, 1e-9);
    }
}

TEST_F(FactoryRefresh, MotorStatusBytesAndHighPressureSelections) {
    reg(26, 0xC803); // StatusJudge 200, StatusReal 3
    reg(28, 0x0101); // enabled, type NC
    copyAndRefresh();
    EXPECT_EQ(form.edit("EditP4A1").value, "200");
    EXPECT_EQ(form.edit("EditP4A2").value, "3");
    EXPECT_EQ(form.combo("ComboBoxP4A1").value, "Enable");
    EXPECT_EQ(form.combo("ComboBoxP4A2").value, "NC");

    reg(28, 0x0005); // disabled, a type with no item
    copyAndRefresh();
    EXPECT_EQ(form.combo("ComboBoxP4A1").index, 0);
    EXPECT_EQ(form.combo("ComboBoxP4A2").index, -1);
}

TEST_F(FactoryRefresh, DriveAlarmBitsLightTheirLamps) {
    reg(33, 0x1001);
    form.lamp("iLedP4A5").active = true; // lit from an earlier word
    copyAndRefresh();
    for (int n = 1; n <= 13; ++n) {
        const std::string name = "iLedP4A" + std::to_string(n);
        SCOPED_TRACE(name);
        EXPECT_EQ(form.lamp(name).active, n == 1 || n == 13);
        EXPECT_TRUE(form.lamp(name).autoInactive);
    }
    // The spare lamps of the third column are never driven.
    for (int n = 16; n <= 21; ++n) {
        EXPECT_EQ(form.lamp("iLedP4A" + std::to_string(n)).sets, 0);
    }
}

TEST_F(FactoryRefresh, HpAndNaFlagsSetTheirLampsOnlyForZeroAndOne) {
    struct Case {
        std::uint32_t reg27; // NA flag high byte, HP flag low byte
        bool hpBefore;
        bool hpAfter;
        bool naBefore;
        bool naAfter;
    };
    const Case cases[] = {
        {0x0001, false, true, true, false},                                      // HP 1 lights, NA 0 darkens
        {0x0100, true, false, false, true},  {0x0002, true, true, false, false}, // HP 2 keeps the lamp lit
        {0x0002, false, false, true, false},                                     // ... or unlit
        {0x0300, false, false, true, true},                                      // NA 3 keeps its lamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg27);
        form.lamp("iLedP4A14").active = c.hpBefore;
        form.lamp("iLedP4A15").active = c.naBefore;
        reg(27, c.reg27);
        copyAndRefresh();
        EXPECT_EQ(form.lamp("iLedP4A14").active, c.hpAfter);
        EXPECT_EQ(form.lamp("iLedP4A15").active, c.naAfter);
    }
}

TEST_F(FactoryRefresh, LampsWaitForLampPhaseOne) {
    reg(33, 0x0001);
    reg(27, 0x0101);
    reg(6, 0x0064);
    lampPhase = 0;
    copyAndRefresh();
    EXPECT_FALSE(form.lamp("iLedP4A1").active);
    EXPECT_FALSE(form.lamp("iLedP4A14").active);
    EXPECT_FALSE(form.lamp("iLedP4A15").active);
    EXPECT_NEAR(form.readout("iAnalogP4A1").value, 10.0, 1e-9); // the readouts refresh regardless
    lampPhase = 1;
    view.Timer5Timer();
    EXPECT_TRUE(form.lamp("iLedP4A1").active);
    EXPECT_TRUE(form.lamp("iLedP4A14").active);
    EXPECT_TRUE(form.lamp("iLedP4A15").active);
}

TEST_F(FactoryRefresh, LinkLostClearsRunDataButKeepsSelectionsAndLamps) {
    reg(7, 3000);
    reg(34, 0x0010);
    reg(26, 0x0102);
    reg(28, 0x0100);
    reg(33, 0x0004);
    copyAndRefresh();
    ASSERT_EQ(form.readout("iAnalogP4A9").value, 3000);
    ASSERT_EQ(form.combo("ComboBoxP4A1").value, "Enable");

    engine.LinkAliveCount = 0;
    reg(28, 0x0000); // not copied any more
    copyAndRefresh();
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(form.readout("iAnalogP4A" + std::to_string(n)).value, 0.0);
    }
    EXPECT_EQ(form.edit("EditP4A1").value, "");
    EXPECT_EQ(form.edit("EditP4A2").value, "");
    EXPECT_EQ(form.combo("ComboBoxP4A1").value, "Enable");
    EXPECT_EQ(form.combo("ComboBoxP4A1").index, 1);
    // The lamps keep following the last copied word.
    form.lamp("iLedP4A3").active = false;
    view.Timer5Timer();
    EXPECT_TRUE(form.lamp("iLedP4A3").active);
}

} // namespace
} // namespace kelvane::factory
