// The window at work: handler wiring, the default error report, message boxes that leave the
// timers running, "Stop Systerm", the held window size, and the window as the views see it.
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/widgets/led_switch.h"
#include "support/fakes.h"
#include "views/configuration/serial_port_group.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace kelvane;
using shell::TForm1;

// A device that reports what happens to it on stderr, where the parent of a child process that
// used it can read it after the child has gone.
class NoisyDevice final : public configuration::OpenedDevice {
  public:
    bool applySettings(int, int) override { return true; }
    void write(std::span<const std::uint8_t>) override { note("[port written]"); }
    void purgeInput() override {}
    std::size_t queryInput() override { return 0; }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    void close() override { note("[port closed]"); }
    void lookForDevice() override {}

  private:
    static void note(const std::string& what) { (void)!::write(2, what.data(), what.size()); }
};

class NoisyOpener final : public configuration::DeviceOpener {
  public:
    std::unique_ptr<configuration::OpenedDevice> open(const std::string&) override {
        return std::make_unique<NoisyDevice>();
    }
};

class NoDevices final : public configuration::DeviceOpener {
  public:
    std::unique_ptr<configuration::OpenedDevice> open(const std::string& name) override {
        opened.push_back(name);
        return nullptr;
    }
    std::vector<std::string> opened;
};

class ShellTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shell::PrepareApplication(); }
    ShellTest()
        : window(shell::Seams{&boxes, &opener, nullptr, [this](int code) { exits.push_back(code); }}) {
        for (int n = 1; n <= 5; ++n) {
            window.timer(n)->stop(); // the tests below tick by hand where they need to
        }
    }
    void click(const char* name) {
        if (auto* b = window.widget<QPushButton>(name)) {
            b->click();
        } else if (auto* s = window.widget<widgets::LedSwitch>(name)) {
            window.data()->setCurrentWidget(window.findChild<QWidget*>("TabSheet2"));
            QTest::mouseClick(s, Qt::LeftButton);
        } else {
            FAIL() << "no control " << name;
        }
    }

    test::RecordingBoxes boxes;
    NoDevices opener;
    std::vector<int> exits;
    TForm1 window;
};

// Every control that needs the device is wired to a handler that refuses while the port is closed.
TEST_F(ShellTest, ClicksReachTheirHandlers) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const char* needPort[] = {"Set",      "Button3",     "Button4",     "Button5",    "Button7",
                              "Button9",  "Button10",    "Button11",    "Button12",   "Button13",
                              "Button14", "Button15",    "Button18",    "Button19",   "Button20",
                              "Button21", "Button22",    "Button23",    "Button6",    "Button16",
                              "Button17", "iSwitchLed1", "iSwitchLed2", "iSwitchLed3"};
    for (const char* name : needPort) {
        SCOPED_TRACE(name);
        // Controls on pages not on show are clicked on their page.
        QWidget* control = window.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(control, nullptr);
        boxes.shown.clear();
        boxes.open.clear();
        click(name);
        ASSERT_EQ(boxes.shown.size(), 1U);
        EXPECT_EQ(boxes.shown[0].text, "ComPort Not Open!!");
        EXPECT_EQ(boxes.shown[0].caption, "Comm Error");
    }

    // Button8 sets the slave address without any check.
    boxes.shown.clear();
    window.widget<QLineEdit>("Edit17")->setText("7");
    click("Button8");
    EXPECT_EQ(window.engine().state.SlaveAddress, 7);
    EXPECT_TRUE(boxes.shown.empty());

    // Button1 opens the port chosen in rdCOM; with none chosen that is COM0.
    click("Button1");
    ASSERT_EQ(opener.opened.size(), 1U);
    EXPECT_EQ(opener.opened[0], "COM0");
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Open Port Error!!");
}

// A conversion error abandons the handler and reaches the default error report; the window goes on.
TEST_F(ShellTest, ConversionErrorInAHandlerGivesTheDefaultErrorReport) {
    window.widget<QLineEdit>("Edit17")->setText("1");
    click("Button8");
    ASSERT_EQ(window.engine().state.SlaveAddress, 1);

    window.widget<QLineEdit>("Edit17")->setText("abc");
    click("Button8");
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_TRUE(boxes.shown[0].error);
    EXPECT_EQ(boxes.shown[0].text, "'abc' is not a valid integer value.");
    EXPECT_EQ(window.engine().state.SlaveAddress, 1);

    window.widget<QLineEdit>("Edit17")->setText("9");
    click("Button8");
    EXPECT_EQ(window.engine().state.SlaveAddress, 9);
}

TEST(ErrorReport, FullStopAppendedOnlyAfterCharactersSortingAfterIt) {
    const struct {
        const char* message;
        const char* report;
    } rows[] = {
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"Value 9", "Value 9."},        // digit
        {"path/", "path/."},            // '/' sorts just after '.'
        {"Stop!", "Stop!"},             // '!' sorts before '.'
        {"(see above)", "(see above)"}, // ')' sorts before '.'
        {"Done.", "Done."},             // the full stop itself
        {"minus -", "minus -"},         // '-' sorts just before '.'
        {"", ""},
        {"通信端口设置错误", "通信端口设置错误."}, // a multi-byte last character sorts after '.'
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ui::ErrorReportText(r.message), r.report) << '"' << r.message << '"';
    }
}

// The real boxes: no owner, OK only; show() returns at once and the rest runs when the box closes.
TEST(MessageBoxes, BoxOpensWithoutOwnerAndContinuesWhenClosed) {
    shell::QtMessageBoxes boxes;
    int continued = 0;
    boxes.show("Set Successfully!", "Set Intfan1", [&] { ++continued; });
    ASSERT_EQ(boxes.openBoxes().size(), 1);
    QMessageBox* box = boxes.openBoxes().front();
    EXPECT_EQ(box->text(), QStringLiteral("Set Successfully!"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Set Intfan1"));
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(continued, 0);

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return continued > 0; }, 20000));
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(boxes.openBoxes().isEmpty());
}

TEST(MessageBoxes, ErrorReportHasStopIconAndApplicationTitle) {
    shell::QtMessageBoxes boxes;
    ui::Guarded(boxes, [] { throw ui::ConversionError("'x1' is not a valid floating point value"); });
    ASSERT_EQ(boxes.openBoxes().size(), 1);
    QMessageBox* box = boxes.openBoxes().front();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("test_shell")); // the executable's name
    EXPECT_EQ(box->text(), QStringLiteral("'x1' is not a valid floating point value."));
    box->accept();
}

// A box opened from inside a timer's own handler does not stop that timer, nor the others.
TEST(MessageBoxes, TimersKeepTickingWhileABoxFromTheirHandlerIsOpen) {
    shell::QtMessageBoxes boxes;
    QTimer engine;
    engine.setTimerType(Qt::PreciseTimer);
    engine.setInterval(10);
    int ticks = 0;
    int afterClose = 0;
    QObject::connect(&engine, &QTimer::timeout, [&] {
        if (++ticks == 1) {
            boxes.show("Comm Error", "Error", [&] { afterClose = ticks; });
        }
    });
    engine.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 10; }, 20000));
    ASSERT_EQ(boxes.openBoxes().size(), 1) << "ten more ticks ran with the box open";
    boxes.openBoxes().front()->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return afterClose > 0; }, 20000));
    EXPECT_GT(afterClose, 10);
}

// Closing the window does not close the port; the application ends by the message loop.
TEST_F(ShellTest, StopSystermEndsThroughTheExitSeamWithCodeZero) {
    click("Button2");
    EXPECT_EQ(exits, std::vector<int>{0});
}

// "Stop Systerm" for real, in a child process: the port is released and the process ends with 0
// at once, without any exchange with the device.
void StopSystermInChild(bool openFirst) {
    NoisyOpener opener;
    TForm1 window(shell::Seams{nullptr, &opener, nullptr, {}});
    if (openFirst) {
        window.form().combo("rdCOM").setItemIndex(0);
        window.widget<QPushButton>("Button1")->click();
        if (window.widget<QPushButton>("Button1")->text() != QStringLiteral("Close")) {
            ::_exit(4);
        }
    }
    window.widget<QPushButton>("Button2")->click();
    ::_exit(3); // not reached when Stop Systerm ends the process
}

TEST(StopSystermProcess, ReleasesAnOpenPortAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using ::testing::AllOf;
    using ::testing::HasSubstr;
    using ::testing::Not;
    EXPECT_EXIT(StopSystermInChild(false), ::testing::ExitedWithCode(0), Not(HasSubstr("[port")));
    EXPECT_EXIT(StopSystermInChild(true), ::testing::ExitedWithCode(0),
                AllOf(HasSubstr("[port closed]"), Not(HasSubstr("[port written]"))));
}

// While Timer1 and Timer2 run, their ticks put the window back to 872 x 646; once both are stopped
// (the port closed) the operator can size it freely.
TEST_F(ShellTest, WindowSizeHeldWhileTheTimersRunAndFreeAfter) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto outer = [&] { return window.frameGeometry().size(); };
    // 872 x 646, taller by the menu bar and the status bar (the classic window has neither).
    const QSize held(872, 646 + window.menuBar()->height() + window.statusBar()->height());

    window.timer(1)->start();
    window.timer(2)->start();
    window.resize(500, 400);
    ASSERT_EQ(window.size(), QSize(500, 400));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outer() == held; }, 20000));
    window.showMaximized();
    ASSERT_TRUE(window.isMaximized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return outer() == held && !window.isMaximized(); }, 20000));

    // The supervision tick alone holds it too.
    window.timer(2)->stop();
    window.resize(600, 450);
    ASSERT_EQ(window.size(), QSize(600, 450));
    EXPECT_TRUE(QTest::qWaitFor([&] { return outer() == held; }, 20000));

    // With both stopped nothing puts it back: two periods of the supervision tick pass, counted by a
    // timer of the same interval, and the size stays.
    window.form().setTimerEnabled(ui::TimerId::Timer1, false);
    window.resize(640, 480);
    ASSERT_EQ(window.size(), QSize(640, 480));
    QTimer beside;
    beside.setInterval(window.timer(1)->interval());
    int besideTicks = 0;
    QObject::connect(&beside, &QTimer::timeout, [&] { ++besideTicks; });
    beside.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return besideTicks >= 2; }, 20000));
    EXPECT_FALSE(window.timer(1)->isActive());
    EXPECT_FALSE(window.timer(2)->isActive());
    EXPECT_EQ(window.size(), QSize(640, 480));
}

TEST_F(ShellTest, ActivePageFollowsThePageOnShowNotTheTabIndex) {
    ui::Form& form = window.form();
    QTabWidget* data = window.data();
    EXPECT_EQ(form.activePage(), ui::Page::Configuration);
    EXPECT_FALSE(form.isTabVisible(ui::Page::FactoryData)); // until the vendor code opens it
    EXPECT_FALSE(form.isTabVisible(ui::Page::Declaration));
    form.setTabVisible(ui::Page::FactoryData, true);

    data->setCurrentWidget(window.findChild<QWidget*>("TabSheet3"));
    EXPECT_EQ(form.activePage(), ui::Page::FactoryData);
    data->setCurrentWidget(window.findChild<QWidget*>("TabSheet2"));
    EXPECT_EQ(form.activePage(), ui::Page::RealTimeData);

    // FactoryData on show while its tab goes: the page beside it comes on show.
    data->setCurrentWidget(window.findChild<QWidget*>("TabSheet3"));
    form.setTabVisible(ui::Page::FactoryData, false);
    EXPECT_EQ(data->indexOf(window.findChild<QWidget*>("TabSheet3")), -1);
    EXPECT_EQ(form.activePage(), ui::Page::RealTimeData);
    form.setTabVisible(ui::Page::FactoryData, true);
    EXPECT_EQ(data->indexOf(window.findChild<QWidget*>("TabSheet3")), 2);
    EXPECT_EQ(form.activePage(), ui::Page::RealTimeData);
}

// Combo boxes as the views see them: the selected item is the one whose text is shown.
TEST_F(ShellTest, ComboBoxesSelectByTextAndSerialOnesTypeInUpperCase) {
    ui::ComboBox& com = window.form().combo("rdCOM");
    EXPECT_EQ(com.text(), "COM");
    EXPECT_EQ(com.itemIndex(), -1);
    EXPECT_EQ(com.itemCount(), 9);

    com.setItemIndex(2);
    EXPECT_EQ(com.text(), "COM3");
    EXPECT_EQ(com.itemIndex(), 2);

    auto* box = window.widget<QComboBox>("rdCOM");
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "com5");
    EXPECT_EQ(com.text(), "COM5");
    EXPECT_EQ(com.itemIndex(), 4);
    QTest::keyClicks(box->lineEdit(), "x");
    EXPECT_EQ(com.text(), "COM5X");
    EXPECT_EQ(com.itemIndex(), -1);

    ui::ComboBox& door = window.form().combo("ComboBox6");
    EXPECT_EQ(door.itemIndex(), -1);
    door.setText("Enable");
    EXPECT_EQ(door.itemIndex(), 1);
    door.setItemIndex(-1);
    EXPECT_EQ(door.text(), "");

    // Other combo boxes keep the case typed.
    auto* type = window.widget<QComboBox>("ComboBox7");
    QTest::keyClicks(type->lineEdit(), "nc");
    EXPECT_EQ(window.form().combo("ComboBox7").text(), "nc");
}

TEST_F(ShellTest, ButtonsAndControlsThroughTheForm) {
    ui::Button& open = window.form().button("Button1");
    open.setCaption("Close");
    EXPECT_EQ(window.widget<QPushButton>("Button1")->text(), QStringLiteral("Close"));
    open.setFont({"隶书", 14, false});
    EXPECT_EQ(window.widget<QPushButton>("Button1")->font().pointSize(), 14);

    ui::Button& b23 = window.form().button("Button23");
    b23.setVisible(false);
    EXPECT_FALSE(b23.isVisible());
    EXPECT_TRUE(window.widget<QPushButton>("Button23")->isHidden());
    b23.setEnabled(false);
    EXPECT_FALSE(window.widget<QPushButton>("Button23")->isEnabled());

    ui::Edit& swv = window.form().edit("SWV");
    swv.setText("V2.0A 中");
    EXPECT_EQ(swv.text(), "V2.0A 中");
    EXPECT_FALSE(swv.isEnabled());
}

using ShellDeathTest = ShellTest;

TEST_F(ShellDeathTest, AskingForAMissingOrMistypedComponentStopsWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(window.form().edit("Edit99"), "Edit99");
    EXPECT_DEATH(window.form().lamp("Edit12"), "Edit12");
}

} // namespace

namespace {

// Counts the paint events and relayouts that reach a widget.
class RepaintCounter final : public QObject {
  public:
    explicit RepaintCounter(QWidget* w) : w_(w) { w->installEventFilter(this); }
    ~RepaintCounter() override {
        if (w_) {
            w_->removeEventFilter(this);
        }
    }
    int paints = 0;
    int layouts = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        layouts += e->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }

  private:
    QPointer<QWidget> w_;
};

} // namespace

// The views set their controls' state on every tick; the window touches a widget only when that
// state changes, so an unchanged state costs no relayout and no repaint.
TEST_F(ShellTest, UnchangedControlStateIsNotRepainted) {
    window.Timer1Timer(); // the gate's first tick takes the FactoryData tab away before the window shows
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ui::Form& form = window.form();
    struct Case {
        const char* what;
        QWidget* watched;
        std::function<void()> same;   // sets the state the control already has
        std::function<void()> change; // a real change, which must show
    };
    const Case cases[] = {
        {"hidden tab", window.data()->tabBar(), [&] { form.setTabVisible(ui::Page::FactoryData, false); },
         [&] { form.setTabVisible(ui::Page::FactoryData, true); }},
        {"edit text", window.widget<QLineEdit>("Edit12"),
         [&] { form.edit("Edit12").setText(form.edit("Edit12").text()); },
         [&] { form.edit("Edit12").setText(form.edit("Edit12").text() + "5"); }},
        {"combo text", window.widget<QComboBox>("rdCOM"),
         [&] { form.combo("rdCOM").setText(form.combo("rdCOM").text()); },
         [&] { form.combo("rdCOM").setText("COM2"); }},
        {"button caption", window.widget<QPushButton>("Button1"),
         [&] { form.button("Button1").setCaption(form.button("Button1").caption()); },
         [&] { form.button("Button1").setCaption("Close"); }},
        {"enabled", window.widget<QPushButton>("Button8"), [&] { form.button("Button8").setEnabled(true); },
         [&] { form.button("Button8").setEnabled(false); }},
        {"hidden control", window.widget<QPushButton>("Button23"),
         [&] { form.button("Button23").setVisible(false); },
         [&] { form.button("Button23").setVisible(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.watched, nullptr);
        window.data()->setCurrentIndex(0);
        window.Timer1Timer(); // the first tick sizes the window, which repaints everything
        QCoreApplication::processEvents();
        RepaintCounter counter(c.watched);
        for (int tick = 0; tick < 10; ++tick) {
            c.same();
            window.Timer1Timer(); // the supervision tick, vendor gate included
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(counter.paints, 0);
        EXPECT_EQ(counter.layouts, 0);
        c.change();
        QElapsedTimer waited;
        waited.start();
        while (counter.paints + counter.layouts == 0 && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_GT(counter.paints + counter.layouts, 0); // the counter does see a change
    }
}
