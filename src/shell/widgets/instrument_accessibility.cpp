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

#include <utility>
#include <vector>

namespace kelvane::widgets {

namespace {

struct Range {
    double value, min, max;
};

// One row per instrument class: its role, the text it draws, and for the instruments that show a
// position on a scale, that position with the scale's ends.
struct InstrumentKind {
    const QMetaObject* meta;
    QAccessible::Role role;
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
    {&NumericReadout::staticMetaObject, QAccessible::StaticText,
     [](const QWidget* w) { return As<NumericReadout>(w).text(); }},
    {&Odometer::staticMetaObject, QAccessible::StaticText,
     [](const QWidget* w) { return As<Odometer>(w).text(); }},
    {&SevenSegmentClock::staticMetaObject, QAccessible::Clock,
     [](const QWidget* w) { return As<SevenSegmentClock>(w).text(); }},
    {&RoundLamp::staticMetaObject, QAccessible::Indicator,
     [](const QWidget* w) { return OnOff(As<RoundLamp>(w).Active()); }},
    {&LedSwitch::staticMetaObject, QAccessible::Button,
     [](const QWidget* w) { return OnOff(As<LedSwitch>(w).Active()); }},
    {&RotarySwitch::staticMetaObject, QAccessible::Indicator,
     [](const QWidget* w) { return As<RotarySwitch>(w).currentLabel(); }},
    {&AngularGauge::staticMetaObject, QAccessible::ProgressBar,
     [](const QWidget* w) { return Number(As<AngularGauge>(w).position()); },
     [](const QWidget* w) {
         const auto& g = As<AngularGauge>(w);
         return Range{g.position(), g.minimum(), g.maximum()};
     }},
    {&Thermometer::staticMetaObject, QAccessible::ProgressBar,
     [](const QWidget* w) { return Number(As<Thermometer>(w).position()); },
     [](const QWidget* w) {
         const auto& t = As<Thermometer>(w);
         return Range{t.position(), t.minimum(), t.maximum()};
     }},
    {&LedBar::staticMetaObject, QAccessible::ProgressBar,
     [](const QWidget* w) { return Number(As<LedBar>(w).GetPosition()); },
     [](const QWidget* w) {
         const auto& b = As<LedBar>(w);
         return Range{b.GetPosition(), b.minimum(), b.maximum()};
     }},
    {&XYPlot::staticMetaObject, QAccessible::Chart, [](const QWidget*) { return QString(); }},
};

// The accessible side of one instrument. Read-only: a position cannot be set from outside; an LED
// switch can be pressed, which is the same as the space bar.
class InstrumentAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    InstrumentAccessible(QWidget* w, const InstrumentKind& kind)
        : QAccessibleWidget(w, kind.role), kind_(kind) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return kind_.text(widget());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = !widget()->isVisible();
        s.readOnly = kind_.role != QAccessible::Button;
        if (kind_.role == QAccessible::Button) {
            s.checkable = true;
            s.checked = static_cast<const LedSwitch*>(widget())->Active();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (kind_.role == QAccessible::Button && widget()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        if (kind_.role == QAccessible::Button && action == pressAction() && widget()->isEnabled()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(widget(), &press);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && kind_.range != nullptr) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return kind_.range(widget()).value; }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return kind_.range(widget()).max; }
    QVariant minimumValue() const override { return kind_.range(widget()).min; }
    QVariant minimumStepSize() const override { return 0.0; }

    // The value of the event that reports the text now shown.
    QVariant eventValue() const {
        return kind_.range != nullptr ? QVariant(kind_.range(widget()).value)
                                      : QVariant(kind_.text(widget()));
    }

    QString sent; // the value text last reported; null until the first report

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
        if (w.isNull() || !w->isVisible()) {
            continue; // a hidden element, or one on a page not on show, is read when it shows
        }
        auto* iface = dynamic_cast<InstrumentAccessible*>(QAccessible::queryAccessibleInterface(w));
        if (iface == nullptr) {
            continue;
        }
        const QString now = iface->text(QAccessible::Value);
        if (now == iface->sent && !iface->sent.isNull()) {
            continue;
        }
        iface->sent = now;
        QAccessibleValueChangeEvent event(w, iface->eventValue());
        if (notes.sink) {
            notes.sink(event);
        } else {
            QAccessible::updateAccessibility(&event);
        }
    }
}

void SetValueEventSink(std::function<void(QAccessibleEvent&)> sink) {
    Pending().sink = std::move(sink);
}

} // namespace kelvane::widgets
