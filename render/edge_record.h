// EdgeRecord: the only geometry the rasterizer reads. Every stored edge runs
// downward (y0 < y1) and is monotone in y (y0 <= cy <= y1).
#pragma once

#include <cstdint>

namespace qvz {

struct FillStyle;

enum EdgeRule : uint8_t {
    EDGE_TWO_SIDED = 0,  // separates fill 0 from fill 1
    EDGE_TOGGLE = 1,     // each crossing toggles fill 0
    EDGE_WINDING = 2,    // crossings add the direction to fill 0's count
};

struct EdgeRecord {
    EdgeRecord* next = nullptr;
    EdgeRecord* bucketLink = nullptr;
    FillStyle* fill0 = nullptr;
    FillStyle* fill1 = nullptr;
    int16_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
    uint8_t straight = 1;
    uint8_t rule = EDGE_TWO_SIDED;
    int8_t direction = 1;
    int16_t strokeWidth = 0;
};

}  // namespace qvz
