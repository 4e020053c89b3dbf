// The player's input state: the drag a script started. Invariant: the drag
// names a live clip or none; the player clears it when the clip's timeline
// leaves the stage or a script removes the clip.
#pragma once

#include "geom/types.h"

namespace qvz {

struct TimelineThread;

// A clip a script drags: the player moves its instance with the pointer.
struct DragState {
    TimelineThread* clip = nullptr;  // none: no drag
    bool lockCenter = false;         // the instance's origin sits under the pointer
    bool constrained = false;
    Rect constraint;  // twips in the parent's space, when constrained

    void Start(TimelineThread* dragged, bool lockToCenter, const Rect* bounds) {
        clip = dragged;
        lockCenter = lockToCenter;
        constrained = bounds != nullptr;
        constraint = bounds ? *bounds : Rect{};
    }
    void End() { clip = nullptr; }
    // The clip's timeline goes: a drag of it ends.
    void ClipGone(const TimelineThread& gone) {
        if (clip == &gone) clip = nullptr;
    }
};

}  // namespace qvz
