// Event and stream sound for the player's timelines, and the stream lock
// that makes the picture follow a playing sound track.
#include "player/player_sound.h"

#include <new>

#include "core/define_records.h"
#include "core/movie_root.h"
#include "core/timeline_thread.h"
#include "geom/pool.h"

namespace qvz {

// Connects timelines to the mixer: start-sound records become event sounds, and stream records
// drive one StreamSound per timeline, kept in streams_ until that timeline or this object is
// destroyed. Each tick BeginTick publishes what a look-ahead may read, runs the records it queued
// while running_ names their timeline, and then picks the stream lock. HoldsBack answers from the
// lists BeginTick stored, so it has to be called after it. The mixer is held by reference and must
// outlive this object, whose destructor still uses it.
PlayerSound::PlayerSound(SoundMixer& soundMixer) : mixer(soundMixer) {
    // Channels keep their dictionary entry: its export name lets scripts
    // stop sounds by name.
    mixer.exportNameOf = [](const void* entry) { return static_cast<const CharacterEntry*>(entry)->exportName; };
}

PlayerSound::~PlayerSound() {
    for (auto& [thread, stream] : streams_) {
        // Stopped while the stream is still whole. It is then destroyed by hand because it was
        // built by placement new in a block from AllocBlock.
        StopStreamSound(*stream, mixer, false);
        stream->~StreamSound();
        FreeBlock(stream);
    }
}

StreamSound* PlayerSound::StreamOf(const TimelineThread& thread) const {
    auto found = streams_.find(&thread);
    return found == streams_.end() ? nullptr : found->second;
}

StreamSound* PlayerSound::CreateStream(TimelineThread& thread) {
    if (StreamSound* existing = StreamOf(thread)) return existing;
    void* memory = AllocBlock(sizeof(StreamSound));
    // Without memory no entry is made, so the header goes unread and StreamChunk ignores the
    // timeline's later chunks.
    if (!memory) return nullptr;
    auto* stream = new (memory) StreamSound();
    stream->timeline = &thread;
    streams_[&thread] = stream;
    return stream;
}

// What the look-ahead may read: a movie's held bytes, or a clip's whole body.
void PlayerSound::Publish(StreamSound& stream, const TimelineThread& thread) const {
    stream.data = thread.data;
    stream.bufferSeconds.store(bufferSeconds);
    const MovieRoot* movie = thread.root;
    // A timeline that is its own root is the movie, which may still be loading, so its progress is
    // published too. A clip counts as complete with all its frames.
    if (movie == &thread) {
        stream.Publish(thread.limit, movie->lastFrameLoaded, movie->IsComplete());
        stream.frameInterval.store(movie->frameInterval);
    } else {
        stream.Publish(thread.limit, thread.frameCount, true);
        if (movie) stream.frameInterval.store(movie->frameInterval);
    }
}

// Must run while the entry still exists, because the sound is identified by the SoundInfo inside
// it.
void PlayerSound::SoundFreed(CharacterEntry& sound) { mixer.StopSoundInfo(sound.sound); }

void PlayerSound::StartSoundRecord(TimelineThread& thread, TagReader& record) {
    StartEventSound(mixer, *this, &thread, &record, -1, 0, 0);
}

void PlayerSound::StreamHeader(TimelineThread& thread, TagReader& record) {
    if (StreamSound* stream = CreateStream(thread)) ReadStreamHeader(*stream, record);
}

void PlayerSound::StreamChunk(TimelineThread& thread, TagReader& record) {
    StreamSound* stream = StreamOf(thread);
    if (!stream) return;
    // Refreshed before the start, so that StartStream works with the data and limit held now.
    Publish(*stream, thread);
    stream->streamResync.store(thread.streamResync);
    StartStream(*stream, mixer, thread.currentFrame, thread.recordStart, thread.playing);
    (void)record;
}

bool PlayerSound::StreamRunning(const TimelineThread& thread) const {
    const StreamSound* stream = StreamOf(thread);
    // A stream that exists but holds no channel counts as not running.
    return stream && stream->streamChannel;
}

void PlayerSound::StopStream(TimelineThread& thread) {
    if (StreamSound* stream = StreamOf(thread)) StopStreamSound(*stream, mixer, thread.root == &thread);
}

void PlayerSound::StopAllSounds() {
    for (auto& [thread, stream] : streams_) StopStreamSound(*stream, mixer, thread->root == thread);
    mixer.StopAllSounds();
}

void PlayerSound::ThreadDestroyed(TimelineThread& thread) {
    auto found = streams_.find(&thread);
    if (found != streams_.end()) {
        StopStreamSound(*found->second, mixer, false);
        found->second->~StreamSound();
        FreeBlock(found->second);
        // The map is keyed by address: a leftover entry would be found by a new timeline created
        // at the same place.
        streams_.erase(found);
    }
    // A clip's sounds pass to its root movie; a movie's own sounds are left without an owner.
    TimelineThread* heir = thread.root == &thread ? nullptr : thread.root;
    mixer.ReassignOwner(&thread, heir);
}

StreamLock PlayerSound::BeginTick(const std::vector<TimelineThread*>& threads, bool fromTimer,
                                  int64_t now, int64_t nextFrameTime) {
    views_.clear();
    viewThreads_.clear();
    for (TimelineThread* thread : threads) {
        StreamSound* stream = StreamOf(*thread);
        if (stream) {
            Publish(*stream, *thread);
            // Set only around this call: the two handler methods taking a StreamAction learn their
            // timeline from it and return at once when it is null.
            running_ = thread;
            RunStreamActions(*stream, *this);
            running_ = nullptr;
        }
        // Timelines without a stream are listed too, so an index in views_, viewThreads_ and
        // `threads` means the same timeline.
        views_.push_back(StreamTickView{stream, thread->currentFrame});
        viewThreads_.push_back(thread);
    }
    mixer.RefreshTransforms(*this);
    return ChooseStreamLock(views_.data(), int32_t(views_.size()), mixer, fromTimer, now, nextFrameTime);
}

bool PlayerSound::HoldsBack(const TimelineThread* thread, const StreamLock& lock) const {
    for (size_t i = 0; i < viewThreads_.size(); i++) {
        if (viewThreads_[i] != thread) continue;
        StreamTickView view = views_[i];
        // The timeline may have moved since BeginTick, so the stored frame is replaced in a copy
        // of the view.
        view.currentFrame = thread->currentFrame;
        return qvz::HoldsBack(view, mixer, int32_t(i) == lock.lockIndex);
    }
    return false;
}

bool PlayerSound::FindSound(TimelineThread* timeline, uint16_t id, SoundInfo* info, const void** entry) {
    if (!timeline || !timeline->root) return false;
    CharacterEntry* found = timeline->root->dictionary.Find(id);
    if (!found || found->kind != KIND_SOUND) return false;
    *info = found->sound;
    // This is the same CharacterEntry pointer type that exportNameOf casts back to.
    if (entry) *entry = found;
    return true;
}

// A sound definition the look-ahead passed: stored now, so that the sound
// exists before the timeline reaches the frame that starts it.
void PlayerSound::StoreSoundDefinition(const uint8_t* data, const StreamAction& action) {
    if (!running_ || !running_->root) return;
    // A temporary timeline that spans just this record. Its root is the real movie, so the
    // definition is made for that movie, and its limit is the record's end.
    TimelineThread reader;
    reader.root = running_->root;
    reader.data = data;
    reader.position = action.bodyStart;
    reader.recordStart = action.bodyStart;
    reader.recordEnd = action.recordEnd;
    reader.recordCode = action.code;
    reader.limit = action.recordEnd;
    DefineFromRecord(reader);
}

void PlayerSound::StartSoundRecord(const uint8_t* data, const StreamAction& action) {
    if (!running_) return;
    TagReader record;
    record.Attach(data, action.recordEnd);
    // bodyStart counts from the start of `data`, not of the record.
    record.position = action.bodyStart;
    StartEventSound(mixer, *this, running_, &record, -1, 0, 0);
}

SoundTransform PlayerSound::TransformFor(TimelineThread* owner) {
    return scriptTransforms ? scriptTransforms->TransformFor(owner) : SoundTransform();
}

}  // namespace qvz
