#pragma once
// Recording fakes for the window, the message boxes, the engine's host and the serial port.
#include "link/engine.h"
#include "link/port.h"
#include "views/common/ui.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvane::test {

struct FakeControl : virtual ui::Control {
    bool enabled = true;
    bool visible = true;
    void setEnabled(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    void setVisible(bool on) override { visible = on; }
    bool isVisible() const override { return visible; }
};

struct FakeEdit : FakeControl, ui::Edit {
    std::string value = "0";
    std::string text() const override { return value; }
    void setText(const std::string& t) override { value = t; }
};

struct FakeCombo : FakeControl, ui::ComboBox {
    std::vector<std::string> items;
    std::string value;
    int index = -1;
    std::string text() const override { return value; }
    void setText(const std::string& t) override { value = t; }
    int itemIndex() const override { return index; }
    void setItemIndex(int i) override {
        index = (i >= 0 && i < static_cast<int>(items.size())) ? i : -1;
        if (index >= 0) {
            value = items[static_cast<std::size_t>(index)];
        }
    }
    int itemCount() const override { return static_cast<int>(items.size()); }
    std::string itemText(int i) const override {
        return (i >= 0 && i < itemCount()) ? items[static_cast<std::size_t>(i)] : std::string();
    }
    void addItem(const std::string& t) override { items.push_back(t); }
    void removeItem(int i) override {
        if (i < 0 || i >= itemCount()) {
            return;
        }
        items.erase(items.begin() + i);
        if (index == i) {
            index = -1;
            value.clear();
        } else if (index > i) {
            --index;
        }
    }
};

struct FakeButton : FakeControl, ui::Button {
    std::string value;
    ui::FontSpec font;
    std::string caption() const override { return value; }
    void setCaption(const std::string& c) override { value = c; }
    void setFont(const ui::FontSpec& f) override { font = f; }
};

struct FakeGauge : ui::Gauge {
    double position = 0;
    int sets = 0;
    void SetPosition(double v) override { position = v, ++sets; }
};

struct FakeLedBar : ui::LedBar {
    double position = 5;
    ui::Rgb colour{0, 255, 64};
    void SetPosition(double v) override { position = v < 0 ? 0 : (v > 100 ? 100 : v); }
    double GetPosition() const override { return position; }
    void SetSectionColor1(ui::Rgb c) override { colour = c; }
};

struct FakeOdometer : ui::Odometer {
    double value = 0;
    int sets = 0;
    void SetValue(double v) override { value = v, ++sets; }
};

struct FakeReadout : ui::Readout {
    double value = 0;
    int sets = 0;
    void SetValue(double v) override { value = v, ++sets; }
};

struct FakeLamp : ui::Lamp {
    bool active = false;
    bool autoInactive = true;
    ui::Rgb inactive{};
    int sets = 0;
    void SetActive(bool on) override { active = on, ++sets; }
    bool Active() const override { return active; }
    void SetInactiveColor(ui::Rgb c) override { inactive = c; }
    void SetAutoInactiveColor(bool on) override { autoInactive = on; }
};

struct FakeLedSwitch : ui::LedSwitch {
    bool active = false;
    void SetActive(bool on) override { active = on; }
    bool Active() const override { return active; }
};

struct FakeRotary : ui::RotarySwitch {
    int position = 1;
    void SetPosition(int i) override { position = i; }
};

struct FakeClock : ui::SevenSegmentClock {
    int hours = 0, minutes = 0, seconds = 0;
    void SetHours(int v) override { hours = v; }
    void SetMinutes(int v) override { minutes = v; }
    void SetSeconds(int v) override { seconds = v; }
};

struct FakeChannel : ui::PlotChannel {
    std::vector<std::pair<double, double>> points;
    int layer = 100;
    int clears = 0;
    void Clear() override { points.clear(), ++clears; }
    void AddXY(double x, double y) override { points.emplace_back(x, y); }
    void SetLayer(int l) override { layer = l; }
};

struct FakePlot : ui::XYPlot {
    FakeChannel channels[2];
    FakeChannel& GetChannel(int i) override { return channels[i]; }
};

// Elements are made on first use, so a test sets up only what it looks at. Edits start with "0",
// lamps unlit, the link bar at 5, the Configuration page on show, every timer running.
class FakeForm : public ui::Form {
  public:
    FakeEdit& edit(std::string_view n) override { return get(edits, n); }
    FakeCombo& combo(std::string_view n) override { return get(combos, n); }
    FakeButton& button(std::string_view n) override { return get(buttons, n); }
    FakeGauge& gauge(std::string_view n) override { return get(gauges, n); }
    FakeLedBar& ledBar(std::string_view n) override { return get(bars, n); }
    FakeOdometer& odometer(std::string_view n) override { return get(odometers, n); }
    FakeReadout& readout(std::string_view n) override { return get(readouts, n); }
    FakeLamp& lamp(std::string_view n) override { return get(lamps, n); }
    FakeLedSwitch& ledSwitch(std::string_view n) override { return get(switches, n); }
    FakeRotary& rotary(std::string_view n) override { return get(rotaries, n); }
    FakeClock& clock(std::string_view n) override { return get(clocks, n); }
    FakePlot& plot(std::string_view n) override { return get(plots, n); }

    ui::Page activePage() const override { return page; }
    void setTabVisible(ui::Page p, bool v) override { tabVisible[p] = v; }
    bool isTabVisible(ui::Page p) const override {
        auto it = tabVisible.find(p);
        return it == tabVisible.end() ? p != ui::Page::Declaration : it->second;
    }
    void setWindowSize(int w, int h) override { width = w, height = h, ++sizeSets; }
    void setTimerEnabled(ui::TimerId t, bool on) override { timerOn[t] = on; }
    bool isTimerEnabled(ui::TimerId t) const override {
        auto it = timerOn.find(t);
        return it == timerOn.end() ? true : it->second;
    }
    void setTimerInterval(ui::TimerId t, int ms) override { interval[t] = ms; }

    ui::Page page = ui::Page::Configuration;
    std::map<ui::Page, bool> tabVisible;
    std::map<ui::TimerId, bool> timerOn;
    std::map<ui::TimerId, int> interval;
    int width = 0, height = 0, sizeSets = 0;

    // Typed maps, so a test can see every element of a kind a handler touched.
    template <class T> using Map = std::map<std::string, std::unique_ptr<T>, std::less<>>;
    Map<FakeEdit> edits;
    Map<FakeCombo> combos;
    Map<FakeButton> buttons;
    Map<FakeGauge> gauges;
    Map<FakeLedBar> bars;
    Map<FakeOdometer> odometers;
    Map<FakeReadout> readouts;
    Map<FakeLamp> lamps;
    Map<FakeLedSwitch> switches;
    Map<FakeRotary> rotaries;
    Map<FakeClock> clocks;
    Map<FakePlot> plots;

  private:
    template <class T> T& get(Map<T>& map, std::string_view name) {
        auto it = map.find(name);
        if (it == map.end()) {
            it = map.emplace(std::string(name), std::make_unique<T>()).first;
        }
        return *it->second;
    }
};

// The engine's host on top of a FakeForm.
class FakeHost : public link::EngineHost {
  public:
    link::View view = link::View::RealTime;
    int intervalMs = 10;
    std::vector<int> intervals;
    int sizeHolds = 0;
    int barSteps = 0;
    link::View pageOnShow() override { return view; }
    void setEngineInterval(int ms) override { intervalMs = ms, intervals.push_back(ms); }
    void holdWindowSize() override { ++sizeHolds; }
    void advanceLinkBar() override { ++barSteps; }
};

// A serial line scripted by the test: bytes it queues arrive in the receive queue. Every operation
// on the port goes into one event list, in the order it happened, so a test sees a purge that comes
// before a write as surely as a missing one.
class ScriptedPort : public link::Port {
  public:
    enum class Op { Write, Purge, Query, Read };
    struct Event {
        Op op;
        std::vector<std::uint8_t> bytes; // written or read
        std::size_t queued = 0;          // what a query found
    };

    void write(std::span<const std::uint8_t> bytes) override {
        writes.emplace_back(bytes.begin(), bytes.end());
        events.push_back({Op::Write, writes.back()});
    }
    void purgeInput() override {
        input.clear();
        ++purges;
        events.push_back({Op::Purge, {}});
    }
    std::size_t queryInput() override {
        events.push_back({Op::Query, {}, input.size()});
        return input.size();
    }
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min(into.size(), input.size());
        for (std::size_t i = 0; i < n; ++i) {
            into[i] = input.front();
            input.pop_front();
        }
        events.push_back(
            {Op::Read, std::vector<std::uint8_t>(into.begin(), into.begin() + static_cast<long>(n))});
        return n;
    }
    void close() override { closed = true; }

    void arrive(const std::vector<std::uint8_t>& bytes) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }

    // The operations of events [from, to), as words: "query write purge".
    std::string ops(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        std::string s;
        for (std::size_t i = from; i < std::min(to, events.size()); ++i) {
            static constexpr const char* kNames[] = {"write", "purge", "query", "read"};
            s += (s.empty() ? "" : " ");
            s += kNames[static_cast<int>(events[i].op)];
        }
        return s;
    }
    // The operations since the last call (or since the start).
    std::string newOps() {
        std::string s = ops(seen_);
        seen_ = events.size();
        return s;
    }

    std::deque<std::uint8_t> input;
    std::vector<Event> events;
    std::vector<std::vector<std::uint8_t>> writes;
    int purges = 0;
    bool closed = false;

  private:
    std::size_t seen_ = 0;
};

// Records every box; a box stays open until the test closes it, which runs its continuation.
class RecordingBoxes : public ui::MessageBoxes {
  public:
    struct Box {
        std::string text;
        std::string caption;
        bool error = false;
        std::function<void()> then;
        std::size_t portEvents = 0; // with a port attached: how many operations it had seen at the show
        std::string detail;
        std::string explanation; // the paragraph under the text
    };
    void show(const std::string& text, const std::string& caption, std::function<void()> then) override {
        open.push_back({text, caption, false, std::move(then), portOps(), {}, {}});
        shown.push_back(open.back());
    }
    void showWithDetail(const std::string& text, const std::string& caption,
                        const std::string& detail) override {
        open.push_back({text, caption, false, {}, portOps(), detail, {}});
        shown.push_back(open.back());
    }
    void showExplained(const std::string& text, const std::string& caption,
                       const std::string& explanation) override {
        open.push_back({text, caption, false, {}, portOps(), {}, explanation});
        shown.push_back(open.back());
    }
    void showError(const std::string& message) override {
        open.push_back({message, "", true, {}, portOps(), {}, {}});
        shown.push_back(open.back());
    }
    // Closes the oldest open box and runs what follows it.
    void closeOldest() {
        Box b = std::move(open.front());
        open.pop_front();
        if (b.then) {
            b.then();
        }
    }
    void closeAll() {
        while (!open.empty()) {
            closeOldest();
        }
    }
    std::deque<Box> open;
    std::vector<Box> shown;
    const ScriptedPort* port = nullptr;

  private:
    std::size_t portOps() const { return port ? port->events.size() : 0; }
};

// An engine on a scripted port, with the window, message boxes and host faked, slave address 1 and
// the port open (Button1 reads "Close"). View fixtures add their view and wire its owners.
struct EngineRig {
    EngineRig() {
        engine.setPort(&port);
        engine.state.SlaveAddress = 1;
        boxes.port = &port;
        form.button("Button1").value = "Close";
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            engine.Timer2Timer();
        }
    }
    // Sends whatever is due, then lets `reply` arrive and runs the wait tick that reads it.
    void exchange(const std::vector<std::uint8_t>& reply) {
        tick();
        port.arrive(reply);
        tick();
    }
    std::vector<std::uint8_t> lastWrite() const {
        return port.writes.empty() ? std::vector<std::uint8_t>{} : port.writes.back();
    }

    FakeForm form;
    RecordingBoxes boxes;
    FakeHost host;
    ScriptedPort port;
    link::TransactionEngine engine{host};
};

// A response frame with its CRC appended.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> bytes);

} // namespace kelvane::test
