// Sine, cosine and arctangent in degrees from the generated tables. Angles are
// reduced in 64 bits, so every 32-bit input, -2^31 included, is in range.
#include <cstdint>

#include "geom/fixed.h"
#include "geom/geom_tables.h"

namespace qvz {

namespace {

// 90 degrees with outBits (at most 24) fractional bits: 90·2^20 rounded.
int32_t RightAngle(int outBits) {
    constexpr int64_t ninety20 = int64_t{90} << 20;
    int64_t v = outBits < 20 ? (ninety20 + (int64_t{1} << (19 - outBits))) >> (20 - outBits)
                             : ninety20 << (outBits - 20);
    return static_cast<int32_t>(v);
}

// The angle brought into [0°, 360°]; exact negative multiples of 360° give
// 360°, which the quadrant folding treats like 0°.
int64_t ReduceAngle(int32_t angle, int bits) {
    const int64_t full = int64_t{360} << bits;
    int64_t a = angle;
    if (a >= full) {
        a %= full;
    } else if (a < 0) {
        a += (-a / full + 1) * full;
    }
    return a;
}

// sin(x) · 2^31 for x in [0°, 90°] with bits (at least 2) fractional bits:
// quarter-degree entries interpolated linearly, rounded on the last bit out.
uint64_t QuarterWave(int64_t x, int bits) {
    const int shift = bits - 2;
    const int64_t i = x >> shift;
    const int64_t remainder = x - (i << shift);
    uint64_t value = SINE_TABLE[i];
    if (remainder != 0) {  // shift >= 1 here; at exactly 90° entry 361 is never read
        uint64_t rise = SINE_TABLE[i + 1] - SINE_TABLE[i];
        uint64_t product = rise * static_cast<uint64_t>(remainder);
        value += (product >> shift) + ((product >> (shift - 1)) & 1);
    }
    return value;
}

int32_t ToOutBits(uint64_t value31, int outBits, bool negate) {
    uint64_t r = (value31 + (uint64_t{1} << (30 - outBits))) >> (31 - outBits);
    int32_t result = static_cast<int32_t>(r);
    return negate ? -result : result;
}

// Angle in [0°, 360°] to quarter-wave form with at least 2 fractional bits.
void WidenBits(int64_t& angle, int& bits) {
    if (bits < 2) {
        angle <<= 2 - bits;
        bits = 2;
    }
}

// The Newton-form polynomial at t in [0, 1] (25 fractional bits), in degrees
// with 25 fractional bits.
int64_t AtanKernel(int64_t t) {
    int64_t acc = ATAN_COEFFICIENTS[ATAN_COEFFICIENT_COUNT - 1];
    for (int k = ATAN_NODE_COUNT - 1; k >= 0; --k) {
        int64_t product = acc * (t - ATAN_NODES[k]);
        acc = (product >> 25) + ((product >> 24) & 1) + ATAN_COEFFICIENTS[k];
    }
    return acc;
}

// Kernel of a ratio in [0, 1.0] given with inBits fractional bits, in outBits.
int64_t AtanOfUnitRatio(int64_t m, int inBits, int outBits) {
    int64_t t = inBits <= 25 ? m << (25 - inBits)
                             : (m >> (inBits - 25)) + ((m >> (inBits - 26)) & 1);
    int64_t degrees = AtanKernel(t);
    if (outBits < 25) return (degrees + (int64_t{1} << (24 - outBits))) >> (25 - outBits);
    return degrees << (outBits - 25);
}

}  // namespace

int32_t SinDeg(int32_t angle, int inBits, int outBits) {
    int64_t a = ReduceAngle(angle, inBits);
    int bits = inBits;
    WidenBits(a, bits);
    const int64_t deg90 = int64_t{90} << bits;
    bool negate = false;
    if (a >= 2 * deg90) {
        a -= 2 * deg90;
        negate = true;
    }
    if (a > deg90) a = 2 * deg90 - a;
    return ToOutBits(QuarterWave(a, bits), outBits, negate);
}

int32_t CosDeg(int32_t angle, int inBits, int outBits) {
    int64_t a = ReduceAngle(angle, inBits);
    int bits = inBits;
    WidenBits(a, bits);
    const int64_t deg90 = int64_t{90} << bits;
    bool negate = false;
    if (a >= 3 * deg90) {
        a -= 3 * deg90;
    } else if (a < deg90) {
        a = deg90 - a;
    } else {
        a -= deg90;
        negate = true;
        if (a > deg90) a = 2 * deg90 - a;
    }
    return ToOutBits(QuarterWave(a, bits), outBits, negate);
}

int32_t AtanDeg(int32_t x, int inBits, int outBits) {
    const int64_t m = x == INT32_MIN ? 0x7FFFFFFF : geom_internal::Magnitude(x);
    const int32_t one = int32_t{1} << inBits;
    int64_t result;
    if (m > one) {
        int32_t reciprocal = FixedDivBits(one, static_cast<int32_t>(m), inBits);
        result = RightAngle(outBits) - AtanOfUnitRatio(reciprocal, inBits, outBits);
    } else {
        result = AtanOfUnitRatio(m, inBits, outBits);
    }
    return static_cast<int32_t>(x < 0 ? -result : result);
}

int32_t Atan2Deg(int32_t y, int32_t x, int ratioBits, int outBits) {
    const int64_t ninety = RightAngle(outBits);
    if (x == 0) return static_cast<int32_t>(y < 0 ? -ninety : ninety);
    int64_t r = AtanDeg(FixedDivBits(y, x, ratioBits), ratioBits, outBits);
    if (x < 0) r += y < 0 ? -2 * ninety : 2 * ninety;
    return static_cast<int32_t>(r);
}

}  // namespace qvz
