// The pools and switches that the owner of render objects (the display list)
// hands to the shape parser and the edge builder.
#pragma once

#include "geom/pool.h"
#include "render/edge_record.h"
#include "render/fill_style.h"

namespace qvz {

struct RenderPools {
    ChunkPool edgePool{sizeof(EdgeRecord), 1024, false};
    ChunkPool fillPool{sizeof(FillStyle), 128, false};
    // Printing: segments go to the edge lists unchanged.
    bool pathOutput = false;
    // The rasterizer whose fills are prepared, or null without a target.
    Rasterizer* rasterizer = nullptr;
};

// Returns a fill's painting state to its rasterizer's pools and the fill to
// the fill pool.
void ReleaseFill(RenderPools& pools, FillStyle* fill);
// Frees a whole render object and leaves it empty.
void ReleaseRenderObject(RenderPools& pools, RenderObject& object);

}  // namespace qvz
