// Feeds arbitrary bytes, in pieces whose sizes come from the input itself,
// to the movie loader, then walks every record it holds reading fields of
// every kind, plays the movie's timelines on a display list for a number of
// ticks (events, queue drains, seeks back and purges between them), and
// feeds the same bytes to a text download.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/clip_events.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "core/stage_hooks.h"
#include "core/timeline_thread.h"
#include "fuzz/running_clock.h"

namespace {

void WalkRecords(const qvz::MovieRoot& movie) {
    if (!movie.headerParsed) return;
    qvz::TagReader reader;
    reader.data = movie.buffer;
    reader.position = movie.startPosition;
    qvz::SoundStartParams params;
    uint8_t sink[16];
    while (reader.ReadRecordHeader(movie.limit) >= 0) {
        switch (reader.recordCode % 8) {
            case 0: reader.ReadRect(); break;
            case 1: reader.ReadMatrix(); break;
            case 2: reader.ReadColorTransform(true); break;
            case 3: reader.ReadString(); break;
            case 4: reader.ReadSoundStart(&params); break;
            case 5: reader.ReadBits(reader.ReadU8() % 33); break;
            case 6: reader.ReadBytes(sink, sizeof sink); break;
            default: reader.ReadRGBA(true), reader.ReadU32(); break;
        }
        reader.position = reader.recordEnd;
    }
}

constexpr int TICKS = 40;

// Notes the timelines that leave the list while a tick walks a snapshot of
// it (another's frame removed their instance), so the walk skips them, as
// the player's does.
class WalkHooks : public qvz::StageHooks {
public:
    std::unordered_set<const qvz::TimelineThread*> left;
    void ThreadUnregistered(qvz::TimelineThread& thread) override { left.insert(&thread); }
};

void Tick(qvz::DisplayList& list, WalkHooks& hooks, qvz::MovieRoot& movie, int tick) {
    std::vector<qvz::TimelineThread*> threads;
    for (qvz::TimelineThread* t = list.threads; t; t = t->nextThread) threads.push_back(t);
    hooks.left.clear();
    for (qvz::TimelineThread* t : threads)
        if (!hooks.left.count(t)) t->Advance(1);
    hooks.left.clear();
    qvz::DispatchToAll(list, tick % 2 ? qvz::EVENT_MOUSE_MOVE : qvz::EVENT_MOUSE_DOWN, false);
    qvz::ActionEntry entry;
    while (list.actions.TakeNext(entry)) {
    }
    list.PurgeUnloaded();
    if (tick % 16 == 15) movie.GotoFrame(tick % 3);
    if (tick % 16 == 0) movie.Play(true);
}

// The bytes arrive over the first ticks, as they would from a download.
void PlayOnStage(const uint8_t* data, size_t size, size_t piece) {
    qvz::DisplayList list;
    WalkHooks hooks;
    list.hooks = &hooks;
    qvz::MovieRoot movie;
    movie.displayList = &list;
    size_t at = 0;
    for (int tick = 0; tick < TICKS; tick++) {
        if (at < size) {
            size_t length = size - at < piece ? size - at : piece;
            movie.PushBytes(data + at, length);
            at += length;
            if (at == size) movie.FinishLoad(true);
        }
        if (!movie.instance) movie.Seek(0, true);
        Tick(list, hooks, movie, tick);
    }
    movie.ResetMovie();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvz_fuzz::CapMovieMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = size_t(data[0]) + 1;
    data++, size--;

    qvz::MovieRoot movie;
    for (size_t at = 0; at < size; at += piece) {
        size_t length = size - at < piece ? size - at : piece;
        movie.PushBytes(data + at, length);
        movie.CheckFirstFrame();
    }
    WalkRecords(movie);
    movie.FinishLoad(true);
    PlayOnStage(data, size, piece * 16);

    qvz::LoadTarget target;
    target.kind = qvz::LoadTarget::Kind::LEVEL;
    qvz::MovieRoot* text = qvz::MovieRoot::CreateTextDownload(nullptr, target);
    if (!text) return 0;
    for (size_t at = 0; at < size; at += piece)
        text->PushBytes(data + at, size - at < piece ? size - at : piece);
    text->FinishLoad(size % 2 == 0);
    return 0;
}
