// Vector printing of one instance's outline: its path-output edges become
// device paths, one fill at a time in style order. Connected edges chain
// into figures through an index of their end points, so chaining costs
// O(n log n) for n edges while taking exactly the edge a walk of the list
// from its head would take.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "player/print_device.h"
#include "render/edge_record.h"
#include "render/fill_style.h"

namespace qvz {

// One outline piece as the parser gave it (sign-extended coordinates).
struct PathEdge {
    Point start, control, end;
    bool straight = true;
    FillStyle* fill0 = nullptr;
    FillStyle* fill1 = nullptr;
    int32_t strokeWidth = 0;
    uint8_t rule = EDGE_TWO_SIDED;
};

// Straight colour from a premultiplied one; channels clamp at 255.
RenderColor Unpremultiply(RenderColor c);
PrintColor PrintColorOf(RenderColor c);

// A line to the end, or a curve as its cubic.
void EmitSegment(PrintDevice& device, const PathEdge& e);

class PathEmitter {
public:
    // `page` bounds the fills painted through a bitmap.
    PathEmitter(const Matrix& pathMatrix, PrintDevice& device, const Rect& page);
    ~PathEmitter();
    PathEmitter(const PathEmitter&) = delete;
    PathEmitter& operator=(const PathEmitter&) = delete;

    // Copies a render list (newest first) into parser order; false when
    // memory ran out, and then nothing is emitted.
    bool CopyEdges(const EdgeRecord* list);
    // Fills, strokes or (clipMode) intersects the clip with every fill's
    // outline.
    void EmitPaths(bool clipMode);

    int32_t EdgeCount() const { return count_; }

private:
    struct EndPoint {
        uint64_t key;
        int32_t edge;
    };

    FillStyle* NextFill(int32_t& first) const;
    // The first edge in list order that continues F from p (or, with p
    // null, any edge left with F), turned so that it starts there.
    PathEdge* NextConnectedEdge(const FillStyle* fill, const Point* p);
    void TraceOutline(const FillStyle* fill, PathEdge* first, Rect& bounds);
    void PaintThroughBitmap(const FillStyle& fill, PrintColor color, const Rect& pathBounds);

    Matrix matrix_;
    PrintDevice& device_;
    Rect page_;
    bool winding_ = false;
    PathEdge* edges_ = nullptr;
    EndPoint* ends_ = nullptr;  // both ends of every edge, by key then edge
    int32_t count_ = 0;
    int32_t cursor_ = 0;        // no edge before it holds the fill traced
};

}  // namespace qvz
