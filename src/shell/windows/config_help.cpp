/*
 * Gives each configuration control a tooltip taken from its register-map row, then chains the Tab
 * order across the Configuration page. The tooltip pass walks the window's named widgets once into
 * a hash and looks up each row's control name in it. The Tab pass takes the innermost group boxes
 * of the first tab and sorts them into reading order with ReadsBefore. Within each group, fields
 * come before buttons, and the groups' lists are joined into one chain. Both passes read the
 * widget tree as it stands, so AddConfigurationHelp only affects controls that exist when it runs.
 */
#include "shell/windows/config_help.h"

#include "device/parameters.h"
#include "shell/main_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace kelvane::shell {
namespace {

// Top to bottom, then left to right, in the coordinates of `page`.
bool ReadsBefore(const QWidget* a, const QWidget* b, const QWidget* page) {
    const QPoint pa = a->mapTo(page, QPoint(0, 0));
    const QPoint pb = b->mapTo(page, QPoint(0, 0));
    // Rows are compared first and columns only on a tie. For example, (300,20) comes before
    // (10,40) because its y is smaller, and (10,40) comes before (200,40) by x.
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
}

// Builds the field name, then " in <unit>" only when the row has a unit, then the allowed-values
// line and the register number, one per line.
QString Tooltip(const device::RegisterRow& row) {
    QString text = QString::fromUtf8(row.field.data(), static_cast<qsizetype>(row.field.size()));
    if (!row.unit.empty()) {
        text += " in " + QString::fromUtf8(row.unit.data(), static_cast<qsizetype>(row.unit.size()));
    }
    text += "\nAllowed: " + QString::fromStdString(device::AllowedText(row));
    text += "\nHolding register " + QString::number(row.reg);
    return text;
}

} // namespace

void AddConfigurationHelp(TForm1& window) {
    // The window's controls by name, gathered in one walk (names are unique in the window).
    QHash<QString, QWidget*> byName;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty()) {
            byName.insert(w->objectName(), w);
        }
    }
    for (const device::RegisterRow& row : device::RegisterMap()) {
        if (row.control.empty()) {
            continue;
        }
        // value() yields nullptr for a name not in the hash, so a row naming a control absent from
        // the window is skipped without error.
        if (QWidget* w = byName.value(
                QString::fromUtf8(row.control.data(), static_cast<qsizetype>(row.control.size())))) {
            w->setToolTip(Tooltip(row));
        }
    }

    QTabWidget* pages = window.data();
    // Without a tab widget or a first page, only the Tab order is left unchanged; the tooltips are
    // already set.
    QWidget* page = pages ? pages->widget(0) : nullptr; // the Configuration page
    if (!page) {
        return;
    }
    // The groups that hold entries or buttons of their own (not the frame around the two
    // temperature-alarm groups).
    std::vector<QGroupBox*> groups;
    for (QGroupBox* g : page->findChildren<QGroupBox*>()) {
        // findChildren is recursive, so an outer group would also list its inner groups' controls.
        // Keeping only groups with no group inside them puts each control in the chain once.
        if (g->findChildren<QGroupBox*>().isEmpty()) {
            groups.push_back(g);
        }
    }
    std::sort(groups.begin(), groups.end(), [page](auto* a, auto* b) { return ReadsBefore(a, b, page); });
    std::vector<QWidget*> chain;
    for (QGroupBox* g : groups) {
        std::vector<QWidget*> fields;
        std::vector<QWidget*> buttons;
        for (QWidget* w : g->findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(w)) {
                buttons.push_back(w);
            } else if (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget())) {
                fields.push_back(w);
            } else if (qobject_cast<QComboBox*>(w)) {
                fields.push_back(w);
            }
        }
        const auto order = [page](QWidget* a, QWidget* b) { return ReadsBefore(a, b, page); };
        std::sort(fields.begin(), fields.end(), order);
        std::sort(buttons.begin(), buttons.end(), order);
        chain.insert(chain.end(), fields.begin(), fields.end());
        chain.insert(chain.end(), buttons.begin(), buttons.end());
    }
    // Links each widget to the next. With fewer than two widgets in the chain, nothing changes.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

} // namespace kelvane::shell
