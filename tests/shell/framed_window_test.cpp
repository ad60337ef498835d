// What the framed window adds for the technician: the line of the last Open chosen again, the alarm
// summary, a status bar that never clips, the manual at the section of the window in front, file
// dialogs that start in the documents folder and say where a save failed, a line monitor that
// follows new traffic, and Compare's columns named for what they hold.
#include "device/parameters.h"
#include "diagnostics/line_tap.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/pages.h"
#include "shell/status_line.h"
#include "shell/windows/config_files.h"
#include "shell/windows/line_monitor.h"
#include "shell/windows/recording_session.h"
#include "support/fakes.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kelvane;
using Bytes = std::vector<std::uint8_t>;

class QuietDevice final : public configuration::OpenedDevice {
  public:
    bool applySettings(int, int) override { return true; }
    void write(std::span<const std::uint8_t>) override {}
    void purgeInput() override {}
    std::size_t queryInput() override { return 0; }
    std::size_t read(std::span<std::uint8_t>) override { return 0; }
    void close() override {}
    void lookForDevice() override {}
};

// Opens every port, or none.
class Opener final : public configuration::DeviceOpener {
  public:
    std::unique_ptr<configuration::OpenedDevice> open(const std::string&) override {
        if (!works) {
            return nullptr;
        }
        return std::make_unique<QuietDevice>();
    }
    bool works = true;
};

// Each test in a preferences folder of its own.
class FramedWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        shell::PrepareApplication();
        // The preferences file stays where the process first found it: start from none of its
        // remembered line and folders.
        QSettings(QStringLiteral("kelvane"), QStringLiteral("kelvane")).clear();
    }
    std::unique_ptr<shell::TForm1> makeWindow(bool classic = false) {
        auto w = std::make_unique<shell::TForm1>(shell::Seams{&boxes, &opener, nullptr, [](int) {}},
                                                 shell::WindowOptions{classic, true}); // as the program
        for (int n = 1; n <= 5; ++n) {
            w->timer(n)->stop();
        }
        return w;
    }

    QTemporaryDir dir;
    test::RecordingBoxes boxes;
    Opener opener;
};

QImage ImageOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QImage) {
        return v.value<QImage>();
    }
    if (v.typeId() == QMetaType::QPixmap) {
        return v.value<QPixmap>().toImage();
    }
    return QImage::fromData(v.toByteArray());
}

// Runs `act` on the next modal dialog of type D when it opens.
template <class D> void WhenOpens(std::function<void(D*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start(20);
}

TEST_F(FramedWindow, TheLineOfTheLastSuccessfulOpenIsChosenAtTheNextStart) {
    {
        auto first = makeWindow();
        EXPECT_EQ(first->form().combo("rdCOM").itemIndex(), -1); // nothing remembered yet
        first->form().combo("rdCOM").setItemIndex(2);
        first->form().combo("baudrate").setText("19200");
        first->form().edit("Edit17").setText("7");
        first->Button8Click(); // Comm Address
        first->Button1Click(); // Open: succeeds
        ASSERT_TRUE(first->serialPort().isOpen());
        first->Button1Click(); // Close

        // A failed Open changes nothing that is remembered.
        opener.works = false;
        first->form().combo("rdCOM").setItemIndex(4);
        first->form().edit("Edit17").setText("9");
        first->Button8Click();
        first->Button1Click();
        ASSERT_FALSE(first->serialPort().isOpen());
    }
    auto next = makeWindow();
    EXPECT_EQ(next->form().combo("rdCOM").text(), "COM3");
    EXPECT_EQ(next->form().combo("baudrate").text(), "19200");
    EXPECT_EQ(next->form().edit("Edit17").text(), "7");
    EXPECT_EQ(next->engine().state.SlaveAddress, 7);

    auto classic = makeWindow(true); // the classic window starts as it always did
    EXPECT_EQ(classic->form().combo("rdCOM").itemIndex(), -1);
    EXPECT_EQ(classic->form().combo("baudrate").text(), "9600");
    EXPECT_EQ(classic->form().edit("Edit17").text(), "1");
    EXPECT_EQ(classic->engine().state.SlaveAddress, 0);
}

// The lit alarm lamps by name on the RealTimeData page's status bar, and the whole status bar
// readable at the designed width with the line open, a recording under way and alarms on.
TEST_F(FramedWindow, AlarmSummaryAndAStatusBarThatNeverClips) {
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->form().setWindowSize(872, 646);
    window->form().combo("rdCOM").setItemIndex(0);
    window->Button1Click();
    ASSERT_TRUE(window->serialPort().isOpen());
    for (int n = 1; n <= 5; ++n) {
        window->timer(n)->stop(); // Open started the ticks; the lamps below are set by hand
    }
    ASSERT_TRUE(window->recording()->startRecording(dir.filePath(QStringLiteral("cabinet.csv"))));

    window->form().lamp("iLedRoundA20").SetActive(true); // DoorOpen
    window->form().lamp("iLedRoundA16").SetActive(true); // HighPressure
    window->data()->setCurrentWidget(window->findChild<QWidget*>(QStringLiteral("TabSheet2")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->alarmSummaryText() == QStringLiteral("2 alarms: DoorOpen, HighPressure"); },
        3000))
        << window->alarmSummaryText().toStdString();
    // Traffic for the counters and round trips, as a busy line gives them.
    for (int i = 0; i < 3000; ++i) {
        window->lineTap().written(Bytes{1, 1, 0, 0, 0, 16, 0x3D, 0xC6});
        window->lineTap().received(Bytes{1, 1, 2, 0, 0, 0xB9, 0xFC});
        window->lineTap().judged(link::Outcome::Good);
    }
    // The bar's once-a-second refresh shows the traffic.
    auto* counters = window->findChild<shell::StatusLine*>(QStringLiteral("LineStatus"));
    ASSERT_NE(counters, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return counters->text().contains(QStringLiteral("requests 3000 · good 3000")); }, 3000))
        << counters->text().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the bar laid out for the new text
    EXPECT_EQ(window->frameGeometry().width(), 872);

    // Every part of the bar shows its text whole, or a shorter form of it, inside its own room.
    QStatusBar* bar = window->statusBar();
    std::vector<QRect> parts;
    for (auto* line : bar->findChildren<shell::StatusLine*>()) {
        if (!line->isVisible()) {
            ADD_FAILURE() << line->objectName().toStdString() << " hidden";
            continue;
        }
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_FALSE(line->shownText().isEmpty());
        EXPECT_FALSE(line->shownText().endsWith(QChar(0x2026))) << line->shownText().toStdString();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->shownText()), line->contentsRect().width())
            << line->shownText().toStdString();
        parts.emplace_back(line->mapTo(bar, QPoint(0, 0)), line->size());
    }
    auto* rec = window->findChild<QLabel*>(QStringLiteral("RecordingIndicator"));
    ASSERT_NE(rec, nullptr);
    EXPECT_GE(rec->contentsRect().width(), rec->fontMetrics().horizontalAdvance(rec->text()));
    parts.emplace_back(rec->mapTo(bar, QPoint(0, 0)), rec->size());
    ASSERT_EQ(parts.size(), 3U);
    for (std::size_t a = 0; a < parts.size(); ++a) {
        EXPECT_TRUE(bar->rect().contains(parts[a]));
        for (std::size_t b = a + 1; b < parts.size(); ++b) {
            EXPECT_FALSE(parts[a].intersects(parts[b]));
        }
    }
    // The counters' full wording stays at hand for the mouse and screen readers.
    if (counters->shownText() != counters->text()) {
        EXPECT_EQ(counters->toolTip(), counters->text());
    }

    // Another page: no summary.
    window->data()->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->alarmSummaryText().isEmpty(); }, 3000));
    window->recording()->stopRecording();
}

// F1 opens the manual at the section of the window in front; its pictures load, and no line runs
// past the right edge of the help window.
TEST_F(FramedWindow, HelpOpensTheManualAtTheWindowInFront) {
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        std::function<void()> front;
        const char* section;
    };
    const Case cases[] = {
        {[&] {
             window->data()->setCurrentIndex(0);
             window->activateWindow();
         },
         "configuration-page"},
        {[&] {
             window->data()->setCurrentIndex(1);
             window->activateWindow();
         },
         "realtime-page"},
        {[&] { window->showLineMonitor(); }, "line-monitor"},
        {[&] { window->showPorts(); }, "ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        c.front();
        QTest::qWait(50);
        QWidget* front = QApplication::activeWindow();
        ASSERT_NE(front, nullptr);
        QTest::keyClick(front, Qt::Key_F1);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->helpSource().endsWith(QLatin1String(c.section)); }, 2000))
            << window->helpSource().toStdString();
    }
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    QTextDocument* doc = browser->document();
    // The sections the manual promises.
    const QString text = doc->toPlainText();
    for (const char* heading : {"First steps", "Configuration page", "RealTimeData page", "Menus",
                                "Configuration files", "Recording, alarm log and trends", "Line Monitor",
                                "Ports and remote lines", "Troubleshooting", "The classic window"}) {
        EXPECT_TRUE(text.contains(QLatin1String(heading))) << heading;
    }
    int pictures = 0;
    for (QTextBlock b = doc->begin(); b != doc->end(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QString name = f.toImageFormat().name();
                const QVariant loaded = browser->loadResource(QTextDocument::ImageResource,
                                                              browser->source().resolved(QUrl(name)));
                EXPECT_FALSE(ImageOf(loaded).isNull()) << name.toStdString();
                ++pictures;
            }
        }
    }
    EXPECT_GE(pictures, 2);
    // Laid out at the size it shows: the manual runs past the bottom of the help window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser->isVisible() && browser->verticalScrollBar()->maximum() > 0; }, 3000));
    EXPECT_EQ(browser->horizontalScrollBar()->maximum(), 0); // nothing cut off at the right
}

// Save as… of the line monitor: the dialog starts in the documents folder, and a save that fails
// says which file.
TEST_F(FramedWindow, FileDialogsStartInTheDocumentsFolderAndAFailedSaveNamesThePath) {
    const QString documents = dir.filePath(QStringLiteral("Papers"));
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    QFile dirs(dir.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    dirs.close();

    diagnostics::LineTap tap(diagnostics::TapClock::System(), 100);
    shell::LineMonitor monitor(tap);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    QString started, chosen, said;
    WhenOpens<QFileDialog>([&](QFileDialog* d) {
        started = d->directory().absolutePath();
        WhenOpens<QMessageBox>([&](QMessageBox* box) {
            said = box->text();
            box->accept();
        });
        d->setDirectory(QStringLiteral("/proc")); // not even root writes here
        d->selectFile(QStringLiteral("kelvane-line.txt"));
        chosen = d->selectedFiles().value(0);
        static_cast<QDialog*>(d)->accept();
    });
    QPushButton* save = nullptr;
    for (auto* b : monitor.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Save as text…")) {
            save = b;
        }
    }
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(started, QDir(documents).absolutePath());
    EXPECT_TRUE(chosen.startsWith(QStringLiteral("/proc/")));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Not saved: ") + chosen + QStringLiteral(": ")))
        << said.toStdString();
}

TEST(LineMonitorFollow, OpensAtTheNewestFrameAndFollowsOnlyWhileAtTheEnd) {
    diagnostics::LineTap tap(diagnostics::TapClock::System(), 10000);
    auto exchange = [&] {
        tap.written(Bytes{1, 1, 0, 0, 0, 16, 0x3D, 0xC6});
        tap.received(Bytes{1, 1, 2, 0, 0, 0xB9, 0xFC});
        tap.judged(link::Outcome::Good);
    };
    for (int i = 0; i < 500; ++i) {
        exchange();
    }
    shell::LineMonitor monitor(tap);
    monitor.resize(900, 400);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    QScrollBar* scroll = monitor.findChild<QTableView*>(QStringLiteral("Frames"))->verticalScrollBar();
    QTest::qWait(100);
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum()); // the newest frame in view

    for (int i = 0; i < 100; ++i) {
        exchange();
    }
    const int before = scroll->maximum();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > before; }, 2000));
    EXPECT_EQ(scroll->value(), scroll->maximum()); // followed

    scroll->setValue(scroll->maximum() / 2); // the technician scrolls up to read
    const int reading = scroll->value();
    for (int i = 0; i < 100; ++i) {
        exchange();
    }
    const int grown = scroll->maximum();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > grown; }, 2000));
    EXPECT_EQ(scroll->value(), reading); // stays where it was put

    scroll->setValue(scroll->maximum()); // back at the end: follows again
    for (int i = 0; i < 100; ++i) {
        exchange();
    }
    const int again = scroll->maximum();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->maximum() > again; }, 2000));
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

TEST_F(FramedWindow, CompareNamesTheColumnOfWhatTheFileWasHeldAgainst) {
    auto window = makeWindow();
    const std::vector<configfiles::Difference> differences = {{"InternalFan", "StepRev", "3000", "2800"}};
    const struct {
        shell::CompareWith with;
        const char* header;
    } cases[] = {{shell::CompareWith::Fields, "Fields"}, {shell::CompareWith::Unit, "Unit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        shell::ShowDifferences(*window, QStringLiteral("unit.cfg"), differences, c.with);
        QDialog* dialog = nullptr;
        for (auto* d : window->findChildren<QDialog*>()) {
            if (d->isVisible()) {
                dialog = d;
            }
        }
        ASSERT_NE(dialog, nullptr);
        auto* table = dialog->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("File"));
        EXPECT_EQ(table->horizontalHeaderItem(3)->text(), QLatin1String(c.header));
        EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("2800"));
        dialog->close();
        QTest::qWait(20);
    }
}

// The questions a Set asks, kept open until the test answers them.
struct RecordedQuestions : ui::Questions {
    struct Asked {
        std::string text, caption;
        std::function<void(int)> then;
    };
    void ask(const std::string& text, const std::string& caption, const std::vector<std::string>&,
             std::function<void(int)> then) override {
        asked.push_back({text, caption, std::move(then)});
    }
    std::vector<Asked> asked;
};

// Only the technician's typing makes a field's value theirs: the empty text that Read All puts into
// the fields it reads is the program's own, so a Set of a group left empty by an unanswered read
// still asks first instead of writing the blanks.
TEST_F(FramedWindow, FieldsTheProgramEmptiedAreNotTypedAndTheirSetStillAsks) {
    RecordedQuestions questions;
    shell::Seams seams{&boxes, &opener, nullptr, [](int) {}};
    seams.questions = &questions;
    shell::TForm1 window(seams, shell::WindowOptions{false, true});
    for (int n = 1; n <= 5; ++n) {
        window.timer(n)->stop();
    }
    window.form().combo("rdCOM").setItemIndex(0);
    window.Button1Click();
    ASSERT_TRUE(window.serialPort().isOpen());

    window.Button12Click(); // Read All: the fields it reads are emptied until the unit answers
    ASSERT_EQ(window.form().edit("Edit24").text(), "");
    for (int i = 0; i < 10000 && window.engine().state.WritePending != 0; ++i) {
        window.Timer2Timer(); // the unit never answers
    }
    ASSERT_EQ(window.engine().state.WritePending, 0) << "the read did not end";
    boxes.closeAll();
    boxes.shown.clear();

    QPushButton* set = window.widget<QPushButton>("Button11"); // Cabinet Inside's Set, as clicked
    ASSERT_NE(set, nullptr);
    set->click(); // HighTemp (Edit24) and LowTemp (Edit25), both empty
    ASSERT_EQ(questions.asked.size(), 1u) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    EXPECT_EQ(questions.asked[0].caption, "Set Cabinet Inside");
    EXPECT_NE(questions.asked[0].text.find("HighTemp"), std::string::npos) << questions.asked[0].text;
    EXPECT_NE(questions.asked[0].text.find("LowTemp"), std::string::npos) << questions.asked[0].text;
    questions.asked[0].then(2); // Cancel
    EXPECT_EQ(window.engine().state.WritePending, 0);

    // Typed by the technician, both are theirs: the Set asks nothing and goes out.
    QTest::keyClicks(window.widget<QLineEdit>("Edit24"), QStringLiteral("50"));
    QTest::keyClicks(window.widget<QLineEdit>("Edit25"), QStringLiteral("-10"));
    set->click();
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(window.engine().state.WritePending, 0);
}

// A wheel turned over a list box while scrolling the page leaves the list's choice alone and scrolls
// the page; a list with keyboard focus takes the wheel. The classic window keeps Qt's behaviour.
TEST_F(FramedWindow, WheelOverAListScrollsThePageUnlessTheListHasFocus) {
    auto window = makeWindow();
    window->resize(500, 300); // smaller than the pages: they scroll
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("PageScroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    auto* type = window->findChild<QComboBox*>(QStringLiteral("ComboBox7")); // DoorAlarm Type
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(0); // NO
    const auto wheel = [](QWidget* w, int delta) {
        QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        return event.isAccepted();
    };

    EXPECT_EQ(type->focusPolicy(), Qt::StrongFocus); // the wheel does not give it focus either
    EXPECT_TRUE(wheel(type, -120));                  // taken, by the page
    EXPECT_EQ(type->currentIndex(), 0);
    EXPECT_GT(bar->value(), 0);
    EXPECT_FALSE(type->hasFocus());

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    type->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(type->hasFocus());
    const int scrolled = bar->value();
    wheel(type, -120);
    EXPECT_EQ(type->currentIndex(), 1); // NC: the focused list took it
    EXPECT_EQ(bar->value(), scrolled);

    auto classic = makeWindow(true);
    EXPECT_EQ(classic->findChild<QComboBox*>(QStringLiteral("ComboBox7"))->focusPolicy(), Qt::WheelFocus);
}

// The framed window's questions name fields as the page labels them.
TEST(FieldCaptions, FieldsAreNamedAsThePageLabelsThem) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ComboBox3", "Extfan1"}, {"Edit40", "PlusNo."},          {"Edit41", "PluseNo."},
        {"ComboBox7", "Type"},    {"Edit53", "DeltTemp"},         {"Edit30", "StartTemp."},
        {"Edit4", "Address"},     {"Edit20", "Compressor Model"}, {"Edit46", "RunMinTemp."},
    };
    for (const auto& [control, caption] : cases) {
        EXPECT_EQ(shell::FieldCaption(control), caption) << control;
    }
    for (const device::RegisterRow& row : device::RegisterMap()) {
        if (!row.control.empty()) {
            EXPECT_FALSE(shell::FieldCaption(std::string(row.control)).empty()) << row.control;
        }
    }
    EXPECT_EQ(shell::FieldCaption("NoSuchControl"), "");
}

} // namespace
