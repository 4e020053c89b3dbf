// StartEventSound: lookup, channel, parameters, start.
#include "sound/start_sound.h"

#include "sound/sound_channel.h"
#include "sound/sound_mixer.h"

namespace qvz {

bool StartEventSound(SoundMixer& mixer, SoundLookup& lookup, TimelineThread* timeline, TagReader* record,
                int32_t id, double offsetSeconds, int32_t loops) {
    // The id precedes the start parameters in the record, so it must be read before
    // ReadSoundStart.
    if (id < 0) {
        if (!record) return false;
        id = int32_t(record->ReadU16());
    }
    SoundInfo info;
    const void* entry = nullptr;
    // The lookup comes before the channel is made, so an unknown id leaves nothing to release.
    if (!lookup.FindSound(timeline, uint16_t(id), &info, &entry)) return false;
    SoundChannel* channel = NewSoundChannel();
    if (!channel) return false;
    channel->startedBy = timeline;
    channel->info = info;
    if (record) {
        record->ReadSoundStart(&channel->params);
    } else {
        if (offsetSeconds > 0) {
            // Rounded toward zero; offsets beyond the largest position clamp.
            double units = offsetSeconds * double(SCRIPT_OFFSET_UNITS);
            // An offset of 1.5 seconds gives 66150. The clamp also keeps the conversion to an
            // integer defined for huge values.
            channel->params.inPoint = units >= 2147483647.0 ? 0x7FFFFFFFu : uint32_t(units);
        }
        if (loops >= 1) channel->params.loopCount = uint32_t(loops);
    }
    channel->owner = timeline;
    channel->entry = entry;
    bool started = mixer.StartChannel(channel);
    // Drops this function's own reference on both paths; a started channel lives on through the
    // mixer's.
    ReleaseChannel(channel);
    return started;
}

}  // namespace qvz
