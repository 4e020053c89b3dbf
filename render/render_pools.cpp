// Release of render objects: fills give back their painting state, then
// fills and edges return to the pools they came from.
#include "render/render_pools.h"

#include "render/fill_painter.h"

namespace qvz {

void ReleaseFill(RenderPools& pools, FillStyle* fill) {
    ReleasePaintState(*fill);
    PoolFree(pools.fillPool, fill);
}

void ReleaseRenderObject(RenderPools& pools, RenderObject& object) {
    while (object.fills) {
        FillStyle* next = object.fills->next;
        ReleaseFill(pools, object.fills);
        object.fills = next;
    }
    while (object.edges) {
        EdgeRecord* next = object.edges->next;
        PoolFree(pools.edgePool, object.edges);
        object.edges = next;
    }
}

}  // namespace qvz
