// Rectangle algebra on inclusive bounds with an explicit empty marker: a Rect
// is empty exactly when xmin holds RECT_EMPTY, and every operation keeps an
// empty Rect empty. Coordinate sums wrap modulo 2^32 like the rest of the
// coordinate arithmetic; midpoints and distances are computed in 64 bits.
#pragma once

#include <cstdint>

#include "geom/fixed.h"
#include "geom/types.h"
#include "geom/vector.h"

namespace qvz {

// A platform rectangle: left, top, right, bottom.
struct PlatformRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline void RectSetEmpty(Rect& r) { r = Rect{}; }
constexpr Rect RectSetEmpty() { return Rect{}; }

constexpr Rect RectFromPoint(int32_t x, int32_t y) { return {x, x, y, y}; }
constexpr Rect RectFromPoint(Point p) { return RectFromPoint(p.x, p.y); }

constexpr Rect RectFromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1, y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1};
}

inline void RectOffset(Rect& r, int32_t dx, int32_t dy) {
    if (r.IsEmpty()) return;
    r.xmin = WrapAdd(r.xmin, dx);
    r.xmax = WrapAdd(r.xmax, dx);
    r.ymin = WrapAdd(r.ymin, dy);
    r.ymax = WrapAdd(r.ymax, dy);
}

// A Rect whose maxima fall below its minima becomes empty.
inline void RectValidate(Rect& r) {
    if (r.xmax < r.xmin || r.ymax < r.ymin) RectSetEmpty(r);
}

// Shrinks each side by n (grows for negative n).
inline void RectInset(Rect& r, int32_t n) {
    if (r.IsEmpty()) return;
    r.xmin = WrapAdd(r.xmin, n);
    r.xmax = WrapSub(r.xmax, n);
    r.ymin = WrapAdd(r.ymin, n);
    r.ymax = WrapSub(r.ymax, n);
    RectValidate(r);
}

namespace geom_internal {

constexpr int32_t Midpoint(int32_t lo, int32_t hi) {
    return static_cast<int32_t>((int64_t{lo} + hi) >> 1);
}

}  // namespace geom_internal

// Corners 0..3 (xmin,ymax), (xmax,ymax), (xmax,ymin), (xmin,ymin); edge
// midpoints 4..7 bottom, right, top, left; anything else the centre.
constexpr Point RectAnchor(const Rect& r, int index) {
    const int32_t mx = geom_internal::Midpoint(r.xmin, r.xmax);
    const int32_t my = geom_internal::Midpoint(r.ymin, r.ymax);
    switch (index) {
        case 0: return {r.xmin, r.ymax};
        case 1: return {r.xmax, r.ymax};
        case 2: return {r.xmax, r.ymin};
        case 3: return {r.xmin, r.ymin};
        case 4: return {mx, r.ymax};
        case 5: return {r.xmax, my};
        case 6: return {mx, r.ymin};
        case 7: return {r.xmin, my};
        default: return {mx, my};
    }
}

inline Rect RectUnion(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {a.xmin < b.xmin ? a.xmin : b.xmin, a.xmax > b.xmax ? a.xmax : b.xmax,
            a.ymin < b.ymin ? a.ymin : b.ymin, a.ymax > b.ymax ? a.ymax : b.ymax};
}

inline void RectAddPoint(Rect& r, Point p) {
    if (r.IsEmpty()) {
        r = RectFromPoint(p);
        return;
    }
    if (p.x < r.xmin) {
        r.xmin = p.x;
    } else if (p.x > r.xmax) {
        r.xmax = p.x;
    }
    if (p.y < r.ymin) {
        r.ymin = p.y;
    } else if (p.y > r.ymax) {
        r.ymax = p.y;
    }
}

inline Rect RectIntersect(const Rect& a, const Rect& b) {
    if (a.IsEmpty() || b.IsEmpty()) return Rect{};
    Rect r{a.xmin > b.xmin ? a.xmin : b.xmin, a.xmax < b.xmax ? a.xmax : b.xmax,
           a.ymin > b.ymin ? a.ymin : b.ymin, a.ymax < b.ymax ? a.ymax : b.ymax};
    RectValidate(r);
    return r;
}

// Touching edges overlap. An empty Rect overlaps nothing.
inline bool RectsOverlap(const Rect& a, const Rect& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    return !(b.xmax < a.xmin || a.xmax < b.xmin || b.ymax < a.ymin || a.ymax < b.ymin);
}

// Bounds are inclusive; an empty Rect contains no point.
inline bool RectContainsPoint(const Rect& r, Point p) {
    return !r.IsEmpty() && r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax;
}

namespace geom_internal {

constexpr bool WithinTolerance(int32_t u, int32_t v, int32_t tol) {
    int64_t d = int64_t{u} - v;
    return (d < 0 ? -d : d) <= tol;
}

}  // namespace geom_internal

// Each field within tol when both are non-empty; otherwise both empty.
inline bool RectNearlyEqual(const Rect& a, const Rect& b, int32_t tol) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    using geom_internal::WithinTolerance;
    return WithinTolerance(a.xmin, b.xmin, tol) && WithinTolerance(a.xmax, b.xmax, tol) &&
           WithinTolerance(a.ymin, b.ymin, tol) && WithinTolerance(a.ymax, b.ymax, tol);
}

inline int32_t RectDiagonal(const Rect& r) {
    return VectorLengthWide(int64_t{r.xmax} - r.xmin, int64_t{r.ymax} - r.ymin);
}

// Distance between the nearest edges; 0 on an axis where the Rects overlap.
inline int32_t RectGapDistance(const Rect& a, const Rect& b) {
    auto gap = [](int32_t amin, int32_t amax, int32_t bmin, int32_t bmax) -> int64_t {
        if (bmax < amin) return int64_t{amin} - bmax;
        if (amax < bmin) return int64_t{bmin} - amax;
        return 0;
    };
    return VectorLengthWide(gap(a.xmin, a.xmax, b.xmin, b.xmax),
                            gap(a.ymin, a.ymax, b.ymin, b.ymax));
}

constexpr Rect RectFromPlatform(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return RectFromCorners(left, top, right, bottom);
}

// Upright: top is ymin; otherwise y points up and top is ymax. Empty gives
// all zero.
inline PlatformRect RectToPlatform(const Rect& r, bool upright) {
    if (r.IsEmpty()) return {};
    return {r.xmin, upright ? r.ymin : r.ymax, r.xmax, upright ? r.ymax : r.ymin};
}

constexpr Rect RectLerp(const Rect& r0, const Rect& r1, Fixed t) {
    return {LerpInt32(r0.xmin, r1.xmin, t), LerpInt32(r0.xmax, r1.xmax, t),
            LerpInt32(r0.ymin, r1.ymin, t), LerpInt32(r0.ymax, r1.ymax, t)};
}

}  // namespace qvz
