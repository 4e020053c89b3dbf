// Channel allocation and reference counting. The mixer's list holds a
// reference for as long as a channel is linked, so the last release always
// finds the channel unlinked.
#include "sound/sound_channel.h"

#include <new>

#include "geom/pool.h"

namespace qvz {

SoundChannel* NewSoundChannel() {
    void* block = AllocBlock(sizeof(SoundChannel));
    return block ? new (block) SoundChannel() : nullptr;
}

void RetainChannel(SoundChannel* channel) { channel->references.fetch_add(1, std::memory_order_relaxed); }

void ReleaseChannel(SoundChannel* channel) {
    if (!channel) return;
    if (channel->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    DestroyDecoder(channel->decoder);
    channel->~SoundChannel();
    FreeBlock(channel);
}

}  // namespace qvz
