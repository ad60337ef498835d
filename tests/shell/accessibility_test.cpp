// The window as screen readers and automation see it: every instrument reached through the
// accessible tree with its role, its name and the value it draws, the names of the edit boxes, the
// hidden combined temperature, and the value-change events of a refresh.
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/instrument_accessibility.h"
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
#include "views/configuration/serial_port_group.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kelvane;
using shell::TForm1;

class NoDevices final : public configuration::DeviceOpener {
  public:
    std::unique_ptr<configuration::OpenedDevice> open(const std::string&) override { return nullptr; }
};

class NoCodes final : public factory::AccessCodes {
  public:
    bool isVendorCode(const std::string&) const override { return false; }
    bool isServiceCode(const std::string&) const override { return false; }
};

std::string S(const QString& s) {
    return s.toStdString();
}

// The text an instrument shows on screen, read from the widget itself.
std::string Drawn(QWidget* w) {
    if (auto* r = qobject_cast<widgets::NumericReadout*>(w)) {
        return S(r->text());
    }
    if (auto* o = qobject_cast<widgets::Odometer*>(w)) {
        return S(o->text());
    }
    if (auto* c = qobject_cast<widgets::SevenSegmentClock*>(w)) {
        return S(c->text());
    }
    if (auto* l = qobject_cast<widgets::RoundLamp*>(w)) {
        return l->Active() ? "on" : "off";
    }
    if (auto* l = qobject_cast<widgets::LedSwitch*>(w)) {
        return l->Active() ? "on" : "off";
    }
    if (auto* r = qobject_cast<widgets::RotarySwitch*>(w)) {
        return S(r->currentLabel());
    }
    if (auto* g = qobject_cast<widgets::AngularGauge*>(w)) {
        return S(QString::number(g->position()));
    }
    if (auto* t = qobject_cast<widgets::Thermometer*>(w)) {
        return S(QString::number(t->position()));
    }
    if (auto* b = qobject_cast<widgets::LedBar*>(w)) {
        return S(QString::number(b->GetPosition()));
    }
    return {};
}

QAccessible::Role RoleOf(QWidget* w) {
    if (qobject_cast<widgets::NumericReadout*>(w) || qobject_cast<widgets::Odometer*>(w) ||
        qobject_cast<widgets::SevenSegmentClock*>(w) || qobject_cast<widgets::RoundLamp*>(w) ||
        qobject_cast<widgets::RotarySwitch*>(w)) {
        return QAccessible::StaticText;
    }
    if (qobject_cast<widgets::LedSwitch*>(w)) {
        return QAccessible::CheckBox;
    }
    if (qobject_cast<widgets::AngularGauge*>(w) || qobject_cast<widgets::Thermometer*>(w) ||
        qobject_cast<widgets::LedBar*>(w)) {
        return QAccessible::ProgressBar;
    }
    if (qobject_cast<widgets::XYPlot*>(w)) {
        return QAccessible::Chart;
    }
    return QAccessible::NoRole;
}

class AccessibilityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shell::PrepareApplication(); }
    AccessibilityTest() : window(shell::Seams{&boxes, &opener, &codes, [](int) {}}) {
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop(); // every tick by hand
        }
        // FactoryData among the pages, as with the vendor code typed: its instruments are read too.
        window.form().setTabVisible(ui::Page::FactoryData, true);
        window.show();
        window.data()->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("TabSheet2")));
    }
    ~AccessibilityTest() override { widgets::SetValueEventSink({}); }

    // Every interface under the window, by the object name of its widget, reached child by child.
    std::map<std::string, QAccessibleInterface*> walk() {
        std::map<std::string, QAccessibleInterface*> found;
        std::vector<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&window)};
        while (!todo.empty()) {
            QAccessibleInterface* iface = todo.back();
            todo.pop_back();
            if (iface == nullptr) {
                continue;
            }
            if (iface->object() != nullptr && !iface->object()->objectName().isEmpty()) {
                found[S(iface->object()->objectName())] = iface;
            }
            for (int i = 0; i < iface->childCount(); ++i) {
                todo.push_back(iface->child(i));
            }
        }
        return found;
    }

    void setRegister(std::size_t reg, std::uint32_t value) {
        window.live().poll.InputRegisters.at(reg) = value;
    }
    void refresh() {
        window.engine().state.LinkAliveCount = 10;
        window.Timer4Timer();
        window.Timer5Timer();
    }
    // The events that the refresh just noted, as the event loop delivers them.
    std::vector<std::pair<std::string, std::string>> deliver() {
        events.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return events;
    }
    // Each event as the instrument and the value it reports: the inserted text of a text update,
    // the new position of a value change, the checked state of a state change.
    void listen() {
        widgets::SetValueEventSink([this](QAccessibleEvent& e) {
            std::string value;
            switch (e.type()) {
            case QAccessible::TextUpdated:
                value = S(static_cast<QAccessibleTextUpdateEvent&>(e).textInserted());
                break;
            case QAccessible::ValueChanged:
                value = S(static_cast<QAccessibleValueChangeEvent&>(e).value().toString());
                break;
            case QAccessible::StateChanged:
                ASSERT_TRUE(static_cast<QAccessibleStateChangeEvent&>(e).changedStates().checked);
                value = e.accessibleInterface()->state().checked ? "checked" : "unchecked";
                break;
            default:
                FAIL() << "unexpected event " << e.type();
            }
            events.emplace_back(S(e.object()->objectName()), value);
        });
    }

    test::RecordingBoxes boxes;
    NoDevices opener;
    NoCodes codes;
    TForm1 window;
    std::vector<std::pair<std::string, std::string>> events;
};

// Every instrument of the window is reached through the tree, with the role of its kind, a name,
// and the value it draws; the values follow a refresh.
TEST_F(AccessibilityTest, TreeReachesEveryInstrumentWithRoleNameAndDrawnValue) {
    setRegister(4, 320);
    setRegister(0, 400);
    refresh();
    const auto tree = walk();
    int instruments = 0;
    const QWidget* declaration = window.findChild<QWidget*>(QStringLiteral("TabSheet1"));
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QAccessible::Role role = RoleOf(w);
        if (role == QAccessible::NoRole) {
            continue;
        }
        ++instruments;
        SCOPED_TRACE(S(w->objectName()));
        const auto it = tree.find(S(w->objectName()));
        if (declaration->isAncestorOf(w)) {
            // The page that never shows is not among the pages, so not in the tree either.
            EXPECT_EQ(it, tree.end()) << "reached on a page that never shows";
            continue;
        }
        ASSERT_NE(it, tree.end()) << "not reached through the tree";
        QAccessibleInterface* iface = it->second;
        EXPECT_EQ(iface->role(), role);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(S(iface->text(QAccessible::Value)), Drawn(w));
        // A static text is read through its text, a scale through its value, a switch by its state.
        if (role == QAccessible::StaticText) {
            ASSERT_NE(iface->textInterface(), nullptr);
            EXPECT_EQ(S(iface->textInterface()->text(0, -1)), Drawn(w));
            EXPECT_EQ(iface->textInterface()->characterCount(), QString::fromStdString(Drawn(w)).size());
            EXPECT_EQ(iface->valueInterface(), nullptr);
            // Each character has a place on screen inside the instrument, left to right, and that
            // place leads back to it: a screen reader's review of the window reads only text it can
            // place, and reads the name instead of the value otherwise.
            const QAccessibleTextInterface* text = iface->textInterface();
            const QRect drawn(w->mapToGlobal(QPoint(0, 0)), w->size());
            int left = drawn.left();
            for (int i = 0; i < text->characterCount(); ++i) {
                const QRect r = text->characterRect(i);
                EXPECT_FALSE(r.isEmpty()) << "character " << i;
                EXPECT_TRUE(drawn.contains(r)) << "character " << i;
                EXPECT_GE(r.left(), left) << "character " << i;
                left = r.left();
                EXPECT_EQ(text->offsetAtPoint(r.center()), i);
            }
        } else if (role == QAccessible::ProgressBar) {
            ASSERT_NE(iface->valueInterface(), nullptr);
            EXPECT_EQ(S(iface->valueInterface()->currentValue().toString()), Drawn(w));
            EXPECT_EQ(iface->textInterface(), nullptr);
        } else if (role == QAccessible::CheckBox) {
            EXPECT_TRUE(iface->state().checkable);
            EXPECT_EQ(iface->state().checked, Drawn(w) == "on");
        }
    }
    // 7 gauges, 4 thermometers, 3 odometers, 31 readouts, 50 lamps, bar, clock, 2 rotary, 3 LED
    // switches and the plot (on the Declaration page).
    EXPECT_EQ(instruments, 103);
}

// Names as a person reads them beside the element: its group's caption and its own caption.
TEST_F(AccessibilityTest, NamesComeFromTheGroupAndTheCaptionBeside) {
    const std::pair<const char*, const char*> names[] = {
        {"iAnalogOutput3", "Temperature Indoor"},
        {"iThermometer1", "Temperature Indoor"},
        {"iThermometer4", "Temperature Evaportor"},
        {"iLedRoundA13", "Alarm HighVoltage"},
        {"iLedRoundA10", "Alarm Indoor HighTemp."},
        {"iLedRoundA21", "Alarm SmogAlarm"},
        {"iAngularGauge1", "Fan Information Intfan speed"},
        {"iOdometer2", "Fan Information Extfan Rev"},
        {"iLedRound1", "Fan Information Intfan Status"},
        {"iAnalogOutput9", "Run Time Inf. DeviceTotalRunTime"},
        {"iAnalogOutput19", "DC Power Supply Current"},
        {"iAngularGauge6", "Heater Current"},
        {"iLedRound6", "Heater Current Alarm"},
        {"iSwitchRotary2", "Compressor switch"},
        {"iSwitchLed1", "Control Run/Stop"},
        {"iLedRound3", "Status H2Fan"},
        {"iLedP4A1", "Alarm MotorGateKill"},
        {"iLedP4A14", "Alarm HP."},
        {"iAnalogP4A2", "Run Data Inf. U-Phase Current"},
        {"iLedBar1", "Communication Satus"},
        // Edit boxes and combo boxes: the label before the box and its group.
        {"Edit12", "Internal Fan StepRev"},
        {"Edit34", "External Fan StepRev"},
        {"Edit24", "Cabinet Inside HighTemp"},
        {"Edit42", "Cabinet Outside LowTemp"},
        {"Edit20", "Compressor Model"},
        {"Edit46", "HEX Config RunMinTemp."},
        {"Edit17", "Comm Address"},
        {"Edit11", "Debug Temperature"},
        {"Edit3", "Control Set Temp"},
        {"EditP4A1", "MotorSatus StatusJudge"},
        {"Edit21", "Vendor Code"},
    };
    const auto tree = walk();
    for (const auto& [object, name] : names) {
        SCOPED_TRACE(object);
        const auto it = tree.find(object);
        ASSERT_NE(it, tree.end());
        EXPECT_EQ(S(it->second->text(QAccessible::Name)), name);
    }
    // A combo box reads its text as its name on Linux, where its label comes as a relation; other
    // platforms read the name it is given.
    const std::pair<const char*, const char*> combos[] = {
        {"rdCOM", "Serial Port Port Num"},
        {"ComboBox9", "SmogAlarm Type"},
        {"ComboBoxP4A2", "HighPressure Type"},
    };
    for (const auto& [object, name] : combos) {
        SCOPED_TRACE(object);
        EXPECT_EQ(S(window.widget<QWidget>(object)->accessibleName()), name);
    }
    // The label beside it and its group box, on every page: a field's label and a label that the
    // page places beside its box alike.
    const std::pair<const char*, QStringList> related[] = {
        {"rdCOM", {QStringLiteral("Port Num:"), QStringLiteral("Serial Port ")}},
        {"ComboBoxP4A1", {QStringLiteral("Enable"), QStringLiteral("HighPressure ")}},
        {"ComboBoxP4A2", {QStringLiteral("Type"), QStringLiteral("HighPressure ")}},
        {"EditP4A2", {QStringLiteral("StatusReal"), QStringLiteral("MotorSatus ")}},
    };
    for (const auto& [object, expected] : related) {
        SCOPED_TRACE(object);
        QStringList labels;
        for (const auto& [label, relation] : tree.at(object)->relations(QAccessible::Label)) {
            labels << label->text(QAccessible::Name);
        }
        EXPECT_EQ(labels, expected);
    }
    EXPECT_EQ(S(tree.at("Edit12")->text(QAccessible::Description)), "RPM");
    EXPECT_EQ(tree.at("Edit12")->role(), QAccessible::EditableText);
    // No visible text changed: the label beside the box still reads as before.
    EXPECT_EQ(S(window.widget<QWidget>("Edit12")->accessibleName()), "Internal Fan StepRev");
}

// What a screen reader hears for a table of live values, and after the link is lost.
TEST_F(AccessibilityTest, ValuesReadAsDrawnForLiveValuesAndAfterLinkLoss) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::uint32_t>> regs;
        std::uint8_t intFanOn, compressorOn;
        std::vector<std::pair<const char*, const char*>> expect;
    };
    const Case cases[] = {
        {"warm cabinet",
         {{0, 400}, {4, 320}, {5, 0xFFF6}, {6, 535}, {7, 2890}, {10, 125}, {14, 1200}},
         1,
         1,
         {{"iAnalogOutput3", "32.0℃"},
          {"iThermometer1", "32"},
          {"iAnalogOutput4", "-1.0℃"},
          {"iThermometer2", "-1"},
          {"iOdometer1", "0400"},
          {"iAngularGauge1", "400"},
          {"iAnalogOutput5", "53.5V"},
          {"iAngularGauge5", "53.5"},
          {"iOdometer3", "2890"},
          {"iAnalogOutput2", "1.250A"},
          {"iAnalogOutput16", "100.0%RH"},
          {"iAngularGauge3", "100"},
          {"iLedRound1", "on"},
          {"iLedRound2", "off"},
          {"iSwitchRotary2", "On"},
          {"iSwitchRotary1", "Off"},
          {"iAnalogP4A1", "53.5V"}}},
        {"all zero",
         {},
         0,
         0,
         {{"iAnalogOutput3", "0.0℃"}, {"iOdometer1", "0000"}, {"iSwitchRotary2", "Off"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.live().poll = {};
        for (const auto& [reg, value] : c.regs) {
            setRegister(reg, value);
        }
        window.live().poll.IntFanOn = c.intFanOn;
        window.live().poll.CompressorOn = c.compressorOn;
        refresh();
        const auto tree = walk();
        for (const auto& [object, value] : c.expect) {
            SCOPED_TRACE(object);
            EXPECT_EQ(S(tree.at(object)->text(QAccessible::Value)), value);
        }
    }

    // The link is lost: the supervision tick resets its elements to zero at once, the next
    // refreshes take the zeroed copy; the run-time totals keep their values.
    window.live().poll = {};
    setRegister(4, 320);
    setRegister(0, 400);
    setRegister(41, 77);
    window.live().poll.IntFanOn = 1;
    refresh();
    window.engine().state.LinkAliveCount = 0;
    window.Timer1Timer();
    auto tree = walk();
    EXPECT_EQ(S(tree.at("iAnalogOutput3")->text(QAccessible::Value)), "0.0℃");
    EXPECT_EQ(S(tree.at("iThermometer1")->text(QAccessible::Value)), "0");
    EXPECT_EQ(S(tree.at("iOdometer1")->text(QAccessible::Value)), "0000");
    EXPECT_EQ(S(tree.at("iLedRound1")->text(QAccessible::Value)), "off");
    EXPECT_EQ(S(tree.at("iLedBar1")->text(QAccessible::Value)), "100");
    window.Timer4Timer();
    window.Timer5Timer();
    // The supervision tick closed the vendor-code gate; FactoryData is read as the code shows it.
    EXPECT_EQ(walk().count("iAnalogP4A1"), 0U);
    window.form().setTabVisible(ui::Page::FactoryData, true);
    tree = walk();
    EXPECT_EQ(S(tree.at("iAngularGauge1")->text(QAccessible::Value)), "0");
    EXPECT_EQ(S(tree.at("iAnalogP4A1")->text(QAccessible::Value)), "0.0V");
    EXPECT_EQ(S(tree.at("iAnalogOutput9")->text(QAccessible::Value)), "77Hour");
    // The clock reads as it is drawn, hh:mm:ss.
    EXPECT_TRUE(tree.at("iSevenSegmentClock1")
                    ->text(QAccessible::Value)
                    .contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))));
}

// The combined temperature is hidden on the page and so to accessibility; its neighbours are not.
TEST_F(AccessibilityTest, HiddenCombinedTemperatureStaysHidden) {
    setRegister(4, 250);
    refresh();
    const auto tree = walk();
    EXPECT_TRUE(tree.at("iAnalogOutput21")->state().invisible);
    EXPECT_FALSE(tree.at("iAnalogOutput3")->state().invisible);
    EXPECT_FALSE(tree.at("iThermometer1")->state().invisible);
    // The hidden readout's changes raise no events either.
    listen();
    setRegister(4, 260);
    refresh();
    for (const auto& e : deliver()) {
        EXPECT_NE(e.first, "iAnalogOutput21");
    }
    // Elements of a page that is not on show are not visible either.
    EXPECT_TRUE(tree.at("iAnalogP4A1")->state().invisible);
}

// One value event per instrument whose drawn value changed, none for a refresh that changes
// nothing, and none at all while no client listens.
TEST_F(AccessibilityTest, ValueEventsFollowDrawnChanges) {
    setRegister(4, 320);
    setRegister(0, 400);
    refresh(); // without a listener: nothing is noted
    listen();
    EXPECT_TRUE(deliver().empty());

    refresh();
    EXPECT_TRUE(deliver().empty()) << "a refresh without a change";

    setRegister(4, 321);
    refresh();
    using Events = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(deliver(), (Events{{"iAnalogOutput3", "32.1℃"}, {"iThermometer1", "32.1"}}));

    setRegister(0, 1500);
    setRegister(4, 320);
    window.live().poll.IntFanOn = 1;
    refresh();
    auto got = deliver();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Events{{"iAnalogOutput3", "32.0℃"},
                           {"iAngularGauge1", "1500"},
                           {"iLedRound1", "on"},
                           {"iOdometer1", "1500"},
                           {"iThermometer1", "32"}}));

    // The clock's three fields set one after another give one event with the new time.
    auto& clock = window.form().clock("iSevenSegmentClock1");
    clock.SetHours(23);
    clock.SetMinutes(27);
    clock.SetSeconds(59);
    deliver();
    clock.SetHours(23);
    clock.SetMinutes(28);
    clock.SetSeconds(0);
    EXPECT_EQ(deliver(), (Events{{"iSevenSegmentClock1", "23:28:00"}}));

    // An LED switch lit and put out: one change of its checked state each time.
    auto& runStop = window.form().ledSwitch("iSwitchLed1");
    runStop.SetActive(true);
    EXPECT_EQ(deliver(), (Events{{"iSwitchLed1", "checked"}}));
    runStop.SetActive(false);
    EXPECT_EQ(deliver(), (Events{{"iSwitchLed1", "unchecked"}}));
}

// Changes made while the page is not on show are not reported; after it shows again, a change back
// to the value last reported before it was hidden is a change on screen and is reported.
TEST_F(AccessibilityTest, ValueEventsAfterThePageShowsAgain) {
    listen();
    setRegister(4, 300);
    refresh();
    deliver();
    window.data()->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("Configuration")));
    setRegister(4, 310);
    refresh();
    EXPECT_TRUE(deliver().empty());
    EXPECT_EQ(S(walk().at("iAnalogOutput3")->text(QAccessible::Value)), "31.0℃");

    window.data()->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("TabSheet2")));
    setRegister(4, 300);
    refresh();
    using Events = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(deliver(), (Events{{"iAnalogOutput3", "30.0℃"}, {"iThermometer1", "30"}}));
}

// A screen reader's press on an LED switch is the operator's click.
TEST_F(AccessibilityTest, PressingAnLedSwitchClicksIt) {
    QAccessibleInterface* iface = walk().at("iSwitchLed1");
    ASSERT_TRUE(iface->actionInterface() != nullptr);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
}

} // namespace
