#pragma once
// What the views' logic sees of the main window: its controls and display elements by component
// name, the page on show, the timers, and message boxes. The shell implements these with Qt
// widgets; the tests implement them with recording fakes.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::ui {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Standard controls.
class Control {
  public:
    virtual ~Control() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setVisible(bool on) = 0;
    virtual bool isVisible() const = 0; // the control's own visibility flag
};

class Edit : public virtual Control {
  public:
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

class ComboBox : public virtual Control {
  public:
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual int itemIndex() const = 0; // -1 for none
    virtual void setItemIndex(int index) = 0;
    virtual int itemCount() const = 0;
    virtual std::string itemText(int index) const = 0;
    // Appends an item after the list's own; removes the item at `index` (nothing chosen when it
    // was the chosen one).
    virtual void addItem(const std::string& text) = 0;
    virtual void removeItem(int index) = 0;
};

struct FontSpec {
    std::string family;
    int pointSize = 0;
    bool bold = false;
};

class Button : public virtual Control {
  public:
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setFont(const FontSpec& font) = 0;
};

// Display elements.
class Gauge { // angular gauge, thermometer
  public:
    virtual ~Gauge() = default;
    virtual void SetPosition(double value) = 0;
};

class LedBar {
  public:
    virtual ~LedBar() = default;
    virtual void SetPosition(double value) = 0;
    virtual double GetPosition() const = 0;
    virtual void SetSectionColor1(Rgb colour) = 0;
};

class Odometer {
  public:
    virtual ~Odometer() = default;
    virtual void SetValue(double value) = 0;
};

class Readout { // numeric readout
  public:
    virtual ~Readout() = default;
    virtual void SetValue(double value) = 0;
};

class Lamp {
  public:
    virtual ~Lamp() = default;
    virtual void SetActive(bool on) = 0;
    virtual bool Active() const = 0;
    virtual void SetInactiveColor(Rgb colour) = 0;
    virtual void SetAutoInactiveColor(bool on) = 0;
};

class LedSwitch {
  public:
    virtual ~LedSwitch() = default;
    virtual void SetActive(bool on) = 0;
    virtual bool Active() const = 0;
};

class RotarySwitch {
  public:
    virtual ~RotarySwitch() = default;
    virtual void SetPosition(int index) = 0;
};

class SevenSegmentClock {
  public:
    virtual ~SevenSegmentClock() = default;
    virtual void SetHours(int value) = 0;
    virtual void SetMinutes(int value) = 0;
    virtual void SetSeconds(int value) = 0;
};

class PlotChannel {
  public:
    virtual ~PlotChannel() = default;
    virtual void Clear() = 0;
    virtual void AddXY(double x, double y) = 0;
    virtual void SetLayer(int layer) = 0;
};

class XYPlot {
  public:
    virtual ~XYPlot() = default;
    virtual PlotChannel& GetChannel(int index) = 0; // 0 Intfan, 1 Extfan
};

enum class Page { Configuration, RealTimeData, Declaration, FactoryData };

enum class TimerId { Timer1 = 1, Timer2 = 2, Timer3 = 3, Timer4 = 4, Timer5 = 5 };

// The main window. Lookups take the component names of the window layout; asking for a name the
// window does not have, or of another kind, is a programming error.
class Form {
  public:
    virtual ~Form() = default;
    virtual Edit& edit(std::string_view name) = 0;
    virtual ComboBox& combo(std::string_view name) = 0;
    virtual Button& button(std::string_view name) = 0;
    virtual Gauge& gauge(std::string_view name) = 0; // iAngularGaugeN, iThermometerN
    virtual LedBar& ledBar(std::string_view name) = 0;
    virtual Odometer& odometer(std::string_view name) = 0;
    virtual Readout& readout(std::string_view name) = 0;
    virtual Lamp& lamp(std::string_view name) = 0;
    virtual LedSwitch& ledSwitch(std::string_view name) = 0;
    virtual RotarySwitch& rotary(std::string_view name) = 0;
    virtual SevenSegmentClock& clock(std::string_view name) = 0;
    virtual XYPlot& plot(std::string_view name) = 0;

    virtual Page activePage() const = 0;
    virtual void setTabVisible(Page page, bool visible) = 0;
    virtual bool isTabVisible(Page page) const = 0;

    virtual void setWindowSize(int width, int height) = 0;
    virtual void setTimerEnabled(TimerId timer, bool on) = 0;
    virtual bool isTimerEnabled(TimerId timer) const = 0;
    virtual void setTimerInterval(TimerId timer, int ms) = 0;
};

// Modal boxes with no owner window. The message loop keeps running while one is open, so the
// caller settles its state first and passes the rest of its work as `then`, which runs when the
// operator has closed the box.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void show(const std::string& text, const std::string& caption,
                      std::function<void()> then = {}) = 0;
    // The same box with more to read behind a Details button; the text and caption stay as given.
    virtual void showWithDetail(const std::string& text, const std::string& caption,
                                const std::string& detail) {
        (void)detail;
        show(text, caption);
    }
    // The same box with a paragraph under its text that says more, in view at once (not behind a
    // button); the text and caption stay as given.
    virtual void showExplained(const std::string& text, const std::string& caption,
                               const std::string& explanation) {
        show(text + "\n\n" + explanation, caption);
    }
    // The application's default error report (stop icon, application title) for `message`.
    virtual void showError(const std::string& message) = 0;
};

// A question with buttons of its own, shown like a message box: ask() returns at once and `then`
// gets the index of the button pressed (-1 when the box was closed otherwise) once it is answered.
class Questions {
  public:
    virtual ~Questions() = default;
    virtual void ask(const std::string& text, const std::string& caption,
                     const std::vector<std::string>& buttons, std::function<void(int)> then) = 0;
};

// A progress box with a Cancel button over the window while a long piece of work goes on.
class Progress {
  public:
    virtual ~Progress() = default;
    // Opens the box; `cancel` runs when the technician presses Cancel (the box stays until close()).
    virtual void open(const std::string& caption, const std::string& text, std::function<void()> cancel) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void close() = 0;
};

// The toolkit's number conversion errors; the only errors a handler raises. They abandon the
// handler and reach the default error report.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The text of the default error report: a full stop is appended when the message's last character
// sorts after the full stop.
std::string ErrorReportText(const std::string& message);

// Runs a handler; a conversion error it raises goes to the default error report.
void Guarded(MessageBoxes& boxes, const std::function<void()>& handler);

} // namespace kelvane::ui
