// Prints the window's instruments, edit boxes and combo boxes as the page contents describe them,
// one JSON object a line: the page that holds it, its kind, its object name, the name a screen reader
// gives it, the text of the label beside it and whether the window keeps it hidden. The test that
// reads the running window over the accessibility bus takes what it expects from here.
#include "shell/pages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

using kelvane::shell::Item;
using kelvane::shell::Kind;

int main() {
    const std::map<Kind, const char*> kinds = {
        {Kind::Readout, "readout"},    {Kind::Odometer, "odometer"},
        {Kind::Clock, "clock"},        {Kind::Lamp, "lamp"},
        {Kind::Rotary, "rotary"},      {Kind::LedSwitch, "led switch"},
        {Kind::AngularGauge, "gauge"}, {Kind::Thermometer, "thermometer"},
        {Kind::LedBar, "link bar"},    {Kind::Plot, "plot"},
        {Kind::Edit, "edit"},          {Kind::Combo, "combo"},
    };
    const auto& items = kelvane::shell::WindowItems();
    std::map<std::string, const Item*> byName;
    std::map<std::string, std::string> labelOf;
    for (const Item& item : items) {
        if (!item.name.empty()) {
            byName[item.name] = &item;
        }
        if (!item.buddy.empty()) {
            labelOf[item.buddy] = item.text;
        }
    }
    for (const Item& item : items) {
        const auto kind = kinds.find(item.kind);
        if (kind == kinds.end() || item.name.empty()) {
            continue;
        }
        // The page is the first page up the chain of parents; hidden when it or a parent is.
        bool hidden = false;
        std::string page;
        for (const Item* at = &item; at != nullptr;) {
            hidden = hidden || (at->flags & kelvane::shell::Hidden) != 0;
            if (at->kind == Kind::Page) {
                page = at->text;
                break;
            }
            const auto parent = byName.find(at->parent);
            at = parent != byName.end() ? parent->second : nullptr;
        }
        QJsonObject line{{"page", QString::fromStdString(page)},
                         {"kind", kind->second},
                         {"object", QString::fromStdString(item.name)},
                         {"name", QString::fromStdString(item.accessibleName)},
                         {"label", QString::fromStdString(labelOf[item.name])},
                         {"hidden", hidden}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    return 0;
}
