// EdgeBuilder: turns outline segments and strokes (in device units) into the
// rasterizer's EdgeRecords. Fill edges are oriented downward, split at y
// extremes and above 256 units of height; strokes become filled outlines
// (a thin band up to width 3, offset curves with rounded joins and caps
// above it) painted with the winding rule.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "render/edge_record.h"
#include "render/fill_style.h"
#include "render/render_pools.h"

namespace qvz {

constexpr int32_t FILL_DEPTH_LIMIT = 16;
constexpr int32_t STROKE_DEPTH_LIMIT = 5;
// Marks "no previous stroke end".
constexpr int32_t POINT_EMPTY = INT32_MIN;

struct EdgeBuilder {
    RenderPools* pools = nullptr;
    // Keep pieces of shapes that reach far outside the view within ±32000.
    bool largeCoordinates = false;
    FillStyle* fill0 = nullptr;
    FillStyle* fill1 = nullptr;
    uint8_t rule = EDGE_TOGGLE;
    int16_t strokeWidth = 0;  // path output only
    EdgeRecord** edgeList = nullptr;
    int32_t depth = 0;

    int32_t minimumWidth = 1;
    bool rounded = false;
    int32_t width = 0;
    bool open = false;
    Point firstLeft, firstCentre, firstRight;
    Point lastLeft, lastCentre, lastRight;
    Point lastEnd{POINT_EMPTY, POINT_EMPTY};

    EdgeBuilder(RenderPools& renderPools, EdgeRecord** list, int32_t minWidth = 1)
        : pools(&renderPools), edgeList(list), minimumWidth(minWidth < 1 ? 1 : minWidth) {}
};

void AddFillEdge(EdgeBuilder& builder, const CurveSegment& segment);

void BeginStroke(EdgeBuilder& builder, int32_t width, FillStyle* style);
void AddStrokeSegment(EdgeBuilder& builder, const CurveSegment& segment);
void EndStroke(EdgeBuilder& builder);

// A transformed rectangle as a filled area, or as a 1-unit stroke when a
// stroke builder is given.
void AddRectEdges(const Rect& rect, const Matrix& matrix, FillStyle* style, RenderPools& pools,
                  EdgeRecord** edgeList, EdgeBuilder* strokeBuilder);

// The curve from S to E parallel to `segment` (used by rounded strokes).
CurveSegment OffsetCurve(const CurveSegment& segment, Point S, Point E);
// Round join or cap from P to Q around `centre` with radius width / 2.
void ArcEdges(EdgeBuilder& builder, Point P, Point Q, Point centre);

}  // namespace qvz
