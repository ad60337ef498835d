// The frame around the page control: the menu bar, the status bar with the line's state, and the
// windows the menus open.
#include "diagnostics/line_tap.h"
#include "shell/line_watch.h"
#include "shell/main_window.h"
#include "shell/qt_form.h"
#include "shell/status_line.h"
#include "shell/widgets/round_lamp.h"
#include "shell/windows/find_units.h"
#include "shell/windows/line_monitor.h"
#include "shell/windows/ports.h"
#include "views/configuration/serial_port_group.h"
#include "views/realtime/live_notice.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <openssl/opensslv.h>

#ifndef KELVANE_VERSION_TEXT
#define KELVANE_VERSION_TEXT "unknown"
#endif

namespace kelvane::shell {
namespace {

// The counters move with every exchange; the line shows them once a second.
constexpr int kStatusRefreshMs = 1000;

QString Ms(double ms) {
    return QString::number(ms, 'f', 0);
}

// One menu's actions as a table: title, shortcut, what it does.
struct MenuItem {
    const char* menu;
    const char* text;
    QKeySequence::StandardKey standardKey;
    const char* keys;
    void (TForm1::*handler)();
};

const MenuItem kItems[] = {
    {"View", "&Line Monitor", QKeySequence::UnknownKey, "Ctrl+L", &TForm1::showLineMonitor},
    {"Tools", "&Ports", QKeySequence::UnknownKey, nullptr, &TForm1::showPorts},
    {"Tools", "&Find Units", QKeySequence::UnknownKey, nullptr, &TForm1::showFindUnits},
    {"Help", "&Help", QKeySequence::HelpContents, "F1", &TForm1::showHelp},
    {"Help", "&About Kelvane", QKeySequence::UnknownKey, nullptr, &TForm1::showAbout},
};

const char* const kMenus[] = {"File", "View", "Tools", "Help"};

// The alarm panel's lamps and the names beside them.
struct AlarmLamp {
    const char* lamp;
    const char* name;
};
const AlarmLamp kAlarmLamps[] = {
    {"iLedRoundA1", "Internal Fan"},
    {"iLedRoundA2", "External Fan"},
    {"iLedRoundA3", "Compressor"},
    {"iLedRoundA4", "IndoorSensor"},
    {"iLedRoundA5", "Outside Sensor"},
    {"iLedRoundA6", "Condensor Sensor"},
    {"iLedRoundA7", "Evaprotor Sensor"},
    {"iLedRoundA8", "Humidity Sensor"},
    {"iLedRoundA9", "Indoor Low Temp."},
    {"iLedRoundA10", "Indoor HighTemp."},
    {"iLedRoundA11", "OutdoorLowTemp."},
    {"iLedRoundA12", "OutdoorHighTemp."},
    {"iLedRoundA13", "HighVoltage"},
    {"iLedRoundA14", "LowVoltage"},
    {"iLedRoundA15", "H2Fan"},
    {"iLedRoundA16", "HighPressure"},
    {"iLedRoundA17", "HighPressureFre."},
    {"iLedRoundA18", "LowPressure"},
    {"iLedRoundA19", "LowPressureFre."},
    {"iLedRoundA20", "DoorOpen"},
    {"iLedRoundA21", "SmogAlarm"},
};

template <class W> void Raise(QPointer<QWidget>& slot, const std::function<W*()>& make) {
    if (!slot) {
        slot = make();
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

} // namespace

void TForm1::buildFrame() {
    QMenuBar* bar = menuBar();
    for (const char* title : kMenus) {
        QMenu* m = bar->addMenu(QString::fromLatin1("&") + QLatin1String(title));
        m->setObjectName(QLatin1String(title));
    }
    quit_ = new QAction(QStringLiteral("&Quit"), this);
    quit_->setObjectName(QStringLiteral("Quit"));
    quit_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit_, &QAction::triggered, this, [this] { Button2Click(); });
    menu(QStringLiteral("File"))->addSeparator();
    menu(QStringLiteral("File"))->addAction(quit_);
    addAction(quit_); // the window's own actions keep their shortcuts with the menu bar hidden

    for (const MenuItem& item : kItems) {
        auto* a = new QAction(QString::fromUtf8(item.text), this);
        a->setObjectName(QString::fromUtf8(item.text).remove(QLatin1Char('&')));
        if (item.keys != nullptr) {
            a->setShortcut(QKeySequence(QLatin1String(item.keys)));
        }
        if (item.handler == &TForm1::showHelp) {
            a->setShortcutContext(Qt::ApplicationShortcut); // F1 in every window of the tool
        }
        connect(a, &QAction::triggered, this, item.handler);
        menu(QLatin1String(item.menu))->addAction(a);
        addAction(a);
    }

    lineStatus_ = new StatusLine(this);
    lineStatus_->setObjectName(QStringLiteral("LineStatus"));
    // Room for the shortest form of the line's state whatever else the bar shows.
    lineStatus_->setReserve(QStringLiteral("COM9 115200 8N1 · good 00000/00000 · 000 ms"));
    statusBar()->addWidget(lineStatus_, 1);
    alarmSummary_ = new StatusLine(this);
    alarmSummary_->setObjectName(QStringLiteral("AlarmSummary"));
    alarmSummary_->setSizedToText(true);
    alarmSummary_->hide();
    statusBar()->addWidget(alarmSummary_);
    realTimeSheet_ = findChild<QWidget*>(QStringLiteral("TabSheet2"));
    for (const AlarmLamp& lamp : kAlarmLamps) {
        if (const auto* w = findChild<widgets::RoundLamp*>(QLatin1String(lamp.lamp))) {
            alarmLamps_.emplace_back(w, QLatin1String(lamp.name));
        }
    }
    statusBar()->setSizeGripEnabled(false);
    statusTimer_ = new QTimer(this);
    statusTimer_->setObjectName(QStringLiteral("LineStatusTimer"));
    statusTimer_->setInterval(kStatusRefreshMs);
    connect(statusTimer_, &QTimer::timeout, this, &TForm1::refreshLineStatus);
    if (options_.classic) {
        menuBar()->hide();
        statusBar()->hide();
    } else {
        statusTimer_->start();
        refreshLineStatus();
        connect(data_, &QTabWidget::currentChanged, this, &TForm1::refreshAlarmSummary);
    }
}

QMenu* TForm1::menu(const QString& title) const {
    return menuBar()->findChild<QMenu*>(title, Qt::FindDirectChildrenOnly);
}

void TForm1::addFileAction(QAction* action) {
    QMenu* file = menu(QStringLiteral("File"));
    const QList<QAction*> actions = file->actions();
    // Above the separator that stands over Quit.
    file->insertAction(actions.size() >= 2 ? actions[actions.size() - 2] : quit_, action);
    addAction(action);
}

diagnostics::LineTap& TForm1::lineTap() {
    return watch_->tap();
}

QString TForm1::alarmSummaryText() const {
    return alarmSummary_ != nullptr ? alarmSummary_->text() : QString();
}

QString TForm1::lineStatusText() const {
    return lineStatus_ != nullptr ? lineStatus_->text() : QString();
}

// The line's state: while open, the device and its settings, the counters since Open and the round
// trips; while closed, why the last open failed, or nothing.
void TForm1::refreshLineStatus() {
    QString text;
    QStringList forms;
    if (const auto& line = watch_->line()) {
        const diagnostics::LineTap& tap = watch_->tap();
        const diagnostics::LineCounters& c = tap.counters();
        // A network line's device server or gateway keeps its own line settings.
        const QString settings = line->network
                                     ? QStringLiteral("line settings ignored (network line)")
                                     : QStringLiteral("%1 %2N1").arg(line->baud).arg(line->dataBits);
        const QString com = QString::fromStdString(line->comName);
        text = QStringLiteral(
                   "%1 → %2 · %3   requests %4 · good %5 · timeouts %6 · bad CRC %7 · bad header %8 · "
                   "exceptions %9")
                   .arg(com, QString::fromStdString(line->device), settings)
                   .arg(c.requests)
                   .arg(c.good)
                   .arg(c.timeouts)
                   .arg(c.badCrc)
                   .arg(c.badHeader)
                   .arg(c.exceptions);
        // Shorter forms for a narrow bar: the same counters in fewer words, then the good replies and
        // the sum of the failures.
        QString brief =
            QStringLiteral("%1 · %2   req %3 · good %4 · timeouts %5 · CRC %6 · header %7 · exc %8")
                .arg(com, line->network ? QStringLiteral("network") : settings)
                .arg(c.requests)
                .arg(c.good)
                .arg(c.timeouts)
                .arg(c.badCrc)
                .arg(c.badHeader)
                .arg(c.exceptions);
        QString least = QStringLiteral("%1 · good %2/%3 · failed %4")
                            .arg(com)
                            .arg(c.good)
                            .arg(c.requests)
                            .arg(c.timeouts + c.badCrc + c.badHeader + c.exceptions);
        if (const auto last = tap.lastRoundTripMs()) {
            text += QStringLiteral("   round trip %1 ms, median %2 ms")
                        .arg(Ms(*last), Ms(*tap.medianRoundTripMs()));
            brief += QStringLiteral("   %1 ms (median %2)").arg(Ms(*last), Ms(*tap.medianRoundTripMs()));
            least += QStringLiteral(" · %1 ms").arg(Ms(*last));
        }
        if (!watch_->lineNote().empty()) {
            text += QStringLiteral("   ") + QString::fromStdString(watch_->lineNote());
            brief += QStringLiteral("   ") + QString::fromStdString(watch_->lineNote());
        }
        forms << text << brief << least;
    } else if (serialPort_->isOpening()) {
        text = QStringLiteral("connecting …");
    } else if (const auto& failure = watch_->failure();
               failure && failure->cause != diagnostics::OpenFailureCause::NoPortChosen) {
        text = QString::fromStdString(failure->summary);
    } else {
        // The first steps, also after an Open with no port chosen.
        text = QString::fromStdString((failure ? failure->summary + ". " : std::string()) +
                                      realtime::LiveNotice::firstSteps());
    }
    if (forms.isEmpty()) {
        forms << text;
    }
    lineStatus_->setForms(forms);
    refreshAlarmSummary();
}

// The alarm lamps of the RealTimeData page in words, so that they do not speak by colour alone:
// "2 alarms: DoorOpen, HighPressure", by name in alphabetical order, while that page is on show.
void TForm1::refreshAlarmSummary() {
    QStringList lit;
    if (realTimeSheet_ != nullptr && data_->currentWidget() == realTimeSheet_) {
        for (const auto& [lamp, name] : alarmLamps_) {
            if (lamp->Active()) {
                lit << name;
            }
        }
    }
    lit.sort();
    QStringList forms;
    if (!lit.isEmpty()) {
        const QString count =
            lit.size() == 1 ? QStringLiteral("1 alarm") : QStringLiteral("%1 alarms").arg(lit.size());
        forms << QStringLiteral("%1: %2").arg(count, lit.join(QStringLiteral(", "))) << count;
    }
    alarmSummary_->setForms(forms);
    alarmSummary_->setVisible(!forms.isEmpty());
}

void TForm1::showLineMonitor() {
    Raise<LineMonitor>(monitor_, [this] { return new LineMonitor(watch_->tap(), this); });
}

void TForm1::showPorts() {
    Raise<PortsWindow>(ports_, [this] { return new PortsWindow(this); });
}

void TForm1::showFindUnits() {
    Raise<FindUnitsWindow>(findUnits_, [this] {
        FindUnitsWindow::Hooks hooks;
        hooks.line = [this] { return watch_->searchLine(); };
        hooks.idle = [this] {
            const auto& s = engine_->state;
            return serialPort_->isOpen() && s.WritePending == 0 && s.ControlCommand == 0;
        };
        hooks.baud = [this] { return watch_->line() ? watch_->line()->baud : 0; };
        // Through the form, which knows a resting engine timer: the resume starts it at the engine's
        // own interval, never at the long wait of a rest.
        hooks.pause = [this] { form_->setTimerEnabled(ui::TimerId::Timer2, false); };
        hooks.resume = [this](int baud) {
            if (watch_->searchLine() != nullptr) {
                watch_->searchLine()->setBaudRate(baud);
                watch_->searchLine()->purgeInput();
            }
            // The request that was under way when the search began goes out again.
            engine_->state.RequestDue = 1;
            if (serialPort_->isOpen()) {
                form_->setTimerEnabled(ui::TimerId::Timer2, true);
            }
        };
        hooks.choose = [this](int address, int baud) {
            form_->edit("Edit17").setText(std::to_string(address));
            engine_->state.SlaveAddress = static_cast<std::uint8_t>(address);
            if (watch_->searchLine() != nullptr && watch_->searchLine()->setBaudRate(baud)) {
                form_->combo("baudrate").setText(std::to_string(baud));
                watch_->noteBaud(baud);
            }
        };
        return new FindUnitsWindow(std::move(hooks), this);
    });
}

namespace {

// The manual's section for each window, and for each page of the main window.
struct HelpSection {
    const char* window; // object name of the window or page in front
    const char* anchor;
};
const HelpSection kHelpSections[] = {
    {"Configuration", "configuration-page"},
    {"TabSheet2", "realtime-page"},
    {"TabSheet3", "factory-page"},
    {"LineMonitor", "line-monitor"},
    {"AlarmLogWindow", "alarm-log"},
    {"TrendsWindow", "trends"},
    {"PortsWindow", "ports"},
    {"FindUnitsWindow", "find-units"},
};

QString HelpAnchor(const QWidget* front, const QTabWidget* pages) {
    QString name = front != nullptr ? front->objectName() : QString();
    if (name == QLatin1String("Form1") && pages != nullptr && pages->currentWidget() != nullptr) {
        name = pages->currentWidget()->objectName();
    }
    for (const HelpSection& s : kHelpSections) {
        if (name == QLatin1String(s.window)) {
            return QLatin1String(s.anchor);
        }
    }
    return QStringLiteral("first-steps");
}

} // namespace

void TForm1::showHelp() {
    // The window in front when F1 was pressed decides the section.
    const QString anchor = HelpAnchor(QApplication::activeWindow(), data_);
    Raise<QWidget>(help_, [this] {
        auto* w = new QWidget(this, Qt::Window);
        w->setObjectName(QStringLiteral("HelpWindow"));
        w->setWindowTitle(QStringLiteral("Kelvane manual"));
        auto* browser = new QTextBrowser(w);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        browser->setOpenExternalLinks(true);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        w->resize(720, 640);
        KeepOnScreen(w);
        return w;
    });
    if (auto* browser = help_->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"))) {
        browser->setSource(QUrl(QStringLiteral("qrc:/manual/index.html#") + anchor));
    }
}

QString TForm1::helpSource() const {
    const auto* browser = help_ ? help_->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser")) : nullptr;
    return browser != nullptr ? browser->source().toString() : QString();
}

void TForm1::showAbout() {
    const QString text =
        QStringLiteral(
            "<b>Kelvane %1</b><br>Service and monitoring tool for the controller of a DC-powered "
            "cabinet air conditioner.<br><br>Qt %2 (LGPL-3.0), Qt Serial Port %2 (LGPL-3.0), Qt Charts %2 "
            "(GPL-3.0), %3 (Apache-2.0).<br>The simulated controller uses libmodbus "
            "(LGPL-2.1-or-later).<br><br>"
            "Kelvane is free software: you can redistribute it and/or modify it under the terms of the "
            "GNU General Public License, version 3 or (at your option) any later version "
            "(GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY.")
            .arg(QStringLiteral(KELVANE_VERSION_TEXT), QString::fromLatin1(qVersion()),
                 QStringLiteral(OPENSSL_VERSION_TEXT));
    QMessageBox::about(this, QStringLiteral("About Kelvane"), text);
}

} // namespace kelvane::shell
