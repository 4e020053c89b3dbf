// The helpers behind the opcodes and the built-in classes: special values of
// division and powers, rounding, the random sequence, code-page aware
// slicing, integer text and the string builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "code_page_guard.h"
#include "script/native_classes.h"
#include "script/shared_text.h"
#include "script/text_helpers.h"
#include "script/value.h"

namespace qvz {
namespace {

// Pins the exact results of the helpers by calling them directly, without running a script.
// Numbers go through tables of expected values, and texts through small tables plus a comparison
// of two ways to slice. Code-page dependent tests first run under the single-byte code page and
// then create a ShiftJisForThisTest guard, so the order of statements inside them matters. Texts
// returned by the helpers belong to the caller, and shared texts are released by a different
// function than plain ones.
const double INF = std::numeric_limits<double>::infinity();

// Same number, NaN equal to NaN, and the sign of a zero kept.
void ExpectSameNumber(double expected, double actual, const char* what) {
    // NaN is unequal to itself, so it needs its own test. EXPECT_EQ takes 0.0 and -0.0 as equal,
    // so the sign bit is compared as well; without that, the ceil of -0.5 could lose its minus
    // sign unnoticed.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    } else {
        EXPECT_EQ(expected, actual) << what;
        EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << what;
    }
}

// Several results differ from the C library on purpose of this table: std::pow gives 1 for 1^inf
// and NaN for 2^NaN, while Power must give NaN and 1. A NaN divisor acts like zero, so 1 / NaN is
// infinity. Halves round upward, -2.5 to -2. The inputs 0.49999999999999994 and 2^52+1 catch
// rounding done by adding 0.5 and taking the floor, because that sum is itself rounded, to 1 and
// to 2^52+2.
TEST(NumberHelpers, SpecialValues) {
    struct Case {
        const char* what;
        double result, expected;
    } cases[] = {
        {"1 / 0", NumberDivide(1, 0), INF},
        {"-1 / 0", NumberDivide(-1, 0), -INF},
        {"0 / 0", NumberDivide(0, 0), NAN},
        {"1 / NaN", NumberDivide(1, NAN), INF},
        {"NaN / 0", NumberDivide(NAN, 0), NAN},
        {"6 / 4", NumberDivide(6, 4), 1.5},
        {"5 rem 0", NumberRemainder(5, 0), NAN},
        {"-7 rem 3", NumberRemainder(-7, 3), -1},
        {"7 rem -3", NumberRemainder(7, -3), 1},
        {"5 rem NaN", NumberRemainder(5, NAN), NAN},
        {"2^NaN", Power(2, NAN), 1},
        {"NaN^0", Power(NAN, 0), 1},
        {"-8^(1/3)", Power(-8, 1.0 / 3), NAN},
        {"1^inf", Power(1, INF), NAN},
        {"-1^-inf", Power(-1, -INF), NAN},
        {"0.5^inf", Power(0.5, INF), 0},
        {"0.5^-inf", Power(0.5, -INF), INF},
        {"2^inf", Power(2, INF), INF},
        {"0^2", Power(0, 2), 0},
        {"0^-1", Power(0, -1), INF},
        {"-2^3", Power(-2, 3), -8},
        {"-2^-2", Power(-2, -2), 0.25},
        {"-3^2", Power(-3, 2), 9},
        {"10^15", Power(10, 15), 1e15},
        {"10^-5", Power(10, -5), 1e-5},
        {"2^0.5", Power(2, 0.5), std::sqrt(2.0)},
        {"exp inf", Exp(INF), INF},
        {"exp -inf", Exp(-INF), 0},
        {"exp 0", Exp(0), 1},
        {"exp 1", Exp(1), 2.718281828459045},
        {"log 0", Log(0), -INF},
        {"log -1", Log(-1), NAN},
        {"log e", Log(2.718281828459045), 1},
        {"asin 1", Asin(1), 1.5707963267948966},
        {"asin 2", Asin(2), NAN},
        {"acos 1", Acos(1), 0},
        {"atan 1", Atan(1), 0.7853981633974483},
        {"atan2(1, 0)", Atan2(1, 0), 1.5707963267948966},
        {"round 2.5", NearestInteger(2.5), 3},
        {"round -2.5", NearestInteger(-2.5), -2},
        {"round -2.6", NearestInteger(-2.6), -3},
        {"round 0.49999999999999994", NearestInteger(0.49999999999999994), 0},
        {"round 2^52+1", NearestInteger(4503599627370497.0), 4503599627370497.0},
        {"round NaN", NearestInteger(NAN), NAN},
        {"trunc -1.5", TruncToward0(-1.5), -1},
        {"trunc 1.5", TruncToward0(1.5), 1},
        {"floor -0.5", Floor(-0.5), -1},
        {"ceil -0.5", Ceil(-0.5), -0.0},
    };
    for (const Case& c : cases) ExpectSameNumber(c.expected, c.result, c.what);
}

// The numbers after seed 12345 are fixed, so a change to the generator or to how often it is
// stepped fails here. Were a bound of 0 or -5 to use up a number, the second Random31 would no
// longer give 1091964614.
TEST(Random, SequenceOfASeedAndBoundsThatDoNotAdvance) {
    SeedRandom(12345);
    EXPECT_EQ(Random31(0), 34795591);
    EXPECT_EQ(RandomBelow(0, 0), 0);  // neither advances the generator
    EXPECT_EQ(RandomBelow(-5, 0), 0);
    EXPECT_EQ(Random31(0), 1091964614);
    // A positive bound takes the next number of the sequence, 2138049395, and keeps its remainder,
    // 395.
    EXPECT_EQ(RandomBelow(1000, 0), 2138049395 % 1000);
    EXPECT_EQ(Random31(0), 1502784585);
    EXPECT_EQ(Random31(0), 365762515);
    // A zero clock still seeds a generator that moves.
    SeedRandom(0);
    int32_t a = Random31(0), b = Random31(0);
    EXPECT_NE(a, b);
}

// Copies the slice into a std::string and frees it, so that callers can compare without owning
// anything. A null result becomes a visible word and cannot pass for an empty slice.
std::string Slice(const char* text, int64_t start, int64_t count, bool characters) {
    char* s = TextSlice(text, start, count, characters);
    std::string r = s ? s : "(null)";
    FreeText(s);
    return r;
}

// A negative start counts as 0, a negative count means the rest of the text, and a start past the
// end gives an empty text, not null.
TEST(TextHelpers, SlicingClampsToTheText) {
    struct Case {
        int64_t start, count;
        const char* expected;
    } cases[] = {
        {-3, 2, "ab"}, {4, 10, "e"}, {9, 1, ""}, {1, -1, "bcde"}, {0, 0, ""}, {2, 2, "cd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Slice("abcde", c.start, c.count, false), c.expected) << c.start << "," << c.count;
}

// Slices of shared texts through the character index give what walking
// the text gives: around the index's checkpoints, at both ends and beyond
// them, in a text long enough to be indexed and in a short one, with the
// double-byte characters at irregular places and a lone lead byte last.
TEST(TextHelpers, IndexedSlicesMatchWalkedOnes) {
    // The two remainders, by 3 and by 7, mix one-byte and two-byte characters without a short
    // period, so a character's byte offset cannot be had by a simple multiplication.
    std::string longText;
    for (int i = 0; longText.size() < 3 * CharacterIndex::SHORTEST_INDEXED; i++)
        longText += i % 3 == 0 ? "\x82\xa0" : i % 7 == 0 ? "\x83\x41" : "q";
    longText += "\x82";
    const std::string texts[] = {longText, "a\x82\xa0" "b\x82"};
    const int64_t step = CharacterIndex::CHARACTER_STEP;
    // The flag only labels failures; the code page is whichever one is in force at the call. Each
    // call makes a fresh index, so nothing learnt under one code page is used under the other,
    // while the two texts and both units share that index.
    auto check = [&](bool shiftJis) {
        CharacterIndex index;
        for (const std::string& text : texts) {
            char* shared = NewSharedText(text.c_str());
            // The walked length is the reference for the indexed one, and it also places the
            // starts near the end of the text.
            int64_t n = TextLength(shared, true);
            EXPECT_EQ(SharedTextCharacters(index, shared, true), n);
            EXPECT_EQ(SharedTextCharacters(index, shared, false), int64_t(text.size()));
            for (int64_t start : {int64_t(-2), int64_t(0), int64_t(1), step - 1, step, step + 1, 3 * step, n - 1, n, n + 4})
                for (int64_t count : {int64_t(-1), int64_t(0), int64_t(1), int64_t(2), step, 2 * step + 1})
                    for (bool characters : {false, true}) {
                        // A slice of a shared text is released with ReleaseSharedText, whereas the
                        // walked slice it is compared with is freed inside Slice.
                        char* sliced = SharedTextSlice(index, shared, start, count, characters);
                        EXPECT_EQ(sliced ? std::string(sliced) : "(null)", Slice(shared, start, count, characters))
                            << "Shift-JIS " << shiftJis << ", length " << text.size() << ", from " << start << ", "
                            << count << (characters ? " characters" : " bytes");
                        ReleaseSharedText(sliced);
                    }
            ReleaseSharedText(shared);
        }
    };
    check(false);
    // The guard is created after the first check, which must still see the single-byte code page.
    ShiftJisForThisTest shiftJis;
    check(true);
}

// Double-byte characters count once under Shift-JIS; a lead byte at the end
// stands alone and never pairs with the terminator.
TEST(TextHelpers, DoubleByteCharactersUnderShiftJis) {
    // The literal is split before the b because b is a hexadecimal digit and would otherwise be
    // read as part of the escape.
    const char text[] = "a\x82\xa0" "b\x83\x41";  // a, one double-byte character, b, another
    const char lone[] = "ab\x82";
    EXPECT_EQ(TextLength(text, true), 6);  // single-byte code page: bytes
    ShiftJisForThisTest shiftJis;
    EXPECT_TRUE(IsLeadByte(0x82));
    EXPECT_FALSE(IsLeadByte('a'));
    EXPECT_EQ(TextLength(text, true), 4);
    EXPECT_EQ(TextLength(text, false), 6);
    EXPECT_EQ(Slice(text, 1, 2, true), "\x82\xa0" "b");
    EXPECT_EQ(Slice(text, 3, 1, true), "\x83\x41");
    EXPECT_EQ(TextLength(lone, true), 3);
    // Five characters are asked for and one is left: the lone lead byte counts as a character and
    // the slice stops at the terminator.
    EXPECT_EQ(Slice(lone, 2, 5, true), "\x82");
    EXPECT_EQ(AdvanceChars(lone, 9, true), lone + 3);
    // Upper case leaves the trail byte 0x61 ('a') of a double-byte character.
    NativeCall call;
    SetString(call.thisValue, "x\x82" "a\x82");
    // Data 0 picks the upper-case direction, as x turning into X shows.
    call.data = 0;
    ScriptEngine engine;
    call.engine = &engine;
    StringCaseNative(call);
    EXPECT_STREQ(call.result.text, "X\x82" "a\x82");
}

// INT32_MIN is included because its magnitude, 2147483648, does not fit in 32 signed bits. Radixes
// 1 and 37 lie just outside the usable range and give an empty text.
TEST(TextHelpers, IntegerTextAndPrefixes) {
    struct Text {
        int32_t n;
        int radix;
        const char* expected;
    } texts[] = {
        {255, 16, "ff"}, {-10, 10, "-10"}, {0, 2, "0"}, {INT32_MIN, 10, "-2147483648"},
        {INT32_MIN, 16, "-80000000"}, {INT32_MAX, 36, "zik0zj"}, {5, 1, ""}, {5, 37, ""},
    };
    for (const Text& t : texts) {
        char* s = IntegerText(t.n, t.radix);
        EXPECT_STREQ(s, t.expected) << t.n << " radix " << t.radix;
        FreeText(s);
        // The builder must write the same digits as IntegerText. Its bytes are null while nothing
        // has been appended, which the comparison below reads as empty.
        StringBuilder b;
        b.AppendInteger(t.n, t.radix);
        EXPECT_STREQ(b.bytes ? b.bytes : "", t.expected);
    }
    struct Prefix {
        const char* text;
        int radix;
        bool ok;
        int32_t value;
    } prefixes[] = {
        {" \t\r\n42xyz", 10, true, 42}, {"-ff", 16, true, -255}, {"+7", 8, true, 7},
        {"4294967297", 10, true, 1},  // wraps in 32 bits
        {"-2147483648", 10, true, INT32_MIN}, {"", 10, false, 0}, {"-", 10, false, 0},
        {"9", 8, false, 0}, {"1", 1, false, 0}, {"Z", 36, true, 35},
    };
    for (const Prefix& p : prefixes) {
        // The value -7 is no expected result in the table, so finding it afterwards proves that a
        // failed parse left the output untouched.
        int32_t out = -7;
        EXPECT_EQ(ParseIntegerPrefix(p.text, p.radix, out), p.ok) << p.text;
        EXPECT_EQ(out, p.ok ? p.value : -7) << p.text;
    }
}

// Growing by a fixed amount would need far more than 20 steps for 100000 bytes; doubling from 1
// passes that size, at 131072, after 17.
TEST(StringBuilder, GrowsGeometricallyAndStaysTerminated) {
    StringBuilder b;
    EXPECT_EQ(b.Take(), nullptr);  // nothing appended: no text
    size_t reallocations = 0, capacity = 0;
    for (int i = 0; i < 100000; i++) {
        b.AppendByte(char('a' + i % 26));
        // A change of capacity is what counts as one reallocation.
        if (b.capacity != capacity) reallocations++, capacity = b.capacity;
    }
    EXPECT_EQ(b.length, 100000u);
    EXPECT_EQ(b.bytes[b.length], 0);
    EXPECT_LE(reallocations, 20u);
    b.AppendText("xyz");
    EXPECT_EQ(std::strcmp(b.bytes + 100000, "xyz"), 0);
    // Take hands the text to the caller, who frees it with FreeText. Its length is the 100000
    // letters plus the 3 of the appended text.
    char* text = b.Take();
    EXPECT_EQ(std::strlen(text), 100003u);
    FreeText(text);
}

}  // namespace
}  // namespace qvz
