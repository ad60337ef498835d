#pragma once
// The main window TForm1 ("Form1"): the page control with its four pages, the link bar and clock
// over the tab row, the five timers, and every event handler. The window owns the whole system:
// engine, live values and the four views, created with it and wired to its controls and timers.
//
// Running the whole application in-process (end-to-end tests):
//     QApplication app(argc, argv);                 // or the test program's own
//     kelvane::shell::PrepareApplication();         // shell/app.h: style, fonts
//     kelvane::shell::TForm1 window(seams);          // everything built, all five timers running
//     window.showMaximized();
//     window.form().edit("Edit12").setText("1500"); // controls by component name (ui::Form)
//     QTest::mouseClick(window.widget<QPushButton>("Set"), Qt::LeftButton);
//     window.engine().state, window.live(), window.boxes().openBoxes() ...
// Seams replace the message boxes, the serial devices, the access codes and the process exit;
// a default-constructed Seams gives the real ones.
//
// Above the page control sits a menu bar (File, View, Tools, Help) and below it a status bar with
// the line's state; the held window size grows by their heights. WindowOptions::classic hides both
// and gives the window exactly as it always was; the menus' shortcuts work either way. New work
// adds its file actions with addFileAction() (they go above Quit) and its windows under View or
// Tools through menu().
//
// The framed window never opens larger than its screen's available area: where the held size does
// not fit, it is not held, the pages scroll, and the technician may resize and maximise the window.
#include "device/live_values.h"
#include "link/engine.h"
#include "shell/message_boxes.h"
#include "shell/qt_form.h"
#include "views/common/form_engine_host.h"
#include "views/configuration/serial_port_group.h"
#include "views/factory/factory_view.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class QTimer;

namespace kelvane::widgets {
class RoundLamp;
}

namespace kelvane::diagnostics {
class LineTap;
struct ObservedOwners;
} // namespace kelvane::diagnostics

namespace kelvane::report {
class ReadWatch;
}

namespace kelvane::realtime {
class RealTimeView;
}
namespace kelvane::configuration {
class ConfigurationView;
class SafeWrites;
} // namespace kelvane::configuration
namespace kelvane::fancurve {
class FanCurveView;
}

namespace kelvane::shell {

struct Seams {
    ui::MessageBoxes* boxes = nullptr;             // default: the window's QtMessageBoxes
    configuration::DeviceOpener* opener = nullptr; // default: the real serial devices
    const factory::AccessCodes* codes = nullptr;   // default: LoadAccessCodes()
    std::function<void(int)> exitProcess;          // default: end the process at once
    ui::Questions* questions = nullptr;            // default: message boxes with those buttons
    ui::Progress* progress = nullptr;              // default: a progress box over the window
};

struct WindowOptions {
    bool classic = false; // no menu bar, no status bar: the window exactly as it always was
    // The port, baud rate and Comm Address of the last successful Open are chosen at the start and
    // each successful Open is remembered (shell/remembered_line.h); the program's framed window
    // does, the classic one never.
    bool rememberLine = false;
};

class LineWatch;
class LiveNoticeBar;
class StatusLine;
class LineMonitor;
class RecordingSession;
class ServiceReport;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(Seams seams = {}, WindowOptions options = {});
    ~TForm1() override;

    // The menus by title ("File", "View", "Tools", "Help").
    QMenu* menu(const QString& title) const;
    // Puts a file action (open, save, record ...) in the File menu above Quit, and makes its shortcut
    // work with the menu bar hidden too.
    void addFileAction(QAction* action);
    // The status bar's line text (empty in the classic window).
    QString lineStatusText() const;
    // The alarm summary beside it while the RealTimeData page shows ("2 alarms: DoorOpen, HighPressure");
    // empty when no alarm lamp is lit, on other pages, and in the classic window.
    QString alarmSummaryText() const;
    diagnostics::LineTap& lineTap();
    LineWatch& lineWatch() { return *watch_; }
    bool classic() const { return options_.classic; }
    // The recording, alarm log and trends of this session; nullptr in the classic window.
    RecordingSession* recording() { return recording_.get(); }
    // The bar over the pages with live values while they are not current; nullptr in the classic
    // window.
    LiveNoticeBar* liveNotice() { return liveNotice_; }
    // File → Service Report… and the reads of the unit it keeps; nullptr in the classic window.
    ServiceReport* serviceReport() { return serviceReport_.get(); }

    ui::Form& form() { return *form_; }
    ui::MessageBoxes& messageBoxes() { return *boxes_; }
    QtMessageBoxes& boxes() { return qtBoxes_; } // the real boxes (unused when a seam replaces them)
    link::TransactionEngine& engine() { return *engine_; }
    // The page whose exchanges the engine serves (the service report borrows the Configuration
    // page's for a read while another page is on show).
    ui::FormEngineHost& engineHost() { return *host_; }
    device::LiveValues& live() { return live_; }
    realtime::RealTimeView& realtime() { return *realtime_; }
    configuration::ConfigurationView& configuration() { return *configuration_; }
    configuration::SerialPortGroup& serialPort() { return *serialPort_; }
    factory::FactoryView& factory() { return *factory_; }
    fancurve::FanCurveView& fanCurve() { return *fanCurve_; }
    QTabWidget* data() const { return data_; }
    // The area that holds the page control, the link bar and the clock: the window's central widget
    // in the classic window, inside the scroll area of the pages in the framed one.
    QWidget* client() const { return client_; }
    QTimer* timer(int n) const;                          // Timer1 ... Timer5
    QTimer* deviceWatch() const { return deviceWatch_; } // once a second: a vanished device is looked for

    // A control or element by component name; nullptr when there is none of that type.
    template <class W> W* widget(const char* name) const { return findChild<W*>(QLatin1String(name)); }

    // Handlers, named after their control and event.
    void Button1Click();
    void Button2Click();
    void SetClick();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();
    void iSwitchLed1Click();
    void iSwitchLed2Click();
    void iSwitchLed3Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Timer5Timer();
    void DeviceWatchTimer();

    // Menu actions.
    void showLineMonitor();
    void showPorts();
    void showFindUnits();
    // The manual, at the section of the window in front.
    void showHelp();
    // What the help window shows (its address, with the section), or nothing before it is opened.
    QString helpSource() const;
    void showAbout();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void wire();
    // A group's Set: in the framed window through the question about placeholders.
    void groupSet(std::uint8_t kind, void (configuration::ConfigurationView::*set)());
    void showFixedLineSettings();
    void watchTyping();
    void buildFrame();
    void refreshLineStatus();
    void refreshAlarmSummary();

    Seams seams_;
    WindowOptions options_;
    QTabWidget* data_ = nullptr;
    QWidget* client_ = nullptr;
    QTimer* timers_[5] = {};
    QTimer* deviceWatch_ = nullptr;
    std::unique_ptr<QtForm> form_;
    QtMessageBoxes qtBoxes_;
    ui::MessageBoxes* boxes_ = nullptr;
    std::unique_ptr<ui::FormEngineHost> host_;
    std::unique_ptr<link::TransactionEngine> engine_;
    device::LiveValues live_;
    std::unique_ptr<configuration::DeviceOpener> ownOpener_;
    std::unique_ptr<LineWatch> watch_; // wraps the opener; the serial port group opens through it
    std::unique_ptr<factory::AccessCodes> ownCodes_;
    std::unique_ptr<realtime::RealTimeView> realtime_;
    std::unique_ptr<configuration::ConfigurationView> configuration_;
    std::unique_ptr<configuration::SerialPortGroup> serialPort_;
    std::unique_ptr<factory::FactoryView> factory_;
    std::unique_ptr<fancurve::FanCurveView> fanCurve_;
    std::unique_ptr<diagnostics::ObservedOwners> observed_;
    std::unique_ptr<RecordingSession> recording_;
    std::unique_ptr<QtQuestions> qtQuestions_;
    std::unique_ptr<QtProgress> qtProgress_;
    std::unique_ptr<configuration::SafeWrites> safeWrites_; // nullptr in the classic window
    std::unique_ptr<report::ReadWatch> readWatch_;          // between the engine and the configuration owner
    std::unique_ptr<ServiceReport> serviceReport_;
    QAction* quit_ = nullptr;
    StatusLine* lineStatus_ = nullptr;
    LiveNoticeBar* liveNotice_ = nullptr;
    StatusLine* alarmSummary_ = nullptr;
    // The RealTimeData page and its alarm lamps with their names, found once when the frame is built.
    QWidget* realTimeSheet_ = nullptr;
    std::vector<std::pair<const widgets::RoundLamp*, QString>> alarmLamps_;
    QTimer* statusTimer_ = nullptr;
    QPointer<QWidget> monitor_, ports_, findUnits_, help_;
};

} // namespace kelvane::shell
