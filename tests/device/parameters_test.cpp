/*
 * Checks how parameter entry converts between the text a user types or sees and the 16-bit
 * holding-register words, and how the register map ties each register to a field of ParameterSet.
 * ConvertEntry turns text into register units by entry class and decimal separator, and
 * FormatRegister turns a word back into text by display class. A round-trip test pairs the two
 * over every word and every class pairing the map uses. RegisterMap rows give each field's access,
 * width and range check, and ParameterGroup bundles rows so that StoreAndCheck can accept or
 * refuse a whole group write, naming the field at fault and the allowed text from AllowedText.
 */
#include "device/parameters.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <vector>

namespace kelvane::device {
namespace {

using E = EntryClass;

// One typed text and the register-unit value it must yield; separator defaults to the point, so
// only comma-locale cases set it.
struct ConversionCase {
    EntryClass entry;
    std::string text;
    std::int32_t expected;
    char separator = '.';
};

TEST(EntryConversion, TypedTextBecomesRegisterUnits) {
    // Rounding is half away from zero on the scaled value: "25.35" tenths is 253.5, which becomes
    // 254, and "-25.35" becomes -254. A long run of nines below a half, as in
    // "25.349999999999999999", must not round up. IntegerX10 multiplies plain integers by ten but
    // takes a text with a shown tenth as it stands, so "4.4" gives 44. WholePart cuts toward zero,
    // so "-1.9" gives -1.
    const ConversionCase cases[] = {
        // integer
        {E::Integer, "2800", 2800},
        {E::Integer, "  -1\t", -1},
        {E::Integer, "+17", 17},
        {E::Integer, "70000", 70000},
        {E::Integer, "2147483647", 2147483647},
        {E::Integer, "-2147483648", std::numeric_limits<std::int32_t>::min()},
        // decimals: exact in decimal, rounded to the nearest unit, halves away from zero
        {E::DecimalX10Single, "25.3", 253},
        {E::DecimalX10Single, "4.7", 47},
        {E::DecimalX10Single, "25.5", 255},
        {E::DecimalX10Single, "-5.3", -53},
        {E::DecimalX10Single, "5.1", 51},
        {E::DecimalX10Single, "38.3", 383},
        {E::DecimalX10Single, "30", 300},
        {E::DecimalX10Single, "-0.05", -1},
        {E::DecimalX10Single, "-0.04", 0},
        {E::DecimalX100Single, "1.15", 115},
        {E::DecimalX100Single, "1.26", 126},
        {E::DecimalX100Single, "1.5", 150},
        {E::DecimalX100Single, "0.005", 1},
        {E::DecimalX100Single, "0.0049999999999999999999", 0},
        {E::DecimalX10Double, "25.3", 253},
        {E::DecimalX10Double, "47.3", 473},
        {E::DecimalX10Double, "0.3", 3},
        {E::DecimalX10Double, "80.1", 801},
        {E::DecimalX10Double, "75.3", 753},
        {E::DecimalX10Double, "80.2", 802},
        {E::DecimalX10Double, "-42.1", -421},
        {E::DecimalX10Double, "-42", -420},
        {E::DecimalX10Double, "25.37", 254},
        {E::DecimalX10Double, "25.35", 254},
        {E::DecimalX10Double, "-25.35", -254},
        {E::DecimalX10Double, "25.349999999999999999", 253},
        {E::DecimalX10Double, "1.9", 19},
        {E::DecimalX10Double, ".5", 5},
        {E::DecimalX10Double, "5.", 50},
        {E::DecimalX10Double, "007.25", 73},
        {E::DecimalX10Double, "2.5e1", 250},
        {E::DecimalX10Double, "253e-1", 253},
        {E::DecimalX10Double, "0.0253E3", 253},
        {E::DecimalX10Double, "1e-400", 0},
        {E::DecimalX10Double, "1e-1000000000000", 0},
        {E::DecimalX10Double, "0e999999", 0},
        {E::DecimalX10Double, "-0", 0},
        // far too small to reach half a unit: 0
        {E::DecimalX10Single, "1e-50", 0},
        {E::DecimalX10Single, "-123456e-60", 0},
        {E::DecimalX100Single, "0.00001e-40", 0},
        {E::DecimalX10Double, "-0.1", -1},
        // the user's decimal separator
        {E::DecimalX10Double, "25,3", 253, ','},
        {E::DecimalX10Single, "25,3", 253, ','},
        {E::WholePart, "12,9", 12, ','},
        // integer x10: the whole product (the 8-bit field keeps its low byte); a shown tenth is
        // taken back as it stands
        {E::IntegerX10, "5", 50},
        {E::IntegerX10, "30", 300},
        {E::IntegerX10, "-1", -10},
        {E::IntegerX10, "4.4", 44},
        {E::IntegerX10, "2.5", 25},
        {E::IntegerX10, "2147483647", 2147483647},
        // whole part
        {E::WholePart, "12.9", 12},
        {E::WholePart, "0.5", 0},
        {E::WholePart, "5000.9", 5000},
        {E::WholePart, "-1", -1},
        {E::WholePart, "-1.9", -1},
        {E::WholePart, "4999.99999999999999999", 4999},
        {E::WholePart, "1.2e3", 1200},
    };
    for (const auto& c : cases) {
        const Entry e = ConvertEntry(c.entry, c.text, c.separator);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(e.value.has_value()) << c.text << ": " << e.error;
        EXPECT_EQ(*e.value, c.expected)
            << "entry class " << static_cast<int>(c.entry) << " of '" << c.text << "'";
    }
}

// A refused text, the exact message expected and the separator in force.
struct ErrorCase {
    EntryClass entry;
    std::string text;
    std::string message;
    char separator = '.';
};

// The message quotes the text with blanks and control characters stripped. IntegerX10 uses the
// integer wording, while the decimal classes and WholePart use the floating point wording. A value
// that parses but overflows 32 bits after scaling, such as "300000000" in tenths, gets the same
// message as bad syntax.
TEST(EntryConversion, RefusedTextNamesItselfStripped) {
    const ErrorCase cases[] = {
        {E::Integer, "", "'' is not a valid integer value"},
        {E::Integer, "  abc \r\n", "'abc' is not a valid integer value"},
        {E::Integer, "12.5", "'12.5' is not a valid integer value"},
        {E::Integer, "1 2", "'1 2' is not a valid integer value"},
        {E::Integer, "-", "'-' is not a valid integer value"},
        {E::Integer, "2147483648", "'2147483648' is not a valid integer value"},
        {E::IntegerX10, "abc", "'abc' is not a valid integer value"},
        {E::IntegerX10, "1e", "'1e' is not a valid integer value"},
        {E::DecimalX10Single, "", "'' is not a valid floating point value"},
        {E::DecimalX10Single, "1.2.3", "'1.2.3' is not a valid floating point value"},
        {E::DecimalX10Double, "abc", "'abc' is not a valid floating point value"},
        {E::DecimalX10Double, ".", "'.' is not a valid floating point value"},
        {E::DecimalX10Double, "1e", "'1e' is not a valid floating point value"},
        {E::DecimalX10Double, "inf", "'inf' is not a valid floating point value"},
        {E::DecimalX10Double, "0x10", "'0x10' is not a valid floating point value"},
        {E::DecimalX10Double, "1e400", "'1e400' is not a valid floating point value"},
        {E::DecimalX10Single, "1e39", "'1e39' is not a valid floating point value"},
        {E::DecimalX10Single, "0.0000000001e49", "'0.0000000001e49' is not a valid floating point value"},
        {E::DecimalX10Double, "-0.001e312", "'-0.001e312' is not a valid floating point value"},
        // beyond what a 32-bit field can hold after scaling
        {E::DecimalX10Double, "300000000", "'300000000' is not a valid floating point value"},
        {E::WholePart, "3e9", "'3e9' is not a valid floating point value"},
        {E::WholePart, "1,5", "'1,5' is not a valid floating point value"},
        // with a comma locale the point is not a separator
        {E::DecimalX10Double, "25.3", "'25.3' is not a valid floating point value", ','},
    };
    for (const auto& c : cases) {
        const Entry e = ConvertEntry(c.entry, c.text, c.separator);
        EXPECT_FALSE(e.value.has_value()) << c.text;
        EXPECT_EQ(e.error, c.message);
    }
}

// Edges of the int32 range after scaling by ten: 214748364.74 is 2147483647.4 and rounds to
// INT32_MAX. The .75 text is 2147483647.5, which rounds to 2147483648 and is refused.
TEST(EntryConversion, LargestScaledValuesStayIn32Bits) {
    EXPECT_EQ(ConvertEntry(E::DecimalX10Double, "214748364.74").value, 2147483647);
    // -214748364.84 gives -2147483648.4, which rounds to INT32_MIN; the .85 text rounds to
    // -2147483649 and fails.
    EXPECT_EQ(ConvertEntry(E::DecimalX10Double, "-214748364.84").value,
              std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(ConvertEntry(E::DecimalX10Double, "214748364.75").value.has_value());
    EXPECT_FALSE(ConvertEntry(E::DecimalX10Double, "-214748364.85").value.has_value());
    EXPECT_FALSE(ConvertEntry(E::DecimalX10Double, "99999999999").value.has_value());
    // Scaled by 100 this is 1e32, far beyond 32 bits.
    EXPECT_FALSE(ConvertEntry(E::DecimalX100Single, "1e30").value.has_value());
}

TEST(StripEntry, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(StripEntry(" \t\x01 12 3\r\n\x1f"), "12 3");
    // Only characters below the blank count as control here; DEL (0x7F) survives.
    EXPECT_EQ(StripEntry("\x7f"), "\x7f");
    EXPECT_EQ(StripEntry("   "), "");
}

// What the read-back shows converts back to the very register value it came from, for every kind
// of field and every word a register can hold; a Read followed by a Set changes nothing.
TEST(EntryConversion, EveryShownValueConvertsBackToItsWord) {
    // Collects each distinct pairing of entry class and display class among writable, non-list
    // rows, so that each is exercised once.
    std::set<std::pair<EntryClass, DisplayClass>> kinds;
    for (const RegisterRow& row : RegisterMap()) {
        if (row.access && row.entry != E::Selection) {
            kinds.insert({row.entry, row.shown});
        }
    }
    // If the map gains a new pairing, this count fails and the loop below must be checked to cover
    // it.
    ASSERT_EQ(kinds.size(), 7u); // every pairing the map uses, so none is left out unnoticed
    for (const auto& [entry, shown] : kinds) {
        for (const char separator : {'.', ','}) {
            int wrong = 0;
            // All 65536 words per pairing and separator; the counter stops reporting after five
            // failures to keep the output readable.
            for (std::uint32_t word = 0; word <= 0xFFFF && wrong < 5; ++word) {
                const std::string text = FormatRegister(shown, static_cast<std::uint16_t>(word), separator);
                const Entry e = ConvertEntry(entry, text, separator);
                // Only the low 16 bits are compared, because a signed display gives, for example,
                // 65535 as "-1", which converts to -1 and masks back to 65535.
                const bool back = e.value && (static_cast<std::uint32_t>(*e.value) & 0xFFFFu) == word;
                if (!back) {
                    ++wrong;
                    ADD_FAILURE() << "entry class " << static_cast<int>(entry) << ": word " << word
                                  << " shown as '" << text << "' converts to "
                                  << (e.value ? std::to_string(*e.value) : e.error);
                }
            }
        }
    }
}

struct DisplayCase {
    DisplayClass shown;
    std::uint16_t word;
    std::string text;
    char separator = '.';
};

// Signed and Tenths read the word as two's complement: 65286 is -250, shown as "-25", with a
// whole-number tenth dropped. Hundredths pads small values, so 7 shows as "0.07".
TEST(RegisterDisplay, WordsShowInTheirClass) {
    const DisplayCase cases[] = {
        {DisplayClass::Unsigned, 65286, "65286"},
        {DisplayClass::Unsigned, 4464, "4464"},
        {DisplayClass::Signed, 65535, "-1"},
        {DisplayClass::Signed, 32768, "-32768"},
        {DisplayClass::Signed, 255, "255"},
        {DisplayClass::Tenths, 253, "25.3"},
        {DisplayClass::Tenths, 250, "25"},
        {DisplayClass::Tenths, static_cast<std::uint16_t>(-5), "-0.5"},
        {DisplayClass::Tenths, 0, "0"},
        {DisplayClass::Tenths, 65286, "-25"},
        {DisplayClass::Tenths, 4, "0.4"},
        {DisplayClass::Tenths, 32767, "3276.7"},
        {DisplayClass::Tenths, 32768, "-3276.8"},
        {DisplayClass::Tenths, 253, "25,3", ','},
        {DisplayClass::Hundredths, 150, "1.5"},
        {DisplayClass::Hundredths, 114, "1.14"},
        {DisplayClass::Hundredths, 7, "0.07"},
        {DisplayClass::Hundredths, static_cast<std::uint16_t>(-1), "-0.01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRegister(c.shown, c.word, c.separator), c.text) << c.word;
    }
}

// 8-bit fields keep the low byte. List fields keep the whole word a unit can hold beyond its list
// (65535 from an erased memory, say) so that it goes back unchanged; nothing chosen (-1) is 255.
TEST(ParameterFields, EightBitFieldsKeepTheLowByteAndListFieldsTheWord) {
    // Each writable row is driven through its FieldRef with out-of-range stores, to show how each
    // field width wraps.
    ParameterSet p;
    // Registers stored in 8-bit fields.
    const std::set<int> eightBit{8, 19, 23};
    // Registers whose fields are selection lists; these must be exactly the Selection-class rows.
    const std::set<int> lists{9, 10, 20, 21, 26, 37, 38, 46, 47, 48};
    for (const RegisterRow& row : RegisterMap()) {
        if (!row.access) {
            continue;
        }
        FieldRef f = row.access(p);
        EXPECT_EQ(f.eightBit(), eightBit.count(row.reg) == 1) << row.field;
        EXPECT_EQ(f.list(), lists.count(row.reg) == 1) << row.field;
        EXPECT_EQ(f.list(), row.entry == EntryClass::Selection) << row.field;
        // A store of -1 reads back as 255 for 8-bit and list fields and as 65535 for the rest.
        f.store(-1);
        EXPECT_EQ(f.word(), f.eightBit() || f.list() ? 255 : 65535) << row.field;
        // 70000 is 273 × 256 + 112, so an 8-bit field keeps 112, and 70000 − 65536 leaves 4464 in
        // a 16-bit word, list fields included.
        f.store(70000);
        EXPECT_EQ(f.word(), f.eightBit() ? 112 : 4464) << row.field;
        f.store(65535);
        EXPECT_EQ(f.word(), f.eightBit() ? 255 : 65535) << row.field;
        // value() of an 8-bit field after storing 300 is 300 − 256 = 44.
        f.store(300);
        EXPECT_EQ(f.value(), f.eightBit() ? 44 : 300) << row.field;
    }
    // Rows reach distinct fields of the set.
    ParameterSet q;
    // Each row stores its register number plus one; if two rows reached the same field, the later
    // store would overwrite the earlier and a read-back below would differ.
    for (const RegisterRow& row : RegisterMap()) {
        if (row.access) {
            row.access(q).store(row.reg + 1);
        }
    }
    for (const RegisterRow& row : RegisterMap()) {
        if (row.access) {
            EXPECT_EQ(row.access(q).value(), row.reg + 1) << row.field;
        }
    }
    // Ties named fields to their registers: Heater.DeltTemp is register 23,
    // OutsideTempAlarm.LowTemp is register 54 and InsideTempAlarm.HighTemp is register 28.
    EXPECT_EQ(q.Heater.DeltTemp, 24);
    EXPECT_EQ(q.OutsideTempAlarm.LowTemp, 55);
    EXPECT_EQ(q.InsideTempAlarm.HighTemp, 29);
}

struct RangeCase {
    std::uint16_t reg;
    EntryClass entry;
    std::string text;
    bool accepted;
};

// The checks compare converted register units, so rounding decides the edge. For register 39,
// "80.04" is 800.4, which rounds to 800 and passes, while "80.05" rounds to 801 and fails.
// WholePart cuts first, so "120.9" on register 51 is 120.
TEST(RangeCheck, BoundsInRegisterUnits) {
    const RangeCase cases[] = {
        {39, E::DecimalX10Double, "80.0", true},
        {39, E::DecimalX10Double, "80.04", true},
        {39, E::DecimalX10Double, "80.05", false},
        {39, E::DecimalX10Double, "80.1", false},
        {39, E::DecimalX10Double, "50", true},
        {39, E::DecimalX10Double, "49.9", false},
        {40, E::DecimalX10Double, "47.0", true},
        {40, E::DecimalX10Double, "-0.1", false},
        {40, E::DecimalX10Double, "-0.04", true},
        {40, E::DecimalX10Double, "-0.05", false},
        {41, E::DecimalX10Double, "18.0", true},
        {41, E::DecimalX10Double, "17.9", false},
        {42, E::DecimalX10Double, "5.04", true},
        {42, E::DecimalX10Double, "5.05", false},
        {42, E::DecimalX10Double, "5.1", false},
        {49, E::DecimalX10Double, "100", true},
        {49, E::DecimalX10Double, "100.1", false},
        {51, E::WholePart, "1", false},
        {51, E::WholePart, "2", true},
        {51, E::WholePart, "120.9", true},
        {51, E::WholePart, "121", false},
        {50, E::WholePart, "5000.9", true},
        {50, E::WholePart, "5001", false},
        {50, E::WholePart, "-1", false},
        {50, E::WholePart, "0.9", false},
        {27, E::Integer, "255", true},
        {27, E::Integer, "1", true},
        {27, E::Integer, "0", false},
        {27, E::Integer, "256", false},
        {27, E::Integer, "-1", false},
        {52, E::DecimalX10Double, "2.0", true},
        {52, E::DecimalX10Double, "1.9", false},
        {53, E::DecimalX10Double, "100.0", true},
        {53, E::DecimalX10Double, "100.2", false},
        {53, E::DecimalX10Double, "-2000", true},
        {54, E::DecimalX10Double, "-42.0", true},
        {54, E::DecimalX10Double, "-42.1", false},
        {54, E::DecimalX10Double, "99999", true},
    };
    for (const auto& c : cases) {
        const RegisterRow& row = RegisterAt(c.reg);
        // Guards the case table against the map: the text is converted with the class the map
        // actually gives the row.
        ASSERT_EQ(row.entry, c.entry) << row.field;
        const auto v = ConvertEntry(row.entry, c.text).value;
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(row.check.accepts(*v), c.accepted) << row.field << " " << c.text;
    }
}

// A converted value that does not fit its register is refused instead of being sent wrapped; the
// edges after scaling, for each kind of entry.
TEST(FieldFit, ValuesBeyondTheRegisterAreRefusedAtTheEdges) {
    // Register, text and whether the whole group write must accept it.
    struct FitCase {
        std::uint16_t reg;
        std::string text;
        bool accepted;
    };
    // Edges after scaling. For the 8-bit tenths register 23, "25.5" is 255 and passes while "25.6"
    // is 256 and fails. For register 3, "6553.54" rounds to 65535 but "6553.55" rounds to 65536.
    // For register 24, "-327.68" is -32768, the lowest signed word.
    const FitCase cases[] = {
        {8, "255", true},      {8, "256", false},     {8, "-1", false},        {8, "0", true},
        {23, "25", true},      {23, "25.5", true},    {23, "25.6", false},     {23, "26", false},
        {23, "-1", false},     {0, "65535", true},    {0, "65536", false},     {0, "-32768", true},
        {0, "-32769", false},  {0, "70000", false},   {3, "6553.5", true},     {3, "6553.54", true},
        {3, "6553.55", false}, {3, "-3276.8", true},  {3, "-3276.85", false},  {24, "655.35", true},
        {24, "655.36", false}, {24, "-327.68", true}, {24, "-327.685", false}, {28, "6553.5", true},
        {28, "6553.6", false}, {28, "-3276.8", true}, {28, "-3276.9", false},  {43, "65535", true},
        {43, "65536", false},  {44, "-32769", false},
    };
    for (const FitCase& c : cases) {
        const RegisterRow& row = RegisterAt(c.reg);
        // GroupOfRegister may return null, so assert before dereferencing.
        const ParameterGroup* group = GroupOfRegister(c.reg);
        ASSERT_NE(group, nullptr);
        // The other fields of the group hold values every check accepts.
        std::vector<std::int32_t> values;
        // StoreAndCheck takes one value per register in the group's order, so every other field is
        // filled with a value that passes its own check.
        for (std::uint16_t reg : group->order()) {
            const RegisterRow& other = RegisterAt(reg);
            // Registers whose range excludes the default "1" get a text inside their bounds, so
            // only the field under test can be refused.
            const std::map<std::uint16_t, std::string> fine{{39, "60"}, {41, "20"},  {49, "60"},
                                                            {52, "10"}, {53, "100"}, {54, "-42"}};
            const std::string text = fine.count(reg) ? fine.at(reg) : "1";
            // Selection rows take 1 directly, since list choices are not converted from text.
            values.push_back(other.entry == E::Selection ? 1 : *ConvertEntry(other.entry, text).value);
            if (reg == c.reg) {
                const auto v = ConvertEntry(row.entry, c.text).value;
                ASSERT_TRUE(v.has_value()) << c.text;
                values.back() = *v;
            }
        }
        ParameterSet p;
        const GroupCheck check = StoreAndCheck(*group, p, values);
        EXPECT_EQ(check.accepted, c.accepted) << row.field << " " << c.text;
        if (!c.accepted) {
            // The refused field is identified by the address of its map row, not by a copy.
            EXPECT_EQ(check.field, &row) << row.field << " " << c.text;
        }
    }
}

TEST(FieldFit, ChecksAndPairGapStillApplyAndNameTheField) {
    ParameterSet p;
    // The two values differ by 50 units (5 ℃ in tenths), which passes; at 48 units apart the gap
    // falls short.
    const ParameterGroup& outside = *GroupOfKind(13);
    EXPECT_TRUE(StoreAndCheck(outside, p, std::vector<std::int32_t>{100, 50}).accepted);
    const GroupCheck gap = StoreAndCheck(outside, p, std::vector<std::int32_t>{100, 52});
    EXPECT_FALSE(gap.accepted);
    // A pair-gap failure belongs to no single field, so field is null and the allowed text names
    // both fields.
    EXPECT_EQ(gap.field, nullptr);
    EXPECT_EQ(gap.allowed, "OutsideTempAlarm.HighTemp at least 5 ℃ above OutsideTempAlarm.LowTemp");

    // 178 is 17.8 ℃, below the 18 ℃ lower bound of Compressor.StartTemp.
    const GroupCheck low = StoreAndCheck(*GroupOfKind(4), p, std::vector<std::int32_t>{178, 20, 3000});
    ASSERT_FALSE(low.accepted);
    EXPECT_EQ(low.field->field, "Compressor.StartTemp");
    EXPECT_EQ(low.allowed, "18 to 50 ℃");
    // A list with nothing chosen is still sent as 255.
    const GroupCheck none = StoreAndCheck(*GroupOfKind(9), p, std::vector<std::int32_t>{-1, 1});
    EXPECT_TRUE(none.accepted);
    EXPECT_EQ(p.DoorAlarm.Enable, 255);
}

// Bounds are printed in the shown units, with the unit after the range. A field holding either
// signed or unsigned words spans -32768 to 65535. Selection rows list their quoted choices.
TEST(FieldFit, AllowedTextInTheUnitsShown) {
    struct AllowedCase {
        std::uint16_t reg;
        std::string text;
    };
    const AllowedCase cases[] = {
        {0, "-32768 to 65535 RPM"},
        {3, "-3276.8 to 6553.5 ℃"},
        {8, "0 to 255"},
        {23, "0 to 25.5 ℃"},
        {24, "-327.68 to 655.35 A"},
        {27, "1 to 255"},
        {39, "50 to 80 V"},
        {50, "1 to 5000 h"},
        {53, "-3276.8 to 100 ℃"},
        {38, "one of \"NO\", \"NC\""},
        {9, "one of \"Disable\", \"Enable\""},
    };
    for (const AllowedCase& c : cases) {
        EXPECT_EQ(AllowedText(RegisterAt(c.reg)), c.text) << c.reg;
    }
}

// Checks that each register sits in exactly one group, that its field name starts with the group's
// record name and a dot, and that it lies in the group's write window [firstRegister,
// firstRegister + registerCount).
TEST(ParameterGroups, EveryFieldBelongsToExactlyOneGroupInItsWriteRange) {
    std::set<std::uint16_t> seen;
    for (const ParameterGroup& g : ParameterGroups()) {
        for (std::uint16_t reg : g.order()) {
            EXPECT_TRUE(seen.insert(reg).second) << reg;
            EXPECT_TRUE(RegisterAt(reg).field.starts_with(std::string(g.record) + ".")) << reg;
            EXPECT_GE(reg, g.firstRegister());
            EXPECT_LT(reg, g.firstRegister() + g.registerCount());
        }
    }
    for (const RegisterRow& row : RegisterMap()) {
        // A row is writable exactly when some group contains its register.
        EXPECT_EQ(seen.count(row.reg) == 1, row.access != nullptr) << row.reg;
    }
}

} // namespace
} // namespace kelvane::device
