// Turns CurveSegments into EdgeRecords. Invariant of every stored edge (outside
// path output): y0 < y1 and y0 <= cy <= y1, coordinates within 16 bits.
// Incoming points are first saturated to ±2^28 so that sums of three
// coordinates never overflow 32 bits.
#include "render/edge_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "geom/fixed.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "geom/vector.h"
#include "render/curve_segment.h"

namespace qvz {

namespace {

constexpr int32_t COORD_LIMIT = 1 << 28;
constexpr int32_t FAR_LIMIT = 32000;
// Pieces wholly beyond this distance count as outside the view: above or below they are dropped,
// to either side they are reduced to a vertical. It is tested by HandleFarPiece.
constexpr int32_t NEAR_LIMIT = 16000;
constexpr Fixed DEGREES_360 = 360 << 16;

int32_t ClampCoord(int32_t v) { return std::clamp(v, -COORD_LIMIT, COORD_LIMIT); }
Point ClampPoint(Point p) { return Point{ClampCoord(p.x), ClampCoord(p.y)}; }
CurveSegment ClampSegment(const CurveSegment& s) {
    return CurveSegment{ClampPoint(s.start), ClampPoint(s.control), ClampPoint(s.end), s.straight};
}
int16_t Saturate16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }
bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }
Point Add(Point a, Point b) { return Point{a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }

// Enters one level of subdivision; false (and nothing changed) at the limit.
bool Descend(EdgeBuilder& b, int32_t limit) {
    // Each success must be matched by a `--depth` in the caller. Stroke splitting and AddPiece
    // share the counter, so levels spent on dividing a stroke curve are no longer available to the
    // outline pieces made from it.
    if (b.depth + 1 > limit) return false;
    ++b.depth;
    return true;
}

bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Path output keeps a segment's shape or drops it: a clamped coordinate
// would bend the printed outline.
bool FitsPathOutput(const CurveSegment& s) {
    return Fits16(s.start.x) && Fits16(s.start.y) && Fits16(s.control.x) && Fits16(s.control.y) &&
           Fits16(s.end.x) && Fits16(s.end.y);
}

void StoreEdge(EdgeBuilder& b, const CurveSegment& s, int8_t direction) {
    if (b.pools->pathOutput && !FitsPathOutput(s)) return;
    int16_t y0 = Saturate16(s.start.y);
    int16_t y1 = Saturate16(s.end.y);
    // Clamping can flatten a segment lying outside the 16-bit range, so the height is tested on
    // the clamped values. Path output skips the test because a horizontal side is part of the
    // printed outline. Clamping preserves order, so a control that was between the ends vertically
    // stays there.
    if (!b.pools->pathOutput && y0 >= y1) return;
    auto* e = static_cast<EdgeRecord*>(PoolAlloc(b.pools->edgePool));
    if (!e) return;
    *e = EdgeRecord{};
    e->x0 = Saturate16(s.start.x);
    e->y0 = y0;
    e->cx = Saturate16(s.control.x);
    e->cy = Saturate16(s.control.y);
    e->x1 = Saturate16(s.end.x);
    e->y1 = y1;
    e->straight = SegmentFlatness(s) <= 1 ? 1 : 0;
    e->direction = direction;
    e->fill0 = b.fill0;
    e->fill1 = b.fill1;
    e->rule = b.rule;
    e->strokeWidth = b.pools->pathOutput ? b.strokeWidth : 0;
    // Edges are pushed at the head, so the list runs in reverse order of creation.
    e->next = *b.edgeList;
    *b.edgeList = e;
}

void AddPiece(EdgeBuilder& b, const CurveSegment& s);

void AddHalves(EdgeBuilder& b, const CurveSegment& first, const CurveSegment& second) {
    if (!Descend(b, FILL_DEPTH_LIMIT)) return;
    AddPiece(b, first);
    AddPiece(b, second);
    --b.depth;
}

// Keeps a piece that reaches past ±32000 representable: far-left and
// far-right pieces become verticals at the limit, others are halved.
// Returns true when the piece was consumed here.
bool HandleFarPiece(EdgeBuilder& b, const CurveSegment& given, const CurveSegment& o,
                    int8_t direction) {
    // `o` is the downward form of `given`. Without `largeCoordinates`, pieces inside ±32000 go
    // straight back to the caller. With it, a piece wholly above or below ±16000 is discarded even
    // if it would fit 16 bits.
    Rect r = SegmentBounds(o);
    bool far = r.xmin < -FAR_LIMIT || r.xmax > FAR_LIMIT || r.ymin < -FAR_LIMIT || r.ymax > FAR_LIMIT;
    if (!b.largeCoordinates && !far) return false;
    if (r.ymax < -NEAR_LIMIT || r.ymin > NEAR_LIMIT) return true;
    if (!far) return false;
    // A piece off to the side still affects the filling of the rows it spans, so it is replaced
    // and not dropped. One from (-40000, 10) to (-20000, 200) becomes a vertical at x = -32000
    // from 10 to 200, with its direction kept.
    if (r.xmax < -NEAR_LIMIT || r.xmin > NEAR_LIMIT) {
        int32_t x = r.xmax < -NEAR_LIMIT ? -FAR_LIMIT : FAR_LIMIT;
        Point p{x, std::max(o.start.y, -FAR_LIMIT)};
        Point q{x, std::min(o.end.y, FAR_LIMIT)};
        if (p.y < q.y) StoreEdge(b, MakeLine(p, q), direction);
        return true;
    }
    // The depth is tested here because AddHalves stores nothing at the limit. Returning false
    // instead lets AddPiece store the piece with clamped coordinates.
    if (b.depth < FILL_DEPTH_LIMIT) {
        CurveSegment h0, h1;
        SplitHalf(given, h0, h1);
        AddHalves(b, h0, h1);
        return true;
    }
    return false;
}

// Orients the segment downward and remembers a reversal as direction -1 for the winding rule.
// Curves are then divided until each piece is monotonic in y and at most 256 units high, every
// half coming back through this function. What remains goes through the far-coordinate check to
// StoreEdge.
void AddPiece(EdgeBuilder& b, const CurveSegment& s) {
    CurveSegment o = s;
    int8_t direction = 1;
    if (o.end.y < o.start.y) {
        o = ReverseSegment(s);
        direction = -1;
    }
    if (!o.straight) {
        int32_t y0 = o.start.y, y1 = o.end.y, cy = o.control.y;
        if (cy < y0 || cy > y1) {
            // An overshoot of one or two units is flattened onto the end point instead of being
            // split off as a sliver: with y0 = 100, a control at 98 moves to 100, while one at 97
            // causes a split.
            if (cy < y0 && y0 - cy < 3) {
                o.control.y = y0;
            } else if (cy > y1 && cy - y1 < 3) {
                o.control.y = y1;
            } else {
                // The curve turns where its y derivative is zero. For y values 0, 100, 50 that is
                // t = -100 / -150, about 0.67. The control lies outside both ends here, so the
                // divisor cannot be zero. The split uses `s`, not `o`: halves of the reversed
                // curve would lose the -1 direction.
                Fixed t = FixedDiv(s.start.y - s.control.y, s.start.y + s.end.y - 2 * s.control.y);
                CurveSegment h0, h1;
                SplitAt(s, t, h0, h1);
                AddHalves(b, h0, h1);
                return;
            }
        }
        if (o.end.y - o.start.y > 256) {
            CurveSegment h0, h1;
            SplitHalf(s, h0, h1);
            AddHalves(b, h0, h1);
            return;
        }
    }
    // Horizontal pieces cross no row. The test must follow the split at the extreme, since a curve
    // whose ends are level can still bulge up or down.
    if (o.start.y == o.end.y) return;
    if (HandleFarPiece(b, s, o, direction)) return;
    StoreEdge(b, o, direction);
}

// ---- strokes ----

void AddLine(EdgeBuilder& b, Point p, Point q) { AddPiece(b, MakeLine(p, q)); }

// Links the previous segment's end to the new segment's start on both sides, or records the start
// if this is the first segment. Left links run from new to old and right links from old to new,
// matching the sides themselves. Callers must update the `last` points after this call, because it
// reads the previous ones.
void Join(EdgeBuilder& b, Point left, Point centre, Point right, bool arcs) {
    if (b.open) {
        if (arcs) {
            ArcEdges(b, left, b.lastLeft, b.lastCentre);
            ArcEdges(b, b.lastRight, right, b.lastCentre);
        } else {
            AddLine(b, left, b.lastLeft);
            AddLine(b, b.lastRight, right);
        }
    } else {
        b.firstLeft = left;
        b.firstCentre = centre;
        b.firstRight = right;
        b.open = true;
    }
}

void SnapToPixels(EdgeBuilder& b, CurveSegment& s) {
    int32_t aa = b.minimumWidth;
    int32_t threshold = aa == 4 ? 12 : 6;
    // Snapping applies to axis-parallel lines longer than 12 units at a minimum width of 4, or 6
    // units otherwise. The coordinate across the line moves; its length is unchanged.
    bool vertical = s.start.x == s.end.x && std::abs(s.end.y - s.start.y) > threshold;
    bool horizontal = s.start.y == s.end.y && std::abs(s.end.x - s.start.x) > threshold;
    if (!vertical && !horizontal) return;
    auto snap = [&](int32_t v) -> int32_t {
        // Odd multiples of the minimum width are centred in a cell, even ones on a cell boundary,
        // so both borders of the band fall on boundaries. At minimum width 4, a line of width 4 at
        // 9 moves to 10 and covers 8 to 12; one of width 8 moves to 8 and covers 4 to 12.
        if (aa == 4 && (b.width == 4 || b.width == 12)) return (v & ~3) + 2;
        if (aa == 4 && b.width == 8) return (v + 2) & ~3;
        if (aa == 2 && b.width == 6) return v | 1;
        if (aa == 2 && b.width == 4) return (v + 1) & ~1;
        return v;
    };
    if (vertical) {
        s.start.x = s.end.x = snap(s.start.x);
    } else {
        s.start.y = s.end.y = snap(s.start.y);
    }
    s.control = MakeLine(s.start, s.end).control;
}

void RoundedStep(EdgeBuilder& b, const CurveSegment& s) {
    int32_t r = b.width / 2;
    if (!s.straight) {
        Point chordMid = MakeLine(s.start, s.end).control;
        int32_t c = QuickDistance(s.control, chordMid);
        // A curve bent so sharply that its chord is shorter than twice the control's distance from
        // the chord's middle is halved first, as one offset curve would follow it poorly. With a
        // chord of 100, a distance of 60 splits and 40 does not. At the depth limit it is offset
        // as it is.
        if (c > 6 && QuickDistance(s.start, s.end) < 2 * c && Descend(b, STROKE_DEPTH_LIMIT)) {
            CurveSegment h0, h1;
            SplitHalf(s, h0, h1);
            RoundedStep(b, h0);
            RoundedStep(b, h1);
            --b.depth;
            return;
        }
    }
    // Normals are the tangent turned a quarter, scaled to half the width. A line from (0, 0) to
    // (100, 0) of width 10 gets (0, -5), putting its left side at y = -5 and its right at y = 5.
    // Where the control coincides with an end, that tangent has no length and the chord stands in.
    Point chordNormal{s.end.y - s.start.y, s.start.x - s.end.x};
    Point n0 = SamePoint(s.control, s.start) ? chordNormal
                                              : Point{s.control.y - s.start.y, s.start.x - s.control.x};
    NormalizeVector(n0, r);
    Point n1 = n0;
    if (!s.straight) {
        n1 = SamePoint(s.control, s.end) ? chordNormal
                                          : Point{s.end.y - s.control.y, s.control.x - s.end.x};
        NormalizeVector(n1, r);
    }
    Point l0 = Add(s.start, n0), l1 = Add(s.end, n1);
    Point r0 = Sub(s.start, n0), r1 = Sub(s.end, n1);
    if (s.straight) {
        // The left side runs backwards and the right side forwards, so that together with joins
        // and caps the outline circulates one way, as the winding rule needs.
        AddLine(b, l1, l0);
        AddLine(b, r0, r1);
    } else {
        AddPiece(b, ReverseSegment(OffsetCurve(s, l0, l1)));
        AddPiece(b, OffsetCurve(s, r0, r1));
    }
    Join(b, l0, s.start, r0, true);
    b.lastLeft = l1;
    b.lastCentre = s.end;
    b.lastRight = r1;
}

// Displacements of the right and left copies of a thin band along its
// minor axis, from the chord (dx, dy).
void BandOffsets(int32_t width, int32_t dx, int32_t dy, Point& right, Point& left) {
    right = Point{};
    left = Point{};
    if (std::abs(dx) >= std::abs(dy)) {
        // Here dx = 0 means that dy is 0 too, so there is no direction and both offsets stay zero.
        if (dx == 0) return;
        int32_t side = dx > 0 ? 1 : -1;  // y of the right-hand side
        // A width of 1 shifts whichever side faces positive y, so drawing the line in either
        // direction covers the same units. Greater widths put one unit on the left and the rest on
        // the right: 3 gives 1 and 2. The steep case below does the same in x.
        if (width == 1) {
            (dx > 0 ? right : left).y = 1;
        } else {
            right.y = side * (width - 1);
            left.y = -side;
        }
    } else {
        int32_t side = dy > 0 ? -1 : 1;  // x of the right-hand side
        if (width == 1) {
            (dy > 0 ? left : right).x = 1;
        } else {
            right.x = side * (width - 1);
            left.x = -side;
        }
    }
}

void ThinBand(EdgeBuilder& b, const CurveSegment& s) {
    Point dr, dl;
    BandOffsets(b.width, s.end.x - s.start.x, s.end.y - s.start.y, dr, dl);
    Point leftStart = Add(s.start, dl), leftEnd = Add(s.end, dl);
    Point rightStart = Add(s.start, dr), rightEnd = Add(s.end, dr);
    if (s.straight) {
        AddLine(b, leftEnd, leftStart);
        AddLine(b, rightStart, rightEnd);
    } else {
        // Both sides are unscaled copies of the curve moved by a constant offset, which suits only
        // pieces that keep one major axis; ThinCurve divides curves beforehand for this reason.
        AddPiece(b, MakeCurve(leftEnd, Add(s.control, dl), leftStart));
        AddPiece(b, MakeCurve(rightStart, Add(s.control, dr), rightEnd));
    }
    Join(b, leftStart, s.start, rightStart, false);
    b.lastLeft = leftEnd;
    b.lastCentre = s.end;
    b.lastRight = rightEnd;
}

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

bool SimpleCurve(const CurveSegment& s) {
    // Simple means nearly flat, or having both tangents with the same major axis and no reversal
    // in x or y. A single BandOffsets result then serves the whole piece.
    if (SegmentFlatness(s) <= 2) return true;
    Point t1 = Sub(s.control, s.start), t2 = Sub(s.end, s.control);
    bool steep1 = std::abs(t1.x) < std::abs(t1.y);
    bool steep2 = std::abs(t2.x) < std::abs(t2.y);
    return steep1 == steep2 && Sign(t1.y) * Sign(t2.y) >= 0 && Sign(t1.x) * Sign(t2.x) >= 0;
}

void ThinCurve(EdgeBuilder& b, const CurveSegment& s) {
    if (!SimpleCurve(s) && Descend(b, FILL_DEPTH_LIMIT)) {
        CurveSegment h0, h1;
        SplitHalf(s, h0, h1);
        ThinCurve(b, h0);
        ThinCurve(b, h1);
        --b.depth;
        return;
    }
    ThinBand(b, s);
}

}  // namespace

void AddFillEdge(EdgeBuilder& builder, const CurveSegment& segment) {
    CurveSegment s = ClampSegment(segment);
    // Path output takes the segment whole and in its drawn direction; the splitting and
    // reorienting in AddPiece serve scan conversion alone.
    if (builder.pools->pathOutput) {
        StoreEdge(builder, s, 1);
        return;
    }
    AddPiece(builder, s);
}

void BeginStroke(EdgeBuilder& builder, int32_t width, FillStyle* style) {
    builder.fill0 = style;
    builder.fill1 = nullptr;
    builder.rule = EDGE_WINDING;
    // A printed stroke stays a centre line carrying its width, so none of the outline state below
    // is set up and EndStroke has nothing to close.
    if (builder.pools->pathOutput) {
        builder.strokeWidth = Saturate16(width);
        return;
    }
    builder.open = false;
    // The minimum is applied before the rounding choice, so a width of 1 with a minimum of 4
    // becomes 4 and gets round joins.
    builder.width = std::max(width, builder.minimumWidth);
    builder.rounded = builder.width > 3;
    builder.lastEnd = Point{POINT_EMPTY, POINT_EMPTY};
}

void AddStrokeSegment(EdgeBuilder& builder, const CurveSegment& segment) {
    if (builder.pools->pathOutput) {
        AddFillEdge(builder, segment);
        return;
    }
    CurveSegment s = ClampSegment(segment);
    // A segment shrunk to one point has no direction to take a normal from. A curve that returns
    // to its start but has its control elsewhere is still drawn.
    if (SamePoint(s.start, s.control) && SamePoint(s.start, s.end)) return;
    if (builder.rounded) {
        if (s.straight) SnapToPixels(builder, s);
        RoundedStep(builder, s);
    } else if (s.straight) {
        ThinBand(builder, s);
    } else {
        ThinCurve(builder, s);
    }
    builder.lastEnd = s.end;
}

void EndStroke(EdgeBuilder& b) {
    if (b.pools->pathOutput || !b.open) return;
    // When the stroke ends on its first centre point, the last segment is joined to the first and
    // left and right become two closed loops. Otherwise a cap at each end turns the two sides into
    // a single loop.
    if (SamePoint(b.firstCentre, b.lastCentre)) {
        if (b.rounded) {
            ArcEdges(b, b.firstLeft, b.lastLeft, b.lastCentre);
            ArcEdges(b, b.lastRight, b.firstRight, b.lastCentre);
        } else {
            AddLine(b, b.firstLeft, b.lastLeft);
            AddLine(b, b.lastRight, b.firstRight);
        }
    } else if (b.rounded) {
        ArcEdges(b, b.firstLeft, b.firstRight, b.firstCentre);
        ArcEdges(b, b.lastRight, b.lastLeft, b.lastCentre);
    } else {
        AddLine(b, b.firstLeft, b.firstRight);
        AddLine(b, b.lastRight, b.lastLeft);
    }
    b.open = false;
}

CurveSegment OffsetCurve(const CurveSegment& s, Point S, Point E) {
    int32_t chord = VectorLength(Sub(s.end, s.start));
    // The control arm is scaled by the ratio of the new chord to the old: chords of 100 and 120
    // stretch an arm of 60 to 72. A zero chord keeps the scale at 1 and avoids dividing by zero.
    Fixed k = chord == 0 ? FIXED_ONE : FixedDiv(VectorLength(Sub(E, S)), chord);
    Point u = Sub(s.control, s.start);
    Point v = Sub(s.control, s.end);
    Point control;
    // The longer arm is used, since rounding to whole units distorts its direction less.
    if (QuickDistance(u) > QuickDistance(v)) {
        ScaleVector(u, k);
        control = Add(S, u);
    } else {
        ScaleVector(v, k);
        control = Add(E, v);
    }
    return MakeCurve(S, control, E);
}

void ArcEdges(EdgeBuilder& b, Point P, Point Q, Point centre) {
    if (QuickDistance(P, Q) <= 4) {
        AddLine(b, P, Q);
        return;
    }
    Fixed a = VectorAngle(P, centre);
    Fixed bAngle = VectorAngle(Q, centre);
    // Whole turns are added until P's angle is not below Q's, as the arc runs from P down to Q.
    // Angles of 10 and 350 become 370 and 350, a sweep of 20 degrees.
    if (a < bAngle) a += DEGREES_360 * ((bAngle - a + DEGREES_360 - 1) / DEGREES_360);
    Fixed sweep = a - bAngle;
    // The two sides of a join sweep in opposite senses, so one of them usually measures more than
    // 180 degrees. That is the inner side of the turn, where a straight link is enough.
    if (sweep <= FIXED_ONE || sweep > 180 * FIXED_ONE) {
        AddLine(b, P, Q);
        return;
    }
    // Pieces cover about 45 degrees each: a sweep of 90 gives 2, 91 gives 3 and 180 gives 4. As
    // larger sweeps have already returned, the control array cannot overflow.
    int32_t n = (sweep + 44 * FIXED_ONE) / (45 * FIXED_ONE);
    Fixed step = sweep / n;
    // Each control sits where the tangents at the ends of its step meet, outside the circle by 1 /
    // cos(step / 2). For radius 100 and a step of 45 degrees that is about 108.
    int32_t radius = FixedDiv(b.width / 2, CosDeg(step / 2, 16, 16));
    Point controls[5];
    for (int32_t k = 0; k < n; ++k) {
        controls[k] = PolarToPoint(radius, a - step / 2 - k * step, centre);
    }
    Point from = P;
    for (int32_t k = 0; k < n; ++k) {
        // The midpoint of two neighbouring controls lies on the circle and on their shared
        // tangent, so pieces meet smoothly. The last piece ends on Q itself, not on a computed
        // point, which leaves no gap in the outline.
        Point to = k + 1 < n ? MakeLine(controls[k], controls[k + 1]).control : Q;
        AddPiece(b, MakeCurve(from, controls[k], to));
        from = to;
    }
}

void AddRectEdges(const Rect& rect, const Matrix& matrix, FillStyle* style, RenderPools& pools,
                  EdgeRecord** edgeList, EdgeBuilder* strokeBuilder) {
    Point p[4];
    for (int i = 0; i < 4; ++i) p[i] = MatrixTransformPoint(matrix, RectAnchor(rect, i));
    const int order[5] = {0, 3, 2, 1, 0};
    if (strokeBuilder) {
        // The nominal width of 1 is raised to the stroke builder's own minimum by BeginStroke.
        BeginStroke(*strokeBuilder, 1, style);
        for (int i = 0; i < 4; ++i) {
            AddStrokeSegment(*strokeBuilder, MakeLine(p[order[i]], p[order[i + 1]]));
        }
        EndStroke(*strokeBuilder);
        return;
    }
    EdgeBuilder direct(pools, edgeList);
    direct.fill0 = style;
    direct.rule = EDGE_WINDING;
    if (pools.pathOutput) {
        // A printed rectangle is one closed figure of its four sides.
        for (int i = 0; i < 4; ++i) AddFillEdge(direct, MakeLine(p[order[i]], p[order[i + 1]]));
        return;
    }
    // Straight sides have no extremes to split at, so this loop orients them itself and bypasses
    // AddPiece. Sides without height are skipped.
    for (int i = 0; i < 4; ++i) {
        CurveSegment side = ClampSegment(MakeLine(p[order[i]], p[order[i + 1]]));
        int8_t direction = 1;
        if (side.end.y < side.start.y) {
            side = ReverseSegment(side);
            direction = -1;
        }
        if (side.start.y != side.end.y) StoreEdge(direct, side, direction);
    }
}

}  // namespace qvz
