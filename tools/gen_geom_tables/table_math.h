// The values of the geometry tables, computed in long double. Shared by the
// generator, which prints geom/geom_tables.cpp, and by the test that checks
// the committed file against them.
#pragma once

#include <cmath>
#include <cstdint>

namespace qvz::tables {

constexpr long double PI = 3.141592653589793238462643383279502884L;

// sin(i/4 degrees) · 2^31; the upper half through the cosine so that entry
// 360 is exactly 2^31.
inline uint32_t SineEntry(int i) {
    long double radians = (i <= 180 ? i : 360 - i) * PI / 720.0L;
    long double v = i <= 180 ? std::sin(radians) : std::cos(radians);
    return static_cast<uint32_t>(std::llround(std::ldexp(v, 31)));
}

// √(1 + (i/64)²) · 2^20.
inline int32_t LengthEntry(int i) {
    long double r = i / 64.0L;
    return static_cast<int32_t>(std::llround(std::ldexp(std::sqrt(1.0L + r * r), 20)));
}

inline long double AtanDegrees(long double t) { return std::atan(t) * 180.0L / PI; }

inline int32_t To25Bits(long double v) {
    return static_cast<int32_t>(std::llround(std::ldexp(v, 25)));
}

// Interpolation of atan in degrees on [0, 1] at the 11 Chebyshev extrema
// (1 - cos(jπ/10)) / 2, which include both ends, so 0 and 1 map to 0° and 45°.
// Nodes are rounded to 25 bits first and the divided differences are taken on
// the rounded nodes, so the polynomial interpolates there exactly.
inline void AtanNewtonForm(int32_t nodes[10], int32_t coefficients[11]) {
    long double x[11];
    long double dd[11];
    for (int j = 0; j < 11; ++j) {
        int32_t node = To25Bits((1.0L - std::cos(j * PI / 10.0L)) / 2.0L);
        if (j < 10) nodes[j] = node;
        x[j] = std::ldexp(static_cast<long double>(node), -25);
        dd[j] = AtanDegrees(x[j]);
    }
    for (int order = 1; order < 11; ++order) {
        for (int j = 10; j >= order; --j) {
            dd[j] = (dd[j] - dd[j - 1]) / (x[j] - x[j - order]);
        }
    }
    for (int k = 0; k < 11; ++k) coefficients[k] = To25Bits(dd[k]);
}

}  // namespace qvz::tables
