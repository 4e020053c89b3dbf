// Stream sound: a timeline's sound track as one block record per frame,
// played on one mixer channel whose producer reads ahead through the
// timeline's records on the mixer's thread, one frame per call.
//
// The producer never touches the timeline's own reader or the dictionary:
// it reads the bytes the loader has published (limit, frames loaded, all
// held) through atomics, and queues the sound definitions and sound starts
// it passes for the player's thread, which runs them at the start of the
// next tick, before the timeline can reach their frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "format/tag_reader.h"
#include "sound/sound_channel.h"
#include "format/sound_format.h"

namespace qvz {

struct TimelineThread;
class SoundMixer;

constexpr uint32_t DEFAULT_PLAYBACK_FORMAT = 11;
constexpr int32_t DEFAULT_STREAM_BUFFER_SECONDS = 5;

// A record the producer passed that must run on the player's thread.
struct StreamAction {
    int32_t code = 0;
    int32_t bodyStart = 0;
    int32_t recordEnd = 0;
};

// Single-producer (mixer thread), single-consumer (player thread) ring.
class StreamActionQueue {
public:
    static constexpr uint32_t CAPACITY = 64;
    bool Push(const StreamAction& action);
    bool Pop(StreamAction* action);
    void Clear();

private:
    StreamAction entries_[CAPACITY];
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
};

// What the player's thread does with a queued record; `data` is the
// timeline's bytes.
class StreamActionHandler {
public:
    virtual ~StreamActionHandler() = default;
    virtual void StoreSoundDefinition(const uint8_t* data, const StreamAction& action) = 0;
    virtual void StartSoundRecord(const uint8_t* data, const StreamAction& action) = 0;
};

struct StreamSound {
    uint32_t playbackFormat = DEFAULT_PLAYBACK_FORMAT;
    // The head's format, samples per frame and start delay. The running
    // channel keeps its own copy, whose data the producer points at each
    // block, so the player's thread may read a new head meanwhile.
    SoundInfo streamInfo;
    SoundChannel* streamChannel = nullptr;  // holds one reference
    int32_t streamReadPosition = 0;
    std::atomic<int32_t> streamFrame{0};
    std::atomic<bool> streamEnded{false};
    std::atomic<bool> streamWaiting{false};
    std::atomic<bool> streamResync{true};
    bool seekPending = false;

    // Published by the timeline and its loader.
    TimelineThread* timeline = nullptr;
    const uint8_t* data = nullptr;  // the movie buffer, never reallocated
    std::atomic<int32_t> limit{0};
    std::atomic<int32_t> lastFrameLoaded{-1};
    std::atomic<bool> allBytesHeld{false};
    std::atomic<int32_t> frameInterval{83};
    std::atomic<int32_t> bufferSeconds{DEFAULT_STREAM_BUFFER_SECONDS};

    StreamActionQueue actions;

    void Publish(int32_t heldLimit, int32_t framesLoaded, bool complete) {
        limit.store(heldLimit, std::memory_order_release);
        lastFrameLoaded.store(framesLoaded, std::memory_order_release);
        allBytesHeld.store(complete, std::memory_order_release);
    }
};

// Codes 18 and 45; `body` is positioned at the record's body.
void ReadStreamHeader(StreamSound& stream, TagReader& body);

// Code 19 while playing without a stream channel. Starts nothing (and the
// timeline keeps its own rate) when not playing, when the compression has no
// decoder, or when the header gave no samples per frame.
bool StartStream(StreamSound& stream, SoundMixer& mixer, int32_t currentFrame, int32_t blockRecordStart,
                 bool playing);

// The producer of stream channels; `argument` is the StreamSound.
int ProduceStreamBlock(void* argument);

// The frame the stream has played to; 0 when not linked to a mixer.
int32_t StreamFrame(const SoundChannel* channel, const SoundMixer& mixer);

// Linked, not stopped and not stalled.
bool StreamIsPlaying(const SoundChannel* channel);

void StopStreamSound(StreamSound& stream, SoundMixer& mixer, bool isRootTimeline);

// Runs the queued records on the player's thread.
void RunStreamActions(StreamSound& stream, StreamActionHandler& handler);

}  // namespace qvz
