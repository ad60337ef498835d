#pragma once
// The whole application in this process, on the line of a simulated controller: the fixture that the
// end-to-end tests of the window share.
#include "shell/app.h"
#include "shell/main_window.h"
#include "support/fakes.h"
#include "support/sim_process.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace kelvane::test {

class LiveWindowTest : public testing::Test {
  protected:
    // Builds the window with recorded message boxes and opens COM1, the simulator's line. Call it
    // from SetUp once the simulator holds what the window reads at start (the access codes).
    void openWindow(shell::WindowOptions options = {}) {
        ASSERT_TRUE(sim.ready()) << sim.error();
        shell::PrepareApplication();
        shell::Seams seams;
        seams.boxes = &boxes;
        if (exitProcess) {
            seams.exitProcess = exitProcess;
        }
        window = std::make_unique<shell::TForm1>(seams, options);
        // Connected after the window's own handlers, so these run right after each tick's work.
        for (int n = 1; n <= 5; ++n) {
            QObject::connect(window->timer(n), &QTimer::timeout, window.get(), [this, n] {
                ++ticks_[n];
                if (afterTick_[n]) {
                    afterTick_[n]();
                }
            });
        }
        window->show();
        ASSERT_EQ(window->form().activePage(), ui::Page::Configuration);
        window->widget<QComboBox>("rdCOM")->setCurrentIndex(0); // COM1
        click("Button1");
        ASSERT_EQ(window->form().button("Button1").caption(), "Close");
        ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    }

    void click(const char* button) {
        QPushButton* b = window->widget<QPushButton>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Replaces the text of an edit box by typing, as an operator would.
    void type(const char* edit, const std::string& text) {
        QLineEdit* e = window->widget<QLineEdit>(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    // In place of the process's end (Quit), when set before openWindow().
    std::function<void(int)> exitProcess;
    // A machine under load may run the window's ticks late; every wait allows this much before it fails.
    static constexpr int kPatience = 20000;

    bool waitFor(const std::function<bool()>& condition, int ms = kPatience) {
        return QTest::qWaitFor(condition, ms);
    }
    // Ticks of the window's Timer1 ... Timer5 since the window was built.
    int ticks(int timer) const { return ticks_.at(timer); }
    // Waits until `count` more ticks of a timer have run.
    bool waitTicks(int timer, int count) {
        const int target = ticks(timer) + count;
        return waitFor([&] { return ticks(timer) >= target; });
    }
    // Runs `f` right after each tick of a timer, with nothing else between the tick's work and it.
    void afterTick(int timer, std::function<void()> f) { afterTick_.at(timer) = std::move(f); }
    // Waits for the next box and closes it, giving its text and caption.
    std::pair<std::string, std::string> nextBox(int ms = kPatience) {
        if (!waitFor([&] { return !boxes.open.empty(); }, ms)) {
            return {"(no box)", ""};
        }
        auto box = std::make_pair(boxes.open.front().text, boxes.open.front().caption);
        boxes.closeOldest();
        return box;
    }
    // The question open over the window (a Set of placeholders, the All Set's changes) answered with
    // the button labelled `button`; its text, or what was missing.
    std::string answerQuestion(const QString& button, int ms = kPatience) {
        QMessageBox* question = nullptr;
        const bool open = waitFor(
            [&] {
                for (QMessageBox* q : window->findChildren<QMessageBox*>(QStringLiteral("Question"))) {
                    if (q->isVisible()) {
                        question = q;
                    }
                }
                return question != nullptr;
            },
            ms);
        if (!open) {
            return "(no question)";
        }
        const std::string text = question->text().toStdString();
        for (QAbstractButton* b : question->buttons()) {
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return text;
            }
        }
        return "(no button " + button.toStdString() + " on: " + text + ")";
    }
    bool questionOpen() {
        for (QMessageBox* q : window->findChildren<QMessageBox*>(QStringLiteral("Question"))) {
            if (q->isVisible()) {
                return true;
            }
        }
        return false;
    }
    bool statusSays(const std::string& part) { return sim.command("status").find(part) != std::string::npos; }

    SimProcess sim{KELVANE_SIM};
    RecordingBoxes boxes;
    std::unique_ptr<shell::TForm1> window;

  private:
    std::array<int, 6> ticks_{};
    std::array<std::function<void()>, 6> afterTick_;
};

} // namespace kelvane::test
