// Starting event sounds from start-sound records, button slots and scripts:
// find the sound in the timeline's movie, make a channel with the start
// parameters and hand it to the mixer.
#pragma once

#include <cstdint>

#include "format/tag_reader.h"
#include "format/sound_format.h"

namespace qvz {

struct TimelineThread;
class SoundMixer;

// The dictionary's view for sounds: the KIND_SOUND entry with this id in the
// timeline's movie.
class SoundLookup {
public:
    virtual ~SoundLookup() = default;
    virtual bool FindSound(TimelineThread* timeline, uint16_t id, SoundInfo* info, const void** entry) = 0;
};

// Script offsets are in seconds.
constexpr int64_t SCRIPT_OFFSET_UNITS = 44100;

// From a record: `record` is positioned at the body (the id is read from it
// when `id` is negative, then the start parameters). From a script: record
// is null, `offsetSeconds` > 0 sets the in-point and `loops` >= 1 the loop
// count. False when nothing started.
bool StartEventSound(SoundMixer& mixer, SoundLookup& lookup, TimelineThread* timeline, TagReader* record,
                int32_t id, double offsetSeconds, int32_t loops);

}  // namespace qvz
