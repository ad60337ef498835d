/*
 * Describes the main window's widgets as one flat, ordered list of Items. Fixed tables give the
 * page control, its pages and the freely placed widgets, while the Configuration page's labelled
 * fields are laid out from per-group grids. MakeItems appends the tables in a fixed order, placing
 * the alarm lamps directly before their labels. NameItems then gives each control an accessible
 * name, taken from a caption table, a field label or the following label, with the group's caption
 * in front. WindowItems builds this list once and caches it; FieldCaption answers lookups on it,
 * and SplitItems splits an item's choice string.
 */
#include "shell/pages.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kelvane::shell {

namespace {

// Items with their own bounds, in creation order.
struct Placed {
    // Chooses the widget to build, and decides in NameItems whether the item gets an accessible
    // name at all.
    Kind kind;
    // Object name, matched by kCaptions, by the parent fields of other items and by FieldCaption.
    // An empty name marks a decorative item, which NameItems skips.
    const char* name;
    // Name of the containing page or group, or empty for the items over the tab row. NameItems
    // puts the caption of the Group with this name in front of the item's own caption.
    const char* parent;
    // Position and size; the pages leave this empty.
    Rect bounds;
    const char* text = "";
    // Choices for a combo box, separated by '|' in the form SplitItems splits.
    const char* items = "";
    // Bitwise OR of flags such as Narrow, Disabled, Hidden or AlignCentre.
    unsigned flags = 0;
};

// Rows of label, control and unit label inside a group: each group has a grid of up to three
// columns, and each field names its row and column. An edit box without a text starts with "0".
struct Column {
    // Holds the x of the label, the x and width of the control, and the x of the unit label. A
    // label's width runs up to one pixel short of the control.
    int labelX, ctlX, ctlW, unitX;
};
struct Grid {
    const char* group;
    // Row r of a group lies at y = top + r * step; e.g. row 3 of GroupBox12 is at 20 + 3 * 26 =
    // 98.
    int top, step;
    // Only the columns a group uses are given; the rest stay zero.
    Column cols[3];
    bool narrow = false; // labels in the narrow face, where the group is too small for the usual one
};
struct Field {
    // Must name a group in kGrids, because any other name silently falls back to the first grid.
    const char* group;
    // row is multiplied by the grid's step. col indexes cols, and in the table it is 0, 1 or 2.
    int row, col;
    const char* label; // text label before the control, or nullptr
    Kind kind;         // Edit, Combo, or Label for a label on a row of its own
    const char* name;
    // The unit becomes a label at the column's unitX and also the control's accessible
    // description.
    const char* unit = nullptr;
    const char* text = nullptr; // initial text; nullptr: "0" for an edit, empty for a combo
    const char* items = "";
    // Flags for the control only; its label and unit label take nothing but the grid's Narrow.
    unsigned flags = 0;
    // For example, 80 for the Dis/Enable combos, where the column is only 50 wide.
    int width = 0; // control width when not the column's
};

// Choice lists shared by many combos.
constexpr const char* kDisEn = "Disable|Enable";
constexpr const char* kNoNc = "NO|NC";
constexpr const char* kDeg = "℃";

// The page control, its pages, and the elements over the tab row.
const Placed kFrame[] = {
    {Kind::PageControl, "Data", "", {0, 0, 849, 601}},
    {Kind::Page, "Configuration", "Data", {}, "Configuration"},
    {Kind::Page, "TabSheet2", "Data", {}, "RealTimeData"},
    {Kind::Page, "TabSheet1", "Data", {}, "Declaration"},
    {Kind::Page, "TabSheet3", "Data", {}, "FactoryData"},
};

// These items have no parent, so NameItems finds no group for them and their names come from
// kCaptions alone.
const Placed kOverTabs[] = {
    {Kind::CaptionLabel, "iLabel1", "", {380, 3, 129, 16}, "Communication Satus"},
    {Kind::LedBar, "iLedBar1", "", {510, 0, 161, 23}},
    {Kind::Clock, "iSevenSegmentClock1", "", {732, -3, 114, 26}},
};

// Every group that has fields in kFields is listed here, so its Item exists before the fields that
// are appended after this table.
const Placed kConfiguration[] = {
    {Kind::Group, "GroupBox5", "Configuration", {8, 8, 169, 185}, "Serial Port "},
    {Kind::Button, "Button1", "GroupBox5", {40, 150, 89, 28}, "Open"},
    {Kind::Group, "GroupBox13", "Configuration", {8, 211, 169, 62}, "Comm Address"},
    {Kind::Button, "Button8", "GroupBox13", {100, 24, 57, 25}, "Set"},
    {Kind::Group, "GroupBox22", "Configuration", {8, 290, 169, 81}, "FW Version"},
    {Kind::Button, "Button5", "GroupBox22", {56, 50, 57, 25}, "Read"},
    {Kind::Group, "GroupBox6", "Configuration", {8, 392, 169, 81}, "All"},
    {Kind::Button, "Button13", "GroupBox6", {16, 34, 57, 25}, "Set"},
    {Kind::Button, "Button12", "GroupBox6", {96, 34, 57, 25}, "Read"},
    {Kind::Group, "GroupBox12", "Configuration", {190, 8, 485, 129}, "Internal Fan"},
    {Kind::Button, "Set", "GroupBox12", {368, 96, 80, 25}, "Set"},
    {Kind::Group, "GroupBox14", "Configuration", {190, 130, 485, 129}, "External Fan "},
    {Kind::Button, "Button10", "GroupBox14", {368, 96, 80, 25}, "Set"},
    {Kind::Group, "GroupBox16", "Configuration", {190, 260, 315, 100}, "Heater "},
    {Kind::Button, "Button15", "GroupBox16", {228, 66, 57, 25}, "Set"},
    {Kind::Group, "GroupBox24", "Configuration", {190, 360, 165, 100}, "Humidity Alarm"},
    {Kind::Button, "Button19", "GroupBox24", {76, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox1", "Configuration", {190, 460, 165, 100}, "Calibration"},
    {Kind::Button, "Button3", "GroupBox1", {96, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox25", "Configuration", {356, 360, 149, 100}, "H2 Discharge"},
    {Kind::Button, "Button20", "GroupBox25", {60, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox29", "Configuration", {356, 460, 149, 100}, "Compressor  "},
    {Kind::Button, "Button23", "GroupBox29", {46, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox17", "Configuration", {512, 260, 163, 100}, "Compressor"},
    {Kind::Button, "Button14", "GroupBox17", {116, 63, 40, 23}, "Set"},
    {Kind::Group, "GroupBox26", "Configuration", {512, 360, 163, 100}, "HEX Config"},
    {Kind::Button, "Button21", "GroupBox26", {52, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox18", "Configuration", {512, 460, 164, 100}, "Address"},
    {Kind::Button, "Button7", "GroupBox18", {52, 62, 57, 25}, "Set"},
    {Kind::Group, "GroupBox19", "Configuration", {680, 8, 157, 251}, "Temp.  Alarm"},
    {Kind::Group, "Inside", "GroupBox19", {4, 25, 150, 100}, " Cabinet Inside"},
    {Kind::Button, "Button11", "Inside", {70, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox21", "GroupBox19", {4, 136, 150, 100}, " Cabinet Outside"},
    {Kind::Button, "Button22", "GroupBox21", {70, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox15", "Configuration", {680, 260, 157, 100}, "VoltageAlarm"},
    {Kind::Button, "Button9", "GroupBox15", {76, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox2", "Configuration", {680, 360, 157, 100}, "DoorAlarm"},
    {Kind::Button, "Button4", "GroupBox2", {60, 67, 57, 25}, "Set"},
    {Kind::Group, "GroupBox23", "Configuration", {680, 460, 157, 100}, "SmogAlarm"},
    {Kind::Button, "Button18", "GroupBox23", {60, 67, 57, 25}, "Set"},
    {Kind::Button, "Button2", "Configuration", {24, 490, 121, 35}, "Stop Systerm"},
    {Kind::Label, "", "Configuration", {8, 542, 98, 16}, "Vendor Code: "},
    // The narrow face shows the whole ten-digit initial text in the 69 px box.
    {Kind::Edit, "Edit21", "Configuration", {108, 540, 69, 20}, "4860118252", "", Narrow},
};

// One entry per group with fields; GridOf takes the first match. Only GroupBox1 is narrow, with
// labels squeezed into 33 px (from x 2 to one short of 36) and edit boxes 31 px wide.
const Grid kGrids[] = {
    {"GroupBox5", 20, 26, {{8, 72, 88, 0}}},
    {"GroupBox13", 26, 26, {{12, 12, 80, 0}}},
    {"GroupBox22", 22, 26, {{8, 8, 153, 0}}},
    {"GroupBox12", 20, 26, {{8, 70, 56, 129}, {162, 224, 56, 283}, {310, 368, 100, 0}}},
    {"GroupBox14", 20, 26, {{8, 70, 56, 129}, {162, 224, 56, 283}, {310, 368, 100, 0}}},
    {"GroupBox16", 18, 24, {{8, 80, 50, 133}, {160, 228, 50, 281}}},
    {"GroupBox24", 18, 24, {{8, 74, 50, 0}}},
    {"GroupBox1", 18, 24, {{2, 36, 31, 68}, {86, 120, 30, 151}}, true},
    {"GroupBox25", 18, 24, {{8, 56, 50, 109}}},
    {"GroupBox29", 16, 24, {{8, 8, 130, 0}}},
    {"GroupBox17", 16, 24, {{8, 74, 40, 117}}},
    {"GroupBox26", 16, 24, {{8, 8, 60, 71}}},
    {"GroupBox18", 28, 24, {{20, 20, 120, 0}}},
    {"Inside", 18, 24, {{8, 70, 48, 121}}},
    {"GroupBox21", 18, 24, {{8, 70, 48, 121}}},
    {"GroupBox15", 18, 24, {{8, 74, 60, 0}}},
    {"GroupBox2", 18, 24, {{8, 56, 80, 0}}},
    {"GroupBox23", 18, 24, {{8, 56, 80, 0}}},
};

// Items are appended in this order, each field as its label, its control and then its unit label.
// The label-above search in AppendField looks through this whole table.
const Field kFields[] = {
    {"GroupBox5", 0, 0, "Port Num:", Kind::Combo, "rdCOM", nullptr, "COM",
     "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8|COM9", UpperCase},
    {"GroupBox5", 1, 0, "BaudRate:", Kind::Combo, "baudrate", nullptr, "9600",
     "2400|4800|9600|19200|38400|115200", UpperCase | Disabled},
    {"GroupBox5", 2, 0, "DataBits:", Kind::Combo, "databits", nullptr, "8", "4|5|6|7|8",
     UpperCase | Disabled},
    {"GroupBox5", 3, 0, "Parity  :", Kind::Combo, "parity", nullptr, "NONE", "NONE|ODD|EVEN",
     UpperCase | Disabled},
    {"GroupBox5", 4, 0, "StopBits:", Kind::Combo, "stopbits", nullptr, "1", "1|1.5|2", UpperCase | Disabled},

    {"GroupBox13", 0, 0, nullptr, Kind::Edit, "Edit17", nullptr, "1"},
    {"GroupBox22", 0, 0, nullptr, Kind::Edit, "SWV", nullptr, "", "", Disabled},

    {"GroupBox12", 0, 0, "StepRev", Kind::Edit, "Edit12", "RPM"},
    {"GroupBox12", 0, 1, "StepTemp", Kind::Edit, "Edit14", kDeg},
    {"GroupBox12", 0, 2, "Intfan1", Kind::Combo, "ComboBox1", nullptr, nullptr, kDisEn},
    {"GroupBox12", 1, 0, "MaxRev", Kind::Edit, "Edit5", "RPM"},
    {"GroupBox12", 1, 1, "MaxTemp", Kind::Edit, "Edit27", kDeg},
    {"GroupBox12", 1, 2, "Intfan2", Kind::Combo, "ComboBox2", nullptr, nullptr, kDisEn},
    {"GroupBox12", 2, 0, "MinRev", Kind::Edit, "Edit13", "RPM"},
    {"GroupBox12", 2, 1, "MinTemp", Kind::Edit, "Edit9", kDeg},
    {"GroupBox12", 2, 2, "PluseNo.", Kind::Edit, "Edit41"},
    {"GroupBox12", 3, 0, "DeltTemp", Kind::Edit, "Edit7", kDeg},
    {"GroupBox12", 3, 1, "StopTemp", Kind::Edit, "Edit6", kDeg},

    {"GroupBox14", 0, 0, "StepRev", Kind::Edit, "Edit34", "RPM"},
    {"GroupBox14", 0, 1, "StepTemp", Kind::Edit, "Edit36", kDeg},
    {"GroupBox14", 0, 2, "Extfan1", Kind::Combo, "ComboBox3", nullptr, nullptr, kDisEn},
    {"GroupBox14", 1, 0, "MaxRev", Kind::Edit, "Edit8", "RPM"},
    {"GroupBox14", 1, 1, "MaxTemp", Kind::Edit, "Edit37", kDeg},
    {"GroupBox14", 1, 2, "Extfan2", Kind::Combo, "ComboBox4", nullptr, nullptr, kDisEn},
    {"GroupBox14", 2, 0, "MinRev", Kind::Edit, "Edit35", "RPM"},
    {"GroupBox14", 2, 1, "MinTemp", Kind::Edit, "Edit15", kDeg},
    {"GroupBox14", 2, 2, "PlusNo.", Kind::Edit, "Edit40"},
    {"GroupBox14", 3, 0, "DeltTemp", Kind::Edit, "Edit39", kDeg},
    {"GroupBox14", 3, 1, "StopTemp", Kind::Edit, "Edit38", kDeg},

    {"GroupBox16", 0, 0, "MaxCurrent", Kind::Edit, "Edit50", "A"},
    {"GroupBox16", 0, 1, "StartTemp", Kind::Edit, "Edit52", kDeg},
    {"GroupBox16", 1, 0, "MinCurrent", Kind::Edit, "Edit51", "A"},
    {"GroupBox16", 1, 1, "DeltTemp", Kind::Edit, "Edit53", kDeg},
    {"GroupBox16", 2, 0, "Dis/Enable", Kind::Combo, "ComboBox5", nullptr, nullptr, kDisEn, 0, 80},

    {"GroupBox24", 0, 0, "Dis/Enable", Kind::Combo, "ComboBox10", nullptr, nullptr, kDisEn, 0, 80},
    {"GroupBox24", 1, 0, "HighValue", Kind::Edit, "Edit44"},

    {"GroupBox1", 0, 0, "Tempr1", Kind::Edit, "Edit1", kDeg},
    {"GroupBox1", 0, 1, "Current", Kind::Edit, "Edit10", "A"},
    {"GroupBox1", 1, 0, "Temp2", Kind::Edit, "Edit2", kDeg},
    {"GroupBox1", 1, 1, "Voltage", Kind::Edit, "Edit16", "V"},

    {"GroupBox25", 0, 0, "Interval", Kind::Edit, "Edit43", "H "},
    {"GroupBox25", 1, 0, "Work", Kind::Edit, "Edit45", "Min "},

    {"GroupBox29", 0, 0, "Compressor Model ", Kind::Label, ""},
    {"GroupBox29", 1, 0, nullptr, Kind::Edit, "Edit20", nullptr, ""},

    {"GroupBox17", 0, 0, "StartTemp.", Kind::Edit, "Edit30", kDeg},
    {"GroupBox17", 1, 0, "DeltTemp.", Kind::Edit, "Edit29", kDeg},
    {"GroupBox17", 2, 0, "MaxRPM", Kind::Edit, "Edit31"},

    {"GroupBox26", 0, 0, "RunMinTemp.", Kind::Label, ""},
    {"GroupBox26", 1, 0, nullptr, Kind::Edit, "Edit46", kDeg},

    {"GroupBox18", 0, 0, nullptr, Kind::Edit, "Edit4", nullptr, ""},

    {"Inside", 0, 0, "HighTemp", Kind::Edit, "Edit24", kDeg},
    {"Inside", 1, 0, "LowTemp", Kind::Edit, "Edit25", kDeg},
    {"GroupBox21", 0, 0, "HighTemp", Kind::Edit, "Edit33", kDeg},
    {"GroupBox21", 1, 0, "LowTemp", Kind::Edit, "Edit42", kDeg},

    {"GroupBox15", 0, 0, "HighValue", Kind::Edit, "Edit18"},
    {"GroupBox15", 1, 0, "LowValue", Kind::Edit, "Edit28"},

    {"GroupBox2", 0, 0, "Enable", Kind::Combo, "ComboBox6", nullptr, nullptr, kDisEn},
    {"GroupBox2", 1, 0, "Type", Kind::Combo, "ComboBox7", nullptr, nullptr, kNoNc},
    {"GroupBox23", 0, 0, "Enable", Kind::Combo, "ComboBox8", nullptr, nullptr, kDisEn},
    {"GroupBox23", 1, 0, "Type", Kind::Combo, "ComboBox9", nullptr, nullptr, kNoNc},
};

// In the alarm panel, each lamp must come directly before its label, because NameItems names a
// lamp missing from kCaptions after the next item when that item is a label in the same group.
const Placed kRealTime[] = {
    // Fan information: internal fan on the left, external fan on the right.
    {Kind::Group, "GroupBox4", "TabSheet2", {8, 0, 321, 241}, "Fan  Information "},
    {Kind::AngularGauge, "iAngularGauge1", "GroupBox4", {15, 16, 137, 121}, "Intfan"},
    {Kind::AngularGauge, "iAngularGauge2", "GroupBox4", {168, 16, 137, 121}, "Extfan"},
    {Kind::Bevel, "", "GroupBox4", {6, 140, 309, 28}},
    {Kind::Odometer, "iOdometer1", "GroupBox4", {40, 143, 72, 22}},
    {Kind::Label, "", "GroupBox4", {130, 147, 60, 15}, "Rev ", "", AlignCentre},
    {Kind::Odometer, "iOdometer2", "GroupBox4", {208, 143, 72, 22}},
    {Kind::Lamp, "iLedRound1", "GroupBox4", {66, 172, 20, 20}},
    {Kind::Label, "", "GroupBox4", {130, 175, 60, 15}, "Status  ", "", AlignCentre},
    {Kind::Lamp, "iLedRound2", "GroupBox4", {234, 172, 20, 20}},
    {Kind::Bevel, "", "GroupBox4", {6, 198, 309, 36}},
    {Kind::Readout, "iAnalogOutput7", "GroupBox4", {12, 204, 96, 24}},
    {Kind::Label, "", "GroupBox4", {108, 209, 104, 15}, "-RunTime(Hour)-", "", AlignCentre},
    {Kind::Readout, "iAnalogOutput8", "GroupBox4", {212, 204, 96, 24}},

    {Kind::Group, "GroupBox10", "TabSheet2", {336, 0, 161, 57}, "Debug Temperature"},
    {Kind::Edit, "Edit11", "GroupBox10", {10, 24, 56, 21}, "0"},
    {Kind::Label, "", "GroupBox10", {69, 27, 16, 15}, "℃"},
    {Kind::Button, "Button6", "GroupBox10", {92, 22, 57, 25}, "Send"},

    {Kind::Group, "GroupBox34", "TabSheet2", {336, 63, 161, 177}, "Control "},
    {Kind::LedSwitch, "iSwitchLed1", "GroupBox34", {10, 18, 108, 27}, "Run/Stop"},
    {Kind::Lamp, "iLedRound18", "GroupBox34", {127, 21, 21, 21}},
    {Kind::LedSwitch, "iSwitchLed3", "GroupBox34", {10, 50, 108, 27}, "ReCheck"},
    {Kind::LedSwitch, "iSwitchLed2", "GroupBox34", {10, 82, 108, 27}, "ReCover"},
    {Kind::Label, "", "GroupBox34", {10, 120, 62, 15}, "Set Temp "},
    {Kind::Edit, "Edit3", "GroupBox34", {74, 117, 50, 21}, "0"},
    {Kind::Label, "", "GroupBox34", {127, 120, 16, 15}, "℃"},
    {Kind::Label, "", "GroupBox34", {10, 147, 62, 15}, "Delt Temp "},
    {Kind::Edit, "Edit32", "GroupBox34", {74, 144, 50, 21}, "0"},
    {Kind::Label, "", "GroupBox34", {127, 147, 16, 15}, "℃"},

    // Temperatures: a thermometer over its readout in each column.
    {Kind::Group, "GroupBox9", "TabSheet2", {504, 0, 329, 241}, "Temperature "},
    {Kind::Label, "", "GroupBox9", {6, 17, 78, 15}, "Indoor ", "", AlignCentre},
    {Kind::Thermometer, "iThermometer1", "GroupBox9", {17, 34, 56, 166}},
    {Kind::Readout, "iAnalogOutput3", "GroupBox9", {8, 206, 74, 24}},
    {Kind::Label, "", "GroupBox9", {86, 17, 78, 15}, "Outdoor ", "", AlignCentre},
    {Kind::Thermometer, "iThermometer2", "GroupBox9", {97, 34, 56, 166}},
    {Kind::Readout, "iAnalogOutput4", "GroupBox9", {88, 206, 74, 24}},
    {Kind::Label, "", "GroupBox9", {166, 17, 78, 15}, "Evaportor", "", AlignCentre},
    {Kind::Thermometer, "iThermometer4", "GroupBox9", {177, 34, 56, 166}},
    {Kind::Readout, "iAnalogOutput18", "GroupBox9", {168, 206, 74, 24}},
    {Kind::Label, "", "GroupBox9", {246, 17, 78, 15}, "Condensor", "", AlignCentre},
    {Kind::Thermometer, "iThermometer3", "GroupBox9", {257, 34, 56, 166}},
    {Kind::Readout, "iAnalogOutput6", "GroupBox9", {248, 206, 74, 24}},
    {Kind::Readout, "iAnalogOutput21", "GroupBox9", {128, 110, 74, 24}, "", "", Hidden},

    {Kind::Group, "GroupBox28", "TabSheet2", {8, 240, 321, 182}, "Run Time Inf."},
    {Kind::Label, "", "GroupBox28", {10, 20, 160, 15}, "DeviceTotalRunTime: "},
    {Kind::Readout, "iAnalogOutput9", "GroupBox28", {172, 17, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 40, 160, 15}, "CompressorRunTime: "},
    {Kind::Readout, "iAnalogOutput10", "GroupBox28", {172, 37, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 60, 160, 15}, "CompressorOpenTimes: "},
    {Kind::Readout, "iAnalogOutput11", "GroupBox28", {172, 57, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 80, 160, 15}, "HeaterRunTime:"},
    {Kind::Readout, "iAnalogOutput12", "GroupBox28", {172, 77, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 100, 160, 15}, "HeaterOpenTimes: "},
    {Kind::Readout, "iAnalogOutput13", "GroupBox28", {172, 97, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 120, 160, 15}, "Accumulated DC Power:"},
    {Kind::Readout, "iAnalogOutput14", "GroupBox28", {172, 117, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 140, 160, 15}, "Accumulated AC Power:"},
    {Kind::Readout, "iAnalogOutput15", "GroupBox28", {172, 137, 138, 19}},
    {Kind::Label, "", "GroupBox28", {10, 160, 160, 15}, "CoolCapacityValue: "},
    {Kind::Readout, "iAnalogOutput17", "GroupBox28", {172, 157, 138, 19}},

    // The alarm panel: three columns of seven lamps with their labels.
    {Kind::Group, "GroupBox11", "TabSheet2", {336, 240, 497, 182}, "Alarm"},
    {Kind::Lamp, "iLedRoundA1", "GroupBox11", {6, 20, 17, 17}},
    {Kind::Label, "Label17", "GroupBox11", {26, 21, 106, 15}, "Internal Fan"},
    {Kind::Lamp, "iLedRoundA2", "GroupBox11", {133, 20, 17, 17}},
    {Kind::Label, "Label39", "GroupBox11", {153, 21, 106, 15}, "External Fan"},
    {Kind::Lamp, "iLedRoundA3", "GroupBox11", {260, 20, 17, 17}},
    {Kind::Label, "Label45", "GroupBox11", {280, 21, 108, 15}, "Compressor "},
    {Kind::Lamp, "iLedRoundA4", "GroupBox11", {6, 42, 17, 17}},
    {Kind::Label, "Label18", "GroupBox11", {26, 43, 106, 15}, "IndoorSensor "},
    {Kind::Lamp, "iLedRoundA5", "GroupBox11", {133, 42, 17, 17}},
    {Kind::Label, "Label40", "GroupBox11", {153, 43, 106, 15}, "Outside Sensor "},
    {Kind::Lamp, "iLedRoundA6", "GroupBox11", {260, 42, 17, 17}},
    {Kind::Label, "Label46", "GroupBox11", {280, 43, 108, 15}, "Condensor Sensor "},
    {Kind::Lamp, "iLedRoundA7", "GroupBox11", {6, 64, 17, 17}},
    {Kind::Label, "Label127", "GroupBox11", {26, 65, 106, 15}, "Evaprotor Sensor "},
    {Kind::Lamp, "iLedRoundA8", "GroupBox11", {133, 64, 17, 17}},
    {Kind::Label, "Label31", "GroupBox11", {153, 65, 106, 15}, "Humidity Sensor "},
    {Kind::Lamp, "iLedRoundA9", "GroupBox11", {260, 64, 17, 17}},
    {Kind::Label, "Label43", "GroupBox11", {280, 65, 108, 15}, "Indoor Low Temp."},
    {Kind::Lamp, "iLedRoundA10", "GroupBox11", {6, 86, 17, 17}},
    {Kind::Label, "Label49", "GroupBox11", {26, 87, 106, 15}, "Indoor HighTemp.  "},
    {Kind::Lamp, "iLedRoundA11", "GroupBox11", {133, 86, 17, 17}},
    {Kind::Label, "Label44", "GroupBox11", {153, 87, 106, 15}, "OutdoorLowTemp."},
    {Kind::Lamp, "iLedRoundA12", "GroupBox11", {260, 86, 17, 17}},
    {Kind::Label, "Label32", "GroupBox11", {280, 87, 108, 15}, "OutdoorHighTemp."},
    {Kind::Lamp, "iLedRoundA13", "GroupBox11", {6, 108, 17, 17}},
    {Kind::Label, "Label50", "GroupBox11", {26, 109, 106, 15}, "HighVoltage "},
    {Kind::Lamp, "iLedRoundA14", "GroupBox11", {133, 108, 17, 17}},
    {Kind::Label, "Label33", "GroupBox11", {153, 109, 106, 15}, "LowVoltage "},
    {Kind::Lamp, "iLedRoundA15", "GroupBox11", {260, 108, 17, 17}},
    {Kind::Label, "Label41", "GroupBox11", {280, 109, 108, 15}, "H2Fan "},
    {Kind::Lamp, "iLedRoundA16", "GroupBox11", {6, 130, 17, 17}},
    {Kind::Label, "Label123", "GroupBox11", {26, 131, 106, 15}, "HighPressure "},
    {Kind::Lamp, "iLedRoundA17", "GroupBox11", {133, 130, 17, 17}},
    {Kind::Label, "Label8", "GroupBox11", {153, 131, 106, 15}, "HighPressureFre."},
    {Kind::Lamp, "iLedRoundA18", "GroupBox11", {260, 130, 17, 17}},
    {Kind::Label, "Label124", "GroupBox11", {280, 131, 108, 15}, "LowPressure "},
    {Kind::Lamp, "iLedRoundA19", "GroupBox11", {6, 152, 17, 17}},
    {Kind::Label, "Label126", "GroupBox11", {26, 153, 106, 15}, "LowPressureFre."},
    {Kind::Lamp, "iLedRoundA20", "GroupBox11", {133, 152, 17, 17}},
    {Kind::Label, "Label14", "GroupBox11", {153, 153, 106, 15}, "DoorOpen"},
    {Kind::Lamp, "iLedRoundA21", "GroupBox11", {260, 152, 17, 17}},
    {Kind::Label, "Label125", "GroupBox11", {280, 153, 108, 15}, "SmogAlarm"},

    {Kind::Group, "GroupBox3", "TabSheet2", {728, 241, 105, 181}, "Status "},
    {Kind::Label, "", "GroupBox3", {10, 28, 85, 15}, "H2Fan", "", AlignCentre},
    {Kind::Lamp, "iLedRound3", "GroupBox3", {38, 48, 28, 28}},
    {Kind::Label, "", "GroupBox3", {10, 98, 85, 15}, "HEX", "", AlignCentre},
    {Kind::Lamp, "iLedRound4", "GroupBox3", {38, 118, 28, 28}},

    {Kind::Group, "GroupBox20", "TabSheet2", {8, 420, 241, 150}, "Compressor "},
    {Kind::AngularGauge, "iAngularGauge7", "GroupBox20", {4, 30, 129, 113}},
    {Kind::Odometer, "iOdometer3", "GroupBox20", {38, 118, 60, 20}},
    {Kind::Edit, "Edit19", "GroupBox20", {60, 74, 40, 20}, "0"},
    {Kind::Lamp, "iLedRound16", "GroupBox20", {214, 14, 19, 19}},
    {Kind::Picture, "", "GroupBox20", {144, 55, 90, 89}, "compressor"},
    {Kind::Rotary, "iSwitchRotary2", "GroupBox20", {144, 55, 90, 89}},
    {Kind::Readout, "iAnalogOutput1", "GroupBox20", {144, 20, 64, 22}, "", "", Hidden},

    {Kind::Group, "GroupBox7", "TabSheet2", {248, 420, 241, 150}, "DC Power Supply  "},
    // The power readout and its caption in a column of their own between the two gauges.
    {Kind::AngularGauge, "iAngularGauge5", "GroupBox7", {2, 18, 88, 88}},
    {Kind::AngularGauge, "iAngularGauge4", "GroupBox7", {151, 18, 88, 88}},
    {Kind::Readout, "iAnalogOutput20", "GroupBox7", {91, 50, 59, 20}},
    {Kind::Label, "", "GroupBox7", {91, 72, 59, 15}, "Power ", "", AlignCentre},
    {Kind::Readout, "iAnalogOutput5", "GroupBox7", {5, 108, 82, 20}},
    {Kind::Label, "", "GroupBox7", {5, 129, 82, 15}, "Voltage ", "", AlignCentre},
    {Kind::Readout, "iAnalogOutput19", "GroupBox7", {154, 108, 82, 20}},
    {Kind::Label, "", "GroupBox7", {154, 129, 82, 15}, "Current", "", AlignCentre},

    {Kind::Group, "GroupBox8", "TabSheet2", {488, 420, 233, 150}, "Heater Current"},
    {Kind::AngularGauge, "iAngularGauge6", "GroupBox8", {4, 16, 130, 128}},
    {Kind::Readout, "iAnalogOutput2", "GroupBox8", {34, 114, 70, 20}},
    {Kind::ProgressBar, "ProgressBar1", "GroupBox8", {139, 22, 2, 118}},
    {Kind::Label, "", "GroupBox8", {162, 16, 40, 15}, "Alarm"},
    {Kind::Lamp, "iLedRound6", "GroupBox8", {206, 14, 19, 19}},
    {Kind::Rotary, "iSwitchRotary1", "GroupBox8", {146, 44, 82, 96}},

    {Kind::Group, "GroupBox27", "TabSheet2", {720, 421, 113, 149}, "Humidity "},
    {Kind::Lamp, "iLedRoundA23", "GroupBox27", {6, 16, 16, 16}},
    {Kind::AngularGauge, "iAngularGauge3", "GroupBox27", {4, 22, 105, 110}},
    {Kind::Readout, "iAnalogOutput16", "GroupBox27", {22, 100, 69, 18}}, // on the gauge, below the hub
};

// These items sit directly on TabSheet1, so no group caption appears in their names.
const Placed kDeclaration[] = {
    {Kind::Plot, "iXYPlot1", "TabSheet1", {120, 8, 633, 409}},
    {Kind::Button, "Button16", "TabSheet1", {13, 128, 81, 22}, "DrawIntfan"},
    {Kind::Button, "Button17", "TabSheet1", {13, 184, 81, 22}, "DrawExtfan"},
    {Kind::Memo, "Memo2", "TabSheet1", {0, 424, 753, 137}, "contact"},
};

// The factory alarm lamps are not in kCaptions and take their names from the labels that follow
// them; e.g. iLedP4A1 becomes "Alarm MotorGateKill".
const Placed kFactory[] = {
    {Kind::Group, "GroupBox30", "TabSheet3", {20, 40, 390, 182}, "Alarm"},
    {Kind::Lamp, "iLedP4A1", "GroupBox30", {12, 20, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 21, 90, 15}, "MotorGateKill "},
    {Kind::Lamp, "iLedP4A8", "GroupBox30", {138, 20, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 21, 90, 15}, "StartFail "},
    {Kind::Lamp, "iLedP4A15", "GroupBox30", {264, 20, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 21, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A2", "GroupBox30", {12, 42, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 43, 90, 15}, "CritVoltage "},
    {Kind::Lamp, "iLedP4A9", "GroupBox30", {138, 42, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 43, 90, 15}, "MajorFail "},
    {Kind::Lamp, "iLedP4A16", "GroupBox30", {264, 42, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 43, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A3", "GroupBox30", {12, 64, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 65, 90, 15}, "HighVoltage "},
    {Kind::Lamp, "iLedP4A10", "GroupBox30", {138, 64, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 65, 90, 15}, "OverSpeed "},
    {Kind::Lamp, "iLedP4A17", "GroupBox30", {264, 64, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 65, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A4", "GroupBox30", {12, 86, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 87, 90, 15}, "LowVoltage   "},
    {Kind::Lamp, "iLedP4A11", "GroupBox30", {138, 86, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 87, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A18", "GroupBox30", {264, 86, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 87, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A5", "GroupBox30", {12, 108, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 109, 90, 15}, "OverSpeed "},
    {Kind::Lamp, "iLedP4A12", "GroupBox30", {138, 108, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 109, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A19", "GroupBox30", {264, 108, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 109, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A6", "GroupBox30", {12, 130, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 131, 90, 15}, "ZeroSpeed "},
    {Kind::Lamp, "iLedP4A13", "GroupBox30", {138, 130, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 131, 90, 15}, "CMP "},
    {Kind::Lamp, "iLedP4A20", "GroupBox30", {264, 130, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 131, 90, 15}, "NA. "},
    {Kind::Lamp, "iLedP4A7", "GroupBox30", {12, 152, 17, 17}},
    {Kind::Label, "", "GroupBox30", {33, 153, 90, 15}, "PhaseLoss "},
    {Kind::Lamp, "iLedP4A14", "GroupBox30", {138, 152, 17, 17}},
    {Kind::Label, "", "GroupBox30", {159, 153, 90, 15}, "HP. "},
    {Kind::Lamp, "iLedP4A21", "GroupBox30", {264, 152, 17, 17}},
    {Kind::Label, "", "GroupBox30", {285, 153, 90, 15}, "NA. "},

    {Kind::Group, "GroupBox31", "TabSheet3", {20, 228, 150, 93}, "HighPressure "},
    {Kind::Label, "", "GroupBox31", {10, 27, 50, 15}, "Enable"},
    {Kind::Combo, "ComboBoxP4A1", "GroupBox31", {62, 24, 78, 21}, "", "Disable|Enable"},
    {Kind::Label, "", "GroupBox31", {10, 59, 50, 15}, "Type"},
    {Kind::Combo, "ComboBoxP4A2", "GroupBox31", {62, 56, 78, 21}, "", "NO|NC"},

    {Kind::Group, "GroupBox32", "TabSheet3", {260, 228, 150, 93}, "MotorSatus "},
    {Kind::Label, "", "GroupBox32", {10, 27, 76, 15}, "StatusJudge"},
    {Kind::Edit, "EditP4A1", "GroupBox32", {88, 24, 52, 21}, "0"},
    {Kind::Label, "", "GroupBox32", {10, 59, 76, 15}, "StatusReal"},
    {Kind::Edit, "EditP4A2", "GroupBox32", {88, 56, 52, 21}, "0"},

    {Kind::Group, "GroupBox33", "TabSheet3", {430, 40, 390, 281}, "Run Data Inf."},
    {Kind::Label, "", "GroupBox33", {14, 25, 170, 15}, "DC Power Voltage:"},
    {Kind::Readout, "iAnalogP4A1", "GroupBox33", {200, 21, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 50, 170, 15}, " U-Phase Current: "},
    {Kind::Readout, "iAnalogP4A2", "GroupBox33", {200, 46, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 75, 170, 15}, " V-Phase Current: "},
    {Kind::Readout, "iAnalogP4A3", "GroupBox33", {200, 71, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 100, 170, 15}, "W-Phase Current: "},
    {Kind::Readout, "iAnalogP4A4", "GroupBox33", {200, 96, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 125, 170, 15}, "Phase Current(rms): "},
    {Kind::Readout, "iAnalogP4A5", "GroupBox33", {200, 121, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 150, 170, 15}, "ADC Channel0:"},
    {Kind::Readout, "iAnalogP4A6", "GroupBox33", {200, 146, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 175, 170, 15}, "ADC Channel1:"},
    {Kind::Readout, "iAnalogP4A7", "GroupBox33", {200, 171, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 200, 170, 15}, "ADC Channel2:"},
    {Kind::Readout, "iAnalogP4A8", "GroupBox33", {200, 196, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 225, 170, 15}, "Motor Revolution: "},
    {Kind::Readout, "iAnalogP4A9", "GroupBox33", {200, 221, 170, 22}},
    {Kind::Label, "", "GroupBox33", {14, 250, 170, 15}, "Motor Model: "},
    {Kind::Readout, "iAnalogP4A10", "GroupBox33", {200, 246, 170, 22}},

    {Kind::Memo, "Memo1", "TabSheet3", {20, 360, 390, 190}, "contact"},
    {Kind::Memo, "Memo3", "TabSheet3", {430, 360, 390, 190}, "company"},
};

// What a person reads beside a control or element that no field label names, without its group's
// caption. A lamp that is not listed is named by the label that follows it in its group (the alarm
// panels); a listed empty caption leaves the group's caption alone.
struct Caption {
    const char* name;
    const char* caption;
};

// NameItems uses the last row whose name matches. iAngularGauge6, with "" here and sitting in
// GroupBox8, becomes "Heater Current". iLedBar1, which has no group, stays "Communication Satus".
const Caption kCaptions[] = {
    {"iAngularGauge1", "Intfan speed"},
    {"iAngularGauge2", "Extfan speed"},
    {"iOdometer1", "Intfan Rev"},
    {"iOdometer2", "Extfan Rev"},
    {"iLedRound1", "Intfan Status"},
    {"iLedRound2", "Extfan Status"},
    {"iAnalogOutput7", "Intfan RunTime(Hour)"},
    {"iAnalogOutput8", "Extfan RunTime(Hour)"},
    {"iSwitchLed1", "Run/Stop"},
    {"iLedRound18", "Run/Stop running"},
    {"iSwitchLed3", "ReCheck"},
    {"iSwitchLed2", "ReCover"},
    {"Edit3", "Set Temp"},
    {"Edit32", "Delt Temp"},
    {"iThermometer1", "Indoor"},
    {"iAnalogOutput3", "Indoor"},
    {"iThermometer2", "Outdoor"},
    {"iAnalogOutput4", "Outdoor"},
    {"iThermometer4", "Evaportor"},
    {"iAnalogOutput18", "Evaportor"},
    {"iThermometer3", "Condensor"},
    {"iAnalogOutput6", "Condensor"},
    {"iAnalogOutput21", "combined"},
    {"iAnalogOutput9", "DeviceTotalRunTime"},
    {"iAnalogOutput10", "CompressorRunTime"},
    {"iAnalogOutput11", "CompressorOpenTimes"},
    {"iAnalogOutput12", "HeaterRunTime"},
    {"iAnalogOutput13", "HeaterOpenTimes"},
    {"iAnalogOutput14", "Accumulated DC Power"},
    {"iAnalogOutput15", "Accumulated AC Power"},
    {"iAnalogOutput17", "CoolCapacityValue"},
    {"iLedRound3", "H2Fan"},
    {"iLedRound4", "HEX"},
    {"iAngularGauge7", "current"},
    {"iAnalogOutput1", "current"},
    {"iOdometer3", "speed"},
    {"Edit19", "drive alarm"},
    {"iLedRound16", "alarm"},
    {"iSwitchRotary2", "switch"},
    {"iAngularGauge5", "Voltage"},
    {"iAnalogOutput5", "Voltage"},
    {"iAngularGauge4", "Current"},
    {"iAnalogOutput19", "Current"},
    {"iAnalogOutput20", "Power"},
    {"iAngularGauge6", ""},
    {"iAnalogOutput2", ""},
    {"iLedRound6", "Alarm"},
    {"iSwitchRotary1", "switch"},
    {"iLedRoundA23", "alarm"},
    {"iAngularGauge3", ""},
    {"iAnalogOutput16", ""},
    {"iXYPlot1", "FanRPM against Temperature"},
    {"EditP4A1", "StatusJudge"},
    {"EditP4A2", "StatusReal"},
    {"ComboBoxP4A1", "Enable"},
    {"ComboBoxP4A2", "Type"},
    {"iAnalogP4A1", "DC Power Voltage"},
    {"iAnalogP4A2", "U-Phase Current"},
    {"iAnalogP4A3", "V-Phase Current"},
    {"iAnalogP4A4", "W-Phase Current"},
    {"iAnalogP4A5", "Phase Current(rms)"},
    {"iAnalogP4A6", "ADC Channel0"},
    {"iAnalogP4A7", "ADC Channel1"},
    {"iAnalogP4A8", "ADC Channel2"},
    {"iAnalogP4A9", "Motor Revolution"},
    {"iAnalogP4A10", "Motor Model"},
    {"Edit21", "Vendor Code"},
    {"iLedBar1", "Communication Satus"},
    {"iSevenSegmentClock1", "Clock"},
};

// A 15 px label dropped by 3 px sits centred on a 21 px control: (21 - 15) / 2 = 3.
constexpr int kRowHeight = 21;
constexpr int kLabelDrop = 3; // labels sit a little lower than the control on their row
constexpr int kLabelHeight = 15;

// Copies a table row into an Item through its first seven members only. The accessible name,
// description and buddy keep their defaults, for AppendField and NameItems to fill.
void Append(std::vector<Item>& out, const Placed& p) {
    out.push_back({p.kind, p.name, p.parent, p.bounds, p.text, p.items, p.flags});
}

// Linear search by group name. A group missing from kGrids gets kGrids[0]'s geometry instead of
// failing.
const Grid& GridOf(const char* group) {
    for (const Grid& g : kGrids) {
        if (std::string_view(g.group) == group) {
            return g;
        }
    }
    return kGrids[0];
}

// Label, control and unit label of one field at its grid position.
void AppendField(std::vector<Item>& out, const Field& f) {
    // Worked example for StepTemp in GroupBox12 (row 0, col 1): y = 20. Its label is at x 162, y
    // 23 and is 61 px wide (224 - 162 - 1). The edit box is at x 224 and 56 px wide. The ℃ label
    // is at x 283, y 23 and 30 px wide.
    const Grid& g = GridOf(f.group);
    const Column& c = g.cols[f.col];
    const int y = g.top + f.row * g.step;
    // A Label field is a heading row: a 140 px label at the label column with no control. It names
    // the control on the row below it.
    if (f.kind == Kind::Label) {
        out.push_back({Kind::Label, "", f.group, {c.labelX, y + kLabelDrop, 140, kLabelHeight}, f.label});
        return;
    }
    if (f.label != nullptr) {
        const unsigned face = g.narrow ? Narrow : 0U; // label, edit box and unit alike
        // The last member, f.name, ties the label to its control as its buddy; FieldCaption looks
        // for a buddied label first, and NameItems leaves it alone.
        out.push_back({Kind::Label,
                       "",
                       f.group,
                       {c.labelX, y + kLabelDrop, c.ctlX - c.labelX - 1, kLabelHeight},
                       f.label,
                       "",
                       face,
                       "",
                       "",
                       f.name});
    }
    // An explicit "" keeps an edit box empty (SWV, Edit20, Edit4); only a missing text gives "0".
    // Combos without a text start empty.
    const char* text = f.text != nullptr ? f.text : (f.kind == Kind::Edit ? "0" : "");
    // Only edit boxes take the narrow face from the grid; combos keep just their own flags.
    out.push_back({f.kind,
                   f.name,
                   f.group,
                   {c.ctlX, y, f.width > 0 ? f.width : c.ctlW, kRowHeight},
                   text,
                   f.items,
                   f.flags | (f.kind == Kind::Edit && g.narrow ? Narrow : 0U)});
    // Named by the label before it, or by a label on the row above when it has none of its own.
    const char* label = f.label;
    // For example, Edit20 on row 1 of GroupBox29 takes "Compressor Model " from the heading on row
    // 0. A row-0 field with no label, such as Edit17, gets an empty name here.
    if (label == nullptr && f.row > 0) {
        for (const Field& above : kFields) {
            if (std::string_view(above.group) == f.group && above.row == f.row - 1 && above.col == f.col &&
                above.kind == Kind::Label) {
                label = above.label;
            }
        }
    }
    // Stored untidied; NameItems tidies it and puts the group's caption in front.
    out.back().accessibleName = label != nullptr ? label : "";
    out.back().accessibleDescription = f.unit != nullptr ? f.unit : "";
    // The unit label is 30 px wide at unitX and dropped like the field's label.
    if (f.unit != nullptr) {
        out.push_back({Kind::Label,
                       "",
                       f.group,
                       {c.unitX, y + kLabelDrop, 30, kLabelHeight},
                       f.unit,
                       "",
                       g.narrow ? Narrow : 0U});
    }
}

// The kinds NameItems gives an accessible name. Labels, groups, buttons, pages, bevels, pictures,
// memos and the progress bar keep whatever name they already have.
bool Named(Kind kind) {
    switch (kind) {
    case Kind::Edit:
    case Kind::Combo:
    case Kind::AngularGauge:
    case Kind::Thermometer:
    case Kind::Odometer:
    case Kind::Readout:
    case Kind::Lamp:
    case Kind::LedSwitch:
    case Kind::Rotary:
    case Kind::Plot:
    case Kind::LedBar:
    case Kind::Clock:
        return true;
    default:
        return false;
    }
}

// Blanks collapsed and trimmed, a trailing colon dropped: "Fan  Information " -> "Fan Information".
QString Tidy(const std::string& text) {
    QString t = QString::fromStdString(text).simplified();
    // The colon is dropped only at the very end, after blanks are collapsed, so "Port Num:"
    // becomes "Port Num".
    if (t.endsWith(QLatin1Char(':'))) {
        t.chop(1);
    }
    // simplified() has already trimmed; trimming again removes a blank that stood before the
    // colon, as in "Parity  :" -> "Parity :" -> "Parity " -> "Parity".
    return t.trimmed();
}

// The group's caption, then the caption beside the control unless that already starts with it.
std::string JoinName(const std::string& group, const std::string& caption) {
    const QString g = Tidy(group), c = Tidy(caption);
    // For example, group "Compressor  " with caption "Compressor Model " gives "Compressor Model",
    // and an item with no group gives its caption alone.
    if (g.isEmpty() || c.startsWith(g)) {
        return c.toStdString();
    }
    // An empty caption gives the group's caption alone, as for iAngularGauge3 in "Humidity ".
    if (c.isEmpty()) {
        return g.toStdString();
    }
    // For example, "Status " and "H2Fan" give "Status H2Fan".
    return (g + QLatin1Char(' ') + c).toStdString();
}

// Fills in the accessible names: the captions above, the field labels that AppendField noted, or
// the label after a lamp; then the group's caption in front.
void NameItems(std::vector<Item>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        // Decorative items with an empty name, such as bevels and plain labels, are skipped, and
        // so are kinds that Named rejects.
        if (!Named(item.kind) || item.name.empty()) {
            continue;
        }
        std::string caption = item.accessibleName;
        bool found = false;
        // There is no break, so if the table holds duplicate rows the last one wins.
        for (const Caption& row : kCaptions) {
            if (item.name == row.name) {
                caption = row.caption;
                found = true;
            }
        }
        // A lamp missing from kCaptions and followed by a label in the same parent takes that
        // label's text, e.g. iLedRoundA1 -> "Internal Fan". A lamp followed by anything else keeps
        // its empty caption.
        if (!found && item.kind == Kind::Lamp && i + 1 < items.size() && items[i + 1].kind == Kind::Label &&
            items[i + 1].parent == item.parent) {
            caption = items[i + 1].text;
        }
        std::string group;
        // Only the direct parent's caption is used, so Edit24 in Inside reads "Cabinet Inside
        // HighTemp", without GroupBox19's "Temp.  Alarm". Items placed on a page get no group
        // here.
        for (const Item& parent : items) {
            if (parent.kind == Kind::Group && parent.name == item.parent) {
                group = parent.text;
            }
        }
        item.accessibleName = JoinName(group, caption);
        // An edit box or combo box named from the table has its label beside it in the same group,
        // which becomes its buddy as a field's label does.
        if (found && (item.kind == Kind::Edit || item.kind == Kind::Combo)) {
            // The first label without a buddy, in item order, whose tidied text matches wins; e.g.
            // "Set Temp " for Edit3 and "Vendor Code: " for Edit21. A caption that no label
            // matches, such as Edit19's "drive alarm", leaves no buddy.
            for (Item& label : items) {
                if (label.kind == Kind::Label && label.parent == item.parent && label.buddy.empty() &&
                    Tidy(label.text) == Tidy(caption)) {
                    label.buddy = item.name;
                    break;
                }
            }
        }
    }
}

// Order matters: NameItems pairs lamps with the next item, and FieldCaption takes the first label
// that matches.
std::vector<Item> MakeItems() {
    std::vector<Item> out;
    for (const Placed& p : kFrame) {
        Append(out, p);
    }
    // Groups and buttons first, then the fields inside them; the last few page-level items follow.
    for (const Placed& p : kConfiguration) {
        Append(out, p);
    }
    for (const Field& f : kFields) {
        AppendField(out, f);
    }
    for (const Placed& p : kRealTime) {
        Append(out, p);
    }
    for (const Placed& p : kDeclaration) {
        Append(out, p);
    }
    for (const Placed& p : kFactory) {
        Append(out, p);
    }
    // The items over the tab row come last, after every page's contents.
    for (const Placed& p : kOverTabs) {
        Append(out, p);
    }
    // Naming runs only once every item exists, because it looks at following labels, at parents
    // and at labels anywhere in the list.
    NameItems(out);
    return out;
}

} // namespace

const std::vector<Item>& WindowItems() {
    // A function-local static is initialised once, on the first call, and lives until the program
    // ends, so the returned reference and pointers into the list stay valid.
    static const std::vector<Item> items = MakeItems();
    return items;
}

std::string FieldCaption(const std::string& control) {
    const std::vector<Item>& items = WindowItems();
    const auto field =
        std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == control; });
    // A name that matches no item gives an empty caption.
    if (field == items.end()) {
        return {};
    }
    // A label whose buddy is the control comes first, e.g. "rdCOM" -> "Port Num" and Edit3 -> "Set
    // Temp".
    for (const Item& label : items) {
        if (label.kind == Kind::Label && label.buddy == control) {
            return Tidy(label.text).toStdString();
        }
    }
    // A field without a label beside it is named by the nearest label above it at its left edge
    // ("Compressor Model ", "RunMinTemp."), else by its group's caption ("Address").
    const Item* above = nullptr;
    // The label must share the parent and the x, lie strictly above the control and have no buddy;
    // the lowest such label wins. For Edit20 (y 40 in GroupBox29), the heading at x 8, y 19
    // qualifies.
    for (const Item& label : items) {
        if (label.kind == Kind::Label && label.parent == field->parent && label.buddy.empty() &&
            label.bounds.x == field->bounds.x && label.bounds.y < field->bounds.y &&
            (above == nullptr || label.bounds.y > above->bounds.y)) {
            above = &label;
        }
    }
    if (above != nullptr && !Tidy(above->text).isEmpty()) {
        return Tidy(above->text).toStdString();
    }
    // Otherwise the group caption is used: Edit4 -> "Address", Edit17 -> "Comm Address", Edit11 ->
    // "Debug Temperature".
    for (const Item& group : items) {
        if (group.kind == Kind::Group && group.name == field->parent) {
            return Tidy(group.text).toStdString();
        }
    }
    // An item placed directly on a page, with no label found, ends here with an empty caption.
    return {};
}

QStringList SplitItems(const std::string& items) {
    // QString::split on an empty string yields one empty entry, so empty input returns an empty
    // list instead. "NO|NC" gives ["NO", "NC"].
    if (items.empty()) {
        return {};
    }
    return QString::fromStdString(items).split(QLatin1Char('|'));
}

} // namespace kelvane::shell
