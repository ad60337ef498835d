#pragma once
// The controller's configuration registers 0 ... 54: the staging records that the Set buttons fill
// (ParameterSet), the register map that ties every register to its field and its control, and the
// conversions between typed text, register words and what the read-back shows.
#include "device/number_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvane::device {

// Every field holds its value in register units, already scaled and truncated. 8-bit fields keep
// the low 8 bits of what was converted. A list field (ListField) holds the chosen item's index, or
// the number its register held when that is no item of the list.
using ListField = std::uint16_t;
struct FanSettings {
    std::int32_t StepRev = 0;
    std::int32_t MaxRev = 0;
    std::int32_t MinRev = 0;
    std::int32_t StepTemp = 0;
    std::int32_t MaxTemp = 0;
    std::int32_t MinTemp = 0;
    std::int32_t StopTemp = 0;
    std::int32_t DeltTemp = 0;
    std::uint8_t PluseNo = 0;
    ListField Fan1Enable = 0;
    ListField Fan2Enable = 0;
};

struct HeaterSettings {
    std::int32_t StartTemp = 0;
    std::uint8_t DeltTemp = 0;
    std::int32_t MaxCurrent = 0;
    std::int32_t MinCurrent = 0;
    ListField Enable = 0;
};

struct AddressSettings {
    std::int32_t Address = 0;
};

struct TempAlarmSettings {
    std::int32_t HighTemp = 0;
    std::int32_t LowTemp = 0;
};

struct CalibrationSettings {
    std::int32_t Tempr1 = 0;
    std::int32_t Temp2 = 0;
    std::int32_t Current = 0;
    std::int32_t Voltage = 0;
};

struct ContactAlarmSettings {
    ListField Enable = 0;
    ListField Type = 0;
};

struct VoltageAlarmSettings {
    std::int32_t HighValue = 0;
    std::int32_t LowValue = 0;
};

struct CompressorSettings {
    std::int32_t StartTemp = 0;
    std::int32_t DeltTemp = 0;
    std::int32_t MaxRPM = 0;
};

struct CompressorModelSettings {
    std::int32_t Model = 0;
};

struct HumidityAlarmSettings {
    ListField Enable = 0;
    std::int32_t HighValue = 0;
};

struct H2DischargeSettings {
    std::int32_t Interval = 0;
    std::int32_t Work = 0;
};

struct HexConfigSettings {
    std::int32_t RunMinTemp = 0;
};

struct ParameterSet {
    FanSettings InternalFan;
    FanSettings ExternalFan;
    HeaterSettings Heater;
    AddressSettings DeviceAddress;
    TempAlarmSettings InsideTempAlarm;
    CalibrationSettings Calibration;
    ContactAlarmSettings DoorAlarm;
    VoltageAlarmSettings VoltageAlarm;
    CompressorSettings Compressor;
    CompressorModelSettings CompressorModel;
    ContactAlarmSettings SmogAlarm;
    HumidityAlarmSettings HumidityAlarm;
    H2DischargeSettings H2Discharge;
    HexConfigSettings HexConfig;
    TempAlarmSettings OutsideTempAlarm;
};

// One field of a ParameterSet: 32-bit signed, 8-bit unsigned, or a list field.
class FieldRef {
  public:
    explicit FieldRef(std::int32_t& field) : wide_(&field) {}
    explicit FieldRef(std::uint8_t& field) : narrow_(&field) {}
    explicit FieldRef(ListField& field) : list_(&field) {}

    // An 8-bit field keeps the low 8 bits. A list field keeps a whole register word (an item index,
    // or the number the unit held that is no item); -1, nothing chosen, goes out as the one byte
    // 255 it always went out as.
    void store(std::int32_t value);
    std::int32_t value() const { return wide_ ? *wide_ : narrow_ ? *narrow_ : *list_; }
    // The register word that carries the field: its low 16 bits, an 8-bit field with high byte 0.
    std::uint16_t word() const;
    bool eightBit() const { return narrow_ != nullptr; }
    bool list() const { return list_ != nullptr; }

  private:
    std::int32_t* wide_ = nullptr;
    std::uint8_t* narrow_ = nullptr;
    ListField* list_ = nullptr;
};

// How typed text becomes register units. Decimal entries are read as exact decimal numbers,
// scaled and rounded to the nearest unit, halves away from zero (25.3 at x10 is 253, -5.35 is -54),
// so that every text the read-back shows converts back to the register value it came from. The
// single and double classes name the fields' original kinds; both convert the same way now.
enum class EntryClass {
    Integer,           // decimal 32-bit integer
    DecimalX10Single,  // decimal x10, rounded
    DecimalX100Single, // decimal x100, rounded
    DecimalX10Double,  // decimal x10, rounded
    IntegerX10,        // whole degrees x10 (a shown tenth such as 4.4 is taken too), low 8 bits kept
    WholePart,         // decimal number truncated toward zero to its whole part
    Selection,         // item index of a drop-down list, -1 for none, or the number the unit held
};

enum class DisplayClass { None, Unsigned, Signed, Tenths, Hundredths, Selection };

// Bounds in register units, both included. An unsigned range compares the value as an unsigned
// 32-bit number, so negative values fail it.
struct Range {
    bool present = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool asUnsigned = false;

    bool accepts(std::int32_t value) const;
};

using FieldAccess = FieldRef (*)(ParameterSet&);

struct RegisterRow {
    std::uint16_t reg;
    std::string_view field;   // record and field, for messages and tests
    std::string_view control; // component name of the Configuration page; empty for unused registers
    EntryClass entry;
    Range check;
    DisplayClass shown;
    FieldAccess access;    // nullptr for unused registers
    std::string_view unit; // what the value is counted in once shown: "RPM", "℃", "A", ...; "" for none

    // The field's register word in `parameters`, read without changing them (a used register only).
    std::uint16_t wordIn(const ParameterSet& parameters) const;
};

inline constexpr std::uint16_t kRegisterCount = 55;

// The register map, one row per register 0 ... 54 in order.
std::span<const RegisterRow> RegisterMap();
const RegisterRow& RegisterAt(std::uint16_t reg);

// Whether a field holds one byte (8-bit fields) rather than a 16-bit register word.
bool IsEightBit(const RegisterRow& row);

// Whether a converted value fits the register of its row without wrapping: an 8-bit field takes
// 0 ... 255, a 16-bit one -32768 ... 65535 (a word read signed or unsigned).
bool FitsRegister(const RegisterRow& row, std::int64_t value);

// The items of a selection row's drop-down list, in index order: "NO"/"NC" for the contact types,
// "Disable"/"Enable" for the rest.
std::span<const std::string_view> SelectionItems(const RegisterRow& row);

// One parameter group of the Configuration page: the registers its Set reads, in the order it
// reads them, and its checks. The groups come in the order of their write kinds.
struct ParameterGroup {
    std::uint8_t kind;       // the write kind that sends the group
    std::string_view record; // the record of ParameterSet, as in the field names ("InternalFan")
    std::string_view title;  // what the technician calls it ("Internal Fan", "Cabinet Outside")
    std::array<std::uint16_t, 11> reads;
    std::size_t readCount;
    std::int32_t minGap; // > 0: the first register read must be at least the second + minGap

    std::span<const std::uint16_t> order() const { return {reads.data(), readCount}; }
    std::uint16_t firstRegister() const;
    std::uint16_t registerCount() const;
};

// Write kinds 0 ... 13 and 16 in kind order.
std::span<const ParameterGroup> ParameterGroups();
// nullptr for a kind that writes no group.
const ParameterGroup* GroupOfKind(std::uint8_t kind);
// The group a register's field belongs to; nullptr for registers 30 ... 32 and 45.
const ParameterGroup* GroupOfRegister(std::uint16_t reg);

// The outcome of a group's checks on its converted values.
struct GroupCheck {
    bool accepted = true;
    const RegisterRow* field = nullptr; // the first field that fails; nullptr when the pair's gap fails
    std::string allowed;                // what the failing field takes, in the units shown
};

// What a Set does with the converted values of its group (one per register of order()): stores
// them into the group's record (an 8-bit field keeps its low byte) and checks them: every field
// its range and its register's size, the pair its gap. Selections are stored as given (-1 for none)
// and only typed values are held to their register's size.
GroupCheck StoreAndCheck(const ParameterGroup& group, ParameterSet& parameters,
                         std::span<const std::int32_t> converted);

// The values a field takes, in the units shown: the check's bounds within the register's size
// ("18 to 50 ℃", "0 to 255"), or the list items for a selection.
std::string AllowedText(const RegisterRow& row, char decimalSeparator = '.');

struct Entry {
    std::optional<std::int32_t> value;
    std::string error; // the conversion error's message when there is no value
};

// Converts the text of an edit box by an entry class (not Selection). The text is stripped first;
// `decimalSeparator` is the one the user's locale writes.
Entry ConvertEntry(EntryClass entry, std::string_view text, char decimalSeparator = '.');

// Text of a register word in an edit box's display class (Unsigned, Signed, Tenths, Hundredths).
std::string FormatRegister(DisplayClass shown, std::uint16_t word, char decimalSeparator = '.');

} // namespace kelvane::device
