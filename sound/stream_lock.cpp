// The stream lock of the frame tick.
#include "sound/stream_lock.h"

#include "sound/sound_mixer.h"

namespace qvz {

StreamLock ChooseStreamLock(const StreamTickView* views, int32_t count, const SoundMixer& mixer, bool fromTimer,
                            int64_t now, int64_t nextFrameTime) {
    StreamLock lock;
    for (int32_t i = 0; i < count; i++) {
        const StreamSound* s = views[i].stream;
        // A stalled stream does not count as playing, so a later view may take the lock.
        if (!s || !StreamIsPlaying(s->streamChannel)) continue;
        lock.lockIndex = i;
        int32_t n = StreamFrame(s->streamChannel, mixer) - views[i].currentFrame;
        // Sound at frame 12 with the picture at 10 advances 2; with the picture at 13 the result
        // is 0 and the picture waits.
        lock.frames = n > 0 ? n : 0;
        return lock;
    }
    lock.frames = fromTimer && now < nextFrameTime ? 0 : 1;
    return lock;
}

bool HoldsBack(const StreamTickView& view, const SoundMixer& mixer, bool isLock) {
    const StreamSound* s = view.stream;
    if (isLock || !s) return false;
    const SoundChannel* c = s->streamChannel;
    if (!c || !c->mixer || c->stopped.load()) return false;
    // An ended stream reads no further frames, so a picture beyond its last one would otherwise
    // wait forever.
    return StreamFrame(c, mixer) < view.currentFrame && !s->streamEnded.load();
}

}  // namespace qvz
