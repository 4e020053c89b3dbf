// Points used as vectors: lengths from a table of √(1 + r²), the quick
// distance estimate of flatness tests, scaling, interpolation and polar form.
// Lengths are computed from true magnitudes and saturate at 2^31 - 1 rather
// than wrap.
#pragma once

#include <cstdint>

#include "geom/fixed.h"
#include "geom/types.h"

namespace qvz {

// Length of (dx, dy) for components of up to 33 bits (differences of 32-bit
// coordinates).
int32_t VectorLengthWide(int64_t dx, int64_t dy);

inline int32_t VectorLength(Point v) { return VectorLengthWide(v.x, v.y); }

// |dx| + |dy| - min(|dx|, |dy|) / 2, saturated at 2^31 - 1.
constexpr int32_t QuickDistanceWide(int64_t dx, int64_t dy) {
    int64_t ax = dx < 0 ? -dx : dx;
    int64_t ay = dy < 0 ? -dy : dy;
    int64_t d = ax + ay - ((ax < ay ? ax : ay) >> 1);
    return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}
constexpr int32_t QuickDistance(Point v) { return QuickDistanceWide(v.x, v.y); }
constexpr int32_t QuickDistance(Point p, Point q) {
    return QuickDistanceWide(int64_t{q.x} - p.x, int64_t{q.y} - p.y);
}

inline void ScaleVector(Point& v, Fixed f) {
    v.x = FixedMul(f, v.x);
    v.y = FixedMul(f, v.y);
}

// p0 at t = 0, p1 at t = 1.0.
constexpr Point LerpPoint(Point p1, Point p0, Fixed t) {
    return {LerpInt32(p0.x, p1.x, t), LerpInt32(p0.y, p1.y, t)};
}

// Scales v to the given length; a zero vector is left alone.
inline void NormalizeVector(Point& v, int32_t length) {
    int32_t current = VectorLength(v);
    if (current <= 0) return;
    ScaleVector(v, FixedDiv(length, current));
}

// The point at radius and angle (16.16 degrees) from origin.
inline Point PolarToPoint(int32_t radius, Fixed angle, Point origin = {}) {
    return {WrapAdd(origin.x, FixedMul(radius, CosDeg(angle))),
            WrapAdd(origin.y, FixedMul(radius, SinDeg(angle)))};
}

// Angle of p seen from origin, 16.16 degrees in (-180°, 180°].
Fixed VectorAngle(Point p, Point origin = {});

}  // namespace qvz
