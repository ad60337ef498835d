#include "shell/qt_form.h"

#include "link/port.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>

namespace kelvane::shell {

class AdapterBase {
  public:
    virtual ~AdapterBase() = default;
};

namespace {

QColor ToQColor(ui::Rgb c) {
    return QColor(c.r, c.g, c.b);
}
std::string ToStd(const QString& s) {
    return s.toStdString();
}
QString ToQt(const std::string& s) {
    return QString::fromStdString(s);
}

// The common part of the standard controls. Every setter here and below touches the widget only
// when the state changes: the views set their controls' state on every tick, and each real change
// costs a relayout or a repaint.
template <class Interface, class Widget> class ControlAdapter : public AdapterBase, public Interface {
  public:
    explicit ControlAdapter(Widget* w) : w_(w) {}
    void setEnabled(bool on) override {
        if (w_->testAttribute(Qt::WA_ForceDisabled) == on) {
            w_->setEnabled(on);
        }
    }
    bool isEnabled() const override { return w_->isEnabled(); }
    void setVisible(bool on) override {
        if (w_->isHidden() == on) {
            w_->setVisible(on);
        }
    }
    bool isVisible() const override { return !w_->isHidden(); }

  protected:
    Widget* w_;
};

class EditAdapter final : public ControlAdapter<ui::Edit, QLineEdit> {
  public:
    using ControlAdapter::ControlAdapter;
    std::string text() const override { return ToStd(w_->text()); }
    void setText(const std::string& text) override {
        if (const QString t = ToQt(text); t != w_->text()) {
            w_->setText(t);
        }
    }
};

// Combo boxes take typed text. The selected item is the one whose text the box shows: typing over
// a selection leaves no item selected unless the typed text is that of an item.
class ComboAdapter final : public ControlAdapter<ui::ComboBox, QComboBox> {
  public:
    using ControlAdapter::ControlAdapter;
    std::string text() const override { return ToStd(w_->currentText()); }
    void setText(const std::string& text) override {
        if (const QString t = ToQt(text); t != w_->currentText()) {
            w_->setEditText(t);
        }
    }
    int itemIndex() const override {
        const QString shown = w_->currentText();
        const int current = w_->currentIndex();
        if (current >= 0 && w_->itemText(current) == shown) {
            return current;
        }
        return w_->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    void setItemIndex(int index) override {
        if (index >= 0 && index < w_->count()) {
            w_->setCurrentIndex(index);
            w_->setEditText(w_->itemText(index));
        } else {
            w_->setCurrentIndex(-1);
            w_->setEditText(QString());
        }
    }
    int itemCount() const override { return w_->count(); }
    std::string itemText(int index) const override { return ToStd(w_->itemText(index)); }
    void addItem(const std::string& text) override { w_->addItem(ToQt(text)); }
    void removeItem(int index) override {
        if (index < 0 || index >= w_->count()) {
            return;
        }
        const bool chosen = itemIndex() == index;
        w_->removeItem(index);
        if (chosen) {
            setItemIndex(-1);
        }
    }
};

class ButtonAdapter final : public ControlAdapter<ui::Button, QPushButton> {
  public:
    using ControlAdapter::ControlAdapter;
    std::string caption() const override { return ToStd(w_->text()); }
    void setCaption(const std::string& caption) override {
        if (const QString t = ToQt(caption); t != w_->text()) {
            w_->setText(t);
        }
    }
    void setFont(const ui::FontSpec& info) override {
        QFont font(ToQt(info.family));
        if (info.pointSize > 0) {
            font.setPointSize(info.pointSize);
        }
        font.setBold(info.bold);
        if (font != w_->font()) {
            w_->setFont(font);
        }
    }
};

class GaugeAdapter final : public AdapterBase, public ui::Gauge {
  public:
    GaugeAdapter(widgets::AngularGauge* g, widgets::Thermometer* t) : gauge_(g), thermometer_(t) {}
    void SetPosition(double value) override {
        if (gauge_ != nullptr) {
            gauge_->SetPosition(value);
        } else {
            thermometer_->SetPosition(value);
        }
    }

  private:
    widgets::AngularGauge* gauge_;
    widgets::Thermometer* thermometer_;
};

class LedBarAdapter final : public AdapterBase, public ui::LedBar {
  public:
    explicit LedBarAdapter(widgets::LedBar* w) : w_(w) {}
    void SetPosition(double value) override { w_->SetPosition(value); }
    double GetPosition() const override { return w_->GetPosition(); }
    void SetSectionColor1(ui::Rgb colour) override { w_->SetSectionColor1(ToQColor(colour)); }

  private:
    widgets::LedBar* w_;
};

class OdometerAdapter final : public AdapterBase, public ui::Odometer {
  public:
    explicit OdometerAdapter(widgets::Odometer* w) : w_(w) {}
    void SetValue(double value) override { w_->SetValue(value); }

  private:
    widgets::Odometer* w_;
};

class ReadoutAdapter final : public AdapterBase, public ui::Readout {
  public:
    explicit ReadoutAdapter(widgets::NumericReadout* w) : w_(w) {}
    void SetValue(double value) override { w_->SetValue(value); }

  private:
    widgets::NumericReadout* w_;
};

class LampAdapter final : public AdapterBase, public ui::Lamp {
  public:
    explicit LampAdapter(widgets::RoundLamp* w) : w_(w) {}
    void SetActive(bool on) override { w_->SetActive(on); }
    bool Active() const override { return w_->Active(); }
    void SetInactiveColor(ui::Rgb colour) override { w_->SetInactiveColor(ToQColor(colour)); }
    void SetAutoInactiveColor(bool on) override { w_->SetAutoInactiveColor(on); }

  private:
    widgets::RoundLamp* w_;
};

class LedSwitchAdapter final : public AdapterBase, public ui::LedSwitch {
  public:
    explicit LedSwitchAdapter(widgets::LedSwitch* w) : w_(w) {}
    void SetActive(bool on) override { w_->SetActive(on); }
    bool Active() const override { return w_->Active(); }

  private:
    widgets::LedSwitch* w_;
};

class RotaryAdapter final : public AdapterBase, public ui::RotarySwitch {
  public:
    explicit RotaryAdapter(widgets::RotarySwitch* w) : w_(w) {}
    void SetPosition(int index) override { w_->SetPosition(index); }

  private:
    widgets::RotarySwitch* w_;
};

class ClockAdapter final : public AdapterBase, public ui::SevenSegmentClock {
  public:
    explicit ClockAdapter(widgets::SevenSegmentClock* w) : w_(w) {}
    void SetHours(int value) override { w_->SetHours(value); }
    void SetMinutes(int value) override { w_->SetMinutes(value); }
    void SetSeconds(int value) override { w_->SetSeconds(value); }

  private:
    widgets::SevenSegmentClock* w_;
};

class ChannelAdapter final : public ui::PlotChannel {
  public:
    explicit ChannelAdapter(widgets::PlotChannel* c) : c_(c) {}
    void Clear() override { c_->Clear(); }
    void AddXY(double x, double y) override { c_->AddXY(x, y); }
    void SetLayer(int layer) override { c_->SetLayer(layer); }

  private:
    widgets::PlotChannel* c_;
};

class PlotAdapter final : public AdapterBase, public ui::XYPlot {
  public:
    explicit PlotAdapter(widgets::XYPlot* w) : w_(w) {}
    ui::PlotChannel& GetChannel(int index) override {
        auto it = channels_.find(index);
        if (it == channels_.end()) {
            widgets::PlotChannel* c = w_->GetChannel(index);
            if (c == nullptr) {
                qFatal("%s has no channel %d", qPrintable(w_->objectName()), index);
            }
            it = channels_.emplace(index, std::make_unique<ChannelAdapter>(c)).first;
        }
        return *it->second;
    }

  private:
    widgets::XYPlot* w_;
    std::map<int, std::unique_ptr<ChannelAdapter>> channels_;
};

// The menu bar and status bar of the main window, whose heights the held size adds to the client.
// A bar on screen has the height its layout gave it; asking for its size hint instead would measure
// every menu title again on every tick.
int FrameBarsHeight(const QWidget* w) {
    const auto* main = qobject_cast<const QMainWindow*>(w);
    if (main == nullptr) {
        return 0;
    }
    // Every engine tick asks, and the window's direct children are mostly actions and timers: look
    // only at the widgets among them rather than casting every child.
    const QWidget* status = nullptr;
    for (const QObject* child : main->children()) {
        if (child->isWidgetType()) {
            if (const auto* bar = qobject_cast<const QStatusBar*>(child)) {
                status = bar;
                break;
            }
        }
    }
    int height = 0;
    for (const QWidget* bar : {static_cast<const QWidget*>(main->menuWidget()), status}) {
        if (bar != nullptr && !bar->isHidden()) {
            height += bar->isVisible() ? bar->height() : bar->sizeHint().height();
        }
    }
    return height;
}

// The area of the window's screen that windows may take (without panels and docks).
QRect AvailableArea(const QWidget* w) {
    const QScreen* screen = w->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Whether a window whose client area has `client` size fits, with its frame, on its screen.
bool FitsScreen(const QWidget* w, QSize client) {
    const QRect area = AvailableArea(w);
    if (area.isEmpty()) {
        return true;
    }
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    const QSize outer = client + frame;
    return outer.width() <= area.width() && outer.height() <= area.height();
}

} // namespace

void KeepOnScreen(QWidget* w) {
    const QRect area = AvailableArea(w);
    if (area.isEmpty() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return;
    }
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    const QSize client = w->size().boundedTo(area.size() - frame);
    if (client != w->size()) {
        w->resize(client);
    }
    const QRect outer(w->frameGeometry().topLeft(), client + frame);
    if (!area.contains(outer)) {
        const int x = std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width());
        const int y = std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height());
        w->move(x, y);
    }
}

namespace {

struct PageName {
    ui::Page page;
    const char* name;
};
constexpr PageName kPages[] = {
    {ui::Page::Configuration, "Configuration"},
    {ui::Page::RealTimeData, "TabSheet2"},
    {ui::Page::Declaration, "TabSheet1"},
    {ui::Page::FactoryData, "TabSheet3"},
};

} // namespace

QtForm::QtForm(QWidget* window, QTabWidget* data, std::array<QTimer*, 5> timers)
    : window_(window), data_(data), timers_(timers) {
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        pages_[i] = data_->findChild<QWidget*>(QLatin1String(kPages[i].name));
        captions_[i] = data_->tabText(data_->indexOf(pages_[i]));
    }
}

QtForm::~QtForm() {
    QObject::disconnect(loopAwake_);
    QObject::disconnect(loopWaits_);
}

QWidget* QtForm::find(std::string_view name, const char* kind) const {
    const QString qname = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QWidget* w = window_ ? window_->findChild<QWidget*>(qname) : nullptr;
    if (w == nullptr) {
        qFatal("The window has no %s named %s", kind, qPrintable(qname));
    }
    return w;
}

// The adapter made before for `name`; nullptr when there is none yet. The lookup allocates nothing.
QtForm::Adapted* QtForm::adapted(std::string_view name, const char* kind) {
    auto it = adapters_.find(name);
    if (it == adapters_.end()) {
        return nullptr;
    }
    if (std::string_view(it->second.kind) != kind) {
        qFatal("%s is not a %s", std::string(name).c_str(), kind);
    }
    return &it->second;
}

template <class Adapter, class Widget> Adapter& QtForm::adapt(std::string_view name, const char* kind) {
    Adapted* known = adapted(name, kind);
    if (known == nullptr) {
        auto* typed = qobject_cast<Widget*>(find(name, kind));
        if (typed == nullptr) {
            qFatal("%s is not a %s", std::string(name).c_str(), kind);
        }
        known = &adapters_.emplace(std::string(name), Adapted{kind, std::make_unique<Adapter>(typed)})
                     .first->second;
    }
    return static_cast<Adapter&>(*known->adapter);
}

ui::Edit& QtForm::edit(std::string_view name) {
    return adapt<EditAdapter, QLineEdit>(name, "edit box");
}
ui::ComboBox& QtForm::combo(std::string_view name) {
    return adapt<ComboAdapter, QComboBox>(name, "combo box");
}
ui::Button& QtForm::button(std::string_view name) {
    return adapt<ButtonAdapter, QPushButton>(name, "button");
}

ui::Gauge& QtForm::gauge(std::string_view name) {
    Adapted* known = adapted(name, "gauge");
    if (known == nullptr) {
        QWidget* w = find(name, "gauge");
        auto* g = qobject_cast<widgets::AngularGauge*>(w);
        auto* t = qobject_cast<widgets::Thermometer*>(w);
        if (g == nullptr && t == nullptr) {
            qFatal("%s is not a gauge", std::string(name).c_str());
        }
        known = &adapters_.emplace(std::string(name), Adapted{"gauge", std::make_unique<GaugeAdapter>(g, t)})
                     .first->second;
    }
    return static_cast<GaugeAdapter&>(*known->adapter);
}

ui::LedBar& QtForm::ledBar(std::string_view name) {
    return adapt<LedBarAdapter, widgets::LedBar>(name, "LED bar");
}
ui::Odometer& QtForm::odometer(std::string_view name) {
    return adapt<OdometerAdapter, widgets::Odometer>(name, "odometer");
}
ui::Readout& QtForm::readout(std::string_view name) {
    return adapt<ReadoutAdapter, widgets::NumericReadout>(name, "numeric readout");
}
ui::Lamp& QtForm::lamp(std::string_view name) {
    return adapt<LampAdapter, widgets::RoundLamp>(name, "lamp");
}
ui::LedSwitch& QtForm::ledSwitch(std::string_view name) {
    return adapt<LedSwitchAdapter, widgets::LedSwitch>(name, "LED switch");
}
ui::RotarySwitch& QtForm::rotary(std::string_view name) {
    return adapt<RotaryAdapter, widgets::RotarySwitch>(name, "rotary switch");
}
ui::SevenSegmentClock& QtForm::clock(std::string_view name) {
    return adapt<ClockAdapter, widgets::SevenSegmentClock>(name, "seven-segment clock");
}
ui::XYPlot& QtForm::plot(std::string_view name) {
    return adapt<PlotAdapter, widgets::XYPlot>(name, "XY plot");
}

std::size_t QtForm::pageRow(ui::Page p) {
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        if (kPages[i].page == p) {
            return i;
        }
    }
    qFatal("No such page");
}

QWidget* QtForm::page(ui::Page p) const {
    return pages_[pageRow(p)];
}

ui::Page QtForm::activePage() const {
    const QWidget* current = data_ ? data_->currentWidget() : nullptr;
    if (current != nullptr) {
        for (const PageName& row : kPages) {
            if (current->objectName() == QLatin1String(row.name)) {
                return row.page;
            }
        }
    }
    return ui::Page::Configuration;
}

// A page whose tab is hidden is not in the page control at all, only kept beside it: a tab that is
// merely hidden can still be made current by the arrow keys, Ctrl+Tab, the wheel or a screen reader,
// and a hidden page must be out of reach of every input. Its controls stay where they were (the
// views find them by name) and out of sight. A page that shows again goes back to its place among
// the others, with its caption.
void QtForm::setTabVisible(ui::Page p, bool visible) {
    // A call that changes nothing would still relayout and repaint the whole tab row and page frame.
    const std::size_t row = pageRow(p);
    QWidget* w = pages_[row];
    const int index = data_->indexOf(w);
    if ((index >= 0) == visible) {
        return;
    }
    if (!visible) {
        data_->removeTab(index);
        return;
    }
    int at = 0;
    for (std::size_t before = 0; before < row; ++before) {
        at += data_->indexOf(pages_[before]) >= 0 ? 1 : 0;
    }
    data_->insertTab(at, w, captions_[row]);
}

bool QtForm::isTabVisible(ui::Page p) const {
    return data_->indexOf(page(p)) >= 0;
}

void QtForm::setWindowSize(int width, int height) {
    QWidget* w = window_;
    heldWidth_ = width;
    heldHeight_ = height;
    const QSize client = heldClientSize(width, height);
    if (fitScreen_ && !FitsScreen(w, client)) {
        // Too large for this screen: the window keeps the size the technician gave it, within the
        // screen, and the pages scroll.
        KeepOnScreen(w);
        return;
    }
    if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        w->setWindowState(Qt::WindowNoState);
    }
    if (w->size() != client) {
        w->resize(client);
    }
    if (fitScreen_) {
        KeepOnScreen(w);
    }
}

QSize QtForm::heldClientSize(int width, int height) const {
    const QWidget* w = window_;
    // The frame that the window system adds around the client area, once the window is shown.
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    return {width - frame.width(), height - frame.height() + FrameBarsHeight(w)};
}

bool QtForm::windowAtHeldSize() const {
    const QWidget* w = window_;
    if (w == nullptr || heldWidth_ < 0) {
        return false;
    }
    const QSize client = heldClientSize(heldWidth_, heldHeight_);
    if (fitScreen_ && !FitsScreen(w, client)) {
        return true; // nothing is held on a screen too small for it
    }
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) &&
           w->size() == client;
}

QTimer* QtForm::timer(ui::TimerId t) const {
    return timers_[static_cast<std::size_t>(t) - 1];
}

void QtForm::setTimerEnabled(ui::TimerId t, bool on) {
    QTimer* q = timer(t);
    if (t == ui::TimerId::Timer2 && !on) {
        endRest();
    }
    if (!on) {
        q->stop();
    } else if (!q->isActive() && t == ui::TimerId::Timer2) {
        engineSchedule_.start(link::TickSchedule::Clock::now(), engineInterval_);
        q->start(engineInterval_);
    } else if (!q->isActive()) {
        q->start();
    }
}

bool QtForm::isTimerEnabled(ui::TimerId t) const {
    return timer(t)->isActive();
}

void QtForm::setTimerInterval(ui::TimerId t, int ms) {
    QTimer* q = timer(t);
    if (t == ui::TimerId::Timer2) {
        engineInterval_ = ms;
        if (inEngineTick_) {
            return; // the end of the tick arms the timer
        }
        engineSchedule_.start(link::TickSchedule::Clock::now(), ms);
    }
    if (q->interval() != ms) {
        q->setInterval(ms);
    }
}

void QtForm::engineTickEnds() {
    inEngineTick_ = false;
    QTimer* q = timer(ui::TimerId::Timer2);
    if (q->isActive()) { // not stopped by the tick
        q->start(engineSchedule_.next(link::TickSchedule::Clock::now(), engineInterval_));
        if (engineAtRest_ && engineAtRest_() && windowAtHeldSize()) {
            restEngine();
        }
    }
}

void QtForm::setEngineRest(std::function<bool()> atRest, std::function<std::intptr_t()> arrivals) {
    engineAtRest_ = std::move(atRest);
    arrivals_ = std::move(arrivals);
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(); loop && !loopAwake_) {
        // Both: a loop that only looks for events (a test's wait) never announces a wait.
        loopAwake_ =
            QObject::connect(loop, &QAbstractEventDispatcher::awake, [this] { lookAtRestingEngine(); });
        loopWaits_ = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock,
                                      [this] { lookAtRestingEngine(); });
    }
}

// A resting Timer2 stays active, so that it counts as enabled wherever it is asked, with a wait so
// long that it does not come before something wakes it.
constexpr int kRestMs = std::numeric_limits<int>::max();

void QtForm::restEngine() {
    const std::intptr_t descriptor = arrivals_ ? arrivals_() : link::kUnwatched;
    if (descriptor == link::kUnwatched || !loopAwake_) {
        return;
    }
    timer(ui::TimerId::Timer2)->start(kRestMs);
    resting_ = true;
    restDescriptor_ = descriptor;
    if (descriptor >= 0) {
        if (!arrivalNotifier_ || arrivalNotifier_->socket() != descriptor) {
            arrivalNotifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
            QObject::connect(arrivalNotifier_.get(), &QSocketNotifier::activated, [this] { wakeEngine(); });
        }
        arrivalNotifier_->setEnabled(true);
    }
}

void QtForm::endRest() {
    resting_ = false;
    if (arrivalNotifier_) {
        arrivalNotifier_->setEnabled(false);
    }
}

void QtForm::lookAtRestingEngine() {
    if (!resting_) {
        return;
    }
    if (!timer(ui::TimerId::Timer2)->isActive()) {
        endRest(); // stopped meanwhile
    } else if (!engineAtRest_() || arrivals_() != restDescriptor_ || !windowAtHeldSize()) {
        wakeEngine();
    }
}

void QtForm::wakeEngine() {
    if (!resting_) {
        return;
    }
    endRest();
    QTimer* q = timer(ui::TimerId::Timer2);
    if (q->isActive()) {
        q->start(engineSchedule_.resume(link::TickSchedule::Clock::now(), engineInterval_));
    }
}

} // namespace kelvane::shell
