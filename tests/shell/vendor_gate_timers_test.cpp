// The vendor-code gate in the running window: while a code check is still hashing, the window's
// timers go on ticking (the engine's included), and the feature appears once the check has ended.
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "views/factory/access_codes.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using namespace kelvane;

const std::string kVendor = "Kv-Timers-5521";

// The vendor code's check waits until the test lets it go (or, should the test fail, a long while).
class HeldCodes final : public factory::AccessCodes {
  public:
    HeldCodes() {
        factory::AccessFile file;
        file.vendor = factory::HashCode(kVendor, 10);
        inner_ = std::make_unique<factory::HashedAccessCodes>(std::move(file));
    }
    bool isVendorCode(const std::string& text) const override {
        if (text == kVendor) {
            std::unique_lock lock(mutex_);
            holding_ = true;
            wake_.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
            holding_ = false;
        }
        return inner_->isVendorCode(text);
    }
    bool isServiceCode(const std::string& text) const override { return inner_->isServiceCode(text); }

    bool holding() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released = true;
        wake_.notify_all();
    }

    bool released = false;

  private:
    std::unique_ptr<factory::HashedAccessCodes> inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable bool holding_ = false;
};

TEST(VendorGateTimers, TheWindowTicksOnWhileACodeIsCheckedAndShowsItsFeatureAfter) {
    shell::PrepareApplication();
    test::RecordingBoxes boxes;
    HeldCodes codes;
    shell::Seams seams;
    seams.boxes = &boxes;
    seams.codes = &codes;
    shell::TForm1 window(seams);
    // Timer2 rests on the Configuration page with nothing to send; the display refresh (Timer4) ticks all along.
    int clockTicks = 0;
    int supervisionTicks = 0;
    QObject::connect(window.timer(4), &QTimer::timeout, [&] { ++clockTicks; });
    QObject::connect(window.timer(1), &QTimer::timeout, [&] { ++supervisionTicks; });

    window.form().edit("Edit21").setText(kVendor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes.holding(); }, 10000));
    const int clockBefore = clockTicks;
    const int supervisionBefore = supervisionTicks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return clockTicks >= clockBefore + 2; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return supervisionTicks >= supervisionBefore + 3; }, 20000));
    EXPECT_TRUE(codes.holding()); // all of that while the check was still running
    EXPECT_FALSE(window.form().isTabVisible(ui::Page::FactoryData));

    codes.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.form().isTabVisible(ui::Page::FactoryData); }, 10000));
    EXPECT_FALSE(window.form().button("Button23").isVisible());
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
