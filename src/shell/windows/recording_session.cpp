/*
 * Receives each poll cycle, link change and polling pause, stamps it once with clock_, and adds it
 * to the alarm log and the trend series. While a Recorder exists, it also hands the recorder the
 * row and the events. The cycleAdded and eventsAdded signals redraw the trends window when one is
 * open. Menu actions lead to startRecording() or stopRecording(), or read a recording on a
 * detached thread and show it in the trends view, which is made on first use. A write error
 * reported on the recorder's worker is queued back to this object's thread, where writeFailed()
 * ends the recording.
 */
#include "shell/windows/recording_session.h"

#include "configfiles/wall_clock.h"
#include "recording/recording_file.h"
#include "shell/line_watch.h"
#include "shell/main_window.h"
#include "shell/windows/alarm_log_window.h"
#include "shell/windows/file_places.h"
#include "shell/windows/trends_module.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>

#include <thread>

namespace kelvane::shell {
namespace {

// Used by both the Record and the Open Recording dialogs.
constexpr char kFilter[] = "Kelvane recording (*.csv);;All files (*)";
constexpr char kFolderKey[] = "recording";
// The roll size in MB, kept in QSettings. It is clamped to 0..kRollMaxMb on both read and write.
constexpr char kRollKey[] = "recording/rollMegabytes";
constexpr int kRollDefaultMb = 0;
constexpr int kRollMaxMb = 100'000;

// Record and Open Recording share kFolderKey, so each starts in the folder either one used last.
QString LastFolder() {
    return StartFolder(kFolderKey);
}
void RememberFolder(const QString& path) {
    shell::RememberFolder(kFolderKey, path);
}

// Parented to the window, so the action lives as long as it does. The object name lets the action
// be found by name.
QAction* NewAction(TForm1& window, const QString& text, const QString& name) {
    auto* a = new QAction(text, &window);
    a->setObjectName(name);
    return a;
}

// Shows a window of the session's in front, as a menu command brings it.
void BringUp(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// clock_ starts as the wall clock; setClock() can replace it later.
RecordingSession::RecordingSession(TForm1& window)
    : QObject(&window), window_(window), clock_(configfiles::WallNow),
      trendsFactory_(TrendsModule(TrendsModuleFiles())) {
    record_ = NewAction(window, QStringLiteral("&Record…"), QStringLiteral("Record"));
    record_->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(record_, &QAction::triggered, this, &RecordingSession::recordDialog);
    stop_ = NewAction(window, QStringLiteral("S&top Recording"), QStringLiteral("StopRecording"));
    // Stays disabled until startRecording() succeeds, and stopRecording() disables it again.
    stop_->setEnabled(false);
    connect(stop_, &QAction::triggered, this, &RecordingSession::stopRecording);
    auto* open = NewAction(window, QStringLiteral("Open Re&cording…"), QStringLiteral("OpenRecording"));
    connect(open, &QAction::triggered, this, &RecordingSession::openRecording);
    for (QAction* a : {record_, stop_, open}) {
        window.addFileAction(a);
    }

    auto* alarms = NewAction(window, QStringLiteral("&Alarm Log"), QStringLiteral("AlarmLog"));
    connect(alarms, &QAction::triggered, this, &RecordingSession::showAlarmLog);
    auto* trends = NewAction(window, QStringLiteral("&Trends"), QStringLiteral("Trends"));
    trends->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    connect(trends, &QAction::triggered, this, &RecordingSession::showTrends);
    for (QAction* a : {alarms, trends}) {
        window.menu(QStringLiteral("View"))->addAction(a);
        // Also added to the window itself, so their shortcuts take effect there and not only
        // through the menu.
        window.addAction(a);
    }
    auto* roll =
        NewAction(window, QStringLiteral("Recording &Roll-over…"), QStringLiteral("RecordingRollOver"));
    connect(roll, &QAction::triggered, this, &RecordingSession::rollDialog);
    window.menu(QStringLiteral("Tools"))->addAction(roll);

    // The live trends draw what was added since their last redraw.
    for (auto added : {&RecordingSession::cycleAdded, &RecordingSession::eventsAdded}) {
        connect(this, added, this, [this] {
            if (trendsWindow_) {
                trends_->dataAdded();
            }
        });
    }

    // Hidden until a recording starts. As a permanent widget it stays beside the status bar's
    // temporary messages.
    indicator_ = new QLabel(&window);
    indicator_->setObjectName(QStringLiteral("RecordingIndicator"));
    indicator_->setStyleSheet(QStringLiteral("QLabel { color: rgb(200, 0, 0); font-weight: bold; }"));
    indicator_->hide();
    window.statusBar()->addPermanentWidget(indicator_);
}

RecordingSession::~RecordingSession() {
    // Stops the recorder before the members go, so a recording under way ends and its files are
    // closed.
    if (recorder_) {
        recorder_->stop();
    }
    // The alarm log and trends windows show this session's data: they go with it, not later with
    // the main window whose children they are.
    delete alarmWindow_.data();
    delete trendsWindow_.data();
}

void RecordingSession::setClock(std::function<recording::Timestamp()> clock) {
    // An empty clock restores the wall clock, so clock_ is never empty when called.
    clock_ = clock ? std::move(clock) : std::function<recording::Timestamp()>(configfiles::WallNow);
}

void RecordingSession::cycleCompleted(const device::CycleReading& reading) {
    // One clock reading serves the series, the log, last_ and the recorder's row, so all four
    // carry the same time.
    const recording::Timestamp t = clock_();
    const auto changes = log_.observe(t, reading.poll);
    series_.append(t.utcMs, recording::TrendValues(reading));
    last_ = Cycle{t, reading};
    if (recorder_) {
        recorder_->addRow(t, reading);
        // A recording's first cycle notes the state it begins in, also when polling ran before.
        for (const recording::Event& e :
             noteStateAtStart_ ? recording::StateEvents(t, reading.poll) : changes) {
            recorder_->addEvent(e);
        }
        noteStateAtStart_ = false;
    }
    emit cycleAdded();
    // eventsAdded follows only the log's own changes, not the state events written to the
    // recorder.
    if (!changes.empty()) {
        emit eventsAdded();
    }
}

void RecordingSession::linkChanged(bool alive) {
    const recording::Event e = log_.link(clock_(), alive);
    if (recorder_) {
        recorder_->addEvent(e);
    }
    emit eventsAdded();
}

void RecordingSession::pollingPaused(const std::string& page) {
    const recording::Event e = log_.pollingPaused(clock_(), page);
    if (recorder_) {
        recorder_->addEvent(e);
    }
    emit eventsAdded();
}

int RecordingSession::rollMegabytes() {
    // Settings values outside the range are pulled into it, so -5 becomes 0 and 200000 becomes
    // 100000.
    return std::clamp(QSettings("kelvane", "kelvane").value(kRollKey, kRollDefaultMb).toInt(), 0, kRollMaxMb);
}

void RecordingSession::setRollMegabytes(int mb) {
    QSettings("kelvane", "kelvane").setValue(kRollKey, std::clamp(mb, 0, kRollMaxMb));
}

bool RecordingSession::startRecording(const QString& path) {
    // Stops any current recording first. If starting the new one fails, the old one is still over
    // and recorder_ is null.
    stopRecording();
    recording::RecorderOptions options;
    // The product is computed in 64 bits: at the 100000 MB maximum it is 104857600000 bytes, which
    // is beyond int.
    options.rollBytes = static_cast<std::uint64_t>(rollMegabytes()) * 1024 * 1024;
    auto recorder = std::make_unique<recording::Recorder>(path.toStdString(), options, sinks_);
    std::string error;
    if (!recorder->start(error)) {
        window_.messageBoxes().show("Not recording: " + error, "Record");
        return false;
    }
    // The worker reports a failed write; the session ends the recording on the window's thread.
    recorder->setOnError([this](const std::string& what) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(what)] { writeFailed(text); }, Qt::QueuedConnection);
    });
    recorder_ = std::move(recorder);
    // Makes the next cycleCompleted() write the starting state.
    noteStateAtStart_ = true;
    path_ = path;
    indicator_->setText(QStringLiteral("● REC  %1").arg(QFileInfo(path).fileName()));
    indicator_->setToolTip(path);
    indicator_->show();
    // Record stays enabled during a recording; choosing it switches to a new file through the
    // stopRecording() at the top.
    record_->setEnabled(true);
    stop_->setEnabled(true);
    emit recordingChanged(true);
    return true;
}

void RecordingSession::stopRecording() {
    if (!recorder_) {
        return;
    }
    // Stopping before reset lets the recorder close its files before it is destroyed.
    recorder_->stop();
    recorder_.reset();
    indicator_->hide();
    stop_->setEnabled(false);
    window_.statusBar()->showMessage(QStringLiteral("Recording stopped: %1").arg(path_), 10000);
    emit recordingChanged(false);
}

void RecordingSession::writeFailed(const QString& error) {
    // The queued call can arrive after the recording was stopped or replaced, so it acts only when
    // the current recorder reports a failure.
    if (!recorder_ || !recorder_->failed()) {
        return;
    }
    // Copied before stopRecording() resets recorder_, since the message below still needs them.
    const QString path = path_;
    const auto rows = recorder_->rowsWritten();
    stopRecording();
    // Given no timeout, unlike a normal stop, so the message stays in the status bar.
    window_.statusBar()->showMessage(QStringLiteral("Recording stopped: %1").arg(error));
    window_.messageBoxes().show(
        QStringLiteral("Recording stopped: %1\n%2 rows were written and are kept in %3.")
            .arg(error)
            .arg(rows)
            .arg(path)
            .toStdString(),
        "Record");
}

void RecordingSession::recordDialog() {
    // The quoted parts are literal, so the name is kelvane-, then year, month and day, a dash,
    // hour and minute, and .csv.
    const QString name =
        QDateTime::currentDateTime().toString(QStringLiteral("'kelvane-'yyyyMMdd-HHmm'.csv'"));
    const QString path = QFileDialog::getSaveFileName(&window_, QStringLiteral("Record"),
                                                      LastFolder() + QLatin1Char('/') + name, kFilter);
    // An empty path means the dialog was cancelled; no recording is started or stopped.
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    startRecording(path);
}

void RecordingSession::rollDialog() {
    bool ok = false;
    const int mb = QInputDialog::getInt(
        &window_, QStringLiteral("Recording Roll-over"),
        QStringLiteral("A recording begins a new file at local midnight and\nwhen its file reaches this size "
                       "(MB; 0: only at midnight):"),
        rollMegabytes(), 0, kRollMaxMb, 1, &ok);
    // ok is false when the dialog is cancelled, and then the setting stays as it was.
    if (ok) {
        setRollMegabytes(mb);
    }
}

void RecordingSession::showAlarmLog() {
    // Made once, parented to the main window. The QPointer becomes null if the window is deleted,
    // and the next call makes a new one.
    if (!alarmWindow_) {
        alarmWindow_ = new AlarmLogWindow(*this, &window_);
    }
    BringUp(alarmWindow_);
}

bool RecordingSession::setSentListener(std::function<void()> sent) {
    // Passes the listener on to the line tap and always reports success.
    window_.lineWatch().tap().setSentListener(std::move(sent));
    return true;
}

TrendsView* RecordingSession::trends() {
    if (trendsWindow_) {
        return trends_;
    }
    QString error;
    // An empty factory gives no view and an empty error text in the message below.
    TrendsView* view = trendsFactory_ ? trendsFactory_(*this, &window_, error) : nullptr;
    if (view == nullptr) {
        window_.messageBoxes().show(QStringLiteral("Trends are not available: %1").arg(error).toStdString(),
                                    "Trends");
        return nullptr;
    }
    trends_ = view;
    // trendsWindow_ tracks the view's widget, so once that widget is deleted the next call makes a
    // new view.
    trendsWindow_ = view->widget();
    return trends_;
}

void RecordingSession::showTrends() {
    TrendsView* trends = this->trends();
    if (trends == nullptr) {
        return;
    }
    trends->showLive();
    BringUp(trends->widget());
}

void RecordingSession::openRecording() {
    const QString path =
        QFileDialog::getOpenFileName(&window_, QStringLiteral("Open Recording"), LastFolder(), kFilter);
    if (path.isEmpty()) {
        return;
    }
    RememberFolder(path);
    // A day's file is tens of megabytes: it is read on a thread of its own, so that the window and
    // the polling go on meanwhile.
    window_.statusBar()->showMessage(QStringLiteral("Reading %1 …").arg(path));
    // The worker holds only a QPointer, so a session destroyed during the read is noticed when the
    // result arrives.
    QPointer<RecordingSession> self(this);
    std::thread([self, path] {
        auto loaded = std::make_shared<recording::LoadedRecording>();
        std::string error;
        const bool ok = recording::LoadRecording(path.toStdString(), *loaded, error);
        // Queued on qApp, so the result is handled on the GUI thread even though this thread has
        // no event loop. self is tested there before it is used.
        QMetaObject::invokeMethod(
            qApp,
            [self, path, loaded, ok, error] {
                if (self) {
                    // A failed load passes a null recording, which showLoaded() turns into a
                    // warning.
                    self->showLoaded(path, ok ? loaded : nullptr, QString::fromStdString(error));
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void RecordingSession::showLoaded(const QString& path, std::shared_ptr<recording::LoadedRecording> loaded,
                                  const QString& error) {
    // Removes the "Reading …" message shown when the read began, whatever the result.
    window_.statusBar()->clearMessage();
    if (!loaded) {
        QMessageBox::warning(&window_, QStringLiteral("Open Recording"), error);
        return;
    }
    TrendsView* trends = this->trends();
    if (trends == nullptr) {
        return;
    }
    // The same trends window shows either live data or a loaded recording; showRecording() takes
    // ownership of the loaded data.
    trends->showRecording(path, std::move(loaded));
    BringUp(trends->widget());
}

} // namespace kelvane::shell
