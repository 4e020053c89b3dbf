// Sine, cosine and arctangent in degrees: exact anchors, angle reduction over
// the whole 32-bit range, and measured accuracy against the C library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "geom/fixed.h"

namespace qvz {
namespace {

constexpr int32_t DEG = 0x10000;  // one degree in 16.16

struct AngleCase {
    const char* name;
    int32_t angle;
    int32_t expected;
};

TEST(SinDeg, AnchorsAndReductions) {
    const AngleCase cases[] = {
        {"0°", 0, 0},
        {"30°", 30 * DEG, 0x8000},
        {"45°", 45 * DEG, 46341},
        {"90°", 90 * DEG, 0x10000},
        {"180°", 180 * DEG, 0},
        {"270°", 270 * DEG, -0x10000},
        {"360°", 360 * DEG, 0},
        {"-90°", -90 * DEG, -0x10000},
        {"-360° reduces to 0", -360 * DEG, 0},
        {"-720° reduces to 0", -720 * DEG, 0},
        {"-30°", -30 * DEG, -0x8000},
        {"390°", 390 * DEG, 0x8000},
        {"150° folds to 30°", 150 * DEG, 0x8000},
        {"210°", 210 * DEG, -0x8000},
        {"between table entries", DEG / 8, 143},
        {"-2^31 is -32768°, i.e. 352°", INT32_MIN, -9121},
        {"2^31 - 1 reduces to 7.99998°", INT32_MAX, SinDeg(524287)},
    };
    for (const auto& c : cases) EXPECT_EQ(SinDeg(c.angle), c.expected) << c.name;
}

TEST(CosDeg, AnchorsAndReductions) {
    const AngleCase cases[] = {
        {"0°", 0, 0x10000},
        {"60°", 60 * DEG, 0x8000},
        {"90°", 90 * DEG, 0},
        {"120°", 120 * DEG, -0x8000},
        {"180°", 180 * DEG, -0x10000},
        {"200° folds past 90°", 200 * DEG, -SinDeg(70 * DEG)},
        {"270°", 270 * DEG, 0},
        {"300°", 300 * DEG, 0x8000},
        {"-360° reduces to 360°", -360 * DEG, 0x10000},
        {"-60°", -60 * DEG, 0x8000},
        {"-2^31 is 352°", INT32_MIN, CosDeg(352 * DEG)},
    };
    for (const auto& c : cases) EXPECT_EQ(CosDeg(c.angle), c.expected) << c.name;
}

TEST(SinCosDeg, OtherBitWidths) {
    EXPECT_EQ(SinDeg(90, 0, 16), 0x10000);
    EXPECT_EQ(SinDeg(-30, 0, 16), -0x8000);
    EXPECT_EQ(SinDeg(30 << 1, 1, 16), 0x8000);
    EXPECT_EQ(CosDeg(180 << 20, 20, 30), -(1 << 30));
    EXPECT_EQ(SinDeg(90 << 8, 8, 8), 0x100);
}

// Reduction is exact over the whole 32-bit range: a turn more or less, or the
// opposite angle, gives the same or the negated value bit for bit.
TEST(SinCosDeg, PeriodicAndOddOverTheWholeRange) {
    const int64_t turn = 360 * DEG;
    for (int64_t a = INT32_MIN; a + turn <= INT32_MAX; a += 9999991) {
        int32_t angle = static_cast<int32_t>(a);
        int32_t next = static_cast<int32_t>(a + turn);
        EXPECT_EQ(SinDeg(angle), SinDeg(next)) << angle;
        EXPECT_EQ(CosDeg(angle), CosDeg(next)) << angle;
        if (angle != INT32_MIN) {
            EXPECT_EQ(SinDeg(-angle), -SinDeg(angle)) << angle;
            EXPECT_EQ(CosDeg(-angle), CosDeg(angle)) << angle;
        }
    }
}

// Within one unit of 2^-16 of the true value at every 1/16° over two turns.
TEST(SinCosDeg, AccurateOverTwoTurns) {
    int worst = 0;
    for (int32_t angle = -360 * DEG; angle <= 360 * DEG; angle += DEG / 16) {
        double radians = angle / 65536.0 * M_PI / 180.0;
        int sinError = static_cast<int>(std::lround(std::fabs(SinDeg(angle) - std::sin(radians) * 65536)));
        int cosError = static_cast<int>(std::lround(std::fabs(CosDeg(angle) - std::cos(radians) * 65536)));
        worst = std::max({worst, sinError, cosError});
    }
    EXPECT_LE(worst, 1);
}

TEST(AtanDeg, AnchorsAndSymmetry) {
    EXPECT_EQ(AtanDeg(0), 0);
    EXPECT_EQ(AtanDeg(0x10000), 45 * DEG);
    EXPECT_EQ(AtanDeg(-0x10000), -45 * DEG);
    EXPECT_EQ(AtanDeg(INT32_MIN), -AtanDeg(INT32_MAX));
    EXPECT_LT(AtanDeg(INT32_MAX), 90 * DEG);
    EXPECT_GT(AtanDeg(INT32_MAX), 90 * DEG - 200);
    for (int32_t x : {1, 0x1234, 0x8000, 0x12345, 0x7FFFFF}) EXPECT_EQ(AtanDeg(-x), -AtanDeg(x)) << x;
}

// Error in units of 2^-16 degree against the C library.
double AtanError(int32_t result, double ratio) {
    return std::fabs(result - std::atan(ratio) * 180.0 / M_PI * 65536.0);
}

// The kernel on [0, 1], at every representable ratio: within the final
// rounding at 16 output bits, and within a few units at 24 output bits
// (2.4e-7° is the polynomial's own error).
TEST(AtanDeg, KernelAccurateOnTheUnitInterval) {
    double worst16 = 0;
    double worst24 = 0;
    for (int32_t x = 0; x <= 0x10000; ++x) {
        double exact = std::atan(x / 65536.0) * 180.0 / M_PI;
        worst16 = std::max(worst16, std::fabs(AtanDeg(x) - exact * 65536.0));
        worst24 = std::max(worst24, std::fabs(AtanDeg(x, 16, 24) - exact * 16777216.0));
    }
    RecordProperty("worst_error_units", std::to_string(worst16));
    EXPECT_LE(worst16, 0.52);
    EXPECT_LE(worst24, 5.0);
}

// Above 1.0 the result is 90° minus the kernel at the reciprocal rounded to
// 16 bits: accurate for that reciprocal, and off the exact value by at most
// the reciprocal's half unit times the slope 180/π, about 28.6 units.
TEST(AtanDeg, AboveOneAccurateForTheRoundedReciprocal) {
    double worstKernel = 0;
    double worstExact = 0;
    for (int64_t x = 0x10001; x <= INT32_MAX; x += 1 + x / 512) {
        int32_t v = static_cast<int32_t>(x);
        int32_t reciprocal = FixedDiv(0x10000, v);
        double kernel = std::fabs(90.0 * 65536.0 - AtanDeg(v) -
                                  std::atan(reciprocal / 65536.0) * 180.0 / M_PI * 65536.0);
        worstKernel = std::max(worstKernel, kernel);
        worstExact = std::max(worstExact, AtanError(AtanDeg(v), x / 65536.0));
    }
    RecordProperty("worst_kernel_error_units", std::to_string(worstKernel));
    RecordProperty("worst_exact_error_units", std::to_string(worstExact));
    EXPECT_LE(worstKernel, 1.0);
    EXPECT_LE(worstExact, 30.0);
}

TEST(Atan2Deg, Quadrants) {
    struct Case {
        const char* name;
        int32_t y, x;
        int32_t expected;
    };
    const Case cases[] = {
        {"origin gives +90°", 0, 0, 90 * DEG},
        {"positive x axis", 0, 5, 0},
        {"negative x axis gives +180°", 0, -1, 180 * DEG},
        {"positive y axis", 5, 0, 90 * DEG},
        {"negative y axis", -5, 0, -90 * DEG},
        {"first quadrant", 1, 1, 45 * DEG},
        {"second quadrant", 1, -1, 135 * DEG},
        {"third quadrant", -1, -1, -135 * DEG},
        {"fourth quadrant", -1, 1, -45 * DEG},
        {"steep ratio saturates", 0x7FFFFFFF, 1, AtanDeg(0x7FFFFFFF)},
        {"minimum components", INT32_MIN, INT32_MIN, -135 * DEG},
    };
    for (const auto& c : cases) EXPECT_EQ(Atan2Deg(c.y, c.x), c.expected) << c.name;
}

}  // namespace
}  // namespace qvz
