/*
 * Maps each holding register to a field of ParameterSet, along with its entry class, display
 * class, allowed range and unit, and lists the groups of registers that are read together.
 * ConvertEntry turns typed text into 32-bit register units. StoreAndCheck takes those values in a
 * group's order, stores them through the rows' accessors, then checks each row's range, its
 * register width and any minimum gap between the group's first two registers. TypedNumber and
 * FormatRegister turn register units back into text with the chosen decimal separator. A row's
 * position in the map is its register number, and a compile-time check enforces this.
 */
#include "device/parameters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace kelvane::device {

// Writes through whichever pointer is set. A 32-bit field takes the value as it is, and an 8-bit
// field keeps the low byte (300 becomes 44). A list field gets 0xFF for -1, meaning nothing
// chosen, and the low 16 bits otherwise.
void FieldRef::store(std::int32_t value) {
    if (wide_) {
        *wide_ = value;
    } else if (narrow_) {
        *narrow_ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
    } else {
        constexpr ListField kNothingChosen = 0xFF;
        *list_ = value == -1 ? kNothingChosen
                             : static_cast<ListField>(static_cast<std::uint32_t>(value) & 0xFFFFu);
    }
}

// The field's value cut to 16 bits, so -5 gives 0xFFFB.
std::uint16_t FieldRef::word() const {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value()) & 0xFFFFu);
}

std::uint16_t RegisterRow::wordIn(const ParameterSet& parameters) const {
    // The access only points at the field; nothing is stored through it here.
    return access(const_cast<ParameterSet&>(parameters)).word();
}

// A row without a range accepts everything. An unsigned range reads the bits as uint32, so -1
// reads as 4294967295, above any such range. The 64-bit comparison keeps both readings exact.
bool Range::accepts(std::int32_t value) const {
    if (!present) {
        return true;
    }
    const std::int64_t v = asUnsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(value)) : value;
    return v >= min && v <= max;
}

namespace {

using P = ParameterSet;
using E = EntryClass;
using D = DisplayClass;

// Each instantiation is a plain function, usable as a row's accessor, that points a FieldRef at
// one member of one settings record inside the given set.
template <auto Record, auto Field> FieldRef At(ParameterSet& p) {
    return FieldRef(p.*Record.*Field);
}

// Held as 64-bit so bounds such as kMax32 + 1 and -kMin32 can be computed without overflow.
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

constexpr Range kAny{};
// A closed range [lo, hi] compared on the signed value; UnsignedBetween compares the uint32
// reading instead.
constexpr Range Between(std::int64_t lo, std::int64_t hi) {
    return {true, lo, hi, false};
}
constexpr Range UnsignedBetween(std::int64_t lo, std::int64_t hi) {
    return {true, lo, hi, true};
}

using Fan = FanSettings;

// clang-format off
constexpr std::array<RegisterRow, kRegisterCount> kMap{{
    {0,  "InternalFan.StepRev",       "Edit12",    E::Integer,           kAny, D::Unsigned,   At<&P::InternalFan, &Fan::StepRev>, "RPM"},
    {1,  "InternalFan.MaxRev",        "Edit5",     E::Integer,           kAny, D::Unsigned,   At<&P::InternalFan, &Fan::MaxRev>, "RPM"},
    {2,  "InternalFan.MinRev",        "Edit13",    E::Integer,           kAny, D::Unsigned,   At<&P::InternalFan, &Fan::MinRev>, "RPM"},
    {3,  "InternalFan.StepTemp",      "Edit14",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::InternalFan, &Fan::StepTemp>, "℃"},
    {4,  "InternalFan.MaxTemp",       "Edit27",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::InternalFan, &Fan::MaxTemp>, "℃"},
    {5,  "InternalFan.MinTemp",       "Edit9",     E::DecimalX10Single,  kAny, D::Tenths,     At<&P::InternalFan, &Fan::MinTemp>, "℃"},
    {6,  "InternalFan.StopTemp",      "Edit6",     E::DecimalX10Single,  kAny, D::Tenths,     At<&P::InternalFan, &Fan::StopTemp>, "℃"},
    {7,  "InternalFan.DeltTemp",      "Edit7",     E::DecimalX10Single,  kAny, D::Tenths,     At<&P::InternalFan, &Fan::DeltTemp>, "℃"},
    {8,  "InternalFan.PluseNo",       "Edit41",    E::Integer,           kAny, D::Unsigned,   At<&P::InternalFan, &Fan::PluseNo>, ""},
    {9,  "InternalFan.Fan1Enable",    "ComboBox1", E::Selection,         kAny, D::Selection,  At<&P::InternalFan, &Fan::Fan1Enable>, ""},
    {10, "InternalFan.Fan2Enable",    "ComboBox2", E::Selection,         kAny, D::Selection,  At<&P::InternalFan, &Fan::Fan2Enable>, ""},
    {11, "ExternalFan.StepRev",       "Edit34",    E::Integer,           kAny, D::Unsigned,   At<&P::ExternalFan, &Fan::StepRev>, "RPM"},
    {12, "ExternalFan.MaxRev",        "Edit8",     E::Integer,           kAny, D::Unsigned,   At<&P::ExternalFan, &Fan::MaxRev>, "RPM"},
    {13, "ExternalFan.MinRev",        "Edit35",    E::Integer,           kAny, D::Unsigned,   At<&P::ExternalFan, &Fan::MinRev>, "RPM"},
    {14, "ExternalFan.StepTemp",      "Edit36",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::ExternalFan, &Fan::StepTemp>, "℃"},
    {15, "ExternalFan.MaxTemp",       "Edit37",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::ExternalFan, &Fan::MaxTemp>, "℃"},
    {16, "ExternalFan.MinTemp",       "Edit15",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::ExternalFan, &Fan::MinTemp>, "℃"},
    {17, "ExternalFan.StopTemp",      "Edit38",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::ExternalFan, &Fan::StopTemp>, "℃"},
    {18, "ExternalFan.DeltTemp",      "Edit39",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::ExternalFan, &Fan::DeltTemp>, "℃"},
    {19, "ExternalFan.PluseNo",       "Edit40",    E::Integer,           kAny, D::Unsigned,   At<&P::ExternalFan, &Fan::PluseNo>, ""},
    {20, "ExternalFan.Fan1Enable",    "ComboBox3", E::Selection,         kAny, D::Selection,  At<&P::ExternalFan, &Fan::Fan1Enable>, ""},
    {21, "ExternalFan.Fan2Enable",    "ComboBox4", E::Selection,         kAny, D::Selection,  At<&P::ExternalFan, &Fan::Fan2Enable>, ""},
    {22, "Heater.StartTemp",          "Edit52",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::Heater, &HeaterSettings::StartTemp>, "℃"},
    {23, "Heater.DeltTemp",           "Edit53",    E::IntegerX10,        kAny, D::Tenths,     At<&P::Heater, &HeaterSettings::DeltTemp>, "℃"},
    {24, "Heater.MaxCurrent",         "Edit50",    E::DecimalX100Single, kAny, D::Hundredths, At<&P::Heater, &HeaterSettings::MaxCurrent>, "A"},
    {25, "Heater.MinCurrent",         "Edit51",    E::DecimalX100Single, kAny, D::Hundredths, At<&P::Heater, &HeaterSettings::MinCurrent>, "A"},
    {26, "Heater.Enable",             "ComboBox5", E::Selection,         kAny, D::Selection,  At<&P::Heater, &HeaterSettings::Enable>, ""},
    {27, "DeviceAddress.Address",     "Edit4",     E::Integer,           UnsignedBetween(1, 255), D::Signed, At<&P::DeviceAddress, &AddressSettings::Address>, ""},
    {28, "InsideTempAlarm.HighTemp",  "Edit24",    E::DecimalX10Double,  kAny, D::Tenths,     At<&P::InsideTempAlarm, &TempAlarmSettings::HighTemp>, "℃"},
    {29, "InsideTempAlarm.LowTemp",   "Edit25",    E::DecimalX10Double,  kAny, D::Tenths,     At<&P::InsideTempAlarm, &TempAlarmSettings::LowTemp>, "℃"},
    {30, "",                          "",          E::Integer,           kAny, D::None,       nullptr, ""},
    {31, "",                          "",          E::Integer,           kAny, D::None,       nullptr, ""},
    {32, "",                          "",          E::Integer,           kAny, D::None,       nullptr, ""},
    {33, "Calibration.Tempr1",        "Edit1",     E::DecimalX10Single,  kAny, D::Tenths,     At<&P::Calibration, &CalibrationSettings::Tempr1>, "℃"},
    {34, "Calibration.Temp2",         "Edit2",     E::DecimalX10Single,  kAny, D::Tenths,     At<&P::Calibration, &CalibrationSettings::Temp2>, "℃"},
    {35, "Calibration.Current",       "Edit10",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::Calibration, &CalibrationSettings::Current>, "A"},
    {36, "Calibration.Voltage",       "Edit16",    E::DecimalX10Single,  kAny, D::Tenths,     At<&P::Calibration, &CalibrationSettings::Voltage>, "V"},
    {37, "DoorAlarm.Enable",          "ComboBox6", E::Selection,         kAny, D::Selection,  At<&P::DoorAlarm, &ContactAlarmSettings::Enable>, ""},
    {38, "DoorAlarm.Type",            "ComboBox7", E::Selection,         kAny, D::Selection,  At<&P::DoorAlarm, &ContactAlarmSettings::Type>, ""},
    {39, "VoltageAlarm.HighValue",    "Edit18",    E::DecimalX10Double,  Between(500, 800), D::Tenths, At<&P::VoltageAlarm, &VoltageAlarmSettings::HighValue>, "V"},
    {40, "VoltageAlarm.LowValue",     "Edit28",    E::DecimalX10Double,  Between(0, 470),   D::Tenths, At<&P::VoltageAlarm, &VoltageAlarmSettings::LowValue>, "V"},
    {41, "Compressor.StartTemp",      "Edit30",    E::DecimalX10Double,  Between(180, 500), D::Tenths, At<&P::Compressor, &CompressorSettings::StartTemp>, "℃"},
    {42, "Compressor.DeltTemp",       "Edit29",    E::DecimalX10Double,  Between(0, 50),    D::Tenths, At<&P::Compressor, &CompressorSettings::DeltTemp>, "℃"},
    {43, "Compressor.MaxRPM",         "Edit31",    E::Integer,           kAny, D::Signed,     At<&P::Compressor, &CompressorSettings::MaxRPM>, "RPM"},
    {44, "CompressorModel.Model",     "Edit20",    E::Integer,           kAny, D::Unsigned,   At<&P::CompressorModel, &CompressorModelSettings::Model>, ""},
    {45, "",                          "",          E::Integer,           kAny, D::None,       nullptr, ""},
    {46, "SmogAlarm.Enable",          "ComboBox8", E::Selection,         kAny, D::Selection,  At<&P::SmogAlarm, &ContactAlarmSettings::Enable>, ""},
    {47, "SmogAlarm.Type",            "ComboBox9", E::Selection,         kAny, D::Selection,  At<&P::SmogAlarm, &ContactAlarmSettings::Type>, ""},
    {48, "HumidityAlarm.Enable",      "ComboBox10", E::Selection,        kAny, D::Selection,  At<&P::HumidityAlarm, &HumidityAlarmSettings::Enable>, ""},
    {49, "HumidityAlarm.HighValue",   "Edit44",    E::DecimalX10Double,  Between(500, 1000), D::Tenths, At<&P::HumidityAlarm, &HumidityAlarmSettings::HighValue>, "%RH"},
    {50, "H2Discharge.Interval",      "Edit43",    E::WholePart,         UnsignedBetween(1, 5000), D::Signed, At<&P::H2Discharge, &H2DischargeSettings::Interval>, "h"},
    {51, "H2Discharge.Work",          "Edit45",    E::WholePart,         UnsignedBetween(2, 120),  D::Signed, At<&P::H2Discharge, &H2DischargeSettings::Work>, "min"},
    {52, "HexConfig.RunMinTemp",      "Edit46",    E::DecimalX10Double,  Between(20, 500), D::Tenths, At<&P::HexConfig, &HexConfigSettings::RunMinTemp>, "℃"},
    {53, "OutsideTempAlarm.HighTemp", "Edit33",    E::DecimalX10Double,  Between(kMin32, 1000), D::Tenths, At<&P::OutsideTempAlarm, &TempAlarmSettings::HighTemp>, "℃"},
    {54, "OutsideTempAlarm.LowTemp",  "Edit42",    E::DecimalX10Double,  Between(-420, kMax32), D::Tenths, At<&P::OutsideTempAlarm, &TempAlarmSettings::LowTemp>, "℃"},
}};
// clang-format on

constexpr bool mapInOrder() {
    // Row i must be register i, because RegisterAt finds a row by indexing the map with the
    // register number.
    for (std::size_t i = 0; i < kMap.size(); ++i) {
        // (Whether a row has an accessor is not compared here: a function pointer is no constant
        // expression in a build with the undefined-behaviour sanitizer.)
        if (kMap[i].reg != i) {
            return false;
        }
    }
    return true;
}
static_assert(mapInOrder(), "register map rows follow the register numbers");

using Reads = std::array<std::uint16_t, 11>;

// clang-format off
constexpr std::array<ParameterGroup, 15> kGroups{{
    {0,  "InternalFan",      "Internal Fan",     Reads{0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10}, 11, 0},
    {1,  "ExternalFan",      "External Fan",     Reads{11, 12, 13, 14, 15, 16, 18, 17, 19, 20, 21}, 11, 0},
    {2,  "InsideTempAlarm",  "Cabinet Inside",   Reads{28, 29}, 2, 0},
    {3,  "Heater",           "Heater",           Reads{24, 25, 22, 23, 26}, 5, 0},
    {4,  "Compressor",       "Compressor",       Reads{41, 42, 43}, 3, 0},
    {5,  "VoltageAlarm",     "VoltageAlarm",     Reads{39, 40}, 2, 0},
    {6,  "HumidityAlarm",    "Humidity Alarm",   Reads{48, 49}, 2, 0},
    {7,  "H2Discharge",      "H2 Discharge",     Reads{50, 51}, 2, 0},
    {8,  "HexConfig",        "HEX Config",       Reads{52}, 1, 0},
    {9,  "DoorAlarm",        "DoorAlarm",        Reads{37, 38}, 2, 0},
    {10, "SmogAlarm",        "SmogAlarm",        Reads{46, 47}, 2, 0},
    {11, "Calibration",      "Calibration",      Reads{33, 34, 35, 36}, 4, 0},
    {12, "DeviceAddress",    "Address",          Reads{27}, 1, 0},
    {13, "OutsideTempAlarm", "Cabinet Outside",  Reads{53, 54}, 2, 50},
    {16, "CompressorModel",  "Compressor Model", Reads{44}, 1, 0},
}};
// clang-format on

constexpr std::array<std::string_view, 2> kEnableItems{"Disable", "Enable"};
// SelectionItems gives these to Selection rows whose field ends in ".Type"; every other Selection
// row gets Disable and Enable.
constexpr std::array<std::string_view, 2> kContactTypeItems{"NO", "NC"};

// How many register units one typed unit makes.
int Scale(EntryClass entry) {
    // Integer, WholePart and Selection use scale 1, the three tenths entries use 10, and the
    // hundredths entry uses 100.
    switch (entry) {
    case EntryClass::DecimalX10Single:
    case EntryClass::DecimalX10Double:
    case EntryClass::IntegerX10:
        return 10;
    case EntryClass::DecimalX100Single:
        return 100;
    default:
        return 1;
    }
}

// Turns register units back into text as typed. With a tenths entry, 253 gives "25.3" and 50 gives
// "5", since 15 significant digits in general format print 253 / 10.0 as 25.3. Scale-1 entries are
// written as whole numbers.
std::string TypedNumber(std::int64_t registerUnits, EntryClass entry, char separator) {
    const int scale = Scale(entry);
    if (scale == 1) { // whole numbers are typed
        return std::to_string(registerUnits / scale);
    }
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                      static_cast<double>(registerUnits) / scale, std::chars_format::general, 15);
    std::string text(buffer.data(), result.ptr);
    // The '.' is swapped for the caller's separator only after formatting.
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// Builds texts such as 'abc' is not a valid integer value, quoting the stripped entry.
std::string message(std::string_view stripped, std::string_view what) {
    std::string text = "'";
    text += stripped;
    text += "' is not a valid ";
    text += what;
    text += " value";
    return text;
}

// Accepts an optional sign, then decimal digits only: blanks, separators and exponents are
// refused, as is a sign alone.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (s[i] - '0');
        // Stopping as soon as the magnitude passes 2^31 keeps long digit strings from overflowing
        // 64 bits; 2^31 itself is let through for -2147483648.
        if (magnitude > kMax32 + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // +2147483648 passes the loop and is refused here.
    if (value < kMin32 || value > kMax32) {
        return std::nullopt;
    }
    return value;
}

// Decimal entries round half away from zero; WholePart entries cut the fraction.
enum class Rounding { NearestAwayFromZero, TowardZero };

// The typed decimal number times `scale` (1, 10 or 100), rounded to a whole number of register
// units, worked out on the decimal digits themselves so that nothing is lost to binary fractions:
// 25.3 x10 is 253, 1.15 x100 is 115. nullopt for text that is no decimal number and for a result
// beyond a 32-bit field; a number too small to reach half a unit is 0.
std::optional<std::int32_t> scaledDecimal(std::string_view s, char separator, int scale, Rounding rounding) {
    // Without dotToo, a '.' counts as the point only when it is the separator.
    const auto text = NormaliseDecimal(s, separator);
    if (!text) {
        return std::nullopt;
    }
    // text is [-]digits[.digits][e[+-]digits]
    std::size_t i = 0;
    // NormaliseDecimal drops a leading '+', so only '-' can lead.
    const bool negative = (*text)[0] == '-';
    if (negative) {
        ++i;
    }
    std::string digits;
    std::int64_t exponent = 0; // the value is digits x 10^exponent
    bool fraction = false;
    // Leading zeros are skipped, but every digit after the point lowers the exponent. So "0.05"
    // becomes digits 5 with exponent -2, and "25.3" becomes digits 253 with exponent -1.
    for (; i < text->size() && (*text)[i] != 'e'; ++i) {
        if ((*text)[i] == '.') {
            fraction = true;
        } else {
            if (!(digits.empty() && (*text)[i] == '0')) { // no leading zeros
                digits += (*text)[i];
            }
            if (fraction) {
                --exponent;
            }
        }
    }
    if (i < text->size()) { // the exponent, bounded far beyond any number that fits
        ++i;
        const bool down = i < text->size() && (*text)[i] == '-';
        if (i < text->size() && ((*text)[i] == '-' || (*text)[i] == '+')) {
            ++i;
        }
        std::int64_t e = 0;
        for (; i < text->size(); ++i) {
            // Clamping at 10^9 keeps a long exponent from overflowing; a value that large then
            // fails the width check below or, when negative, comes out as 0.
            e = std::min<std::int64_t>(e * 10 + ((*text)[i] - '0'), 1'000'000'000);
        }
        exponent += down ? -e : e;
    }
    // Only zeros, such as "0.0" or "-0", give 0.
    if (digits.empty()) {
        return 0;
    }
    // Scaling only shifts the exponent: "25.3" x10 gives 253 x 10^0.
    exponent += scale == 100 ? 2 : scale == 10 ? 1 : 0;
    // The whole part of digits x 10^exponent, and whether the part cut off is half a unit or more.
    const auto length = static_cast<std::int64_t>(digits.size());
    const std::int64_t wholeDigits = length + exponent;
    // wholeDigits counts the digits left of the point; 11 or more means at least 10^10, which no
    // 32-bit field holds.
    if (wholeDigits > 10) { // at least 10^10: beyond 32 bits
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    // Places past the kept digits are zeros: "12e3" is digits 12 with exponent 3, so five whole
    // digits make 12000. With wholeDigits 0 or less the loop does nothing and the magnitude is 0.
    for (std::int64_t k = 0; k < wholeDigits; ++k) {
        magnitude = magnitude * 10 + (k < length ? digits[static_cast<std::size_t>(k)] - '0' : 0);
    }
    // Only the first digit cut off decides rounding. "0.05" x10 has digits 5, exponent -1 and
    // wholeDigits 0, so the cut digit is 5 and the result is 1. "0.005" x10 has wholeDigits -1, so
    // the first cut digit is a dropped leading zero and the result is 0.
    const char firstCut =
        wholeDigits >= 0 && wholeDigits < length ? digits[static_cast<std::size_t>(wholeDigits)] : '0';
    if (rounding == Rounding::NearestAwayFromZero && firstCut >= '5') {
        ++magnitude;
    }
    // A negative result may reach 2147483648 in magnitude, one more than a positive one.
    if (magnitude > (negative ? -kMin32 : kMax32)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// An Entry with no value, carrying the error text.
Entry failed(std::string_view stripped, std::string_view what) {
    return {std::nullopt, message(stripped, what)};
}

} // namespace

// A scratch set is built only so that the accessor's FieldRef can be asked eightBit(). Rows
// without an accessor (30, 31, 32, 45) count as not eight-bit.
bool IsEightBit(const RegisterRow& row) {
    ParameterSet scratch;
    return row.access != nullptr && row.access(scratch).eightBit();
}

// 8-bit fields take 0 to 255; other fields take -32768 to 65535, so both the signed and the
// unsigned reading of a 16-bit word fit.
bool FitsRegister(const RegisterRow& row, std::int64_t value) {
    return IsEightBit(row) ? value >= 0 && value <= 0xFF : value >= -0x8000 && value <= 0xFFFF;
}

std::span<const std::string_view> SelectionItems(const RegisterRow& row) {
    if (row.entry != EntryClass::Selection) {
        return {};
    }
    return row.field.ends_with(".Type") ? std::span<const std::string_view>(kContactTypeItems)
                                        : std::span<const std::string_view>(kEnableItems);
}

// Returns the lowest of the group's reads, not the first: the Heater group reads 24, 25, 22, 23,
// 26, so it starts at 22.
std::uint16_t ParameterGroup::firstRegister() const {
    return *std::min_element(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(readCount));
}

// As many registers as the group lists reads; for Heater that is 5, which from 22 covers 22 to 26.
std::uint16_t ParameterGroup::registerCount() const {
    return static_cast<std::uint16_t>(readCount);
}

std::span<const ParameterGroup> ParameterGroups() {
    return kGroups;
}

// Linear search; returns the first group with that kind, or nullptr when none has it.
const ParameterGroup* GroupOfKind(std::uint8_t kind) {
    for (const ParameterGroup& g : kGroups) {
        if (g.kind == kind) {
            return &g;
        }
    }
    return nullptr;
}

// Returns the first group whose order lists the register, or nullptr.
const ParameterGroup* GroupOfRegister(std::uint16_t reg) {
    for (const ParameterGroup& g : kGroups) {
        for (std::uint16_t r : g.order()) {
            if (r == reg) {
                return &g;
            }
        }
    }
    return nullptr;
}

GroupCheck StoreAndCheck(const ParameterGroup& group, ParameterSet& parameters,
                         std::span<const std::int32_t> converted) {
    const auto order = group.order();
    // Every value is stored before any is checked, so when a check fails the whole group is
    // already written into the set.
    for (std::size_t i = 0; i < order.size() && i < converted.size(); ++i) {
        RegisterAt(order[i]).access(parameters).store(converted[i]);
    }
    for (std::size_t i = 0; i < order.size() && i < converted.size(); ++i) {
        const RegisterRow& row = RegisterAt(order[i]);
        // Selection rows skip the width check; their -1 for nothing chosen is stored as 0xFF.
        const bool typed = row.entry != EntryClass::Selection;
        // The range is checked on the stored value but the width on the converted one, so an 8-bit
        // field that kept 44 of a typed 300 still fails FitsRegister.
        if (!row.check.accepts(row.access(parameters).value()) ||
            (typed && !FitsRegister(row, converted[i]))) {
            // Reports the first failing row in group order, together with its allowed text.
            return {false, &row, AllowedText(row)};
        }
    }
    // Needs both values converted. The first register must be at least minGap register units above
    // the second. For OutsideTempAlarm, HighTemp, read first, must be at least 50 units (5 ℃)
    // above LowTemp, giving "OutsideTempAlarm.HighTemp at least 5 ℃ above
    // OutsideTempAlarm.LowTemp".
    if (group.minGap > 0 && converted.size() >= 2) {
        const std::int64_t high = RegisterAt(order[0]).access(parameters).value();
        const std::int64_t low = RegisterAt(order[1]).access(parameters).value();
        if (high < low + group.minGap) {
            const RegisterRow& first = RegisterAt(order[0]);
            return {false, nullptr,
                    std::string(first.field) + " at least " + TypedNumber(group.minGap, first.entry, '.') +
                        " " + std::string(first.unit) + " above " + std::string(RegisterAt(order[1]).field)};
        }
    }
    return {};
}

// Selection rows list their items, as in one of "Disable", "Enable". Other rows show the field's
// width limits narrowed by the row's range. A 16-bit field ranged 500 to 800 with a tenths entry
// shows "50 to 80 V", and DeviceAddress.Address gives "1 to 255" whatever its width.
std::string AllowedText(const RegisterRow& row, char decimalSeparator) {
    const auto items = SelectionItems(row);
    if (!items.empty()) {
        std::string text;
        for (std::string_view item : items) {
            text += (text.empty() ? "\"" : ", \"") + std::string(item) + "\"";
        }
        return "one of " + text;
    }
    const bool eightBit = IsEightBit(row);
    std::int64_t lo = eightBit ? 0 : -0x8000;
    std::int64_t hi = eightBit ? 0xFF : 0xFFFF;
    if (row.check.present) {
        lo = std::max(lo, row.check.min);
        hi = std::min(hi, row.check.max);
    }
    std::string text =
        TypedNumber(lo, row.entry, decimalSeparator) + " to " + TypedNumber(hi, row.entry, decimalSeparator);
    if (!row.unit.empty()) {
        text += " " + std::string(row.unit);
    }
    return text;
}

std::span<const RegisterRow> RegisterMap() {
    return kMap;
}

// at() throws std::out_of_range for a register beyond the map.
const RegisterRow& RegisterAt(std::uint16_t reg) {
    return kMap.at(reg);
}

// Blanks and control characters are trimmed first, and the error text quotes the trimmed entry.
Entry ConvertEntry(EntryClass entry, std::string_view text, char decimalSeparator) {
    const std::string s = StripEntry(text);
    constexpr std::string_view kInteger = "integer";
    constexpr std::string_view kFloating = "floating point";
    switch (entry) {
    case EntryClass::Integer: {
        const auto v = parseInteger(s);
        return v ? Entry{static_cast<std::int32_t>(*v), {}} : failed(s, kInteger);
    }
    case EntryClass::IntegerX10: {
        // Typed in whole degrees, shown in tenths: a shown value such as 4.4 is taken back as it
        // stands. The whole product is kept; the 8-bit field keeps its low byte and the Set refuses
        // what does not fit.
        const auto v = scaledDecimal(s, decimalSeparator, 10, Rounding::NearestAwayFromZero);
        if (v) {
            return {*v, {}};
        }
        const auto whole = parseInteger(s);
        if (!whole) {
            return failed(s, kInteger);
        }
        return {static_cast<std::int32_t>(std::clamp<std::int64_t>(*whole * 10, kMin32, kMax32)), {}};
    }
    case EntryClass::DecimalX10Single:
    case EntryClass::DecimalX10Double:
    case EntryClass::DecimalX100Single: {
        const auto v = scaledDecimal(s, decimalSeparator, Scale(entry), Rounding::NearestAwayFromZero);
        return v ? Entry{*v, {}} : failed(s, kFloating);
    }
    case EntryClass::WholePart: {
        // WholePart cuts the fraction: "2.9" gives 2 and "-2.9" gives -2.
        const auto v = scaledDecimal(s, decimalSeparator, 1, Rounding::TowardZero);
        return v ? Entry{*v, {}} : failed(s, kFloating);
    }
    // Selection has no text conversion here and ends in the integer error.
    case EntryClass::Selection:
        break;
    }
    return failed(s, kInteger);
}

// Signed, Tenths and Hundredths read the word as int16, so 0xFFFB shows as -5, or -0.5 in tenths,
// where Unsigned shows 65531. None and Selection give an empty string.
std::string FormatRegister(DisplayClass shown, std::uint16_t word, char decimalSeparator) {
    const auto asSigned = static_cast<std::int16_t>(word);
    switch (shown) {
    case DisplayClass::Unsigned:
        return std::to_string(word);
    case DisplayClass::Signed:
        return std::to_string(asSigned);
    case DisplayClass::Tenths:
    case DisplayClass::Hundredths: {
        const double value = asSigned / (shown == DisplayClass::Tenths ? 10.0 : 100.0);
        std::array<char, 32> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::general, 15);
        std::string text(buffer.data(), result.ptr);
        for (char& c : text) {
            if (c == '.') {
                c = decimalSeparator;
            }
        }
        return text;
    }
    case DisplayClass::None:
    case DisplayClass::Selection:
        break;
    }
    return {};
}

} // namespace kelvane::device
