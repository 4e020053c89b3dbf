// Stream heads, the look-ahead producer, block offsets and the stream's
// played position.
#include "sound/stream_sound.h"

#include "format/record_codes.h"
#include "format/tag_reader.h"
#include "sound/sound_mixer.h"

namespace qvz {

// The counters run on without being reduced and only the index is taken modulo CAPACITY. Their
// unsigned difference is the number of queued entries even after a wrap, and because 64 divides
// 2^32 the slot order continues unbroken across it.
bool StreamActionQueue::Push(const StreamAction& action) {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= CAPACITY) return false;
    entries_[tail % CAPACITY] = action;
    // The release store comes after the entry is written, so a consumer that sees the new tail
    // also sees the whole entry.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool StreamActionQueue::Pop(StreamAction* action) {
    uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    *action = entries_[head % CAPACITY];
    // Head moves only after the copy is taken, because from then on Push may overwrite the slot.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

// Drops the queued entries by moving head up to tail. It writes head as Pop does, so it must not
// run at the same time as Pop.
void StreamActionQueue::Clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

// The fields are read in record order, and the start delay is present only when the format just
// read is MP3. Resetting streamInfo first keeps a delay from an earlier head from surviving into
// this one.
void ReadStreamHeader(StreamSound& stream, TagReader& body) {
    stream.playbackFormat = body.ReadU8();
    stream.streamInfo = SoundInfo();
    stream.streamInfo.format = body.ReadU8();
    stream.streamInfo.sampleCount = body.ReadU16();
    if (Compression(stream.streamInfo.format) == SOUND_MP3) stream.streamInfo.startDelay = int32_t(body.ReadU16());
}

bool StartStream(StreamSound& stream, SoundMixer& mixer, int32_t currentFrame, int32_t blockRecordStart,
                 bool playing) {
    if (!playing || stream.streamChannel) return false;
    if (Compression(stream.streamInfo.format) > SOUND_RAW_LE) return false;
    // No samples per frame: nothing to pace by, and a producer that never
    // yields frames; the timeline plays at its own rate instead.
    if (stream.streamInfo.sampleCount == 0) return false;
    SoundChannel* channel = NewSoundChannel();
    if (!channel) return false;
    channel->info = stream.streamInfo;
    // Seeds the played count so that StreamFrame reports the timeline's own frame from the start:
    // frame 10 at 1000 samples per frame begins at 10000.
    int64_t played = currentFrame > 0 ? int64_t(currentFrame) * stream.streamInfo.sampleCount : 0;
    channel->framesPlayed.store(played);
    channel->producer = &ProduceStreamBlock;
    channel->producerArgument = &stream;
    channel->owner = stream.timeline;
    channel->startedBy = stream.timeline;
    // The stream's state, including streamChannel, has to be complete before StartChannel, since
    // the producer may then run on the mixer's thread and returns 0 at once while streamChannel is
    // null.
    stream.streamEnded.store(false);
    stream.streamFrame.store(currentFrame);
    stream.streamReadPosition = blockRecordStart;
    stream.streamChannel = channel;
    if (!mixer.StartChannel(channel)) {
        stream.streamChannel = nullptr;
        ReleaseChannel(channel);
        return false;
    }
    return true;
}

namespace {

// Applies an MP3 block's offset once after a resync. With 1152 frames and an offset of 200,
// framesLeft becomes 952 and 200 frames are decoded without an output buffer. With an offset of
// -100, framesLeft grows to 1252 and seekPending stays set, so the next block with frames applies
// its offset too. An empty block leaves a pending seek for a later one.
void ApplyBlockOffset(StreamSound& stream, SoundChannel* c) {
    int32_t f = c->framesLeft;
    int32_t o = c->startDelay;
    if (stream.streamResync.exchange(false)) {
        if (f > 0 || o < 0) stream.seekPending = true;
        else return;
    }
    if (stream.seekPending && f > 0) {
        stream.seekPending = false;
        c->framesLeft = int32_t(int64_t(c->framesLeft) - o);
        if (o > 0 && c->decoder) c->decoder->Decode(nullptr, o);
    }
    if (o < 0) stream.seekPending = true;
}

void OpenBlock(StreamSound& stream, SoundChannel* c, const TagReader& reader) {
    bool mp3 = Compression(c->info.format) == SOUND_MP3;
    // Reading from a copy leaves the caller's reader where it was.
    TagReader body = reader;
    if (mp3) {
        c->framesLeft = int32_t(body.ReadU16());
        // The offset is signed, so the cast turns 0xFFFF into -1.
        c->startDelay = int16_t(uint16_t(body.ReadU16()));
        c->delayPending = true;
    } else {
        // Other formats carry no count of their own; a block is taken to last one frame's worth of
        // samples.
        c->framesLeft = int32_t(c->info.sampleCount);
    }
    // A block shorter than its own fields holds no data.
    c->info.data = stream.data + body.position;
    c->info.dataLength = body.BytesLeft();
    if (!c->decoder) return;
    // The header's start delay applies once, not to every block.
    SoundInfo opening = c->info;
    opening.startDelay = 0;
    if (mp3) {
        // The flag is only loaded here because ApplyBlockOffset must still find it set; that call
        // clears it. The other branch has no such step and clears it itself.
        c->decoder->Open(opening, stream.streamResync.load());
        ApplyBlockOffset(stream, c);
    } else {
        c->decoder->Open(opening, stream.streamResync.exchange(false));
    }
}

}  // namespace

int ProduceStreamBlock(void* argument) {
    StreamSound& stream = *static_cast<StreamSound*>(argument);
    SoundChannel* c = stream.streamChannel;
    if (!c || stream.streamEnded.load()) return 0;
    if (stream.streamWaiting.load()) {
        int32_t interval = stream.frameInterval.load();
        // The number of frames that must be loaded beyond the stream's frame before a waiting
        // stream resumes. Five seconds at 83 ms is 60 frames, so a stream at frame 10 waits for
        // frame 70.
        int64_t ahead = int64_t(stream.bufferSeconds.load()) * 1000 / (interval > 0 ? interval : 100);
        if (stream.lastFrameLoaded.load(std::memory_order_acquire) < stream.streamFrame.load() + ahead) return 0;
        stream.streamWaiting.store(false);
    }
    TagReader reader;
    reader.data = stream.data;
    reader.position = stream.streamReadPosition;
    const int32_t limit = stream.limit.load(std::memory_order_acquire);
    // One call reads at most one frame; the records of a frame are bounded
    // by the bytes held, each header moving strictly forward.
    for (;;) {
        int32_t code = reader.ReadRecordHeader(limit);
        if (code < 0) {
            // The read position is not moved, so the next call retries the same header once the
            // wait above is satisfied.
            stream.streamWaiting.store(true);
            return stream.allBytesHeld.load(std::memory_order_acquire) ? 1 : 0;
        }
        StreamAction action{code, reader.position, reader.recordEnd};
        switch (code) {
            case TAG_TIMELINE_END:
                stream.streamReadPosition = reader.recordEnd;
                stream.streamEnded.store(true);
                return 1;
            case TAG_FRAME_END:
                stream.streamReadPosition = reader.recordEnd;
                stream.streamFrame.fetch_add(1);
                return 1;
            case TAG_SOUND_DATA:
            case TAG_PLAY_SOUND:
                // A full queue stalls the stream at this record until the
                // player's thread has caught up.
                if (!stream.actions.Push(action)) return 0;
                break;
            case TAG_STREAM_CHUNK:
                OpenBlock(stream, c, reader);
                break;
            default:
                break;
        }
        // Saved after each finished record, so a later early return resumes behind it and neither
        // opens a block nor queues an action twice.
        stream.streamReadPosition = reader.recordEnd;
        reader.position = reader.recordEnd;
    }
}

// Estimates the position between buffer completions by adding the time since the last one, at 44
// units per millisecond scaled to the channel's rate and capped at 63 ms. The mask keeps elapsed
// correct when the 31-bit clock wraps.
int32_t StreamFrame(const SoundChannel* channel, const SoundMixer& mixer) {
    if (!channel || !channel->mixer) return 0;
    int32_t elapsed = int32_t(uint32_t(mixer.Now() - channel->lastCompletionTime.load()) & 0x7FFFFFFF);
    int64_t t = elapsed < 63 ? elapsed : 63;
    int64_t extra = channel->stalled.load() ? 0 : (t * 44) >> RateShift(channel->info.format);
    int64_t perFrame = channel->info.sampleCount > 0 ? channel->info.sampleCount : 1;
    // Adding half a frame rounds to the nearest: at 1000 samples per frame, 1600 samples give
    // frame 2 and 1400 give frame 1.
    return int32_t((channel->framesPlayed.load() + extra + perFrame / 2) / perFrame);
}

bool StreamIsPlaying(const SoundChannel* channel) {
    return channel && channel->mixer && !channel->stopped.load() && !channel->stalled.load();
}

void StopStreamSound(StreamSound& stream, SoundMixer& mixer, bool isRootTimeline) {
    if (SoundChannel* c = stream.streamChannel) {
        // The flag is set before the purge so that the purge can see it, and the stream's own
        // reference is released last, which keeps the channel valid throughout.
        c->stopped.store(true);
        mixer.PurgeChannels();
        stream.streamChannel = nullptr;
        ReleaseChannel(c);
    }
    // StartStream does not touch this flag, so a root stream started next first waits for its
    // look-ahead to load, while other timelines start without that wait.
    stream.streamWaiting.store(isRootTimeline);
}

void RunStreamActions(StreamSound& stream, StreamActionHandler& handler) {
    StreamAction action;
    // Records run in the order they were passed, so a definition is stored before a later start
    // that needs it.
    while (stream.actions.Pop(&action)) {
        if (action.code == TAG_SOUND_DATA) handler.StoreSoundDefinition(stream.data, action);
        else handler.StartSoundRecord(stream.data, action);
    }
}

}  // namespace qvz
