#pragma once
// The contents of the main window as data: the page control, its four pages, every group, label,
// field, button, memo and display element, with positions relative to the page or group that
// holds them. BuildWindow turns the tables into widgets whose object names are the component names.
#include <QRgb>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace kelvane::shell {

enum class Kind {
    PageControl,
    Page,
    Group,
    Label,
    Edit,
    Combo,
    Button,
    Memo,
    Picture,
    Bevel,
    ProgressBar,
    CaptionLabel,
    AngularGauge,
    Thermometer,
    Odometer,
    Readout,
    Lamp,
    LedSwitch,
    Rotary,
    Plot,
    LedBar,
    Clock,
};

enum ItemFlag : unsigned {
    Disabled = 1U << 0,
    Hidden = 1U << 1,
    UpperCase = 1U << 2,   // combo box text forced to upper case
    AlignCentre = 1U << 3, // label text centred in its bounds
    Narrow = 1U << 4,      // label or edit box in the narrow face
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One control or element. `parent` is the component name of the page or group that holds it (empty
// for the window itself); `text` is the caption, text or initial text; `items` the list items,
// separated by '|'. Unnamed labels, bevels and pictures have an empty name.
struct Item {
    Kind kind;
    std::string name;
    std::string parent;
    Rect bounds;
    std::string text = {};
    std::string items = {};
    unsigned flags = 0;
    // What screen readers and automation call the control: its group's caption and the caption
    // beside it ("Internal Fan StepRev", "Alarm HighVoltage"); the unit label, where there is one,
    // as its description. Empty for items that need none.
    std::string accessibleName = {};
    std::string accessibleDescription = {};
    std::string buddy = {}; // for a field's label: the control it labels
};

// Every item of the window in creation order: parents before their children, and an item created
// later lies in front of an earlier sibling.
const std::vector<Item>& WindowItems();

// Creates every item under `client` (the window's client area).
void BuildWindow(QWidget* client);

// What the page calls a field, by its component name: the label beside it ("Extfan1", "PlusNo."),
// else the label above it ("Compressor Model"), else the caption of the group that holds it
// ("Address"); tidied of blanks and a trailing colon. Empty for a name the window lacks.
std::string FieldCaption(const std::string& control);

// The list items of an item's `items` field.
QStringList SplitItems(const std::string& items);

} // namespace kelvane::shell
