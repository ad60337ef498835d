#include "shell/main_window.h"

#include "diagnostics/line_tap.h"
#include "shell/fonts.h"
#include "shell/line_watch.h"
#include "shell/pages.h"
#include "shell/remembered_line.h"
#include "shell/widgets/led_switch.h"
#include "shell/windows/config_files.h"
#include "shell/windows/config_help.h"
#include "shell/windows/recording_session.h"
#include "views/configuration/configuration_view.h"
#include "views/configuration/qt_device_opener.h"
#include "views/fancurve/fancurve_view.h"
#include "views/realtime/realtime_view.h"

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

constexpr int kDeclarationTab = 2;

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
    }
    data_ = client->findChild<QTabWidget*>(QStringLiteral("Data"));
    data_->setCurrentIndex(0);
    data_->setTabVisible(kDeclarationTab, false);

    for (std::size_t i = 0; i < std::size(kTimers); ++i) {
        timers_[i] = new QTimer(this);
        timers_[i]->setObjectName(QLatin1String(kTimers[i].name));
        timers_[i]->setInterval(kTimers[i].intervalMs);
        timers_[i]->setTimerType(kTimers[i].type);
    }
    form_ = std::make_unique<QtForm>(
        this, data_, std::array<QTimer*, 5>{timers_[0], timers_[1], timers_[2], timers_[3], timers_[4]});
    form_->setFitScreen(!options_.classic);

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
    observed_ = std::make_unique<diagnostics::ObservedOwners>(
        link::TransactionEngine::Owners{&configuration_->owner(), &realtime_->commandOwner(),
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
        realtime_->setObserver(recording_.get());
    }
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

void TForm1::Button1Click() {
    const bool wasOpen = serialPort_->isOpen();
    serialPort_->Button1Click();
    if (recording_ && wasOpen && !serialPort_->isOpen()) {
        recording_->stopRecording(); // Close ends a recording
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
    configuration_->SetClick();
}
void TForm1::Button3Click() {
    configuration_->Button3Click();
}
void TForm1::Button4Click() {
    configuration_->Button4Click();
}
void TForm1::Button5Click() {
    configuration_->Button5Click();
}
void TForm1::Button6Click() {
    realtime_->Button6Click();
}
void TForm1::Button7Click() {
    configuration_->Button7Click();
}
void TForm1::Button8Click() {
    configuration_->Button8Click();
}
void TForm1::Button9Click() {
    configuration_->Button9Click();
}
void TForm1::Button10Click() {
    configuration_->Button10Click();
}
void TForm1::Button11Click() {
    configuration_->Button11Click();
}
void TForm1::Button12Click() {
    configuration_->Button12Click();
}
void TForm1::Button13Click() {
    configuration_->Button13Click();
}
void TForm1::Button14Click() {
    configuration_->Button14Click();
}
void TForm1::Button15Click() {
    configuration_->Button15Click();
}
void TForm1::Button16Click() {
    fanCurve_->Button16Click();
}
void TForm1::Button17Click() {
    fanCurve_->Button17Click();
}
void TForm1::Button18Click() {
    configuration_->Button18Click();
}
void TForm1::Button19Click() {
    configuration_->Button19Click();
}
void TForm1::Button20Click() {
    configuration_->Button20Click();
}
void TForm1::Button21Click() {
    configuration_->Button21Click();
}
void TForm1::Button22Click() {
    configuration_->Button22Click();
}
void TForm1::Button23Click() {
    configuration_->Button23Click();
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
