// Scalar fixed-point arithmetic: rounded 16.16 multiply, saturating division
// with any number of fractional bits, and table-driven trigonometry in
// degrees. Results are bit-exact on every platform; nothing here overflows a
// signed type (products are 64-bit, wrapping sums go through unsigned).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

// 32-bit sums and differences that wrap modulo 2^32, as coordinate arithmetic
// does, without signed overflow.
constexpr int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Helpers of the operations below; not part of the geometry interface.
namespace geom_internal {

// Magnitude of a 32-bit value; |-2^31| is 2^31.
constexpr uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// floor((p + 2^15) / 2^16) of a 64-bit product, kept to its low 32 bits.
constexpr int32_t RoundProduct16(int64_t product) {
    int64_t rounded = (product >> 16) + ((product >> 15) & 1);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(rounded)));
}

}  // namespace geom_internal

// a·b in 16.16, rounding half up for either sign; the low 32 bits.
constexpr Fixed FixedMul(Fixed a, Fixed b) {
    return geom_internal::RoundProduct16(static_cast<int64_t>(a) * b);
}

// from + t·(to − from) with the rounding of FixedMul. The difference is taken
// in 64 bits, so it never wraps; for t in [0, 1.0] the result lies between the
// ends and equals the 32-bit form whenever to − from fits in 32 bits.
constexpr int32_t LerpInt32(int32_t from, int32_t to, Fixed t) {
    int64_t difference = static_cast<int64_t>(to) - from;  // |difference| < 2^32
    int64_t product = difference * t;                      // |product| < 2^63
    return WrapAdd(from, geom_internal::RoundProduct16(product));
}

constexpr int32_t FIXED_SATURATED_MAX = 0x7FFFFFFF;
constexpr int32_t FIXED_SATURATED_MIN = INT32_MIN;

namespace geom_internal {

// Quotient of two magnitudes with n fractional bits, rounded half away from
// zero, saturating when it does not fit below 2^31. Dividing by 0 saturates.
constexpr int32_t DivideMagnitudes(uint64_t dividend, uint64_t divisor, bool negative, int n) {
    const int32_t saturated = negative ? FIXED_SATURATED_MIN : FIXED_SATURATED_MAX;
    if (divisor == 0 || ((dividend / divisor) >> (31 - n)) != 0) return saturated;
    // dividend < 2^(31 - n) · divisor here, so for divisors below 2^33 this fits.
    uint64_t scaled = dividend << n;
    uint64_t q = scaled / divisor;
    uint64_t r = scaled % divisor;
    if (2 * r >= divisor) ++q;
    if (q >= (uint64_t{1} << 31)) return saturated;
    int32_t result = static_cast<int32_t>(q);
    return negative ? -result : result;
}

}  // namespace geom_internal

// a / b with n (0..31) fractional bits. The magnitude of -2^31 is taken as
// 2^31 - 1; b = 0 saturates with the sign of a.
constexpr int32_t FixedDivBits(int32_t a, int32_t b, int n) {
    auto magnitude = [](int32_t v) -> uint64_t {
        return v == INT32_MIN ? 0x7FFFFFFFu : geom_internal::Magnitude(v);
    };
    bool negative = b == 0 ? a < 0 : ((a < 0) != (b < 0));
    return geom_internal::DivideMagnitudes(magnitude(a), magnitude(b), negative, n);
}

constexpr Fixed FixedDiv(Fixed a, Fixed b) { return FixedDivBits(a, b, 16); }

// Sine and cosine of an angle in degrees with inBits (0..22) fractional bits;
// the result has outBits (0..30) fractional bits. Exact at multiples of 90°.
int32_t SinDeg(int32_t angle, int inBits = 16, int outBits = 16);
int32_t CosDeg(int32_t angle, int inBits = 16, int outBits = 16);

// Arctangent in degrees of x with inBits (0..30) fractional bits, the result
// with outBits (0..24) fractional bits, in [-90°, 90°].
int32_t AtanDeg(int32_t x, int inBits = 16, int outBits = 16);

// Angle of the vector (x, y) in degrees, in (-180°, 180°]; (0, 0) gives 90°.
// The ratio y / x is formed with ratioBits fractional bits.
int32_t Atan2Deg(int32_t y, int32_t x, int ratioBits = 16, int outBits = 16);

}  // namespace qvz
