// Geometric helpers on CurveSegment: construction, bounds, flatness,
// splitting, reversal, ray crossings and the cubic form. Shared by the edge
// builder, shape hit testing and printing.
#pragma once

#include "geom/types.h"
#include "render/fill_style.h"

namespace qvz {

CurveSegment MakeLine(Point p, Point q);
CurveSegment MakeCurve(Point start, Point control, Point end);
Rect SegmentBounds(const CurveSegment& s);
int32_t SegmentFlatness(const CurveSegment& s);
void SplitHalf(const CurveSegment& s, CurveSegment& first, CurveSegment& second);
void SplitAt(const CurveSegment& s, Fixed t, CurveSegment& first, CurveSegment& second);
CurveSegment ReverseSegment(const CurveSegment& s);
// Crossings of the ray from `point` toward +x.
int32_t RayCrossings(const CurveSegment& s, Point point, int32_t depth = 0);
// The two control points of the equivalent cubic.
void QuadToCubic(const CurveSegment& s, Point& c1, Point& c2);

}  // namespace qvz
