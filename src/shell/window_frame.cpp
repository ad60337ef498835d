// The frame around the page control: the menu bar, the status bar with the line's state, and the
// windows the menus open.
#include "diagnostics/line_tap.h"
#include "shell/line_watch.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "shell/windows/find_units.h"
#include "shell/windows/line_monitor.h"
#include "shell/windows/ports.h"
#include "views/configuration/serial_port_group.h"
#include "views/realtime/live_notice.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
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
        connect(a, &QAction::triggered, this, item.handler);
        menu(QLatin1String(item.menu))->addAction(a);
        addAction(a);
    }

    lineStatus_ = new StatusLine(this);
    lineStatus_->setObjectName(QStringLiteral("LineStatus"));
    statusBar()->addWidget(lineStatus_, 1);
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

QString TForm1::lineStatusText() const {
    return lineStatus_ != nullptr ? lineStatus_->text() : QString();
}

// The line's state: while open, the device and its settings, the counters since Open and the round
// trips; while closed, why the last open failed, or nothing.
void TForm1::refreshLineStatus() {
    QString text;
    if (const auto& line = watch_->line()) {
        const diagnostics::LineTap& tap = watch_->tap();
        const diagnostics::LineCounters& c = tap.counters();
        // A network line's device server or gateway keeps its own line settings.
        const QString settings = line->network
                                     ? QStringLiteral("line settings ignored (network line)")
                                     : QStringLiteral("%1 %2N1").arg(line->baud).arg(line->dataBits);
        text = QStringLiteral(
                   "%1 → %2 · %3   requests %4 · good %5 · timeouts %6 · bad CRC %7 · bad header %8 · "
                   "exceptions %9")
                   .arg(QString::fromStdString(line->comName), QString::fromStdString(line->device), settings)
                   .arg(c.requests)
                   .arg(c.good)
                   .arg(c.timeouts)
                   .arg(c.badCrc)
                   .arg(c.badHeader)
                   .arg(c.exceptions);
        if (const auto last = tap.lastRoundTripMs()) {
            text += QStringLiteral("   round trip %1 ms, median %2 ms")
                        .arg(Ms(*last), Ms(*tap.medianRoundTripMs()));
        }
        if (!watch_->lineNote().empty()) {
            text += QStringLiteral("   ") + QString::fromStdString(watch_->lineNote());
        }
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
    if (lineStatus_->text() != text) {
        lineStatus_->setText(text);
    }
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

void TForm1::showHelp() {
    Raise<QWidget>(help_, [this] {
        auto* w = new QWidget(this, Qt::Window);
        w->setObjectName(QStringLiteral("HelpWindow"));
        w->setWindowTitle(QStringLiteral("Kelvane help"));
        auto* browser = new QTextBrowser(w);
        QFile readme(QStringLiteral(":/help/README.md"));
        if (readme.open(QIODevice::ReadOnly)) {
            browser->setMarkdown(QString::fromUtf8(readme.readAll()));
        }
        auto* layout = new QVBoxLayout(w);
        layout->addWidget(browser);
        w->resize(760, 600);
        return w;
    });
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
