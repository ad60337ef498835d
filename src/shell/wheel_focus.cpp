#include "shell/wheel_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace kelvane::shell {
namespace {

// Keeps the wheel from a control without focus and hands it to the scroll area around it, which
// scrolls the page (the event is not left to travel up by itself: Qt passes a wheel event on to the
// parents only when it came from the window system).
class WheelFilter final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return QObject::eventFilter(watched, event);
        }
        auto* control = qobject_cast<QWidget*>(watched);
        if (control == nullptr || control->hasFocus()) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* page = nullptr;
        for (QWidget* w = control->parentWidget(); w != nullptr && page == nullptr; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                page = area->viewport();
            }
        }
        wheel->ignore();
        if (page != nullptr) {
            const QPointF at = page->mapFromGlobal(wheel->globalPosition());
            QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                               wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                               wheel->source());
            QCoreApplication::sendEvent(page, &passed);
            wheel->setAccepted(passed.isAccepted());
        }
        return true;
    }
};

void Guard(QWidget* control, QObject* filter) {
    // A wheel turned over the control does not give it focus either (Qt's WheelFocus would).
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(filter);
}

} // namespace

void WheelOnlyWithFocus(QWidget* root) {
    auto* filter = new WheelFilter(root);
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        Guard(combo, filter);
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        Guard(spin, filter);
    }
}

} // namespace kelvane::shell
