#include "shell/widgets/instrument_accessibility.h"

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

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvane::widgets {

namespace {

struct Range {
    double value, min, max;
};

// How an instrument's value reaches a screen reader, and so which event reports its change:
// as text that it can read (readouts, odometers, lamps, rotary switches, the clock), as a position on
// a scale (gauges, thermometers, the link bar), or as the checked state of a switch.
enum class Carrier { Text, Scale, Checked, None };

// One row per instrument class: its role, how its value is carried, the text it draws, and for the
// instruments that show a position on a scale, that position with the scale's ends. The roles are
// those that the Linux accessibility bridge passes on as roles of their own (it has none for Qt's
// indicator and clock roles); a switch that can be checked is a check box there, as a checkable push
// button is.
struct InstrumentKind {
    const QMetaObject* meta;
    QAccessible::Role role;
    Carrier carrier;
    QString (*text)(const QWidget*);
    Range (*range)(const QWidget*) = nullptr;
};

template <class W> const W& As(const QWidget* w) {
    return *static_cast<const W*>(w);
}

QString OnOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString Number(double v) {
    return QString::number(v, 'g', 6);
}

const InstrumentKind kKinds[] = {
    {&NumericReadout::staticMetaObject, QAccessible::StaticText, Carrier::Text,
     [](const QWidget* w) { return As<NumericReadout>(w).text(); }},
    {&Odometer::staticMetaObject, QAccessible::StaticText, Carrier::Text,
     [](const QWidget* w) { return As<Odometer>(w).text(); }},
    {&SevenSegmentClock::staticMetaObject, QAccessible::StaticText, Carrier::Text,
     [](const QWidget* w) { return As<SevenSegmentClock>(w).text(); }},
    {&RoundLamp::staticMetaObject, QAccessible::StaticText, Carrier::Text,
     [](const QWidget* w) { return OnOff(As<RoundLamp>(w).Active()); }},
    {&RotarySwitch::staticMetaObject, QAccessible::StaticText, Carrier::Text,
     [](const QWidget* w) { return As<RotarySwitch>(w).currentLabel(); }},
    {&LedSwitch::staticMetaObject, QAccessible::CheckBox, Carrier::Checked,
     [](const QWidget* w) { return OnOff(As<LedSwitch>(w).Active()); }},
    {&AngularGauge::staticMetaObject, QAccessible::ProgressBar, Carrier::Scale,
     [](const QWidget* w) { return Number(As<AngularGauge>(w).position()); },
     [](const QWidget* w) {
         const auto& g = As<AngularGauge>(w);
         return Range{g.position(), g.minimum(), g.maximum()};
     }},
    {&Thermometer::staticMetaObject, QAccessible::ProgressBar, Carrier::Scale,
     [](const QWidget* w) { return Number(As<Thermometer>(w).position()); },
     [](const QWidget* w) {
         const auto& t = As<Thermometer>(w);
         return Range{t.position(), t.minimum(), t.maximum()};
     }},
    {&LedBar::staticMetaObject, QAccessible::ProgressBar, Carrier::Scale,
     [](const QWidget* w) { return Number(As<LedBar>(w).GetPosition()); },
     [](const QWidget* w) {
         const auto& b = As<LedBar>(w);
         return Range{b.GetPosition(), b.minimum(), b.maximum()};
     }},
    {&XYPlot::staticMetaObject, QAccessible::Chart, Carrier::None, [](const QWidget*) { return QString(); }},
};

// The accessible side of one instrument. Read-only: a position or a text cannot be set from outside;
// an LED switch can be pressed (or toggled), which is the same as the space bar.
class InstrumentAccessible final : public QAccessibleWidget,
                                   public QAccessibleValueInterface,
                                   public QAccessibleTextInterface {
  public:
    InstrumentAccessible(QWidget* w, const InstrumentKind& kind)
        : QAccessibleWidget(w, kind.role), kind_(kind) {}

    Carrier carrier() const { return kind_.carrier; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return kind_.text(widget());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = !widget()->isVisible();
        s.readOnly = kind_.carrier != Carrier::Checked;
        if (kind_.carrier == Carrier::Checked) {
            s.checkable = true;
            s.checked = static_cast<const LedSwitch*>(widget())->Active();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (kind_.carrier == Carrier::Checked && widget()->isEnabled()) {
            names.prepend(toggleAction());
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        if (kind_.carrier == Carrier::Checked && (action == pressAction() || action == toggleAction()) &&
            widget()->isEnabled()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget(), &press);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && kind_.carrier == Carrier::Scale) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        if (t == QAccessible::TextInterface && kind_.carrier == Carrier::Text) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // The position on the scale.
    QVariant currentValue() const override { return kind_.range(widget()).value; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return kind_.range(widget()).max; }
    QVariant minimumValue() const override { return kind_.range(widget()).min; }
    QVariant minimumStepSize() const override { return 0.0; }

    // The drawn text, read as a label's text is read: no selection, no caret, no character places.
    QString text(int start, int end) const override {
        const QString all = kind_.text(widget());
        start = std::clamp(start, 0, static_cast<int>(all.size()));
        end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, static_cast<int>(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(kind_.text(widget()).size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Where each character is on screen: the drawn text spread over the instrument, one equal column
    // per character. A screen reader's review of the window keeps only the text it can place on
    // screen; without places it falls back to the name and the value is never read.
    QRect characterRect(int offset) const override {
        const int n = characterCount();
        if (offset < 0 || offset >= n) {
            return {};
        }
        const QRect r = widget()->rect();
        const int left = r.width() * offset / n;
        const int right = r.width() * (offset + 1) / n;
        return {widget()->mapToGlobal(QPoint(left, 0)), QSize(std::max(1, right - left), r.height())};
    }
    int offsetAtPoint(const QPoint& global) const override {
        const QPoint p = widget()->mapFromGlobal(global);
        const int n = characterCount();
        if (n == 0 || !widget()->rect().contains(p)) {
            return -1;
        }
        return std::min(n - 1, p.x() * n / std::max(1, widget()->width()));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    QString sent; // the value text last reported; null until the first report or while hidden

  private:
    const InstrumentKind& kind_;
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w == nullptr) {
        return nullptr;
    }
    for (const InstrumentKind& kind : kKinds) {
        if (key == QLatin1String(kind.meta->className())) {
            return new InstrumentAccessible(w, kind);
        }
    }
    return nullptr;
}

struct PendingNotes {
    std::vector<QPointer<QWidget>> widgets;
    bool posted = false;
    std::function<void(QAccessibleEvent&)> sink;
};

PendingNotes& Pending() {
    static PendingNotes notes;
    return notes;
}

} // namespace

void InstallInstrumentAccessibility() {
    QAccessible::installFactory(Factory);
}

void NoteShownValueChanged(QWidget* instrument) {
    PendingNotes& notes = Pending();
    if (!notes.sink && !QAccessible::isActive()) {
        return;
    }
    for (const QPointer<QWidget>& w : notes.widgets) {
        if (w == instrument) {
            return;
        }
    }
    notes.widgets.emplace_back(instrument);
    if (!notes.posted && qApp != nullptr) {
        notes.posted = true;
        QMetaObject::invokeMethod(
            qApp, [] { SendPendingValueEvents(); }, Qt::QueuedConnection);
    }
}

void SendPendingValueEvents() {
    PendingNotes& notes = Pending();
    notes.posted = false;
    const std::vector<QPointer<QWidget>> widgets = std::exchange(notes.widgets, {});
    for (const QPointer<QWidget>& w : widgets) {
        if (w.isNull()) {
            continue;
        }
        auto* iface = dynamic_cast<InstrumentAccessible*>(QAccessible::queryAccessibleInterface(w));
        if (iface == nullptr || iface->carrier() == Carrier::None) {
            continue;
        }
        if (!w->isVisible()) {
            // A hidden element, or one on a page not on show, is read when it shows; what was
            // reported before says nothing about what it shows then.
            iface->sent = QString();
            continue;
        }
        const QString now = iface->text(QAccessible::Value);
        if (now == iface->sent && !iface->sent.isNull()) {
            continue;
        }
        const QString before = std::exchange(iface->sent, now);
        auto deliver = [&notes](QAccessibleEvent& event) {
            if (notes.sink) {
                notes.sink(event);
            } else {
                QAccessible::updateAccessibility(&event);
            }
        };
        switch (iface->carrier()) {
        case Carrier::Text: {
            QAccessibleTextUpdateEvent event(w, 0, before, now);
            deliver(event);
            break;
        }
        case Carrier::Scale: {
            QAccessibleValueChangeEvent event(w, iface->currentValue());
            deliver(event);
            break;
        }
        case Carrier::Checked: {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(w, changed);
            deliver(event);
            break;
        }
        case Carrier::None:
            break;
        }
    }
}

void SetValueEventSink(std::function<void(QAccessibleEvent&)> sink) {
    Pending().sink = std::move(sink);
}

} // namespace kelvane::widgets
