// The main window as the operator first sees it: every control and display element by component
// name, of the right kind, in the right group, with its caption or text, list items, enabled and
// visible state, and the configuration of the display elements.
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"
#include "support/fakes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kelvane;
using shell::TForm1;

class WindowTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test, before any window is constructed.
    static void SetUpTestSuite() { shell::PrepareApplication(); }
    // The exit callback only records the code. The two null seams are passed as they stand.
    WindowTest()
        : window(shell::Seams{&boxes, nullptr, nullptr, [this](int code) { exits.push_back(code); }}) {
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop(); // ticks are not what these tests look at
        }
    }
    // Searches recursively by object name and returns the first match, or null if none, so every
    // lookup below is by component name only.
    QWidget* find(const char* name) const { return window.findChild<QWidget*>(QLatin1String(name)); }

    // Declared before window so that it, and exits, already exist when the window is built with
    // their address and callback. Members are constructed in declaration order.
    test::RecordingBoxes boxes;
    std::vector<int> exits;
    TForm1 window;
};

// The kinds of element the table checks. IsKind maps each to the Qt or widget class expected.
enum class K {
    Group,
    Edit,
    Combo,
    Button,
    Memo,
    Gauge,
    Thermometer,
    Odometer,
    Readout,
    Lamp,
    LedSwitch,
    Rotary,
    Plot
};

// Names the false passed for enabled or visible in the table.
constexpr bool kOff = false;

// Expected state of one element. Trailing fields may be left at their defaults.
struct Expect {
    const char* name;
    K kind;
    // Object name of the element's direct parent widget, such as a group box or a tab page.
    const char* parent;
    // Compared exactly, trailing blanks included. For a combo box it is the current text, so ""
    // means no visible current text even when items exist.
    const char* text = nullptr; // caption, text or initial text; nullptr: not checked
    // The combo's items in order, joined with '|'. Only given for combo boxes.
    const char* items = nullptr;
    bool enabled = true;
    // Compared with !isHidden() rather than isVisible(): the window is never shown, so isVisible()
    // would be false for everything. isHidden() reflects only elements hidden explicitly.
    bool visible = true;
};

// Ordered by page and by group within a page. The test walks every row, so adding an element means
// adding its row here.
const Expect kControls[] = {
    // Configuration page.
    {"GroupBox5", K::Group, "Configuration", "Serial Port "},
    {"rdCOM", K::Combo, "GroupBox5", "COM", "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8|COM9"},
    {"baudrate", K::Combo, "GroupBox5", "9600", "2400|4800|9600|19200|38400|115200", kOff},
    {"databits", K::Combo, "GroupBox5", "8", "4|5|6|7|8", kOff},
    {"parity", K::Combo, "GroupBox5", "NONE", "NONE|ODD|EVEN", kOff},
    {"stopbits", K::Combo, "GroupBox5", "1", "1|1.5|2", kOff},
    {"Button1", K::Button, "GroupBox5", "Open"},
    {"GroupBox13", K::Group, "Configuration", "Comm Address"},
    {"Edit17", K::Edit, "GroupBox13", "1"},
    {"Button8", K::Button, "GroupBox13", "Set"},
    {"GroupBox22", K::Group, "Configuration", "FW Version"},
    {"SWV", K::Edit, "GroupBox22", "", nullptr, kOff},
    {"Button5", K::Button, "GroupBox22", "Read"},
    {"GroupBox6", K::Group, "Configuration", "All"},
    {"Button13", K::Button, "GroupBox6", "Set"},
    {"Button12", K::Button, "GroupBox6", "Read"},
    {"GroupBox12", K::Group, "Configuration", "Internal Fan"},
    {"Edit12", K::Edit, "GroupBox12", "0"},
    {"Edit14", K::Edit, "GroupBox12", "0"},
    {"ComboBox1", K::Combo, "GroupBox12", "", "Disable|Enable"},
    {"Edit5", K::Edit, "GroupBox12", "0"},
    {"Edit27", K::Edit, "GroupBox12", "0"},
    {"ComboBox2", K::Combo, "GroupBox12", "", "Disable|Enable"},
    {"Edit13", K::Edit, "GroupBox12", "0"},
    {"Edit9", K::Edit, "GroupBox12", "0"},
    {"Edit41", K::Edit, "GroupBox12", "0"},
    {"Edit7", K::Edit, "GroupBox12", "0"},
    {"Edit6", K::Edit, "GroupBox12", "0"},
    {"Set", K::Button, "GroupBox12", "Set"},
    {"GroupBox14", K::Group, "Configuration", "External Fan "},
    {"Edit34", K::Edit, "GroupBox14", "0"},
    {"Edit36", K::Edit, "GroupBox14", "0"},
    {"ComboBox3", K::Combo, "GroupBox14", "", "Disable|Enable"},
    {"Edit8", K::Edit, "GroupBox14", "0"},
    {"Edit37", K::Edit, "GroupBox14", "0"},
    {"ComboBox4", K::Combo, "GroupBox14", "", "Disable|Enable"},
    {"Edit35", K::Edit, "GroupBox14", "0"},
    {"Edit15", K::Edit, "GroupBox14", "0"},
    {"Edit40", K::Edit, "GroupBox14", "0"},
    {"Edit39", K::Edit, "GroupBox14", "0"},
    {"Edit38", K::Edit, "GroupBox14", "0"},
    {"Button10", K::Button, "GroupBox14", "Set"},
    {"GroupBox16", K::Group, "Configuration", "Heater "},
    {"Edit50", K::Edit, "GroupBox16", "0"},
    {"Edit52", K::Edit, "GroupBox16", "0"},
    {"Edit51", K::Edit, "GroupBox16", "0"},
    {"Edit53", K::Edit, "GroupBox16", "0"},
    {"ComboBox5", K::Combo, "GroupBox16", "", "Disable|Enable"},
    {"Button15", K::Button, "GroupBox16", "Set"},
    {"GroupBox24", K::Group, "Configuration", "Humidity Alarm"},
    {"ComboBox10", K::Combo, "GroupBox24", "", "Disable|Enable"},
    {"Edit44", K::Edit, "GroupBox24", "0"},
    {"Button19", K::Button, "GroupBox24", "Set"},
    {"GroupBox1", K::Group, "Configuration", "Calibration"},
    {"Edit1", K::Edit, "GroupBox1", "0"},
    {"Edit10", K::Edit, "GroupBox1", "0"},
    {"Edit2", K::Edit, "GroupBox1", "0"},
    {"Edit16", K::Edit, "GroupBox1", "0"},
    {"Button3", K::Button, "GroupBox1", "Set"},
    {"GroupBox25", K::Group, "Configuration", "H2 Discharge"},
    {"Edit43", K::Edit, "GroupBox25", "0"},
    {"Edit45", K::Edit, "GroupBox25", "0"},
    {"Button20", K::Button, "GroupBox25", "Set"},
    {"GroupBox29", K::Group, "Configuration", "Compressor  "},
    {"Edit20", K::Edit, "GroupBox29", ""},
    {"Button23", K::Button, "GroupBox29", "Set"},
    {"GroupBox17", K::Group, "Configuration", "Compressor"},
    {"Edit30", K::Edit, "GroupBox17", "0"},
    {"Edit29", K::Edit, "GroupBox17", "0"},
    {"Edit31", K::Edit, "GroupBox17", "0"},
    {"Button14", K::Button, "GroupBox17", "Set"},
    {"GroupBox26", K::Group, "Configuration", "HEX Config"},
    {"Edit46", K::Edit, "GroupBox26", "0"},
    {"Button21", K::Button, "GroupBox26", "Set"},
    {"GroupBox18", K::Group, "Configuration", "Address"},
    {"Edit4", K::Edit, "GroupBox18", ""},
    {"Button7", K::Button, "GroupBox18", "Set"},
    {"GroupBox19", K::Group, "Configuration", "Temp.  Alarm"},
    {"Inside", K::Group, "GroupBox19", " Cabinet Inside"},
    {"Edit24", K::Edit, "Inside", "0"},
    {"Edit25", K::Edit, "Inside", "0"},
    {"Button11", K::Button, "Inside", "Set"},
    {"GroupBox21", K::Group, "GroupBox19", " Cabinet Outside"},
    {"Edit33", K::Edit, "GroupBox21", "0"},
    {"Edit42", K::Edit, "GroupBox21", "0"},
    {"Button22", K::Button, "GroupBox21", "Set"},
    {"GroupBox15", K::Group, "Configuration", "VoltageAlarm"},
    {"Edit18", K::Edit, "GroupBox15", "0"},
    {"Edit28", K::Edit, "GroupBox15", "0"},
    {"Button9", K::Button, "GroupBox15", "Set"},
    {"GroupBox2", K::Group, "Configuration", "DoorAlarm"},
    {"ComboBox6", K::Combo, "GroupBox2", "", "Disable|Enable"},
    {"ComboBox7", K::Combo, "GroupBox2", "", "NO|NC"},
    {"Button4", K::Button, "GroupBox2", "Set"},
    {"GroupBox23", K::Group, "Configuration", "SmogAlarm"},
    {"ComboBox8", K::Combo, "GroupBox23", "", "Disable|Enable"},
    {"ComboBox9", K::Combo, "GroupBox23", "", "NO|NC"},
    {"Button18", K::Button, "GroupBox23", "Set"},
    {"Button2", K::Button, "Configuration", "Stop Systerm"},
    {"Edit21", K::Edit, "Configuration", "4860118252"},

    // RealTimeData page.
    {"GroupBox4", K::Group, "TabSheet2", "Fan  Information "},
    {"iAngularGauge1", K::Gauge, "GroupBox4"},
    {"iAngularGauge2", K::Gauge, "GroupBox4"},
    {"iOdometer1", K::Odometer, "GroupBox4"},
    {"iOdometer2", K::Odometer, "GroupBox4"},
    {"iLedRound1", K::Lamp, "GroupBox4"},
    {"iLedRound2", K::Lamp, "GroupBox4"},
    {"iAnalogOutput7", K::Readout, "GroupBox4"},
    {"iAnalogOutput8", K::Readout, "GroupBox4"},
    {"GroupBox10", K::Group, "TabSheet2", "Debug Temperature"},
    {"Button6", K::Button, "GroupBox10", "Send"},
    {"Edit11", K::Edit, "GroupBox10", "0"},
    {"GroupBox34", K::Group, "TabSheet2", "Control "},
    {"iSwitchLed1", K::LedSwitch, "GroupBox34", "Run/Stop"},
    {"iLedRound18", K::Lamp, "GroupBox34"},
    {"iSwitchLed3", K::LedSwitch, "GroupBox34", "ReCheck"},
    {"iSwitchLed2", K::LedSwitch, "GroupBox34", "ReCover"},
    {"Edit3", K::Edit, "GroupBox34", "0"},
    {"Edit32", K::Edit, "GroupBox34", "0"},
    {"GroupBox9", K::Group, "TabSheet2", "Temperature "},
    {"iThermometer1", K::Thermometer, "GroupBox9"},
    {"iThermometer2", K::Thermometer, "GroupBox9"},
    {"iThermometer3", K::Thermometer, "GroupBox9"},
    {"iThermometer4", K::Thermometer, "GroupBox9"},
    {"iAnalogOutput3", K::Readout, "GroupBox9"},
    {"iAnalogOutput4", K::Readout, "GroupBox9"},
    {"iAnalogOutput18", K::Readout, "GroupBox9"},
    {"iAnalogOutput6", K::Readout, "GroupBox9"},
    {"iAnalogOutput21", K::Readout, "GroupBox9", nullptr, nullptr, true, kOff},
    {"GroupBox28", K::Group, "TabSheet2", "Run Time Inf."},
    {"GroupBox11", K::Group, "TabSheet2", "Alarm"},
    {"GroupBox3", K::Group, "TabSheet2", "Status "},
    {"iLedRound3", K::Lamp, "GroupBox3"},
    {"iLedRound4", K::Lamp, "GroupBox3"},
    {"GroupBox20", K::Group, "TabSheet2", "Compressor "},
    {"iAngularGauge7", K::Gauge, "GroupBox20"},
    {"iLedRound16", K::Lamp, "GroupBox20"},
    {"iOdometer3", K::Odometer, "GroupBox20"},
    {"iSwitchRotary2", K::Rotary, "GroupBox20"},
    {"Edit19", K::Edit, "GroupBox20", "0"},
    {"iAnalogOutput1", K::Readout, "GroupBox20", nullptr, nullptr, true, kOff},
    {"GroupBox7", K::Group, "TabSheet2", "DC Power Supply  "},
    {"iAngularGauge5", K::Gauge, "GroupBox7"},
    {"iAngularGauge4", K::Gauge, "GroupBox7"},
    {"iAnalogOutput20", K::Readout, "GroupBox7"},
    {"iAnalogOutput5", K::Readout, "GroupBox7"},
    {"iAnalogOutput19", K::Readout, "GroupBox7"},
    {"GroupBox8", K::Group, "TabSheet2", "Heater Current"},
    {"iAngularGauge6", K::Gauge, "GroupBox8"},
    {"iAnalogOutput2", K::Readout, "GroupBox8"},
    {"iLedRound6", K::Lamp, "GroupBox8"},
    {"iSwitchRotary1", K::Rotary, "GroupBox8"},
    {"GroupBox27", K::Group, "TabSheet2", "Humidity "},
    {"iLedRoundA23", K::Lamp, "GroupBox27"},
    {"iAngularGauge3", K::Gauge, "GroupBox27"},
    {"iAnalogOutput16", K::Readout, "GroupBox27"},

    // Declaration page.
    {"iXYPlot1", K::Plot, "TabSheet1"},
    {"Button16", K::Button, "TabSheet1", "DrawIntfan"},
    {"Button17", K::Button, "TabSheet1", "DrawExtfan"},
    {"Memo2", K::Memo, "TabSheet1"},

    // FactoryData page.
    {"GroupBox30", K::Group, "TabSheet3", "Alarm"},
    {"GroupBox31", K::Group, "TabSheet3", "HighPressure "},
    {"ComboBoxP4A1", K::Combo, "GroupBox31", "", "Disable|Enable"},
    {"ComboBoxP4A2", K::Combo, "GroupBox31", "", "NO|NC"},
    {"GroupBox32", K::Group, "TabSheet3", "MotorSatus "},
    {"EditP4A1", K::Edit, "GroupBox32", "0"},
    {"EditP4A2", K::Edit, "GroupBox32", "0"},
    {"GroupBox33", K::Group, "TabSheet3", "Run Data Inf."},
    {"Memo1", K::Memo, "TabSheet3"},
    {"Memo3", K::Memo, "TabSheet3"},
};

// qobject_cast also accepts subclasses, so an element of a derived class still passes.
bool IsKind(QWidget* w, K kind) {
    switch (kind) {
    case K::Group:
        return qobject_cast<QGroupBox*>(w) != nullptr;
    case K::Edit:
        return qobject_cast<QLineEdit*>(w) != nullptr;
    case K::Combo:
        return qobject_cast<QComboBox*>(w) != nullptr;
    case K::Button:
        return qobject_cast<QPushButton*>(w) != nullptr;
    case K::Memo:
        return qobject_cast<QPlainTextEdit*>(w) != nullptr;
    case K::Gauge:
        return qobject_cast<widgets::AngularGauge*>(w) != nullptr;
    case K::Thermometer:
        return qobject_cast<widgets::Thermometer*>(w) != nullptr;
    case K::Odometer:
        return qobject_cast<widgets::Odometer*>(w) != nullptr;
    case K::Readout:
        return qobject_cast<widgets::NumericReadout*>(w) != nullptr;
    case K::Lamp:
        return qobject_cast<widgets::RoundLamp*>(w) != nullptr;
    case K::LedSwitch:
        return qobject_cast<widgets::LedSwitch*>(w) != nullptr;
    case K::Rotary:
        return qobject_cast<widgets::RotarySwitch*>(w) != nullptr;
    case K::Plot:
        return qobject_cast<widgets::XYPlot*>(w) != nullptr;
    }
    // Reached only for an enum value outside the listed cases.
    return false;
}

// Elements without a caption accessor here yield an empty string, so a row that gives them a text
// is compared against "".
QString TextOf(QWidget* w) {
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText();
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        return b->text();
    }
    if (auto* s = qobject_cast<widgets::LedSwitch*>(w)) {
        return s->caption();
    }
    return {};
}

// Item texts in index order, which is the order the table joins with '|'.
QStringList ItemsOf(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) {
        out << c->itemText(i);
    }
    return out;
}

// An ASSERT inside the loop ends the whole test at the first element that is missing or has no
// parent. SCOPED_TRACE names that element in the message.
TEST_F(WindowTest, EveryControlStandsWithItsKindGroupTextItemsAndState) {
    for (const Expect& e : kControls) {
        SCOPED_TRACE(e.name);
        QWidget* w = find(e.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(IsKind(w, e.kind));
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), e.parent);
        if (e.text != nullptr) {
            EXPECT_EQ(TextOf(w).toStdString(), e.text);
        }
        if (e.items != nullptr) {
            // Only rows that give items reach this, and those rows are all combo boxes.
            EXPECT_EQ(ItemsOf(qobject_cast<QComboBox*>(w)).join(QLatin1Char('|')).toStdString(), e.items);
        }
        EXPECT_EQ(w->isEnabled(), e.enabled);
        // See the visible field: an element on a page that is not shown still counts as visible.
        EXPECT_EQ(!w->isHidden(), e.visible);
    }
}

// Labels are found by their text inside their group, trailing blanks included.
TEST_F(WindowTest, GroupsCarryTheirLabelsAndUnitsExactly) {
    // For each group, the label texts that must appear among its direct child labels. Nested
    // groups such as Inside are listed on their own.
    const struct {
        const char* group;
        std::vector<const char*> labels;
    } groups[] = {
        {"GroupBox5", {"Port Num:", "BaudRate:", "DataBits:", "Parity  :", "StopBits:"}},
        {"GroupBox12",
         {"StepRev", "StepTemp", "Intfan1", "MaxRev", "MaxTemp", "Intfan2", "MinRev", "MinTemp", "PluseNo.",
          "DeltTemp", "StopTemp", "RPM", "℃"}},
        {"GroupBox14", {"Extfan1", "Extfan2", "PlusNo.", "StepRev", "RPM"}},
        {"GroupBox16", {"MaxCurrent", "StartTemp", "MinCurrent", "DeltTemp", "Dis/Enable", "A", "℃"}},
        {"GroupBox24", {"Dis/Enable", "HighValue"}},
        {"GroupBox1", {"Tempr1", "Current", "Temp2", "Voltage", "℃", "A", "V"}},
        {"GroupBox25", {"Interval", "Work", "H ", "Min "}},
        {"GroupBox29", {"Compressor Model "}},
        {"GroupBox17", {"StartTemp.", "DeltTemp.", "MaxRPM"}},
        {"GroupBox26", {"RunMinTemp."}},
        {"Inside", {"HighTemp", "LowTemp", "℃"}},
        {"GroupBox21", {"HighTemp", "LowTemp"}},
        {"GroupBox15", {"HighValue", "LowValue"}},
        {"GroupBox2", {"Enable", "Type"}},
        {"GroupBox23", {"Enable", "Type"}},
        {"Configuration", {"Vendor Code: "}},
        {"GroupBox4", {"Rev ", "Status  ", "-RunTime(Hour)-"}},
        {"GroupBox10", {"℃"}},
        {"GroupBox34", {"Set Temp ", "Delt Temp ", "℃"}},
        {"GroupBox9", {"Indoor ", "Outdoor ", "Evaportor", "Condensor"}},
        {"GroupBox28",
         {"DeviceTotalRunTime: ", "CompressorRunTime: ", "CompressorOpenTimes: ", "HeaterRunTime:",
          "HeaterOpenTimes: ", "Accumulated DC Power:", "Accumulated AC Power:", "CoolCapacityValue: "}},
        {"GroupBox3", {"H2Fan", "HEX"}},
        {"GroupBox7", {"Power ", "Voltage ", "Current"}},
        {"GroupBox8", {"Alarm"}},
        {"GroupBox30",
         {"MotorGateKill ", "CritVoltage ", "HighVoltage ", "LowVoltage   ", "OverSpeed ", "ZeroSpeed ",
          "PhaseLoss ", "StartFail ", "MajorFail ", "CMP ", "HP. ", "NA. "}},
        {"GroupBox31", {"Enable", "Type"}},
        {"GroupBox32", {"StatusJudge", "StatusReal"}},
        {"GroupBox33",
         {"DC Power Voltage:", " U-Phase Current: ", " V-Phase Current: ", "W-Phase Current: ",
          "Phase Current(rms): ", "ADC Channel0:", "ADC Channel1:", "ADC Channel2:", "Motor Revolution: ",
          "Motor Model: "}},
    };
    // An ASSERT here stops the test at the first group that cannot be found.
    for (const auto& g : groups) {
        QWidget* group = find(g.group);
        ASSERT_NE(group, nullptr) << g.group;
        QStringList texts;
        // Only labels directly in the group count, so a label moved into a nested group no longer
        // matches its outer group.
        for (QLabel* l : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            texts << l->text();
        }
        for (const char* label : g.labels) {
            // Exact match, trailing and leading blanks included. The ℃ sign is passed through
            // fromUtf8, so the source text must be UTF-8.
            EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << g.group << ": \"" << label << "\"";
        }
    }
}

// The alarm panel: each lamp beside its named label, lit red with the dim red unlit colour.
TEST_F(WindowTest, AlarmPanelPairsEachLampWithItsLabel) {
    // Each alarm lamp with the label that names it and that label's exact text.
    const struct {
        const char* lamp;
        const char* label;
        const char* text;
    } rows[] = {
        {"iLedRoundA1", "Label17", "Internal Fan"},
        {"iLedRoundA2", "Label39", "External Fan"},
        {"iLedRoundA3", "Label45", "Compressor "},
        {"iLedRoundA4", "Label18", "IndoorSensor "},
        {"iLedRoundA5", "Label40", "Outside Sensor "},
        {"iLedRoundA6", "Label46", "Condensor Sensor "},
        {"iLedRoundA7", "Label127", "Evaprotor Sensor "},
        {"iLedRoundA8", "Label31", "Humidity Sensor "},
        {"iLedRoundA9", "Label43", "Indoor Low Temp."},
        {"iLedRoundA10", "Label49", "Indoor HighTemp.  "},
        {"iLedRoundA11", "Label44", "OutdoorLowTemp."},
        {"iLedRoundA12", "Label32", "OutdoorHighTemp."},
        {"iLedRoundA13", "Label50", "HighVoltage "},
        {"iLedRoundA14", "Label33", "LowVoltage "},
        {"iLedRoundA15", "Label41", "H2Fan "},
        {"iLedRoundA16", "Label123", "HighPressure "},
        {"iLedRoundA17", "Label8", "HighPressureFre."},
        {"iLedRoundA18", "Label124", "LowPressure "},
        {"iLedRoundA19", "Label126", "LowPressureFre."},
        {"iLedRoundA20", "Label14", "DoorOpen"},
        {"iLedRoundA21", "Label125", "SmogAlarm"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lamp);
        auto* lamp = qobject_cast<widgets::RoundLamp*>(find(r.lamp));
        auto* label = qobject_cast<QLabel*>(find(r.label));
        ASSERT_NE(lamp, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), r.text);
        // Every alarm lamp sits in the Alarm group of the real-time page.
        EXPECT_EQ(lamp->parentWidget()->objectName(), QStringLiteral("GroupBox11"));
        EXPECT_EQ(label->parentWidget(), lamp->parentWidget());
        // The label follows its lamp on the same row.
        EXPECT_GT(label->x(), lamp->x());
        EXPECT_LE(std::abs(label->geometry().center().y() - lamp->geometry().center().y()), 3);
    }
}

TEST_F(WindowTest, LampsHaveTheirColoursAndStartUnlit) {
    const QColor red(255, 0, 0), green(0, 255, 0), dimRed(128, 64, 64);
    // Three lamps are named directly, and the loop adds A1 to A21 and P4A1 to P4A21: 3 + 42 = 45
    // lamps in all.
    std::vector<std::string> alarmLamps = {"iLedRound16", "iLedRound6", "iLedRoundA23"};
    for (int i = 1; i <= 21; ++i) {
        alarmLamps.push_back("iLedRoundA" + std::to_string(i));
        alarmLamps.push_back("iLedP4A" + std::to_string(i));
    }
    for (const std::string& name : alarmLamps) {
        SCOPED_TRACE(name);
        auto* lamp = qobject_cast<widgets::RoundLamp*>(find(name.c_str()));
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->activeColor(), red);
        // The dim red is set as the inactive colour, but with auto-inactive on, the unlit lamp
        // shows the lit red at a third instead (line below).
        EXPECT_EQ(lamp->inactiveColor(), dimRed);
        EXPECT_TRUE(lamp->autoInactiveColor());
        EXPECT_FALSE(lamp->Active());
        EXPECT_EQ(lamp->displayedColor(), QColor(85, 0, 0)); // unlit: the lit colour at a third
    }
    // Green status lamps. Only their lit colour and unlit state are checked here.
    for (const char* name : {"iLedRound1", "iLedRound2", "iLedRound3", "iLedRound4", "iLedRound18"}) {
        SCOPED_TRACE(name);
        auto* lamp = qobject_cast<widgets::RoundLamp*>(find(name));
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->activeColor(), green);
        EXPECT_FALSE(lamp->Active());
    }
    // iLedRound18 carries the same dim red inactive colour as the alarm lamps.
    EXPECT_EQ(qobject_cast<widgets::RoundLamp*>(find("iLedRound18"))->inactiveColor(), dimRed);
    // The unused number has no lamp.
    EXPECT_EQ(find("iLedRound5"), nullptr);
    EXPECT_EQ(find("iLedRoundA22"), nullptr);
}

// The readouts round to their precision and append their units with no space. iAnalogOutput16 also
// caps at its limit: 120 shows as "100.0%RH".
TEST_F(WindowTest, ReadoutsFormatWithTheirPrecisionUnitsAndLimit) {
    const struct {
        const char* name;
        int precision;
        const char* units;
        double value;
        const char* shows;
    } rows[] = {
        {"iAnalogOutput1", 1, "A", 2.25, "2.3A"},
        {"iAnalogOutput2", 3, "A", 1.5, "1.500A"},
        {"iAnalogOutput3", 1, "℃", 23.46, "23.5℃"},
        {"iAnalogOutput4", 1, "℃", -5.0, "-5.0℃"},
        {"iAnalogOutput5", 1, "V", 48.0, "48.0V"},
        {"iAnalogOutput6", 1, "℃", 40.0, "40.0℃"},
        {"iAnalogOutput7", 0, "H", 12, "12H"},
        {"iAnalogOutput8", 0, "H", 3, "3H"},
        {"iAnalogOutput9", 0, "Hour", 100, "100Hour"},
        {"iAnalogOutput10", 0, "Hour", 7, "7Hour"},
        {"iAnalogOutput11", 0, "", 42, "42"},
        {"iAnalogOutput12", 0, "Hour", 1, "1Hour"},
        {"iAnalogOutput13", 0, "", 9, "9"},
        {"iAnalogOutput14", 1, "Wh", 12.3, "12.3Wh"},
        {"iAnalogOutput15", 1, "Wh", 0.5, "0.5Wh"},
        {"iAnalogOutput16", 1, "%RH", 120, "100.0%RH"},
        {"iAnalogOutput17", 0, "W", 850, "850W"},
        {"iAnalogOutput18", 1, "℃", 12.0, "12.0℃"},
        {"iAnalogOutput19", 3, "A", 0.5, "0.500A"},
        {"iAnalogOutput20", 1, "W", 480.5, "480.5W"},
        {"iAnalogOutput21", 1, "℃", 21.0, "21.0℃"},
        {"iAnalogP4A1", 1, "V", 53.5, "53.5V"},
        {"iAnalogP4A2", 1, "A", 1.2, "1.2A"},
        {"iAnalogP4A3", 1, "A", 1.2, "1.2A"},
        {"iAnalogP4A4", 1, "A", 1.2, "1.2A"},
        {"iAnalogP4A5", 1, "A", 1.2, "1.2A"},
        {"iAnalogP4A6", 0, "", 512, "512"},
        {"iAnalogP4A7", 0, "", 512, "512"},
        {"iAnalogP4A8", 0, "", 512, "512"},
        {"iAnalogP4A9", 0, "RPM", 3000, "3000RPM"},
        {"iAnalogP4A10", 0, "", 3, "3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* readout = qobject_cast<widgets::NumericReadout*>(find(r.name));
        ASSERT_NE(readout, nullptr);
        EXPECT_EQ(readout->precision(), r.precision);
        EXPECT_EQ(readout->unitsText().toStdString(), r.units);
        // The value is set through the form's readout view and read back from the widget, so the
        // view must reach the very widget found by name.
        window.form().readout(r.name).SetValue(r.value);
        // Worked cases: 1.5 at precision 3 gives "1.500A", 23.46 at precision 1 gives "23.5℃", and
        // 12 at precision 0 gives "12H".
        EXPECT_EQ(readout->text().toStdString(), r.shows);
    }
}

TEST_F(WindowTest, GaugesHaveTheirRangesAndColourBands) {
    const QColor red(255, 0, 0), green(0, 255, 0), yellow(255, 255, 0);
    const struct {
        const char* name;
        double min, max;
        // One value inside each band, so the three sections are each probed once.
        double probe[3]; // one value inside each band
        QColor bands[3];
    } rows[] = {
        {"iAngularGauge1", 0, 3000, {500, 2000, 2900}, {yellow, green, red}},
        {"iAngularGauge2", 0, 3000, {500, 2000, 2900}, {yellow, green, red}},
        {"iAngularGauge3", 0, 100, {20, 60, 90}, {yellow, green, red}},
        {"iAngularGauge4", 0, 50, {2, 20, 45}, {QColor(0, 255, 128), green, red}},
        {"iAngularGauge5", 0, 80, {20, 50, 70}, {red, green, red}},
        {"iAngularGauge6", 0, 10, {2, 6, 9}, {red, green, red}},
        {"iAngularGauge7", 0, 35, {2, 20, 33}, {red, green, red}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto* g = qobject_cast<widgets::AngularGauge*>(find(r.name));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->minimum(), r.min);
        EXPECT_EQ(g->maximum(), r.max);
        for (int i = 0; i < 3; ++i) {
            // sectionColorAt gives the colour the gauge uses at a value. For iAngularGauge5, 20
            // and 70 both fall in red bands, on either side of the green.
            EXPECT_EQ(g->sectionColorAt(r.probe[i]), r.bands[i]) << "band " << i + 1;
        }
        // Every gauge starts at zero.
        EXPECT_EQ(g->position(), 0);
        // A value above the maximum points at the maximum.
        window.form().gauge(r.name).SetPosition(r.max * 2);
        EXPECT_EQ(g->position(), r.max);
    }
    for (const char* name : {"iThermometer1", "iThermometer2", "iThermometer3", "iThermometer4"}) {
        SCOPED_TRACE(name);
        auto* t = qobject_cast<widgets::Thermometer*>(find(name));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->minimum(), -40);
        EXPECT_EQ(t->maximum(), 80);
        // The thermometers are reached through the same gauge view, and -55 below the -40 minimum
        // is clamped to -40.
        window.form().gauge(name).SetPosition(-55);
        EXPECT_EQ(t->position(), -40);
    }
}

TEST_F(WindowTest, CountersSwitchesBarClockAndPlotStartAsConfigured) {
    for (const char* name : {"iOdometer1", "iOdometer2", "iOdometer3"}) {
        auto* o = qobject_cast<widgets::Odometer*>(find(name));
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->digits(), 4) << name;
        EXPECT_EQ(o->tenths(), 0) << name;
        // Four digits with no tenths show zero as "0000".
        EXPECT_EQ(o->text(), QStringLiteral("0000")) << name;
    }
    auto* rotary2 = qobject_cast<widgets::RotarySwitch*>(find("iSwitchRotary2"));
    auto* rotary1 = qobject_cast<widgets::RotarySwitch*>(find("iSwitchRotary1"));
    ASSERT_NE(rotary2, nullptr);
    ASSERT_NE(rotary1, nullptr);
    EXPECT_EQ(rotary2->positionLabels(), (QStringList{"On", "Off", "Enable"}));
    EXPECT_EQ(rotary1->positionLabels(), (QStringList{"On", "Off"}));
    for (auto* r : {rotary1, rotary2}) {
        // Index 1 is "Off" in both label lists, so both switches start off.
        EXPECT_EQ(r->position(), 1);
        EXPECT_EQ(r->currentLabel(), QStringLiteral("Off"));
        EXPECT_EQ(r->pointerColor(), QColor(0, 128, 255));
    }
    for (const char* name : {"iSwitchLed1", "iSwitchLed2", "iSwitchLed3"}) {
        auto* s = qobject_cast<widgets::LedSwitch*>(find(name));
        ASSERT_NE(s, nullptr) << name;
        EXPECT_FALSE(s->Active()) << name;
    }

    auto* bar = qobject_cast<widgets::LedBar*>(find("iLedBar1"));
    ASSERT_NE(bar, nullptr);
    // The bar and the clock sit directly on the window's client area, not on a tab page.
    EXPECT_EQ(bar->parentWidget(), window.client());
    EXPECT_EQ(bar->GetPosition(), 5);
    EXPECT_EQ(bar->sectionColor1(), QColor(0, 255, 64));
    EXPECT_EQ(bar->geometry(), QRect(510, 0, 161, 23));
    // Through the form's bar view, 120 is clamped to the 100 maximum.
    window.form().ledBar("iLedBar1").SetPosition(120);
    EXPECT_EQ(window.form().ledBar("iLedBar1").GetPosition(), 100);

    auto* clock = qobject_cast<widgets::SevenSegmentClock*>(find("iSevenSegmentClock1"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->parentWidget(), window.client());
    EXPECT_EQ(clock->segmentColor(), QColor(128, 255, 0));
    auto* caption = qobject_cast<QLabel*>(find("iLabel1"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Communication Satus"));

    auto* plot = qobject_cast<widgets::XYPlot*>(find("iXYPlot1"));
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->channelCount(), 2);
    EXPECT_EQ(plot->GetChannel(0)->title(), QStringLiteral("Intfan"));
    EXPECT_EQ(plot->GetChannel(0)->colour(), QColor(255, 0, 0));
    EXPECT_EQ(plot->GetChannel(0)->layer(), 100);
    EXPECT_EQ(plot->GetChannel(1)->title(), QStringLiteral("Extfan"));
    EXPECT_EQ(plot->GetChannel(1)->colour(), QColor(255, 255, 0));
    EXPECT_EQ(plot->GetChannel(1)->layer(), 101);
    // The axes hold a minimum and a span, so x covers -45 to 80 and y 0 to 5500.
    EXPECT_EQ(plot->xAxis().min, -45);
    EXPECT_EQ(plot->xAxis().span, 125);
    EXPECT_EQ(plot->xAxis().title, QStringLiteral("Temperature"));
    EXPECT_EQ(plot->yAxis().min, 0);
    EXPECT_EQ(plot->yAxis().span, 5500);
    EXPECT_EQ(plot->yAxis().title, QStringLiteral("FanRPM"));
    // The views reach the channels through the window.
    window.form().plot("iXYPlot1").GetChannel(1).AddXY(20, 1500);
    EXPECT_EQ(plot->GetChannel(1)->points(), (QList<QPointF>{{20, 1500}}));
}

// Texts fit their controls, and the elements that share a group keep clear of each other.
TEST_F(WindowTest, TextsFitAndElementsDoNotOverlap) {
    // Every button caption fits inside the button's frame; the vendor code edit shows its whole
    // ten-digit initial text.
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        // Skips buttons with no object name or no caption.
        if (b->objectName().isEmpty() || b->text().isEmpty() || b->parent() == nullptr) {
            continue;
        }
        SCOPED_TRACE(b->objectName().toStdString());
        // The caption's width plus 6 pixels must fit the button's width, and the font height its
        // height.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 6, b->width());
        EXPECT_LE(b->fontMetrics().height(), b->height());
    }
    auto* code = window.widget<QLineEdit>("Edit21");
    ASSERT_NE(code, nullptr);
    // Frame plus a 2 pixel text margin on each side: with a frame width of 2, 2 * (2 + 2) = 8
    // pixels.
    const int margins =
        2 * (2 + code->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)); // frame + text margin
    EXPECT_LE(code->fontMetrics().horizontalAdvance(code->text()) + margins, code->width());

    // DC Power Supply: the readouts and captions stay off the two dials, and the dials apart.
    auto dial = [this](const char* name) {
        const QWidget* g = find(name);
        const double r = std::min(g->width(), g->height()) / 2.0;
        return std::pair{QPointF(g->geometry().center()) + QPointF(0.5, 0.5), r};
    };
    const auto [left, leftR] = dial("iAngularGauge5");
    const auto [right, rightR] = dial("iAngularGauge4");
    // The centres must be at least the sum of the radii apart horizontally, so the two dial discs
    // cannot overlap.
    EXPECT_GE(right.x() - left.x(), leftR + rightR);
    auto* group = find("GroupBox7");
    // Checks every direct child of the group other than the gauges themselves.
    for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<widgets::AngularGauge*>(w) != nullptr) {
            continue;
        }
        SCOPED_TRACE(
            (w->objectName() + "/" + (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : ""))
                .toStdString());
        const QRectF box(w->geometry());
        // Both dials are checked against each box.
        for (const auto& [c, r] : {std::pair{left, leftR}, std::pair{right, rightR}}) {
            // The nearest point of the box to the dial's centre lies outside the dial.
            const QPointF near(std::clamp(c.x(), box.left(), box.right()),
                               std::clamp(c.y(), box.top(), box.bottom()));
            // Clamping the centre into the box gives the box's nearest point to it. A centre
            // inside the box gives distance 0 and fails. The 1 pixel slack tolerates edge
            // rounding.
            EXPECT_GE(std::hypot(near.x() - c.x(), near.y() - c.y()), r - 1.0);
        }
    }

    // Humidity: the readout sits on its gauge.
    EXPECT_TRUE(find("iAngularGauge3")->geometry().contains(find("iAnalogOutput16")->geometry()));
}

// Covers the window's identity, colours and font, the tab pages present at start and how hiding
// and showing them changes the tabs, the two fonts on Button1 and Button2, and fixed geometry.
TEST_F(WindowTest, WindowPagesAndTimersAsCreated) {
    EXPECT_EQ(window.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" Kelvane V20A"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(192, 220, 192));
    EXPECT_EQ(window.font().pixelSize(), 13);

    QTabWidget* data = window.data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->objectName(), QStringLiteral("Data"));
    // The tab widget's geometry is fixed at 849 x 601 from the top left corner.
    EXPECT_EQ(data->geometry(), QRect(0, 0, 849, 601));
    // The tab row at start: the Declaration page and FactoryData have no tab, and are not among the
    // pages of the page control at all; FactoryData comes only with the vendor code.
    const char* pages[] = {"Configuration", "TabSheet2"};
    const char* captions[] = {"Configuration", "RealTimeData"};
    // Exactly two pages at start. Any hidden page must be absent from the tab widget entirely, not
    // just tabless.
    ASSERT_EQ(data->count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(data->widget(i)->objectName().toStdString(), pages[i]);
        EXPECT_EQ(data->tabText(i).toStdString(), captions[i]);
        EXPECT_TRUE(data->isTabVisible(i)) << pages[i];
    }
    auto* declaration = data->findChild<QWidget*>(QStringLiteral("TabSheet1"));
    ASSERT_NE(declaration, nullptr);
    // The declaration page still exists under the tab widget, but indexOf gives -1 because it is
    // not one of its pages.
    EXPECT_EQ(data->indexOf(declaration), -1);
    EXPECT_FALSE(window.form().isTabVisible(ui::Page::Declaration));
    EXPECT_FALSE(window.form().isTabVisible(ui::Page::FactoryData));
    EXPECT_EQ(data->indexOf(data->findChild<QWidget*>(QStringLiteral("TabSheet3"))), -1);
    EXPECT_EQ(window.form().activePage(), ui::Page::Configuration);

    // A page that shows again takes its place in the order, with its caption.
    window.form().setTabVisible(ui::Page::FactoryData, false);
    window.form().setTabVisible(ui::Page::Declaration, true);
    window.form().setTabVisible(ui::Page::FactoryData, true);
    const char* all[] = {"Configuration", "RealTimeData", "Declaration", "FactoryData"};
    ASSERT_EQ(data->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(data->tabText(i).toStdString(), all[i]);
    }
    // Hiding it again removes it from the pages, leaving three, with FactoryData still present.
    window.form().setTabVisible(ui::Page::Declaration, false);
    EXPECT_EQ(data->count(), 3);
    EXPECT_EQ(data->indexOf(declaration), -1);

    // Button1 carries its Chinese face, which the CJK fallback can draw; Button2 its bold blue one.
    auto* open = window.widget<QPushButton>("Button1");
    EXPECT_EQ(open->font().family(), QStringLiteral("隶书"));
    EXPECT_EQ(open->font().pointSize(), 14);
    // U'通' is a UCS-4 code point, and inFontUcs4 reports whether the font can render it.
    EXPECT_TRUE(QFontMetrics(open->font()).inFontUcs4(U'通'));
    auto* stop = window.widget<QPushButton>("Button2");
    EXPECT_TRUE(stop->font().bold());
    EXPECT_EQ(stop->font().pixelSize(), 19);
    EXPECT_EQ(stop->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    // Button2 and the vendor code edit keep fixed geometry on the configuration page.
    EXPECT_EQ(stop->geometry(), QRect(24, 490, 121, 35));
    EXPECT_EQ(window.widget<QLineEdit>("Edit21")->geometry(), QRect(108, 540, 69, 20));
}

// Unlike the fixture, this window keeps its timers running, so their state right after creation
// can be checked.
TEST(WindowTimers, AllFiveRunFromCreationWithTheirIntervals) {
    test::RecordingBoxes boxes;
    TForm1 window(shell::Seams{&boxes, nullptr, nullptr, [](int) {}});
    // Intervals in milliseconds for Timer1 to Timer5, in order.
    const int intervals[] = {200, 10, 200, 1000, 1000};
    for (int n = 1; n <= 5; ++n) {
        QTimer* t = window.timer(n);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->objectName(), QStringLiteral("Timer%1").arg(n));
        EXPECT_EQ(t->interval(), intervals[n - 1]) << n;
        EXPECT_TRUE(t->isActive()) << n;
        // The form's view must agree that each timer is enabled. The TimerId values are taken to
        // match the numbers 1 to 5.
        EXPECT_TRUE(window.form().isTimerEnabled(static_cast<ui::TimerId>(n)));
    }
    // Only Timer2, at 10 ms the shortest interval, is expected to use Qt::PreciseTimer.
    EXPECT_EQ(window.timer(2)->timerType(), Qt::PreciseTimer);
    // The engine sets Timer2's interval through the window.
    window.form().setTimerInterval(ui::TimerId::Timer2, 50);
    EXPECT_EQ(window.timer(2)->interval(), 50);
    window.form().setTimerEnabled(ui::TimerId::Timer1, false);
    // Disabling through the view must stop the timer.
    EXPECT_FALSE(window.timer(1)->isActive());
}

} // namespace
