// Timer2 at rest: on the Configuration page with nothing to write its ticks would change nothing, so
// the window lets them pass, and wakes the timer for work queued by a click, for a window size that
// moved and for bytes arriving on the line.
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/qt_form.h"
#include "support/fakes.h"
#include "views/configuration/serial_port_group.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace kelvane;
using shell::TForm1;

// A line whose receive queue is a pipe: the test writes into one end, the engine reads the other.
class PipeDevice final : public configuration::OpenedDevice {
  public:
    PipeDevice() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~PipeDevice() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    bool applySettings(int, int) override { return true; }
    void write(std::span<const std::uint8_t>) override { ++writes; }
    void purgeInput() override {
        std::uint8_t sink[256];
        while (::read(fds_[0], sink, sizeof sink) > 0) {
        }
    }
    std::size_t queryInput() override {
        int n = 0;
        return ::ioctl(fds_[0], FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
    }
    std::size_t read(std::span<std::uint8_t> into) override {
        const ssize_t n = ::read(fds_[0], into.data(), into.size());
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    void close() override {}
    void lookForDevice() override {}
    std::intptr_t arrivalDescriptor() const override { return fds_[0]; }

    void arrive(std::uint8_t byte) { (void)!::write(fds_[1], &byte, 1); }
    int writes = 0;

  private:
    int fds_[2];
};

class PipeOpener final : public configuration::DeviceOpener {
  public:
    std::unique_ptr<configuration::OpenedDevice> open(const std::string&) override {
        auto d = std::make_unique<PipeDevice>();
        device = d.get();
        return d;
    }
    PipeDevice* device = nullptr;
};

class EngineRestTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shell::PrepareApplication(); }
    EngineRestTest() : window(shell::Seams{&boxes, &opener, nullptr, {}}) {}

    shell::QtForm& form() { return dynamic_cast<shell::QtForm&>(window.form()); }
    // Waits for `n` more ticks of Timer3, which runs all along: time has passed with the loop running.
    bool otherTicks(int n) {
        QSignalSpy spy(window.timer(3), &QTimer::timeout);
        return QTest::qWaitFor([&] { return spy.count() >= n; }, 20000);
    }

    test::RecordingBoxes boxes;
    PipeOpener opener;
    TForm1 window;
};

TEST_F(EngineRestTest, RestsWhileIdleAndWakesForWorkSizeAndArrivingBytes) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.form().combo("rdCOM").setItemIndex(0);
    window.widget<QPushButton>("Button1")->click();
    ASSERT_NE(opener.device, nullptr);
    ASSERT_EQ(window.widget<QPushButton>("Button1")->text(), QStringLiteral("Close"));
    window.timer(1)->stop(); // the supervision tick holds the size too; here only Timer2 may

    QSignalSpy engineTicks(window.timer(2), &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().engineResting(); }, 20000));
    EXPECT_TRUE(form().isTimerEnabled(ui::TimerId::Timer2)); // resting is not stopped
    qsizetype ticks = engineTicks.count();
    ASSERT_TRUE(otherTicks(3));
    // Over those 600 ms a ticking Timer2 runs some 60 times. At rest it may still run once or twice,
    // rightly, where the window's size settles late on a loaded machine and a tick holds it.
    EXPECT_LE(engineTicks.count() - ticks, 2) << "ticks while at rest";
    ASSERT_TRUE(form().engineResting());

    // A size that moved is put back by the next tick.
    const QSize held = window.size();
    window.resize(held - QSize(100, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == held; }, 20000));
    EXPECT_GT(engineTicks.count(), ticks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().engineResting(); }, 20000));

    // A click queues a request (the firmware version): the engine wakes and sends it, and rests
    // again once the request has run out of attempts.
    window.widget<QPushButton>("Button5")->click();
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    ASSERT_EQ(window.engine().state.WritePending, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.device->writes == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.engine().state.WritePending == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form().engineResting(); }, 20000));
    EXPECT_EQ(opener.device->writes, 1);

    // A byte arriving wakes it; while the byte waits unread the engine keeps ticking.
    ticks = engineTicks.count();
    opener.device->arrive(0x55);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engineTicks.count() > ticks + 3; }, 20000));
    EXPECT_FALSE(form().engineResting());
    EXPECT_EQ(opener.device->queryInput(), 1U);

    // Close stops Timer2 for good: it neither rests nor ticks.
    window.widget<QPushButton>("Button1")->click();
    EXPECT_FALSE(form().isTimerEnabled(ui::TimerId::Timer2));
    ticks = engineTicks.count();
    ASSERT_TRUE(otherTicks(2));
    EXPECT_EQ(engineTicks.count(), ticks);
}

} // namespace
