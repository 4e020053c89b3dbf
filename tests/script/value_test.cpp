// Conversions and comparisons of script values in the legacy, normal and
// strict regimes, and the exact number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script/engine.h"
#include "script/names.h"
#include "script/value.h"

namespace qvz {
namespace {

// Takes ownership of the text it is given: the characters are copied and the buffer is then freed,
// so a conversion result can be wrapped straight in an expectation. A null result becomes
// "(null)", which fails the comparison readably instead of building a string from a null pointer.
std::string Text(char* t) {
    std::string s = t ? t : "(null)";
    FreeText(t);
    return s;
}

ScriptValue Str(const char* s) {
    ScriptValue v;
    SetString(v, s);
    return v;
}
ScriptValue Num(double d) {
    ScriptValue v;
    SetNumber(v, d);
    return v;
}

// The first flag turns on the legacy rules and the second the strict ones; with both off the
// normal regime applies.
const Conversions LEGACY{true, false, nullptr};
const Conversions NORMAL{false, false, nullptr};
const Conversions STRICT{false, true, nullptr};

// At most fifteen significant digits are kept, so 0.1 + 0.2 reads "0.3". Plain notation covers
// 1e14 and 0.00001, while 1e15 and 0.000001 take an exponent. 999999999999999.9 rounds up to
// sixteen plain digits although 1e15 itself prints as "1e+15", and 1e100 prints as "10e+99"; both
// texts are pinned exactly, so tidying the formatting breaks this test.
TEST(NumberText, Examples) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {1, "1"}, {0, "0"}, {-0.0, "0"}, {-2.5, "-2.5"}, {1e14, "100000000000000"}, {1e15, "1e+15"},
        {0.001, "0.001"}, {0.00001, "0.00001"}, {2e-6, "2e-6"}, {1.5e-7, "1.5e-7"}, {1.0 / 3, "0.333333333333333"},
        {0.1 + 0.2, "0.3"}, {9007199254740992.0, "9.00719925474099e+15"}, {999999999999999.9, "1000000000000000"},
        {1e100, "10e+99"}, {1e300, "9.99999999999999e+299"}, {123.456, "123.456"}, {1e21, "1e+21"},
        {4294967296.0, "4294967296"}, {999999999999999.0, "999999999999999"}, {-123456789012345.0, "-123456789012345"},
        {0.000001, "1e-6"}, {0.0000001, "1e-7"}, {NAN, NAN_TEXT},
        {HUGE_VAL, INFINITY_TEXT}, {-HUGE_VAL, NEG_INFINITY_TEXT},
        // The digit after the fifteenth is exactly 5 (the values are exact
        // in binary): it rounds the kept digits up.
        {123456789012345.5, "123456789012346"}, {-100000000000000.5, "-100000000000001"},
        {0.5, "0.5"}, {2.5e-7, "2.5e-7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(NumberToText(c.x)), c.text) << c.x;
}

// Strict parsing refuses anything left after the number, so "12 " fails there but gives 12
// otherwise. Both modes take leading blanks. "0x10" without strict stops at the x and gives 0,
// "1e" counts as 1 even when strict, and "e5" has no digit before the exponent and fails in the
// lenient mode too.
TEST(ParseNumber, FormsAndFaults) {
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        double value;
    } cases[] = {
        {"1e3", true, true, 1000}, {".5", true, true, 0.5}, {"5.", true, true, 5}, {"e5", false, false, 0},
        {" 12", true, true, 12}, {"12 ", true, false, 0}, {"12 ", false, true, 12}, {"-7", true, true, -7},
        {"0x10", false, true, 0}, {"0x10", true, false, 0}, {"1e", true, true, 1},
        // Zero digits at huge powers add nothing instead of 0 x infinity.
        {"0e1000", true, true, 0}, {"10e99999999999999999999", true, true, HUGE_VAL},
        {"1e-99999999999999999999", true, true, 0},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a parse that reports success without storing a number is caught.
        double d = -1;
        EXPECT_EQ(ParseNumber(c.text, c.strict, d), c.ok) << c.text;
        // The 0 in a refused row only fills the column; what a failed parse leaves in d is not
        // checked.
        if (c.ok) {
            EXPECT_EQ(d, c.value) << c.text;
        }
    }
}

// A value read as a number in each regime; a property read turns what does
// not parse into NaN even in legacy scripts.
TEST(ToNumber, ThreeRegimes) {
    enum Kind { TEXT_12_SPACE, EMPTY_TEXT, UNDEFINED, CLIP, TRUE_VALUE, FALSE_VALUE };
    struct Case {
        const char* name;
        Kind kind;
        // A reference is enough because the three regimes are namespace constants that outlive the
        // table.
        const Conversions& regime;
        bool forProperty;
        double expected;  // NAN: the result is NaN
    };
    const Case cases[] = {
        {"legacy text reads leading digits", TEXT_12_SPACE, LEGACY, false, 12},
        {"normal text with a trailing space is NaN", TEXT_12_SPACE, NORMAL, false, NAN},
        {"strict text with a trailing space is NaN", TEXT_12_SPACE, STRICT, false, NAN},
        {"legacy empty text is 0", EMPTY_TEXT, LEGACY, false, 0},
        {"normal empty text is NaN", EMPTY_TEXT, NORMAL, false, NAN},
        {"legacy undefined is 0", UNDEFINED, LEGACY, false, 0},
        {"normal undefined is 0", UNDEFINED, NORMAL, false, 0},
        {"strict undefined is NaN", UNDEFINED, STRICT, false, NAN},
        {"legacy undefined property is NaN", UNDEFINED, LEGACY, true, NAN},
        {"normal clip is NaN", CLIP, NORMAL, false, NAN},
        {"legacy clip is 0", CLIP, LEGACY, false, 0},
        {"legacy true is 1", TRUE_VALUE, LEGACY, false, 1},
        {"normal true is 1", TRUE_VALUE, NORMAL, false, 1},
        {"strict true is 1", TRUE_VALUE, STRICT, false, 1},
        {"legacy true property is 1", TRUE_VALUE, LEGACY, true, 1},
        {"legacy false is 0", FALSE_VALUE, LEGACY, false, 0},
        {"normal false is 0", FALSE_VALUE, NORMAL, false, 0},
        {"strict false is 0", FALSE_VALUE, STRICT, false, 0},
    };
    for (const Case& c : cases) {
        ScriptValue v;
        switch (c.kind) {
        case TEXT_12_SPACE: SetString(v, "12 "); break;
        case EMPTY_TEXT: SetString(v, ""); break;
        // A freshly constructed value is already undefined, so nothing has to be set.
        case UNDEFINED: break;
        // The setter takes a plain char pointer, hence the cast on the literal.
        case CLIP: SetClipPath(v, const_cast<char*>("_layer0.a"), true); break;
        case TRUE_VALUE: SetBoolean(v, 1); break;
        case FALSE_VALUE: SetBoolean(v, 0); break;
        }
        double d = ToNumber(c.regime, v, c.forProperty);
        // NaN is unequal even to itself, so an equality check would fail on the right answer;
        // these rows need isnan.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(d)) << c.name << ": " << d;
        } else {
            EXPECT_EQ(d, c.expected) << c.name;
        }
    }
}

// Strict scripts take both non-empty texts as true, even "0". Normal scripts give false for both,
// in line with their number readings: "0" is 0 and "abc" is no number. Undefined reads as an empty
// text in normal scripts and as its own word in strict ones, and true has a separate text in
// legacy scripts.
TEST(ToBooleanAndText, RegimeDifferences) {
    ScriptValue zero = Str("0"), abc = Str("abc"), undefinedValue, yes;
    SetBoolean(yes, 1);
    EXPECT_EQ(ToBoolean(STRICT, zero), 1);
    EXPECT_EQ(ToBoolean(NORMAL, zero), 0);
    EXPECT_EQ(ToBoolean(STRICT, abc), 1);
    EXPECT_EQ(ToBoolean(NORMAL, abc), 0);
    EXPECT_EQ(Text(ToString(NORMAL, undefinedValue)), "");
    EXPECT_EQ(Text(ToString(STRICT, undefinedValue)), UNDEFINED_TEXT);
    EXPECT_EQ(Text(ToString(LEGACY, yes)), LEGACY_TRUE_TEXT);
    EXPECT_EQ(Text(ToString(NORMAL, yes)), TRUE_TEXT);
}

// The fraction is dropped first, then the low 32 bits are read as signed: 3000000000 - 4294967296
// = -1294967296, and 4294967296.5 leaves 0. NaN, the infinities and numbers past the signed 64-bit
// range give 0 without wrapping; 9.3e18 shows this, since its low 32 bits are not zero.
TEST(WrapToInt32, CutTowardZero) {
    struct Case {
        double d;
        int32_t expected;
    } cases[] = {{4294967296.5, 0}, {-1.9, -1}, {3000000000.0, -1294967296}, {1e300, 0}, {NAN, 0},
                 {HUGE_VAL, 0}, {-HUGE_VAL, 0}, {9.3e18, 0}, {-9223372036854775808.0, 0}, {2147483647.9, 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(WrapToInt32(c.d), c.expected) << c.d;
}

// Digits are read up to the first one the radix lacks, so "12abc" in base 10 is 12. No digits, or
// a radix above 36, gives NaN. With automatic radix a sign may stand before 0x (-0x1A is -26) and
// a leading 0 means octal (017 is 8 + 7 = 15), unless a digit such as the 9 in "019" rules octal
// out and the text is read as decimal.
TEST(ParseInteger, Radixes) {
    EXPECT_EQ(ParseInteger("ff", 16), 255);
    EXPECT_EQ(ParseInteger("12abc", 10), 12);
    EXPECT_TRUE(std::isnan(ParseInteger("", 10)));
    EXPECT_TRUE(std::isnan(ParseInteger("1", 37)));
    EXPECT_EQ(ParseIntegerAutoRadix("-0x1A"), -26);
    EXPECT_EQ(ParseIntegerAutoRadix("017"), 15);
    EXPECT_EQ(ParseIntegerAutoRadix("019"), 19);
}

// Rows and columns: number 0, number 1, "", "1", true, null, undefined.
TEST(LooseEquals, SevenBySevenMatrix) {
    // The seventh value is never set and so stays undefined, matching the last row and column.
    ScriptValue values[7];
    SetNumber(values[0], 0);
    SetNumber(values[1], 1);
    SetString(values[2], "");
    SetString(values[3], "1");
    SetBoolean(values[4], 1);
    SetNull(values[5]);
    const char* expected[7] = {
        // 0  1  "" "1" T  N  U
        "1000000",  // 0 ("" is NaN outside legacy contexts)
        "0101100",  // 1
        "0010000",  // ""
        "0101100",  // "1"
        "0101100",  // true
        "0000011",  // null
        "0000011",  // undefined
    };
    // All 49 ordered pairs are compared, so each mixed pair is tried with its operands both ways
    // round, and a change that makes equality depend on the order shows up.
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++)
            EXPECT_EQ(LooseEquals(NORMAL, values[i], values[j]), expected[i][j] == '1') << i << "," << j;
    // In a legacy context "" reads as 0.
    EXPECT_TRUE(LooseEquals(LEGACY, values[0], values[2]));
    // The clip's path has the same characters as the string "1", yet the two must differ: a path
    // is not compared as ordinary text.
    ScriptValue clip;
    SetClipPath(clip, const_cast<char*>("1"), true);
    EXPECT_FALSE(LooseEquals(NORMAL, values[3], clip));
    // Clip paths name the same clip whatever the case of their letters.
    ScriptValue upper, lower;
    SetClipPath(upper, const_cast<char*>("_layer0.Kid"), true);
    SetClipPath(lower, const_cast<char*>("_layer0.kid"), true);
    EXPECT_TRUE(LooseEquals(NORMAL, upper, lower));
}

// The result has three states: 1 for less, 0 for not less and -1 when NaN leaves the order
// undefined, so callers cannot treat it as a plain truth value. Two texts compare by characters,
// which puts "10" before "9" because '1' sorts before '9'; the same two as numbers give 0.
TEST(TypedLess, StringsAndNaN) {
    ScriptValue ten = Str("10"), nine = Str("9");
    EXPECT_EQ(TypedLess(NORMAL, ten, nine), 1);
    EXPECT_EQ(TypedLess(NORMAL, Num(10), Num(9)), 0);
    EXPECT_EQ(TypedLess(NORMAL, Num(NAN), Num(9)), -1);
    EXPECT_EQ(TypedLess(NORMAL, Num(1), Num(2)), 1);
    // Bytes must compare as unsigned: 0xE9 is 233 and follows 'z' (122), but as a signed char it
    // would be -23 and come first.
    ScriptValue high = Str("\xE9"), letter = Str("z");
    EXPECT_EQ(TypedLess(NORMAL, letter, high), 1);
}

}  // namespace
}  // namespace qvz
