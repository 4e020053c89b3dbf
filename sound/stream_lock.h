// Picture follows sound: the frame tick's choice of how many frames to
// advance. The first timeline whose stream is playing locks the tick to its
// sound; without one the tick keeps the frame timer's pace.
#pragma once

#include <cstdint>

#include "sound/stream_sound.h"

namespace qvz {

class SoundMixer;

// One registered timeline as the tick sees it.
struct StreamTickView {
    const StreamSound* stream = nullptr;  // null: the timeline has no stream state
    int32_t currentFrame = 0;
};

struct StreamLock {
    int32_t lockIndex = -1;  // the view that locks the tick, or -1
    int32_t frames = 0;      // frames to advance; 0 means the tick returns
};

// `now` and `nextFrameTime` in milliseconds.
StreamLock ChooseStreamLock(const StreamTickView* views, int32_t count, const SoundMixer& mixer, bool fromTimer,
                            int64_t now, int64_t nextFrameTime);

// True when a timeline other than the lock sits out one advance: its stream
// is linked and not stopped, has not ended, and its picture is ahead of it.
bool HoldsBack(const StreamTickView& view, const SoundMixer& mixer, bool isLock);

}  // namespace qvz
