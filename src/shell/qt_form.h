#pragma once
// ui::Form over the real window: controls and display elements are found by their object names
// (the component names) under the window; asking for a name the window lacks, or for one of another
// kind, stops the program with the name, since that is a programming error.
#include "link/tick_schedule.h"
#include "views/common/ui.h"

#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class QSocketNotifier;
class QTabWidget;
class QTimer;
class QWidget;

namespace kelvane::shell {

class AdapterBase;

// Shrinks and moves a top-level window, frame included, into the available area of its screen; a
// maximised window is left alone.
void KeepOnScreen(QWidget* window);

class QtForm final : public ui::Form {
  public:
    // `window` holds every control; `data` is the page control; `timers` are Timer1 ... Timer5.
    QtForm(QWidget* window, QTabWidget* data, std::array<QTimer*, 5> timers);
    ~QtForm() override;

    ui::Edit& edit(std::string_view name) override;
    ui::ComboBox& combo(std::string_view name) override;
    ui::Button& button(std::string_view name) override;
    ui::Gauge& gauge(std::string_view name) override;
    ui::LedBar& ledBar(std::string_view name) override;
    ui::Odometer& odometer(std::string_view name) override;
    ui::Readout& readout(std::string_view name) override;
    ui::Lamp& lamp(std::string_view name) override;
    ui::LedSwitch& ledSwitch(std::string_view name) override;
    ui::RotarySwitch& rotary(std::string_view name) override;
    ui::SevenSegmentClock& clock(std::string_view name) override;
    ui::XYPlot& plot(std::string_view name) override;

    ui::Page activePage() const override;
    // A page with its tab hidden is taken out of the page control, so that no input can make it
    // current; shown again, it goes back to its place in the page order.
    void setTabVisible(ui::Page page, bool visible) override;
    bool isTabVisible(ui::Page page) const override;

    // Outer size, frame included, plus the heights of the main window's menu bar and status bar while
    // they show (so the page control keeps its size); a maximised window is restored first.
    //
    // With fitScreen on (the framed window), the size is held only where the window, frame
    // included, fits the available area of its screen; elsewhere the window is left as the
    // technician sized it (maximised, say), only kept within that area.
    void setWindowSize(int width, int height) override;
    void setFitScreen(bool on) { fitScreen_ = on; }
    void setTimerEnabled(ui::TimerId timer, bool on) override;
    bool isTimerEnabled(ui::TimerId timer) const override;
    void setTimerInterval(ui::TimerId timer, int ms) override;

    QTimer* timer(ui::TimerId timer) const;

    // Timer2 keeps the engine's schedule (link/tick_schedule.h): the window calls these around each
    // engine tick, and the end of the tick arms the timer for the next one, due the interval the
    // tick set after the time this one was due.
    void engineTickBegins() { inEngineTick_ = true; }
    void engineTickEnds();

    // Lets Timer2 rest while its ticks would change nothing. After a tick that leaves the engine at
    // rest (`atRest`, see link::TransactionEngine::atRest) and the window at the size the ticks hold,
    // the timer waits without end (it stays enabled). Each time the message loop wakes or is about
    // to wait, the window looks again: once the engine has work, the window's size has moved or the
    // port has changed (`arrivals`, see link::kNoArrivals), or when bytes arrive, the timer ticks
    // again at the next time due on the schedule it kept, as if it had ticked all along. A port
    // whose arrivals cannot be watched keeps the timer ticking.
    void setEngineRest(std::function<bool()> atRest, std::function<std::intptr_t()> arrivals);
    bool engineResting() const { return resting_; }

  private:
    QWidget* find(std::string_view name, const char* kind) const;
    template <class Adapter, class Widget> Adapter& adapt(std::string_view name, const char* kind);
    static std::size_t pageRow(ui::Page page);
    QWidget* page(ui::Page page) const;

    QPointer<QWidget> window_;
    QPointer<QTabWidget> data_;
    // The four pages in their order, with their tab captions, whether in the page control or not.
    std::array<QPointer<QWidget>, 4> pages_;
    std::array<QString, 4> captions_;
    std::array<QTimer*, 5> timers_;
    link::TickSchedule engineSchedule_;
    int engineInterval_ = 10; // the interval the engine set last
    bool inEngineTick_ = false;

    QSize heldClientSize(int width, int height) const;
    bool windowAtHeldSize() const;
    void restEngine();
    void endRest();
    void lookAtRestingEngine();
    void wakeEngine();
    std::function<bool()> engineAtRest_;
    std::function<std::intptr_t()> arrivals_;
    bool resting_ = false;
    std::intptr_t restDescriptor_ = -1;
    std::unique_ptr<QSocketNotifier> arrivalNotifier_;
    int heldWidth_ = -1, heldHeight_ = -1;
    bool fitScreen_ = false; // what the ticks hold the window's outer size at
    QMetaObject::Connection loopAwake_, loopWaits_;
    // By component name (names are unique in the window), with the kind it was asked for.
    struct Adapted {
        const char* kind;
        std::unique_ptr<AdapterBase> adapter;
    };
    Adapted* adapted(std::string_view name, const char* kind);
    // Looked up by a name's view without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, Adapted, NameHash, std::equal_to<>> adapters_;
};

} // namespace kelvane::shell
