// Hit testing of buttons by their hit-area records, and the device bounds of
// those records (the keyboard focus frame). A record's character is tested
// as a temporary instance under the button's transform; its render data is
// released before the call returns.
#pragma once

#include <cstdint>
#include <vector>

#include "core/display_list.h"
#include "player/render_update.h"

namespace qvz {

// The transform from the instance's own space to device sub-pixels.
AccumulatedTransform DeviceTransformOf(const RenderContext& context, const DisplayObject& instance);

// Whether one of the button's hit-area records holds `point` (sub-pixels).
bool ButtonHitAreaContains(const RenderContext& context, DisplayObject& button,
                           const Matrix& deviceMatrix, Point point);

// The topmost visible button whose hit area holds `point` (sub-pixels).
DisplayObject* ButtonAtDevice(const RenderContext& context, Point point);

// The union of the hit-area records' bounds in device sub-pixels.
Rect ButtonFocusBounds(const RenderContext& context, const DisplayObject& button);

// Every visible button, depth-first with children in depth order.
void CollectVisibleButtons(DisplayObject& top, std::vector<DisplayObject*>& out);

}  // namespace qvz
