// The player's side of sound: event sounds from start-sound records, each
// timeline's stream sound, the stream lock of the frame tick, and the records
// the stream look-ahead queued for the player's thread. Everything here runs
// on the player's thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sound/sound_mixer.h"
#include "sound/start_sound.h"
#include "sound/stream_lock.h"
#include "sound/stream_sound.h"

namespace qvz {

struct CharacterEntry;
struct TimelineThread;
struct TagReader;

class PlayerSound : public SoundLookup, public StreamActionHandler, public SoundTransformSource {
public:
    explicit PlayerSound(SoundMixer& soundMixer);
    ~PlayerSound() override;
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    SoundMixer& mixer;
    // Seconds of frames a stream's look-ahead waits for while its movie
    // loads; handed to every stream when it is published.
    int32_t bufferSeconds = DEFAULT_STREAM_BUFFER_SECONDS;
    // The transforms scripts set, or null: every transform the identity.
    SoundTransformSource* scriptTransforms = nullptr;

    void SoundFreed(CharacterEntry& sound);
    void StartSoundRecord(TimelineThread& thread, TagReader& record);
    void StreamHeader(TimelineThread& thread, TagReader& record);
    void StreamChunk(TimelineThread& thread, TagReader& record);
    bool StreamRunning(const TimelineThread& thread) const;
    void StopStream(TimelineThread& thread);
    void ThreadDestroyed(TimelineThread& thread);
    // Stops every channel of the mixer. Streams let go of their channels,
    // so each starts again at its timeline's next block.
    void StopAllSounds();

    // Start of a tick over `threads`: runs the queued look-ahead records,
    // then picks the lock. `frames` 0 means the tick waits.
    StreamLock BeginTick(const std::vector<TimelineThread*>& threads, bool fromTimer, int64_t now,
                         int64_t nextFrameTime);
    // Whether a thread of that list sits out one advance.
    bool HoldsBack(const TimelineThread* thread, const StreamLock& lock) const;

    // SoundLookup, StreamActionHandler, SoundTransformSource.
    bool FindSound(TimelineThread* timeline, uint16_t id, SoundInfo* info, const void** entry) override;
    void StoreSoundDefinition(const uint8_t* data, const StreamAction& action) override;
    void StartSoundRecord(const uint8_t* data, const StreamAction& action) override;
    SoundTransform TransformFor(TimelineThread* owner) override;

private:
    StreamSound* StreamOf(const TimelineThread& thread) const;
    StreamSound* CreateStream(TimelineThread& thread);
    void Publish(StreamSound& stream, const TimelineThread& thread) const;

    std::unordered_map<const TimelineThread*, StreamSound*> streams_;
    std::vector<StreamTickView> views_;
    std::vector<const TimelineThread*> viewThreads_;
    // The timeline whose queued records are being run.
    TimelineThread* running_ = nullptr;
};

}  // namespace qvz
