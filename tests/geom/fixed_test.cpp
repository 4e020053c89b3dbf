// Rounded multiply, saturating division and the 64-bit interpolation helper.
#include <gtest/gtest.h>

#include <cstdint>

#include "geom/fixed.h"

namespace qvz {
namespace {

// Pins down the edge cases of the fixed-point helpers, where the rounding and overflow rules
// differ from one operation to the next. Multiplication rounds halves upward and lets large
// results wrap, while division rounds halves away from zero and saturates. Named rows drive both,
// and the remaining tests cover interpolation and the wrapping operators.
struct BinaryCase {
    const char* name;
    int32_t a;
    int32_t b;
    int32_t expected;
};

TEST(FixedMul, RoundsHalfUpForEitherSignAndKeepsLow32Bits) {
    // The result is (a * b + 0x8000) >> 16 cut to 32 bits. For -0x8000 * 1 the sum is 0, and for
    // -0x8001 it is -1, which shifts to -1. The last row shifts to 0x3FFFFFFF0000, whose low half
    // FFFF0000 reads as -0x10000.
    const BinaryCase cases[] = {
        {"half rounds up", 0x8000, 1, 1},
        {"minus half rounds up to zero", -0x8000, 1, 0},
        {"just below minus half", -0x8001, 1, -1},
        {"just above minus half", -0x7FFF, 1, 0},
        {"one is neutral", 0x10000, 12345, 12345},
        {"one is neutral negative", 0x10000, -7, -7},
        {"one times minimum", 0x10000, INT32_MIN, INT32_MIN},
        {"one and a half squared", 0x18000, 0x18000, 0x24000},
        {"negative product exact", -0x18000, 0x18000, -0x24000},
        {"third of a unit", 3, 0x5555, 1},
        {"overflow keeps low bits", 0x7FFFFFFF, 0x7FFFFFFF, -0x10000},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.name;
}

TEST(FixedDiv, SaturatesAndRoundsMagnitudeHalfAwayFromZero) {
    // Two thirds is 43690.67 in 16.16 and rounds to 43691, with the sign applied afterwards. A
    // quotient of 2^15 would need 2^31, so it saturates. A zero divisor gives the limit that
    // matches the sign of a, with zero counted as positive.
    const BinaryCase cases[] = {
        {"positive over zero", 1, 0, 0x7FFFFFFF},
        {"negative over zero", -1, 0, INT32_MIN},
        {"zero over zero", 0, 0, 0x7FFFFFFF},
        {"negative one over zero", -0x10000, 0, INT32_MIN},
        {"integer quotient reaches 2^15", 0x40000000, 0x8000, 0x7FFFFFFF},
        {"largest without saturating", 0x7FFFFFFF, 0x10000, 0x7FFFFFFF},
        {"two thirds", 2, 3, 43691},
        {"minus two thirds", -2, 3, -43691},
        {"two over minus three", 2, -3, -43691},
        {"minus over minus", -2, -3, 43691},
        {"one third", 1, 3, 21845},
        {"half a unit rounds away", 1, 0x20000, 1},
        {"minus half a unit rounds away", -1, 0x20000, -1},
        {"minimum taken as 2^31 - 1", INT32_MIN, 0x10000, -0x7FFFFFFF},
        {"divide by minimum", 0x10000, INT32_MIN, -2},
        {"negative half", 0x10000, -0x20000, -0x8000},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.name;
}

TEST(FixedDivBits, OtherFractionWidths) {
    struct Case {
        const char* name;
        int32_t a, b;
        int n;
        int32_t expected;
    };
    // The quotient is a * 2^n / b. With n = 8, 0x7FFFFF still fits as 0x7FFFFF00, but 0x800000
    // would reach 2^31 and saturates.
    const Case cases[] = {
        {"integer third rounds down", 1, 3, 0, 0},
        {"integer two thirds rounds up", 2, 3, 0, 1},
        {"integer half rounds away", 7, 2, 0, 4},
        {"negative integer half rounds away", -7, 2, 0, -4},
        {"31 bits: one saturates", 1, 1, 31, 0x7FFFFFFF},
        {"31 bits: half", 1, 2, 31, 0x40000000},
        {"31 bits: minus half", -1, 2, 31, -0x40000000},
        {"20 bits: quarter", 1, 4, 20, 1 << 18},
        {"8 bits: largest quotient", 0x7FFFFF, 1, 8, 0x7FFFFF00},
        {"8 bits: quotient of 2^23 saturates", 0x800000, 1, 8, 0x7FFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedDivBits(c.a, c.b, c.n), c.expected) << c.name;
}

TEST(LerpInt32, EndsAndFullRangeWithoutWrapping) {
    EXPECT_EQ(LerpInt32(10, 30, 0), 10);
    EXPECT_EQ(LerpInt32(10, 30, 0x10000), 30);
    EXPECT_EQ(LerpInt32(10, 30, 0x8000), 20);
    EXPECT_EQ(LerpInt32(30, 10, 0x4000), 25);
    // The difference spans 2^32 - 1; its half rounds up to 2^31.
    EXPECT_EQ(LerpInt32(INT32_MIN, INT32_MAX, 0x8000), 0);
    EXPECT_EQ(LerpInt32(INT32_MIN, INT32_MAX, 0x10000), INT32_MAX);
    EXPECT_EQ(LerpInt32(INT32_MAX, INT32_MIN, 0x10000), INT32_MIN);
}

TEST(WrapArithmetic, WrapsModulo2To32) {
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
    // The positive counterpart of INT32_MIN does not fit in 32 signed bits, so negation returns it
    // unchanged, while Magnitude can hold 2^31 because its result is unsigned.
    EXPECT_EQ(WrapNeg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(geom_internal::Magnitude(INT32_MIN), 0x80000000u);
}

}  // namespace
}  // namespace qvz
