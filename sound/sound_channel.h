// One playing sound: its start parameters, decoder, playback position and,
// for streams, the producer and the per-buffer accounting that tells how far
// the stream has played. Channels are shared by count: the creator, the
// mixer's list and a stream's timeline each hold a reference.
#pragma once

#include <atomic>
#include <cstdint>

#include "format/sound_start.h"
#include "sound/sound_decoder.h"
#include "format/sound_format.h"
#include "sound/sound_transform.h"

namespace qvz {

struct TimelineThread;
class SoundMixer;

constexpr int MAX_MIX_BUFFERS = 32;

// Reads the next stream frame's block into the channel: 1 when a frame was
// read or the stream is over, 0 when there is no data yet.
using StreamProducerFn = int (*)(void* argument);

struct SoundChannel {
    SoundMixer* mixer = nullptr;  // set while linked into a mixer's list
    SoundChannel* next = nullptr;
    std::atomic<int32_t> references{1};
    std::atomic<bool> stopped{false};

    TimelineThread* startedBy = nullptr;
    TimelineThread* owner = nullptr;  // whose clips' transforms apply
    const void* entry = nullptr;      // the sound's dictionary entry
    SoundInfo info;
    SoundStartParams params;
    // The owner's combined transform, refreshed by the player's thread.
    SharedSoundTransform transform;

    StreamProducerFn producer = nullptr;
    void* producerArgument = nullptr;

    // Stream accounting. Mixed counts are touched only under the mixer's
    // lock; played frames and the completion time are read without it.
    int32_t mixedFrames[MAX_MIX_BUFFERS] = {};
    std::atomic<int64_t> framesPlayed{0};
    std::atomic<int32_t> lastCompletionTime{0};
    int32_t framesLeft = 0;
    int32_t startDelay = 0;
    bool delayPending = false;
    bool firstBlock = true;
    bool silence = false;
    std::atomic<bool> stalled{false};

    int64_t envelopeClock = 0;
    int32_t position = 0;
    int32_t end = 0;
    bool previousValid = false;
    uint8_t previous[MAX_FRAME_SIZE] = {};
    SoundDecoder* decoder = nullptr;

    bool IsStream() const { return producer != nullptr; }
};

// A channel with every field at its default and one reference; null on
// exhaustion.
SoundChannel* NewSoundChannel();
void RetainChannel(SoundChannel* channel);
// Drops one reference; the last one destroys the channel and its decoder.
void ReleaseChannel(SoundChannel* channel);

}  // namespace qvz
