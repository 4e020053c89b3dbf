// The process-wide mixer: channels in start order, each decoded, converted
// to the output format, shaped by its envelope and transform, and summed
// into a ring of output buffers that a periodic service pass keeps queued at
// the audio sink. The device opens with the first sound and closes after
// more consecutive idle buffers than the ring holds.
//
// Threads: the player's thread starts and stops channels; the sink's service
// thread mixes; the sink's device thread reports finished buffers. The
// re-entrant lock covers the channel list, opening, closing and every
// service pass. The completion callback only stamps (done, time) into
// atomics; the next service pass moves the counts under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "sound/sound_channel.h"
#include "sound/sound_transform.h"

namespace qvz {

constexpr int32_t MIX_BUFFER_LENGTH = 2048;  // 44.1 kHz units per buffer
constexpr int32_t INITIAL_BUFFER_COUNT = 4;
constexpr int32_t MAX_SCRATCH_BUFFERS = 8;
constexpr uint32_t DEFAULT_OUTPUT_FORMAT = 0x0F;  // 44.1 kHz stereo 16-bit

// Supplies the combined transform of a channel's owner (its clip chain and
// the player's global transform). Runs on the player's thread.
class SoundTransformSource {
public:
    virtual ~SoundTransformSource() = default;
    virtual SoundTransform TransformFor(TimelineThread* owner) = 0;
};

// The export name of a sound's dictionary entry, or null.
using ExportNameFn = const char* (*)(const void* entry);

// The sink and the clock given to Initialise must outlive the mixer.
class SoundMixer {
public:
    SoundMixer() = default;
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;
    ~SoundMixer() { Shutdown(); }

    void Initialise(AudioSink* audioSink, const Clock* timeSource, uint32_t format = DEFAULT_OUTPUT_FORMAT);
    void Shutdown();

    // Takes a reference of its own when the channel starts; false when it
    // did not start.
    bool StartChannel(SoundChannel* channel);
    void StopSoundInfo(const SoundInfo& info);
    bool IsSoundPlaying(const SoundInfo& info);
    // Every channel started by `timeline`, or only those whose sound is
    // exported as `name` (ASCII case ignored).
    void StopClipSounds(const TimelineThread* timeline, const char* name);
    void StopAllSounds();
    void PurgeChannels();
    // Channels started or owned by a timeline being removed move to `heir`
    // (the caller passes the movie's root timeline, or null for the root).
    void ReassignOwner(const TimelineThread* removed, TimelineThread* heir);
    // Copies each owned channel's combined transform for the mixing thread.
    void RefreshTransforms(SoundTransformSource& source);

    bool OpenDevice();
    void CloseDevice();
    void ServiceBuffers();
    void FillBuffer(int32_t index, bool silent);
    void MixBuffer(int32_t index);

    // The mixer's millisecond clock, masked to 31 bits.
    int32_t Now() const { return int32_t(clock->NowMs() & 0x7FFFFFFF); }

    uint32_t outputFormat = DEFAULT_OUTPUT_FORMAT;
    std::atomic<bool> deviceOpen{false};
    int32_t bufferDuration = 0;  // milliseconds
    int32_t idleCount = 0;
    int32_t bufferLength = MIX_BUFFER_LENGTH;
    int32_t bufferCount = INITIAL_BUFFER_COUNT;
    bool prime = true;
    int32_t framesPerBuffer = 0;
    int32_t bytesPerBuffer = 0;
    SoundChannel* channels = nullptr;
    uint8_t* buffers[MAX_MIX_BUFFERS] = {};
    int32_t scratchSize = 0;
    int32_t scratchCount = 0;
    uint8_t* scratch[MAX_SCRATCH_BUFFERS] = {};
    ExportNameFn exportNameOf = nullptr;

    AudioSink* sink = nullptr;
    const Clock* clock = nullptr;

    // Buffer headers: queued at the sink (prepared) until reported done.
    struct Header {
        bool prepared = false;
        std::atomic<bool> done{false};
        std::atomic<int32_t> doneTime{0};
    };
    Header headers[MAX_MIX_BUFFERS];

    std::recursive_mutex lock;

private:
    static void BufferDone(void* user, int32_t index);
    void CloseLocked();
    void MoveCompletedCounts(int32_t index);
    void FreeBuffers();
    void AllocateBuffers();
    uint8_t* TakeScratch();
    void MixStream(SoundChannel* channel, int32_t index, uint8_t* output, int32_t frames);
    void MixEvent(SoundChannel* channel, uint8_t* output, int32_t frames);
    void SumInto(uint8_t* out, int32_t outputs);
};

}  // namespace qvz
