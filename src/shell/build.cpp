// Turns the window's item tables into widgets and gives each display element its configuration.
#include "shell/fonts.h"
#include "shell/pages.h"
#include "shell/pictures.h"
#include "shell/widgets/angular_gauge.h"
#include "shell/widgets/instrument_accessibility.h"
#include "shell/widgets/led_bar.h"
#include "shell/widgets/led_switch.h"
#include "shell/widgets/numeric_readout.h"
#include "shell/widgets/odometer.h"
#include "shell/widgets/rotary_switch.h"
#include "shell/widgets/round_lamp.h"
#include "shell/widgets/seven_segment_clock.h"
#include "shell/widgets/thermometer.h"
#include "shell/widgets/xy_plot.h"

#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionTabWidgetFrame>
#include <QTabWidget>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::shell {

namespace {

using widgets::PointerStyle;

// Colours shared by the spec tables below; each table row is matched against an item's object
// name.
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);
// The unlit colour given to every row of kLamps, in place of the widget's own off colour.
constexpr QRgb kAlarmUnlit = qRgb(128, 64, 64);

// One row per named gauge. A row that stops after arcSpan takes the defaults below, so it gets no
// reversal, no tick override and a needle pointer.
struct GaugeSpec {
    const char* name;
    double min, max;
    // Section boundaries in value units, handed unchanged to setSections together with c1, c2 and
    // c3.
    double end1, end2;
    QRgb c1, c2, c3;
    int arcRadius;         // 0: the widget's own
    double arcStart = 225; // degrees counter-clockwise from three o'clock
    double arcSpan = 270;
    bool reversed = false;
    int majorTicks = 0;     // 0: the widget's own
    bool arrowLine = false; // arrow-line pointer instead of a needle
};

// MakeGauge looks rows up by item name, and a gauge with no row keeps every widget default. The
// first two rows use a 260-degree arc from 220 degrees and a 30 px radius. The last row sets
// arcRadius to 0, so that gauge keeps the widget's own radius.
const GaugeSpec kGauges[] = {
    {"iAngularGauge1", 0, 3000, 1000, 2700, kYellow, kGreen, kRed, 30, 220, 260},
    {"iAngularGauge2", 0, 3000, 1000, 2700, kYellow, kGreen, kRed, 30, 220, 260},
    {"iAngularGauge7", 0, 35, 5, 30, kRed, kGreen, kRed, 75, 225, 270, false, 6, true},
    {"iAngularGauge5", 0, 80, 40, 60, kRed, kGreen, kRed, 70, 225, 270, false, 0, true},
    {"iAngularGauge4", 0, 50, 5, 40, qRgb(0, 255, 128), kGreen, kRed, 70, 90, 270, true, 0, true},
    {"iAngularGauge6", 0, 10, 4, 8, kRed, kGreen, kRed, 75, 225, 270, false, 0, true},
    {"iAngularGauge3", 0, 100, 40, 85, kYellow, kGreen, kRed, 0, 225, 270, false, 0, true},
};

// valueMax is passed to setValueMax even when it stays 0; only the %RH readout sets it, to 100.
struct ReadoutSpec {
    const char* name;
    int precision;
    const char* units;
    double valueMax = 0;
};

// A row with empty units shows no unit text. The degree sign is a multi-byte UTF-8 character,
// which is why MakeReadout decodes units with fromUtf8.
const ReadoutSpec kReadouts[] = {
    {"iAnalogOutput1", 1, "A"},    {"iAnalogOutput2", 3, "A"},
    {"iAnalogOutput3", 1, "℃"},    {"iAnalogOutput4", 1, "℃"},
    {"iAnalogOutput5", 1, "V"},    {"iAnalogOutput6", 1, "℃"},
    {"iAnalogOutput7", 0, "H"},    {"iAnalogOutput8", 0, "H"},
    {"iAnalogOutput9", 0, "Hour"}, {"iAnalogOutput10", 0, "Hour"},
    {"iAnalogOutput11", 0, ""},    {"iAnalogOutput12", 0, "Hour"},
    {"iAnalogOutput13", 0, ""},    {"iAnalogOutput14", 1, "Wh"},
    {"iAnalogOutput15", 1, "Wh"},  {"iAnalogOutput16", 1, "%RH", 100},
    {"iAnalogOutput17", 0, "W"},   {"iAnalogOutput18", 1, "℃"},
    {"iAnalogOutput19", 3, "A"},   {"iAnalogOutput20", 1, "W"},
    {"iAnalogOutput21", 1, "℃"},   {"iAnalogP4A1", 1, "V"},
    {"iAnalogP4A2", 1, "A"},       {"iAnalogP4A3", 1, "A"},
    {"iAnalogP4A4", 1, "A"},       {"iAnalogP4A5", 1, "A"},
    {"iAnalogP4A6", 0, ""},        {"iAnalogP4A7", 0, ""},
    {"iAnalogP4A8", 0, ""},        {"iAnalogP4A9", 0, "RPM"},
    {"iAnalogP4A10", 0, ""},
};

// Lamps with colours of their own; every other lamp keeps the default green.
struct LampSpec {
    std::string_view prefix; // a name, or a name prefix ending in '*'
    // Empty means the widget's active colour stays and only the unlit colour changes, as for
    // iLedRound18.
    std::optional<QRgb> active;
    QRgb inactive;
};

// FindLamp returns the first matching row, so order matters where patterns overlap. iLedRound16
// and iLedRound6 are exact names and do not match longer names such as iLedRound60.
const LampSpec kLamps[] = {
    {"iLedRoundA*", kRed, kAlarmUnlit},         {"iLedP4A*", kRed, kAlarmUnlit},
    {"iLedRound16", kRed, kAlarmUnlit},         {"iLedRound6", kRed, kAlarmUnlit},
    {"iLedRound18", std::nullopt, kAlarmUnlit},
};

// labels is one string that SplitItems turns into the position labels. plate makes MakeRotary
// paint a switch-plate picture sized to the item's bounds.
struct RotarySpec {
    const char* name;
    const char* labels;
    double spacing; // degrees between positions; 0: the widget's own
    // 0 keeps the widget's own pointer length, as for iSwitchRotary1.
    int pointerLength;
    bool plate;
};

const RotarySpec kRotaries[] = {
    {"iSwitchRotary2", "On|Off|Enable", 0, 20, true},
    {"iSwitchRotary1", "On|Off", 90, 0, false},
};

// Controls whose font differs from the window's.
struct FontSpec {
    const char* name;
    const char* family;
    int pixelSize; // 0: pointSize applies
    int pointSize;
    bool bold;
    // 0 leaves the palette untouched. Any other value becomes the ButtonText colour, so it only
    // shows on widgets that draw with that role, such as the buttons listed.
    QRgb text;
};

// Button1 gets a 14 pt face, not bold, and Button2 a 19 px bold face in blue. ApplyFont matches
// rows by exact item name.
const FontSpec kFonts[] = {
    {"Button1", "隶书", 0, 14, false, 0},
    {"Button2", "Times New Roman", 19, 0, true, qRgb(0, 0, 255)},
};

// MakeMemo shows this in every memo whose item text is not exactly "company".
const char* const kContactText = "Kelvane cabinet air conditioners\n"
                                 "Service and support: contact the supplier of your unit,\n"
                                 "quoting the model and the firmware version shown under FW Version.";
const char* const kCompanyText =
    "Kelvane builds DC-powered air conditioners for telecom and equipment cabinets: "
    "compressor and heat-exchanger units with internal and external fans, heater, "
    "hydrogen-discharge fan and door, smoke and humidity supervision.";

// The page control draws only the frame around the pages. The link bar and the clock stand over its
// tab row and repaint several times a second; a paint there would go through the whole frame for
// nothing, so a paint that misses the frame draws nothing.
class PageControl final : public QTabWidget {
  public:
    using QTabWidget::QTabWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        const QRect frame = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
        // The pane rectangle is widened by 2 px on each side, so a repaint of the border just
        // outside the pane still draws the frame.
        if (event->region().intersects(frame.adjusted(-2, -2, 2, 2))) {
            QTabWidget::paintEvent(event);
        }
    }
};

// Linear search by exact name. The first matching row wins; nullptr means no row, which every
// caller reads as "keep the widget's defaults".
template <class T, std::size_t N> const T* Find(const T (&table)[N], const std::string& name) {
    for (const T& row : table) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

const LampSpec* FindLamp(const std::string& name) {
    for (const LampSpec& row : kLamps) {
        // A row ending in '*' matches any name that begins with the text before the star, so
        // "iLedRoundA*" matches "iLedRoundA3". Other rows must match the whole name. No prefix in
        // kLamps is empty, so back() always has a character to read.
        if (row.prefix.back() == '*'
                ? std::string_view(name).starts_with(row.prefix.substr(0, row.prefix.size() - 1))
                : name == row.prefix) {
            return &row;
        }
    }
    return nullptr;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds the gauge, applies its kGauges row if there is one, adds the fan decoration when the item
// has text, and starts the pointer at 0.
QWidget* MakeGauge(const Item& item, QWidget* parent) {
    auto* g = new widgets::AngularGauge(parent);
    if (const GaugeSpec* s = Find(kGauges, item.name)) {
        g->setRange(s->min, s->max);
        g->setSections(s->end1, s->end2, QColor(s->c1), QColor(s->c2), QColor(s->c3));
        g->setArc(s->arcStart, s->arcSpan);
        g->setReversed(s->reversed);
        // A zero in the table means "the widget's own", so these setters are skipped for it.
        if (s->majorTicks > 0) {
            g->setMajorTicks(s->majorTicks);
        }
        if (s->arcRadius > 0) {
            g->setArcRadius(s->arcRadius);
        }
        g->setPointerStyle(s->arrowLine ? PointerStyle::ArrowLine : PointerStyle::Needle);
    }
    if (!item.text.empty()) { // the fan gauges carry a fan picture with its caption
        g->setDecoration(FanPicture(40), Q(item.text));
    }
    g->SetPosition(0);
    return g;
}

QWidget* MakeReadout(const Item& item, QWidget* parent) {
    auto* r = new widgets::NumericReadout(parent);
    if (const ReadoutSpec* s = Find(kReadouts, item.name)) {
        r->setPrecision(s->precision);
        r->setUnitsText(QString::fromUtf8(s->units));
        r->setValueMax(s->valueMax);
    }
    r->SetValue(0);
    return r;
}

// Every kLamps row sets an unlit colour. Only rows whose active colour is set replace the lit
// colour.
QWidget* MakeLamp(const Item& item, QWidget* parent) {
    auto* l = new widgets::RoundLamp(parent);
    if (const LampSpec* s = FindLamp(item.name)) {
        if (s->active) {
            l->setActiveColor(QColor(*s->active));
        }
        l->SetInactiveColor(QColor(s->inactive));
    }
    // Set on every lamp, whether or not a row matched, after any explicit unlit colour.
    l->SetAutoInactiveColor(true);
    l->SetActive(false);
    return l;
}

QWidget* MakeRotary(const Item& item, QWidget* parent) {
    auto* r = new widgets::RotarySwitch(parent);
    if (const RotarySpec* s = Find(kRotaries, item.name)) {
        r->setPositionLabels(SplitItems(s->labels));
        if (s->spacing > 0) {
            r->setPositionSpacing(s->spacing);
        }
        if (s->pointerLength > 0) {
            r->setPointerLength(s->pointerLength);
        }
        if (s->plate) {
            // The plate picture is made at the item's own width and height, the same size
            // BuildWindow gives the widget.
            r->setBackgroundPicture(SwitchPlatePicture({item.bounds.w, item.bounds.h}));
        }
    }
    r->setPointerColor(QColor(0, 128, 255));
    r->SetPosition(1);
    return r;
}

// The face for labels and edit boxes where a group is too small for the usual one.
QFont NarrowFont() {
    // 12 px, one pixel under the base font's 13 px. The face resolves through the Arial Narrow
    // substitutions that InstallFontFallbacks registers.
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(12);
    return font;
}

QWidget* MakeLedSwitch(const Item& item, QWidget* parent) {
    auto* s = new widgets::LedSwitch(parent);
    s->setCaption(Q(item.text));
    // The same face as NarrowFont, but at 13 px and bold, so it is built here and not through
    // NarrowFont.
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(13);
    font.setBold(true);
    s->setCaptionFont(font);
    s->setIndicatorRight(true);
    s->SetActive(false);
    return s;
}

QWidget* MakePlot(QWidget* parent) {
    auto* p = new widgets::XYPlot(parent);
    p->setBackground(QColor(192, 192, 192));
    p->setXAxis(-45, 125, QStringLiteral("Temperature"));
    p->setYAxis(0, 5500, QStringLiteral("FanRPM"));
    p->setGridLines(true, true);
    p->setLegendVisible(true);
    p->addChannel(QStringLiteral("Intfan"), QColor(255, 0, 0), 2)->SetLayer(100);
    p->addChannel(QStringLiteral("Extfan"), QColor(255, 255, 0), 2)->SetLayer(101);
    return p;
}

QWidget* MakeLedBar(QWidget* parent) {
    auto* b = new widgets::LedBar(parent);
    b->setRange(0, 100);
    b->setSegmentSpacing(1);
    b->SetSectionColor1(QColor(0, 255, 64));
    b->setBackground(QColor(96, 173, 219));
    b->setTransparent(true);
    b->SetPosition(5);
    return b;
}

QWidget* MakeClock(QWidget* parent) {
    auto* c = new widgets::SevenSegmentClock(parent);
    c->setSegmentColor(QColor(128, 255, 0));
    c->setSegmentMargin(4);
    c->setRaisedBorder(true);
    return c;
}

QWidget* MakeCaptionLabel(const Item& item, QWidget* parent) {
    auto* l = new QLabel(Q(item.text), parent);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    // A zero-blur shadow offset by one pixel gives the black caption a hard blue edge on its lower
    // right. The effect is parented to the label, so it goes away with the label.
    auto* shadow = new QGraphicsDropShadowEffect(l);
    shadow->setColor(QColor(0, 128, 255));
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    l->setGraphicsEffect(shadow);
    return l;
}

QWidget* MakeCombo(const Item& item, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    // NoInsert keeps typed text out of the list. The index of -1 that follows clears the
    // selection, so the item's text shows and not the first list entry.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(SplitItems(item.items));
    c->setCurrentIndex(-1);
    c->setEditText(Q(item.text));
    if (item.flags & UpperCase) {
        QLineEdit* edit = c->lineEdit();
        // Reacts only to user edits, because setText does not emit textEdited. The cursor is
        // restored because setText moves it to the end. The comparison with upper stops the
        // rewrite once the text is already upper case.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            const QString upper = text.toUpper();
            if (upper != text) {
                const int cursor = edit->cursorPosition();
                edit->setText(upper);
                edit->setCursorPosition(cursor);
            }
        });
    }
    return c;
}

QWidget* MakeMemo(const Item& item, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    // Any item text other than "company", including an empty one, gets the contact text.
    m->setPlainText(QString::fromUtf8(item.text == "company" ? kCompanyText : kContactText));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = m->palette();
    pal.setColor(QPalette::Base, QColor(166, 202, 240));
    m->setPalette(pal);
    return m;
}

QWidget* MakeLabel(const Item& item, QWidget* parent) {
    auto* l = new QLabel(Q(item.text), parent);
    // Without AlignCentre the text sits at the left and is vertically centred.
    l->setAlignment((item.flags & AlignCentre) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    if (item.flags & Narrow) {
        l->setFont(NarrowFont());
    }
    return l;
}

QWidget* MakePicture(const Item& item, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(CompressorPicture({item.bounds.w, item.bounds.h}));
    // Clicks pass through the picture to whatever lies beneath it; the bevel does the same.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QWidget* MakeBevel(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
}

QWidget* MakeProgressBar(QWidget* parent) {
    auto* p = new QProgressBar(parent);
    p->setOrientation(Qt::Vertical);
    p->setRange(0, 100);
    // Always full and without text: the bar serves as a fixed vertical strip.
    p->setValue(100);
    p->setTextVisible(false);
    return p;
}

// Maps an item's kind to a new widget parented to parent. Page returns nullptr because BuildWindow
// builds pages itself.
QWidget* Make(const Item& item, QWidget* parent) {
    switch (item.kind) {
    case Kind::PageControl:
        return new PageControl(parent);
    case Kind::Page:
        return nullptr; // added to its page control below
    case Kind::Group:
        return new QGroupBox(Q(item.text), parent);
    case Kind::Label:
        return MakeLabel(item, parent);
    case Kind::Edit: {
        auto* e = new QLineEdit(Q(item.text), parent);
        if (item.flags & Narrow) {
            e->setFont(NarrowFont());
        }
        // Without this, the text would show its end and not its start.
        e->setCursorPosition(0); // show the start of a text longer than the box
        return e;
    }
    case Kind::Combo:
        return MakeCombo(item, parent);
    case Kind::Button:
        return new QPushButton(Q(item.text), parent);
    case Kind::Memo:
        return MakeMemo(item, parent);
    case Kind::Picture:
        return MakePicture(item, parent);
    case Kind::Bevel:
        return MakeBevel(parent);
    case Kind::ProgressBar:
        return MakeProgressBar(parent);
    case Kind::CaptionLabel:
        return MakeCaptionLabel(item, parent);
    case Kind::AngularGauge:
        return MakeGauge(item, parent);
    case Kind::Thermometer: {
        auto* t = new widgets::Thermometer(parent);
        t->setRange(-40, 80);
        t->setColumnBackground(QColor(0, 0, 255));
        t->SetPosition(0);
        return t;
    }
    case Kind::Odometer: {
        auto* o = new widgets::Odometer(parent);
        o->setDigits(4, 0);
        o->SetValue(0);
        return o;
    }
    case Kind::Readout:
        return MakeReadout(item, parent);
    case Kind::Lamp:
        return MakeLamp(item, parent);
    case Kind::LedSwitch:
        return MakeLedSwitch(item, parent);
    case Kind::Rotary:
        return MakeRotary(item, parent);
    case Kind::Plot:
        return MakePlot(parent);
    case Kind::LedBar:
        return MakeLedBar(parent);
    case Kind::Clock:
        return MakeClock(parent);
    }
    return nullptr;
}

// Only names in kFonts change. Every other widget keeps the font it inherits.
void ApplyFont(QWidget* w, const std::string& name) {
    const FontSpec* s = Find(kFonts, name);
    if (s == nullptr) {
        return;
    }
    QFont font(QString::fromUtf8(s->family));
    // pixelSize wins when it is positive; otherwise pointSize applies, so each row sets exactly
    // one size.
    if (s->pixelSize > 0) {
        font.setPixelSize(s->pixelSize);
    } else {
        font.setPointSize(s->pointSize);
    }
    font.setBold(s->bold);
    w->setFont(font);
    // A text colour of 0 leaves the palette as it is.
    if (s->text != 0) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::ButtonText, QColor(s->text));
        w->setPalette(pal);
    }
}

} // namespace

// Walks WindowItems in order, making each widget under its named parent, then wires label buddies
// once every widget exists. A parent must come earlier in the list: a name that is not yet known
// falls back to client.
void BuildWindow(QWidget* client) {
    // Called here as well, so building works without PrepareApplication. InstallFontFallbacks does
    // its work only once per process.
    InstallFontFallbacks();
    widgets::InstallInstrumentAccessibility();
    QMap<QString, QWidget*> byName;
    std::vector<std::pair<QLabel*, QString>> buddies;
    for (const Item& item : WindowItems()) {
        QWidget* parent = item.parent.empty() ? client : byName.value(Q(item.parent), client);
        QWidget* w = nullptr;
        // A page gets no geometry, because its tab widget lays it out, and addTab reparents it. It
        // is added only when its parent is a QTabWidget.
        if (item.kind == Kind::Page) {
            w = new QWidget;
            w->setAutoFillBackground(true);
            if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
                tabs->addTab(w, Q(item.text));
            }
        } else {
            w = Make(item, parent);
            w->setGeometry(item.bounds.x, item.bounds.y, item.bounds.w, item.bounds.h);
        }
        w->setObjectName(Q(item.name));
        // Every widget is enabled or disabled explicitly. Only Hidden items are hidden here; the
        // others show when their top-level window does.
        w->setEnabled(!(item.flags & Disabled));
        if (item.flags & Hidden) {
            w->setVisible(false);
        }
        if (!item.accessibleName.empty()) {
            w->setAccessibleName(Q(item.accessibleName));
        }
        if (!item.accessibleDescription.empty()) {
            w->setAccessibleDescription(Q(item.accessibleDescription));
        }
        if (!item.buddy.empty()) {
            // An item with a buddy must be made as a QLabel, since its pointer is cast without a
            // check. The control is looked up later because it may come after the label in the
            // list.
            buddies.emplace_back(static_cast<QLabel*>(w), Q(item.buddy));
        }
        ApplyFont(w, item.name);
        // An unnamed item cannot be a parent or a buddy. A repeated name replaces the earlier
        // entry, so later children attach to the last widget with that name.
        if (!item.name.empty()) {
            byName.insert(Q(item.name), w);
        }
    }
    // A field's label is its control's buddy, which accessibility clients report as its label.
    for (const auto& [label, control] : buddies) {
        // A buddy name with no widget gives setBuddy a nullptr.
        label->setBuddy(byName.value(control));
    }
}

} // namespace kelvane::shell
