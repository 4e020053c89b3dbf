// Helpers on quadratic outline segments. Midpoints are taken with arithmetic
// shifts so that splitting is exact and repeatable.
#include "render/curve_segment.h"

#include <algorithm>
#include <cstdlib>

#include "geom/fixed.h"
#include "geom/rect.h"
#include "geom/vector.h"

namespace qvz {

namespace {

// The sum is taken in 64 bits so two large coordinates cannot overflow, and the shift rounds
// toward negative infinity: -3 and 0 give -2, not -1.
int32_t Mid(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }
Point MidPoint(Point a, Point b) { return Point{Mid(a.x, b.x), Mid(a.y, b.y)}; }

}  // namespace

CurveSegment MakeLine(Point p, Point q) { return CurveSegment{p, MidPoint(p, q), q, true}; }

CurveSegment MakeCurve(Point start, Point control, Point end) {
    return CurveSegment{start, control, end, false};
}

Rect SegmentBounds(const CurveSegment& s) {
    Rect r{std::min(s.start.x, s.end.x), std::max(s.start.x, s.end.x),
           std::min(s.start.y, s.end.y), std::max(s.start.y, s.end.y)};
    // A curve stays inside the triangle of its three points, so including the control point gives
    // a box that always contains it but may be larger than the curve itself.
    if (!s.straight) {
        r.xmin = std::min(r.xmin, s.control.x);
        r.xmax = std::max(r.xmax, s.control.x);
        r.ymin = std::min(r.ymin, s.control.y);
        r.ymax = std::max(r.ymax, s.control.y);
    }
    return r;
}

int32_t SegmentFlatness(const CurveSegment& s) {
    if (s.straight) return 0;
    int64_t dx = std::llabs(int64_t(Mid(s.start.x, s.end.x)) - s.control.x);
    int64_t dy = std::llabs(int64_t(Mid(s.start.y, s.end.y)) - s.control.y);
    // Approximates the distance from the chord's midpoint to the control point as the larger
    // difference plus about half the smaller: 6 and 4 give 6 + 4 - 2 = 8.
    int64_t f = dx + dy - (std::min(dx, dy) >> 1);
    return f > INT32_MAX ? INT32_MAX : int32_t(f);
}

// Both halves share the point m exactly, so no gap opens between them. The output first must not
// be the same object as s, because s.end is read after first is written.
void SplitHalf(const CurveSegment& s, CurveSegment& first, CurveSegment& second) {
    Point a = MidPoint(s.start, s.control);
    Point b = MidPoint(s.control, s.end);
    Point m = MidPoint(a, b);
    first = CurveSegment{s.start, a, m, s.straight};
    second = CurveSegment{m, b, s.end, s.straight};
}

void SplitAt(const CurveSegment& s, Fixed t, CurveSegment& first, CurveSegment& second) {
    Point q0 = LerpPoint(s.control, s.start, t);
    Point q1 = LerpPoint(s.end, s.control, t);
    Point m = LerpPoint(q1, q0, t);
    first = CurveSegment{s.start, q0, m, s.straight};
    second = CurveSegment{m, q1, s.end, s.straight};
}

CurveSegment ReverseSegment(const CurveSegment& s) {
    return CurveSegment{s.end, s.control, s.start, s.straight};
}

// Counts by halving until a piece is small, is 12 levels deep, or lies wholly to the right of the
// point; then the end heights alone decide.
int32_t RayCrossings(const CurveSegment& s, Point point, int32_t depth) {
    Rect b = SegmentBounds(s);
    if (b.xmax < point.x || point.y < b.ymin || point.y >= b.ymax) return 0;
    if (point.x >= b.xmin && depth < 12 && RectDiagonal(b) > 4) {
        CurveSegment h0, h1;
        SplitHalf(s, h0, h1);
        return RayCrossings(h0, point, depth + 1) + RayCrossings(h1, point, depth + 1);
    }
    int32_t ylo = std::min(s.start.y, s.end.y);
    int32_t yhi = std::max(s.start.y, s.end.y);
    // The lower end counts and the upper does not, so a ray at y = 10 through the joint of pieces
    // spanning 0..10 and 10..20 is counted once. A bulge crossed twice gives 0, which keeps the
    // parity right.
    return (s.start.y != s.end.y && point.y >= ylo && point.y < yhi) ? 1 : 0;
}

void QuadToCubic(const CurveSegment& s, Point& c1, Point& c2) {
    // Two thirds in 16.16 fixed point; each cubic control point lies that far from its end toward
    // the quadratic control point.
    constexpr Fixed TWO_THIRDS = 0xAAAA;
    c1 = Point{s.start.x + FixedMul(TWO_THIRDS, s.control.x - s.start.x),
               s.start.y + FixedMul(TWO_THIRDS, s.control.y - s.start.y)};
    c2 = Point{s.end.x + FixedMul(TWO_THIRDS, s.control.x - s.end.x),
               s.end.y + FixedMul(TWO_THIRDS, s.control.y - s.end.y)};
}

}  // namespace qvz
