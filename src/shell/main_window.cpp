#include "shell/main_window.h"

#include "configfiles/wall_clock.h"
#include "device/parameters.h"
#include "diagnostics/line_tap.h"
#include "report/read_watch.h"
#include "shell/fonts.h"
#include "shell/line_watch.h"
#include "shell/live_notice_bar.h"
#include "shell/pages.h"
#include "shell/remembered_line.h"
#include "shell/wheel_focus.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/windows/config_files.h"
#include "shell/windows/config_help.h"
#include "shell/windows/recording_session.h"
#include "shell/windows/service_report.h"
#include "views/configuration/configuration_view.h"
#include "views/configuration/qt_device_opener.h"
#include "views/configuration/safe_writes.h"
#include "views/fancurve/fancurve_view.h"
#include "views/realtime/realtime_view.h"

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace kelvane::shell {

namespace {

using Handler = void (TForm1::*)();

// Which handler each control's click calls.
struct ClickWire {
    const char* control;
    Handler handler;
};

const ClickWire kClicks[] = {
    {"Button1", &TForm1::Button1Click},
    {"Button2", &TForm1::Button2Click},
    {"Set", &TForm1::SetClick},
    {"Button3", &TForm1::Button3Click},
    {"Button4", &TForm1::Button4Click},
    {"Button5", &TForm1::Button5Click},
    {"Button6", &TForm1::Button6Click},
    {"Button7", &TForm1::Button7Click},
    {"Button8", &TForm1::Button8Click},
    {"Button9", &TForm1::Button9Click},
    {"Button10", &TForm1::Button10Click},
    {"Button11", &TForm1::Button11Click},
    {"Button12", &TForm1::Button12Click},
    {"Button13", &TForm1::Button13Click},
    {"Button14", &TForm1::Button14Click},
    {"Button15", &TForm1::Button15Click},
    {"Button16", &TForm1::Button16Click},
    {"Button17", &TForm1::Button17Click},
    {"Button18", &TForm1::Button18Click},
    {"Button19", &TForm1::Button19Click},
    {"Button20", &TForm1::Button20Click},
    {"Button21", &TForm1::Button21Click},
    {"Button22", &TForm1::Button22Click},
    {"Button23", &TForm1::Button23Click},
    {"iSwitchLed1", &TForm1::iSwitchLed1Click},
    {"iSwitchLed2", &TForm1::iSwitchLed2Click},
    {"iSwitchLed3", &TForm1::iSwitchLed3Click},
};

// The five timers, all running from creation. Timer2 paces the engine in steps of 10 and 50 ms,
// so it is a precise timer.
struct TimerWire {
    const char* name;
    int intervalMs;
    Qt::TimerType type;
    Handler handler;
};

const TimerWire kTimers[] = {
    {"Timer1", 200, Qt::CoarseTimer, &TForm1::Timer1Timer},
    {"Timer2", 10, Qt::PreciseTimer, &TForm1::Timer2Timer},
    {"Timer3", 200, Qt::CoarseTimer, &TForm1::Timer3Timer},
    {"Timer4", 1000, Qt::CoarseTimer, &TForm1::Timer4Timer},
    {"Timer5", 1000, Qt::CoarseTimer, &TForm1::Timer5Timer},
};

// How often a serial device that went away while the port is open is looked for again.
constexpr int kDeviceWatchMs = 1000;

void EndProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

TForm1::TForm1(Seams seams, WindowOptions options) : seams_(std::move(seams)), options_(options) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Kelvane V20A"));
    setFont(BaseFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 220, 192));
    setPalette(pal);
    setGeometry(354, 84, 872, 661);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("client"));
    client_ = client;
    if (options_.classic) {
        setCentralWidget(client);
    } else {
        // On a screen too small for the designed size the pages scroll; where it fits, the scroll
        // area shows all of them and no scroll bar.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("PageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(client);
        scroll->viewport()->setAutoFillBackground(false);
        setCentralWidget(scroll);
    }
    BuildWindow(client);
    if (!options_.classic) {
        // The scroll area never shrinks the pages below their designed size.
        const QRect content = client->childrenRect();
        client->setMinimumSize(content.right() + 1, content.bottom() + 1);
        KeepOnScreen(this);
        WheelOnlyWithFocus(client); // the wheel scrolls the pages, never a list passed over
    }
    data_ = client->findChild<QTabWidget*>(QStringLiteral("Data"));
    data_->setCurrentIndex(0);

    for (std::size_t i = 0; i < std::size(kTimers); ++i) {
        timers_[i] = new QTimer(this);
        timers_[i]->setObjectName(QLatin1String(kTimers[i].name));
        timers_[i]->setInterval(kTimers[i].intervalMs);
        timers_[i]->setTimerType(kTimers[i].type);
    }
    form_ = std::make_unique<QtForm>(
        this, data_, std::array<QTimer*, 5>{timers_[0], timers_[1], timers_[2], timers_[3], timers_[4]});
    form_->setFitScreen(!options_.classic);
    // The Declaration page never shows: it is never among the pages of the page control. FactoryData
    // joins them only when the vendor-code gate opens it, not even for the moment before the gate's
    // first tick.
    form_->setTabVisible(ui::Page::Declaration, false);
    form_->setTabVisible(ui::Page::FactoryData, false);

    boxes_ = seams_.boxes != nullptr ? seams_.boxes : &qtBoxes_;
    if (seams_.opener == nullptr) {
        ownOpener_ = std::make_unique<configuration::QtDeviceOpener>();
        seams_.opener = ownOpener_.get();
    }
    // Every device opened passes the line watch, which lets the monitor and the counters listen.
    watch_ = std::make_unique<LineWatch>(*seams_.opener);
    if (seams_.codes == nullptr) {
        ownCodes_ = factory::LoadAccessCodes();
        seams_.codes = ownCodes_.get();
    }
    if (!seams_.exitProcess) {
        seams_.exitProcess = EndProcess;
    }

    host_ = std::make_unique<ui::FormEngineHost>(*form_);
    engine_ = std::make_unique<link::TransactionEngine>(*host_);
    realtime_ = std::make_unique<realtime::RealTimeView>(*form_, *boxes_, *engine_, live_);
    configuration_ = std::make_unique<configuration::ConfigurationView>(*form_, *boxes_, *engine_);
    serialPort_ = std::make_unique<configuration::SerialPortGroup>(*form_, *boxes_, *engine_, *watch_);
    factory_ = std::make_unique<factory::FactoryView>(*form_, live_, realtime_->LampPhase, *seams_.codes,
                                                      engine_->state);
    fanCurve_ = std::make_unique<fancurve::FanCurveView>(*form_, *boxes_, *engine_);
    // The framed window keeps the unit's reads for the service report; the classic one has none.
    link::TransactionOwner* configurationOwner = &configuration_->owner();
    if (!options_.classic) {
        readWatch_ = std::make_unique<report::ReadWatch>(*configurationOwner, *engine_, configfiles::WallNow);
        configurationOwner = readWatch_.get();
    }
    observed_ = std::make_unique<diagnostics::ObservedOwners>(
        link::TransactionEngine::Owners{configurationOwner, &realtime_->commandOwner(),
                                        &realtime_->pollOwner(), &fanCurve_->owner()},
        watch_->tap());
    engine_->setOwners(observed_->owners());
    // Timer2 rests while its ticks would change nothing (the Configuration page with nothing to
    // write): the window then wakes only for the timers that have work.
    form_->setEngineRest([this] { return engine_->atRest(host_->pageOnShow()); },
                         [this] { return engine_->port().arrivalDescriptor(); });

    wire();
    if (options_.rememberLine && !options_.classic) {
        // The line of the last successful Open is chosen again; each successful Open is remembered.
        if (const auto choice = RememberedLine()) {
            ChooseLine(*form_, engine_->state, *choice);
        }
        watch_->setLineUp(
            [this](const LineWatch::Line& line) { RememberLine(line, engine_->state.SlaveAddress); });
    }
    AddConfigurationHelp(*this);
    buildFrame();
    AddConfigurationFileActions(*this);
    if (!options_.classic) {
        recording_ = std::make_unique<RecordingSession>(*this);
        // The pages with live values say when they are not current, and dim what they show.
        // RealTimeData: between the Control group and the Alarm group, over captions and the first
        // row of displays; FactoryData: above its groups.
        liveNotice_ = new LiveNoticeBar(
            {{findChild<QWidget*>(QStringLiteral("TabSheet2")), 242},
             {findChild<QWidget*>(QStringLiteral("TabSheet3")), 3}},
            [this] {
                return realtime::LineState{serialPort_->isOpen(), serialPort_->isOpening(),
                                           engine_->state.LinkAliveCount > 0, engine_->state.SlaveAddress};
            },
            this);
        showFixedLineSettings();
        liveNotice_->setNext(recording_.get());
        realtime_->setObserver(liveNotice_);
        // On a page that polls nothing the link bar tells nothing of the link: grey, saying why,
        // rather than red as if the unit had gone.
        if (auto* linkBar = findChild<widgets::LedBar*>(QStringLiteral("iLedBar1"))) {
            const auto showPolling = [this, linkBar] {
                const ui::Page page = form_->activePage();
                const bool polled = page == ui::Page::RealTimeData || page == ui::Page::FactoryData;
                linkBar->setIdle(!polled,
                                 QStringLiteral("Not polling: nothing is asked of the unit on this page. "
                                                "The bar shows the link again on RealTimeData."));
            };
            connect(data_, &QTabWidget::currentChanged, this, showPolling);
            showPolling();
        }
        serialPort_->setCauseInText(true);
        // Nothing the technician has not seen is written to the unit.
        qtQuestions_ = std::make_unique<QtQuestions>(this, *boxes_);
        qtProgress_ = std::make_unique<QtProgress>(this);
        safeWrites_ = std::make_unique<configuration::SafeWrites>(
            *configuration_, seams_.questions ? *seams_.questions : *qtQuestions_,
            seams_.progress ? *seams_.progress : *qtProgress_, *boxes_, [](const device::RegisterRow& row) {
                const std::string caption = FieldCaption(std::string(row.control));
                return caption.empty() ? configuration::FieldName(row) : caption;
            });
        serviceReport_ = std::make_unique<ServiceReport>(*this, *readWatch_);
    }
    watchTyping();
    for (QTimer* t : timers_) {
        if (t != timer(2)) {
            t->start();
        }
    }
    form_->setTimerEnabled(ui::TimerId::Timer2, true);

    deviceWatch_ = new QTimer(this);
    deviceWatch_->setObjectName(QStringLiteral("DeviceWatch"));
    deviceWatch_->setInterval(kDeviceWatchMs);
    deviceWatch_->setTimerType(Qt::CoarseTimer);
    connect(deviceWatch_, &QTimer::timeout, this, &TForm1::DeviceWatchTimer);
    deviceWatch_->start();
}

TForm1::~TForm1() {
    for (QTimer* t : timers_) {
        t->stop();
    }
    if (recording_) {
        realtime_->setObserver(nullptr);
        recording_.reset(); // a recording under way ends with its files complete
    }
    deviceWatch_->stop();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!options_.classic) {
        KeepOnScreen(this); // never larger than the screen it opens on
    }
}

QTimer* TForm1::timer(int n) const {
    return n >= 1 && n <= 5 ? timers_[n - 1] : nullptr;
}

// Every handler runs inside the guard that turns a conversion error into the default error report.
void TForm1::wire() {
    // The call is made once here, so a tick allocates nothing.
    auto guarded = [this](Handler h) {
        return
            [this, call = std::function<void()>([this, h] { (this->*h)(); })] { ui::Guarded(*boxes_, call); };
    };
    for (const ClickWire& w : kClicks) {
        QWidget* control = findChild<QWidget*>(QLatin1String(w.control));
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            connect(button, &QPushButton::clicked, this, guarded(w.handler));
        } else if (auto* ledSwitch = qobject_cast<widgets::LedSwitch*>(control)) {
            connect(ledSwitch, &widgets::LedSwitch::clicked, this, guarded(w.handler));
        } else {
            qFatal("No clickable control named %s", w.control);
        }
    }
    for (std::size_t i = 0; i < std::size(kTimers); ++i) {
        connect(timers_[i], &QTimer::timeout, this, guarded(kTimers[i].handler));
    }
}

// Typing into a field, or choosing in a list, makes the field's value the technician's own.
void TForm1::watchTyping() {
    for (const device::RegisterRow& row : device::RegisterMap()) {
        if (row.control.empty()) {
            continue;
        }
        const QString name =
            QString::fromUtf8(row.control.data(), static_cast<qsizetype>(row.control.size()));
        const std::string control(row.control);
        if (auto* edit = findChild<QLineEdit*>(name)) {
            connect(edit, &QLineEdit::textEdited, this,
                    [this, control] { configuration_->fieldTyped(control); });
        } else if (auto* combo = findChild<QComboBox*>(name)) {
            connect(combo, &QComboBox::activated, this,
                    [this, control] { configuration_->fieldTyped(control); });
        }
    }
}

void TForm1::groupSet(std::uint8_t kind, void (configuration::ConfigurationView::*set)()) {
    if (safeWrites_) {
        safeWrites_->setClick(kind, [this, set] { (configuration_.get()->*set)(); });
    } else {
        (configuration_.get()->*set)();
    }
}

void TForm1::Button1Click() {
    const bool wasOpen = serialPort_->isOpen();
    serialPort_->Button1Click();
    if (recording_ && wasOpen && !serialPort_->isOpen()) {
        recording_->stopRecording(); // Close ends a recording
    }
    if (liveNotice_ != nullptr) {
        liveNotice_->refresh();
    }
    if (!options_.classic) {
        showFixedLineSettings();
    }
}

// The line always opens without parity and with one stop bit, whatever those lists say: the framed
// window offers no choice that would do nothing, and says why.
void TForm1::showFixedLineSettings() {
    for (const char* name : {"parity", "stopbits"}) {
        if (auto* combo = findChild<QComboBox*>(QString::fromLatin1(name))) {
            combo->setEnabled(false);
            combo->setToolTip(QStringLiteral("Fixed: the controller's line is always 8 data bits, no "
                                             "parity, one stop bit"));
        }
    }
}

// "Stop Systerm": release the port if it is open and end the process at once, without closing
// the window first.
void TForm1::Button2Click() {
    if (recording_) {
        recording_->stopRecording(); // what was handed over reaches the disk before the process ends
    }
    serialPort_->closeIfOpen();
    seams_.exitProcess(0);
}

void TForm1::SetClick() {
    groupSet(0, &configuration::ConfigurationView::SetClick);
}
void TForm1::Button3Click() {
    groupSet(11, &configuration::ConfigurationView::Button3Click);
}
void TForm1::Button4Click() {
    groupSet(9, &configuration::ConfigurationView::Button4Click);
}
void TForm1::Button5Click() {
    configuration_->Button5Click();
}
void TForm1::Button6Click() {
    realtime_->Button6Click();
}
void TForm1::Button7Click() {
    groupSet(12, &configuration::ConfigurationView::Button7Click);
}
void TForm1::Button8Click() {
    configuration_->Button8Click();
}
void TForm1::Button9Click() {
    groupSet(5, &configuration::ConfigurationView::Button9Click);
}
void TForm1::Button10Click() {
    groupSet(1, &configuration::ConfigurationView::Button10Click);
}
void TForm1::Button11Click() {
    groupSet(2, &configuration::ConfigurationView::Button11Click);
}
void TForm1::Button12Click() {
    configuration_->Button12Click();
}
void TForm1::Button13Click() {
    if (safeWrites_) {
        safeWrites_->allSetClick();
    } else {
        configuration_->Button13Click();
    }
}
void TForm1::Button14Click() {
    groupSet(4, &configuration::ConfigurationView::Button14Click);
}
void TForm1::Button15Click() {
    groupSet(3, &configuration::ConfigurationView::Button15Click);
}
void TForm1::Button16Click() {
    fanCurve_->Button16Click();
}
void TForm1::Button17Click() {
    fanCurve_->Button17Click();
}
void TForm1::Button18Click() {
    groupSet(10, &configuration::ConfigurationView::Button18Click);
}
void TForm1::Button19Click() {
    groupSet(6, &configuration::ConfigurationView::Button19Click);
}
void TForm1::Button20Click() {
    groupSet(7, &configuration::ConfigurationView::Button20Click);
}
void TForm1::Button21Click() {
    groupSet(8, &configuration::ConfigurationView::Button21Click);
}
void TForm1::Button22Click() {
    groupSet(13, &configuration::ConfigurationView::Button22Click);
}
void TForm1::Button23Click() {
    groupSet(16, &configuration::ConfigurationView::Button23Click);
}
void TForm1::iSwitchLed1Click() {
    realtime_->iSwitchLed1Click();
}
void TForm1::iSwitchLed2Click() {
    realtime_->iSwitchLed2Click();
}
void TForm1::iSwitchLed3Click() {
    realtime_->iSwitchLed3Click();
}

// The supervision tick: the vendor-code gate first, then clock, window size, link bar and lamps.
void TForm1::Timer1Timer() {
    factory_->VendorGate();
    realtime_->Supervise();
}
void TForm1::Timer2Timer() {
    form_->engineTickBegins();
    engine_->Timer2Timer();
    form_->engineTickEnds();
}
void TForm1::Timer3Timer() {
    realtime_->Timer3Timer();
}
void TForm1::Timer4Timer() {
    realtime_->Timer4Timer();
}
void TForm1::Timer5Timer() {
    factory_->Timer5Timer();
}
void TForm1::DeviceWatchTimer() {
    serialPort_->lookForLostDevice();
}

} // namespace kelvane::shell
