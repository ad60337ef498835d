/*
 * Adds a Service Report… item to the main window's File menu and carries a report from the dialog
 * to the file. showDialog collects the names, notes, trends source, paper and read-first choice,
 * seeded by remembered(), and its Write button hands them to write(). write() turns away early
 * problems, then either calls writeNow at once or holds the engine on the Configuration page and
 * steps a 10 ms timer through the unit reads before calling writeNow. writeNow gathers the watch's
 * readings, the recording session, the line tap and the chosen trends into report::Inputs and
 * writes the file. The writing_ flag turns away a second write while the reads of a first are
 * under way.
 */
#include "shell/windows/service_report.h"

#include "configfiles/config_file.h"
#include "configfiles/wall_clock.h"
#include "recording/recording_file.h"
#include "shell/line_watch.h"
#include "shell/main_window.h"
#include "shell/windows/recording_session.h"
#include "views/configuration/configuration_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvane::shell {
namespace {

// QSettings key for the folder of the last saved report, used to suggest where the next one goes.
constexpr char kFolderKey[] = "report/folder";
// QSettings key for the paper, stored as the text "Letter" or "A4"; remembered() maps any other
// stored text to report::DefaultPaper().
constexpr char kPaperKey[] = "report/paper";
// Filter of the save dialog; write() passes the chosen path on as it is.
constexpr char kFilter[] = "PDF (*.pdf);;Text (*.txt);;Markdown (*.md)";
// Reads that never end (the line lost) do not hold the report up longer.
constexpr int kReadPatienceMs = 10000;

} // namespace

// Parented to the main window, so it is destroyed with it; the action it adds only opens the
// dialog.
ServiceReport::ServiceReport(TForm1& window, report::ReadWatch& watch)
    : QObject(&window), window_(window), watch_(watch) {
    auto* action = new QAction(QStringLiteral("Service Re&port…"), &window);
    action->setObjectName(QStringLiteral("ServiceReport"));
    connect(action, &QAction::triggered, this, &ServiceReport::showDialog);
    window.addFileAction(action);
}

// Prefers the address in the as-left settings, then the as-found ones, and falls back to the
// engine's SlaveAddress when neither has been read. A unit whose settings were read is therefore
// keyed by the address those settings hold.
int ServiceReport::unitAddress() const {
    if (watch_.asLeft()) {
        return watch_.asLeft()->settings.unitAddress;
    }
    if (watch_.asFound()) {
        return watch_.asFound()->settings.unitAddress;
    }
    return window_.engine().state.SlaveAddress;
}

// The stored paper text must be exactly "Letter" or "A4"; anything else, including nothing stored
// yet, gives report::DefaultPaper().
ServiceReport::Choices ServiceReport::remembered() const {
    Choices c;
    c.names = report::RememberedNames(unitAddress());
    const QString paper = QSettings("kelvane", "kelvane").value(kPaperKey).toString();
    c.paper = paper == "Letter" ? report::Paper::Letter
              : paper == "A4"   ? report::Paper::A4
                                : report::DefaultPaper();
    return c;
}

void ServiceReport::write(const QString& path, const Choices& choices,
                          std::function<void(const QString&)> done) {
    // Only the read-first path sets writing_; a request during its reads is turned away at once
    // through done, not queued.
    if (writing_) {
        done(QStringLiteral("a report is being written"));
        return;
    }
    // What would refuse the report at the end refuses it before the unit is read.
    if (const std::string problem = report::NotesProblem(choices.notes); !problem.empty()) {
        done(QStringLiteral("the notes: %1").arg(QString::fromStdString(problem)));
        return;
    }
    // CheckOutput fills error with the reason. Like the notes check, it runs before any read, so a
    // bad path never holds the engine on the Configuration page.
    if (std::string error; !report::CheckOutput(path.toStdString(), error)) {
        done(QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromStdString(error)));
        return;
    }
    // With read-first off, or with no line open, nothing can be read, so the report is written at
    // once from what the watch already holds.
    if (!choices.readFirst || !window_.lineWatch().line().has_value()) {
        writeNow(path, choices, done);
        return;
    }
    // The settings and the firmware are read through the Configuration page's exchanges whatever
    // page is on show: the engine serves that page until both reads have ended (the poll cycle of
    // the RealTimeData page pauses meanwhile and starts again after).
    writing_ = true;
    // The hold must be released again; proceed does that, and the finished flag keeps it from
    // running twice when both the step timer and the patience timer fire.
    ui::FormEngineHost& host = window_.engineHost();
    host.holdConfiguration(true);
    // Shared by the step timer, the patience timer and proceed. It is set once proceed has run, so
    // whichever timer comes second does nothing and the step timer deletes itself.
    auto finished = std::make_shared<bool>(false);
    // Guards proceed against this object being destroyed before a timer fires; in that case
    // proceed returns without doing anything.
    QPointer<ServiceReport> self(this);
    auto proceed = [self, finished, path, choices, done] {
        if (!self || *finished) {
            return;
        }
        *finished = true;
        self->window_.engineHost().holdConfiguration(false);
        self->writing_ = false;
        self->writeNow(path, choices, done);
    };
    // The steps wait for the engine, looked at every few milliseconds: served, the read-all, the
    // firmware read.
    enum class Step { Serve, ReadAll, Firmware };
    // Shared, so each timeout sees the step the previous one moved to.
    auto step = std::make_shared<Step>(Step::Serve);
    auto* look = new QTimer(this);
    look->setInterval(10);
    const link::EngineState& state = window_.engine().state;
    // state is a reference into the engine and is read fresh on every tick. The lambda runs only
    // while this object lives, because this object is the connection's context.
    connect(look, &QTimer::timeout, this, [this, look, step, finished, proceed, &state] {
        if (*finished) {
            look->deleteLater();
            return;
        }
        // Every step waits for the same idle condition: the engine serving the Configuration page
        // with no write pending. Until then the tick returns and looks again 10 ms later.
        if (state.ServedView != static_cast<std::uint8_t>(link::View::Configuration) ||
            state.WritePending != 0) {
            return;
        }
        switch (*step) {
        // First idle tick: the page is served, so the read-all starts. The step moves on before
        // the call, so the next idle tick does not start it again.
        case Step::Serve:
            *step = Step::ReadAll;
            // readUnit returning false means it would not start; the report is then written
            // without the reads.
            if (!window_.configuration().readUnit(false, {})) {
                look->deleteLater();
                proceed(); // the guards refused (their box said why)
            }
            return;
        // Next idle tick after the read-all began: the step moves to Firmware and Button5Click
        // issues the next request.
        case Step::ReadAll:
            *step = Step::Firmware;
            window_.configuration().Button5Click();
            return;
        // Idle again after that request, so the hold is released and the report is written.
        case Step::Firmware:
            look->deleteLater();
            proceed();
            return;
        }
    });
    look->start();
    // After kReadPatienceMs the report is written at whatever step has been reached, with whatever
    // the watch holds by then. If proceed has already run, this does nothing, because the QPointer
    // is null and finished is set.
    QTimer::singleShot(kReadPatienceMs, this, [look = QPointer<QTimer>(look), proceed] {
        if (look) {
            look->deleteLater();
        }
        proceed();
    });
}

// Runs synchronously. It builds report::Inputs and writes them, and every return calls done once;
// the text is empty only after WriteReport has succeeded.
void ServiceReport::writeNow(const QString& path, const Choices& choices,
                             const std::function<void(const QString&)>& done) {
    report::Inputs in;
    report::Header& h = in.header;
    h.site = choices.names.site;
    h.unitName = choices.names.unitName;
    h.technician = choices.names.technician;
    h.made = configfiles::WallNow();
    h.tool = "Kelvane " + configfiles::ToolVersion();
    // The COM name, device and line settings are filled in only while a line is open. A serial
    // line at 9600 baud and 8 data bits reads "9600 8N1".
    if (const auto& line = window_.lineWatch().line()) {
        h.comName = line->comName;
        h.device = line->device;
        h.lineSettings = line->network
                             ? std::string("line settings ignored (network line)")
                             : std::to_string(line->baud) + " " + std::to_string(line->dataBits) + "N1";
    }
    in.asFound = watch_.asFound();
    in.asLeft = watch_.asLeft();
    h.firmware = watch_.firmware();
    in.firmwareRead = watch_.firmwareRead();
    RecordingSession* session = window_.recording();
    // The live snapshot is the recording session's last cycle, present only when a session exists
    // and has a last cycle.
    if (session != nullptr && session->lastCycle()) {
        in.live = report::Snapshot{session->lastCycle()->reading, session->lastCycle()->time};
    }
    // The unit's address goes into the header only when something read from the unit goes into the
    // report. Otherwise it stays unset and the names are not remembered below.
    if (in.asFound || in.asLeft || in.live) {
        h.unitAddress = unitAddress();
    }
    // loaded must outlive WriteReport, because in.series and in.plotEvents point into it.
    recording::LoadedRecording loaded;
    if (!choices.recording.isEmpty()) {
        std::string error;
        // A recording that fails to load, or that NoRowsProblem finds without usable rows, ends
        // the report with that reason, prefixed by the recording's path.
        if (!recording::LoadRecording(choices.recording.toStdString(), loaded, error)) {
            done(QStringLiteral("%1: %2").arg(choices.recording, QString::fromStdString(error)));
            return;
        }
        if (const std::string none = report::NoRowsProblem(loaded.rows, loaded.skipped); !none.empty()) {
            done(QStringLiteral("%1: %2").arg(choices.recording, QString::fromStdString(none)));
            return;
        }
        in.seriesSkipped = loaded.skipped;
        in.series = &loaded.series;
        in.seriesSource = QFileInfo(choices.recording).fileName().toStdString();
        in.plotEvents = &loaded.events;
    } else if (session != nullptr) {
        in.series = &session->series();
        in.seriesSource = "this session";
    }
    if (session != nullptr) {
        // The alarm log's events are copied whichever trends source was chosen.
        in.events.assign(session->alarmLog().events().begin(), session->alarmLog().events().end());
    }
    // Line statistics go in only once the port has been opened at least once, so a report made
    // without connecting has none.
    if (window_.engine().portOpenings() > 0) {
        const diagnostics::LineTap& tap = window_.lineTap();
        in.line = report::LineStatistics{tap.counters(), tap.medianRoundTripMs()};
    }
    in.notes = choices.notes;
    // The names and the paper are saved before the report is written, so they stay remembered even
    // if WriteReport then fails.
    if (h.unitAddress) {
        report::RememberNames(*h.unitAddress, choices.names);
    }
    QSettings("kelvane", "kelvane")
        .setValue(kPaperKey, choices.paper == report::Paper::Letter ? "Letter" : "A4");

    std::string error;
    // Build turns the inputs into the report's content; WriteReport lays it out in the path's kind
    // on the chosen paper, and fills error when it cannot.
    if (!report::WriteReport(report::Build(in), in, path.toStdString(), choices.paper, error)) {
        done(QString::fromStdString(error));
        return;
    }
    done(QString());
}

// One dialog at a time. dialog_ is a QPointer and the dialog deletes itself on close, so a later
// call builds a fresh one seeded from remembered().
void ServiceReport::showDialog() {
    if (dialog_) {
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("ServiceReportDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Service Report"));
    dialog_ = dialog;
    const Choices start = remembered();

    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    auto field = [&](const char* name, const std::string& text) {
        auto* edit = new QLineEdit(QString::fromStdString(text), dialog);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    QLineEdit* site = field("Site", start.names.site);
    QLineEdit* unit = field("UnitName", start.names.unitName);
    QLineEdit* technician = field("Technician", start.names.technician);
    // All three names are capped at report::kMostNameCharacters as they are typed.
    for (QLineEdit* edit : {site, unit, technician}) {
        edit->setMaxLength(int(report::kMostNameCharacters));
    }
    form->addRow(QStringLiteral("&Site:"), site);
    form->addRow(QStringLiteral("&Unit name:"), unit);
    form->addRow(QStringLiteral("&Technician:"), technician);

    auto* trends = new QComboBox(dialog);
    trends->setObjectName(QStringLiteral("Trends"));
    trends->addItem(QStringLiteral("This session"));
    trends->addItem(QStringLiteral("A recording…"));
    auto* recordingPath = new QLabel(dialog);
    recordingPath->setObjectName(QStringLiteral("RecordingPath"));
    auto* trendsRow = new QHBoxLayout;
    trendsRow->addWidget(trends);
    trendsRow->addWidget(recordingPath, 1);
    auto* trendsLabel = new QLabel(QStringLiteral("T&rends of:"), dialog);
    trendsLabel->setBuddy(trends);
    form->addRow(trendsLabel, trendsRow);
    // Index 0 uses this session's trends and clears the chosen file; index 1 asks for a recording
    // every time it is picked. Cancelling the file dialog returns to index 1 only if a file was
    // chosen before, otherwise to index 0, so "A recording…" never shows without a path.
    connect(trends, &QComboBox::activated, dialog, [dialog, trends, recordingPath](int index) {
        if (index == 0) {
            recordingPath->clear();
            return;
        }
        const QString path =
            QFileDialog::getOpenFileName(dialog, QStringLiteral("Trends of a Recording"), QString(),
                                         QStringLiteral("Kelvane recording (*.csv);;All files (*)"));
        if (path.isEmpty()) {
            trends->setCurrentIndex(recordingPath->text().isEmpty() ? 0 : 1);
            return;
        }
        recordingPath->setText(path);
    });

    auto* paper = new QComboBox(dialog);
    paper->setObjectName(QStringLiteral("Paper"));
    paper->addItems({QStringLiteral("A4"), QStringLiteral("Letter")});
    // Index 0 is A4 and index 1 is Letter; the Write handler maps them back the same way.
    paper->setCurrentIndex(start.paper == report::Paper::Letter ? 1 : 0);
    auto* paperRow = new QHBoxLayout;
    paperRow->addWidget(paper);
    paperRow->addStretch(1);
    auto* paperLabel = new QLabel(QStringLiteral("&Paper:"), dialog);
    paperLabel->setBuddy(paper);
    form->addRow(paperLabel, paperRow);

    auto* readFirst =
        new QCheckBox(QStringLiteral("Read the unit's settings before writing (as left)"), dialog);
    readFirst->setObjectName(QStringLiteral("ReadFirst"));
    // Read-first starts ticked every time; the choice is not remembered.
    readFirst->setChecked(true);
    form->addRow(QString(), readFirst);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("&Notes:"), dialog));
    auto* notes = new QPlainTextEdit(dialog);
    notes->setObjectName(QStringLiteral("Notes"));
    notes->setPlaceholderText(QStringLiteral("What was found and what was done"));
    layout->addWidget(notes, 1);
    // The Notes label is the item just before the editor added last, so it gets the editor as its
    // buddy for the &N shortcut.
    qobject_cast<QLabel*>(layout->itemAt(layout->count() - 2)->widget())->setBuddy(notes);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton* writeButton =
        buttons->addButton(QStringLiteral("&Write Report…"), QDialogButtonBox::AcceptRole);
    writeButton->setObjectName(QStringLiteral("WriteReport"));
    writeButton->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    // Asks for the file, collects the choices and starts the write. The button stays disabled
    // until done reports, so a second click cannot start another write.
    connect(writeButton, &QPushButton::clicked, dialog, [=, this] {
        const QString folder = QSettings("kelvane", "kelvane").value(kFolderKey).toString();
        // Suggests report-yyyy-MM-dd.pdf, with today's date, in the folder last saved to.
        const QString suggested =
            QStringLiteral("%1/report-%2.pdf")
                .arg(folder, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        const QString path =
            QFileDialog::getSaveFileName(dialog, QStringLiteral("Write Service Report"), suggested, kFilter);
        if (path.isEmpty()) {
            return;
        }
        // The folder is remembered as soon as a path is chosen, even if the write then fails.
        QSettings("kelvane", "kelvane").setValue(kFolderKey, QFileInfo(path).absolutePath());
        Choices c;
        c.names = {site->text().trimmed().toStdString(), unit->text().trimmed().toStdString(),
                   technician->text().trimmed().toStdString()};
        // Names and notes are trimmed. The recording path counts only while "A recording…" is
        // selected.
        c.notes = notes->toPlainText().trimmed().toStdString();
        c.recording = trends->currentIndex() == 1 ? recordingPath->text() : QString();
        c.paper = paper->currentIndex() == 1 ? report::Paper::Letter : report::Paper::A4;
        c.readFirst = readFirst->isChecked();
        writeButton->setEnabled(false);
        // done may run after the dialog has been closed during the reads, so it works through a
        // QPointer and falls back to the main window as the warning's parent.
        QPointer<QDialog> d(dialog);
        write(path, c, [this, d, path](const QString& error) {
            if (!error.isEmpty()) {
                if (d) {
                    // On failure the Write button is enabled again so another attempt can be made.
                    d->findChild<QPushButton*>(QStringLiteral("WriteReport"))->setEnabled(true);
                }
                QMessageBox::warning(d ? static_cast<QWidget*>(d) : &window_,
                                     QStringLiteral("Service Report"),
                                     QStringLiteral("The report was not written: %1").arg(error));
                return;
            }
            // On success the path shows in the status bar for 10 seconds, and the dialog closes,
            // which deletes it.
            window_.statusBar()->showMessage(QStringLiteral("Service report written: %1").arg(path), 10000);
            if (d) {
                d->close();
            }
        });
    });
    dialog->resize(520, 460);
    dialog->show();
}

} // namespace kelvane::shell
