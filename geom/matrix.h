// Affine matrices with 16.16 scale and rotation terms and twip translations:
// transforming points, vectors and rects, composition, inversion and
// term-by-term interpolation. Each product is rounded on its own before the
// sums, which wrap modulo 2^32.
#pragma once

#include <cstdint>

#include "geom/fixed.h"
#include "geom/rect.h"
#include "geom/types.h"

namespace qvz {

constexpr Matrix MatrixIdentity() { return Matrix{}; }

constexpr Matrix MatrixScale(Fixed sx, Fixed sy) { return {sx, 0, 0, sy, 0, 0}; }

constexpr Point MatrixTransformVector(const Matrix& m, Point v) {
    int32_t x = FixedMul(m.a, v.x);
    if (m.c != 0) x = WrapAdd(x, FixedMul(m.c, v.y));
    int32_t y = FixedMul(m.d, v.y);
    if (m.b != 0) y = WrapAdd(y, FixedMul(m.b, v.x));
    return {x, y};
}

constexpr Point MatrixTransformPoint(const Matrix& m, Point p) {
    Point v = MatrixTransformVector(m, p);
    return {WrapAdd(v.x, m.tx), WrapAdd(v.y, m.ty)};
}

// The matrix that applies first, then second. Built apart, so the result may
// be stored over either argument.
constexpr Matrix MatrixConcat(const Matrix& f, const Matrix& s) {
    Matrix r;
    if (f.b == 0 && f.c == 0 && s.b == 0 && s.c == 0) {
        r.a = FixedMul(f.a, s.a);
        r.b = 0;
        r.c = 0;
        r.d = FixedMul(f.d, s.d);
        r.tx = WrapAdd(FixedMul(f.tx, s.a), s.tx);
        r.ty = WrapAdd(FixedMul(f.ty, s.d), s.ty);
        return r;
    }
    r.a = WrapAdd(FixedMul(f.a, s.a), FixedMul(f.b, s.c));
    r.b = WrapAdd(FixedMul(f.a, s.b), FixedMul(f.b, s.d));
    r.c = WrapAdd(FixedMul(f.c, s.a), FixedMul(f.d, s.c));
    r.d = WrapAdd(FixedMul(f.c, s.b), FixedMul(f.d, s.d));
    r.tx = WrapAdd(WrapAdd(FixedMul(f.tx, s.a), FixedMul(f.ty, s.c)), s.tx);
    r.ty = WrapAdd(WrapAdd(FixedMul(f.tx, s.b), FixedMul(f.ty, s.d)), s.ty);
    return r;
}

// The inverse. The zero matrix and singular matrices with rotation or skew
// give the identity; a zero scale without rotation the saturated quotient.
Matrix MatrixInvert(const Matrix& m);

// Smallest Rect holding the four transformed corners; empty stays empty.
Rect MatrixTransformRect(const Matrix& m, const Rect& r);

constexpr bool MatrixNearlyEqual(const Matrix& m1, const Matrix& m2, int32_t tol) {
    using geom_internal::WithinTolerance;
    return WithinTolerance(m1.a, m2.a, tol) && WithinTolerance(m1.b, m2.b, tol) &&
           WithinTolerance(m1.c, m2.c, tol) && WithinTolerance(m1.d, m2.d, tol) &&
           WithinTolerance(m1.tx, m2.tx, tol) && WithinTolerance(m1.ty, m2.ty, tol);
}

// Positive scales with at most 16 raw units of rotation or skew.
constexpr bool MatrixIsUprightScale(const Matrix& m) {
    return m.b >= -16 && m.b <= 16 && m.c >= -16 && m.c <= 16 && m.a > 0 && m.d > 0;
}

// A stroke width under the matrix: |m·(w, w)| / √2; a positive width never
// becomes less than 1.
int32_t MatrixScaleWidth(const Matrix& m, int32_t width);

constexpr Matrix MatrixLerp(const Matrix& m0, const Matrix& m1, Fixed t) {
    return {LerpInt32(m0.a, m1.a, t),   LerpInt32(m0.b, m1.b, t),
            LerpInt32(m0.c, m1.c, t),   LerpInt32(m0.d, m1.d, t),
            LerpInt32(m0.tx, m1.tx, t), LerpInt32(m0.ty, m1.ty, t)};
}

}  // namespace qvz
