#include "shell/wheel_focus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace kelvane::shell {
namespace {

// Ignores the wheel for a control without focus and stops it there: the application then hands
// the ignored event on to the parents, up to the scroll area that scrolls the page.
class WheelFilter final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            const auto* control = qobject_cast<QWidget*>(watched);
            if (control != nullptr && !control->hasFocus()) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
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
