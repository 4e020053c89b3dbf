// Stepping, seeking and advancing a timeline. A step reads one record and
// applies it; an incomplete record leaves the position where it was, so a
// timeline of a movie still arriving waits and resumes without skipping.
// Seeks replay frames with `seeking` set, so only the target frame queues
// actions and starts sounds.
#include "core/timeline_thread.h"

#include <cstring>

#include "core/define_records.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "core/name_table.h"
#include "core/place_records.h"
#include "format/record_codes.h"
#include "core/stage_hooks.h"

namespace qvz {

// Walks the records with the inherited cursor and turns them into display list, action and sound
// calls. Advance and GotoFrame go through Seek, which plays on with PlayTo or runs Replay; both
// loop over Step, and Step hands control codes to ApplyControlRecord. Step results travel back up
// through these calls, so Advance can tell missing data from the end of the timeline. The shared
// state is `currentFrame`, raised by frame-end records, and `seeking`, which mutes actions and
// sounds. Reset clears `data`, so it must be set again before a step can read.
TimelineThread::TimelineThread() {
    events.owner = this;
    Reset();
}

TimelineThread::~TimelineThread() {
    // The sound is stopped and the hooks are told while the thread is still registered;
    // unregistering comes last.
    StopStreamSound();
    Hooks().ThreadDestroyed(*this);
    if (registered && displayList) displayList->UnregisterThread(this);
}

StageHooks& TimelineThread::Hooks() const {
    // Without a display list the inert hooks answer, so callers need no null check. The
    // constructor relies on this: its Reset stops the stream sound before any display list is set.
    return displayList ? displayList->Hooks() : InertStageHooks();
}

bool TimelineThread::IsLibraryRoot() const {
    // Testing root == this first also rules out a null root before libraryMode is read.
    return root == this && root->libraryMode;
}

void TimelineThread::Reset() {
    rotation = 0;
    xScale = yScale = 100;
    currentFrame = -1;
    labelPosition = 0;
    atEnd = false;
    seeking = false;
    limit = 0;
    position = 0;
    startPosition = 0;
    // With no data, Step answers STEP_NEED_DATA. Reset leaves root, displayList, instance and
    // depth as they were.
    data = nullptr;
    AlignBits();
    StopStreamSound();
    frameCount = 0;
    loadStatus = 0;
    playing = true;
    looping = true;
}

void TimelineThread::Rewind() {
    position = startPosition;
    AlignBits();
    // -1 means that no frame-end has been passed; the first one makes it 0. The data and limit
    // stay, so the bytes held can be replayed.
    currentFrame = -1;
    labelPosition = 0;
    atEnd = false;
}

void TimelineThread::StopStreamSound() {
    Hooks().StopStreamSound(*this);
    if (root == this) streamWait = true;
}

int TimelineThread::Step() {
    if (atEnd) return STEP_AT_END;
    if (root && !root->ImportsReady()) return STEP_NEED_DATA;
    if (!data) return STEP_NEED_DATA;
    int32_t code = ReadRecordHeader(limit);
    if (code < 0) return STEP_NEED_DATA;
    // With a zero loadStatus, the step that reads the end record still returns STEP_DONE; the next
    // call returns STEP_AT_END.
    if (code == TAG_TIMELINE_END)
        atEnd = true;
    else if (IsDefinitionCode(code))
        DefineFromRecord(*this);
    else if (!IsLibraryRoot())
        ApplyControlRecord();
    // The position comes from the record's own end, not from where its reader stopped, so unknown
    // or partly read records are passed whole.
    position = recordEnd;
    AlignBits();
    // 0 equals STEP_DONE. Another status breaks PlayTo's loop, although this record has already
    // been consumed.
    return loadStatus;
}

// Control records act on the children of this timeline's instance.
void TimelineThread::ApplyControlRecord() {
    StageHooks& hooks = Hooks();
    switch (recordCode) {
        case TAG_FRAME_END:
            currentFrame++;
            break;
        case TAG_PLACE_SIMPLE:
        case TAG_PLACE_FLAGGED: {
            PlaceRecord record;
            if (!ReadPlaceRecord(*this, recordCode, record) || !instance || !displayList) break;
            PlaceRequest& request = record.request;
            request.fromTimeline = true;
            if (request.flags & PLACE_CHARACTER) {
                // The id is looked up in the root's dictionary; an unknown id drops the record and
                // the timeline goes on.
                request.character = root ? root->dictionary.Find(record.characterId) : nullptr;
                if (!request.character) break;
            }
            if (request.flags & PLACE_MODIFY)
                displayList->Modify(instance, request);
            else
                displayList->Place(instance, request);
            break;
        }
        case TAG_REMOVE_WITH_ID:
        case TAG_REMOVE_AT_DEPTH: {
            int32_t removeDepth;
            if (ReadRemoveRecord(*this, recordCode, removeDepth) && instance && displayList)
                displayList->RemoveAtDepth(instance, removeDepth);
            break;
        }
        case TAG_BACKGROUND_COLOUR: {
            RGBA colour = ReadRGBA(false);
            // A record too short for its colour leaves the background alone.
            if (!overrun && displayList) displayList->SetBackground(colour, 1);
            break;
        }
        case TAG_FRAME_ACTIONS:
            // Frames passed on the way to a seek target queue nothing.
            if (!seeking && displayList)
                displayList->actions.Append(ActionBlock{data + position, recordEnd - position},
                                            this);
            break;
        case TAG_PLAY_SOUND:
            if (!seeking && !hooks.StreamRunning(*this)) hooks.StartSoundRecord(*this, *this);
            break;
        case TAG_STREAM_HEADER_FORM1:
        case TAG_STREAM_HEADER_FORM2:
            // Headers go through during a seek too, unlike chunks, so the hooks have seen them
            // before the target frame's chunk arrives.
            hooks.StreamHeader(*this, *this);
            break;
        case TAG_STREAM_CHUNK:
            if (!seeking && !hooks.StreamRunning(*this)) hooks.StreamChunk(*this, *this);
            break;
        case TAG_FRAME_NAME:
            // Only a label whose zero lies inside the record is kept.
            if (std::memchr(data + position, 0, size_t(recordEnd - position)))
                labelPosition = position;
            break;
        default:
            break;
    }
}

int TimelineThread::PlayTo(int32_t frame) {
    int result = STEP_DONE;
    // Going from -1 to frame 2 passes three frame-end records. A timeline already at or beyond the
    // frame takes no step and returns STEP_DONE.
    while (currentFrame < frame) {
        result = Step();
        if (result != STEP_DONE) break;
    }
    return result;
}

// A level's movie gets its instance under the display list's root the
// first time it is sought.
bool TimelineThread::EnsureLevelInstance() {
    // Once the instance exists this returns at once. Nested timelines and threads without a
    // display list have nothing to create here.
    if (instance || !displayList || root != this) return true;
    CharacterEntry* entry = root->dictionary.FindLocal(ID_LEVEL_ROOT);
    if (!entry) {
        entry = root->dictionary.Create(ID_LEVEL_ROOT);
        if (!entry) return false;
        entry->kind = KIND_LEVEL_ROOT;
    }
    PlaceRequest request;
    request.flags = PLACE_CHARACTER;
    request.character = entry;
    request.depth = depth;
    DisplayObject* placed = displayList->Place(&displayList->root, request);
    if (!placed) return false;
    // Thread and object are linked both ways before the thread is registered.
    placed->thread = this;
    instance = placed;
    displayList->RegisterThread(this);
    return true;
}

int TimelineThread::Seek(int32_t frame, bool rebuild) {
    if (loadStatus != 0) return loadStatus;
    if (root && !root->headerParsed) return STEP_NEED_DATA;
    // Reported as done without moving.
    if (IsLibraryRoot() || unloading) return STEP_DONE;
    if (!EnsureLevelInstance()) return STEP_NO_INSTANCE;
    StageHooks& hooks = Hooks();
    hooks.SeekStarting(*this);
    int result = rebuild ? Replay(frame) : PlayTo(frame);
    hooks.SeekFinished(*this);
    return result;
}

// Plays to `frame` with only that frame's actions and sounds; backward it
// starts over from the first record into a fresh child list, which the
// display list then merges with the old one.
int TimelineThread::Replay(int32_t frame) {
    bool backward = frame < currentFrame;
    // If the display list is already rebuilding, this replay runs inside that rebuild and neither
    // begins nor ends one.
    bool rebuilding = backward && displayList && instance && !displayList->rebuildParent;
    if (backward) {
        Rewind();
        if (rebuilding) displayList->BeginRebuild(instance);
    }
    seeking = true;
    streamResync = true;
    // Going from frame 9 back to 5 replays 0 to 4 muted, then 5 with actions and sounds. The
    // result can be dropped, since the second PlayTo reports its own.
    PlayTo(frame - 1);
    seeking = false;
    int result = PlayTo(frame);
    // Closes the rebuild even when the replay stopped short of its target.
    if (rebuilding) displayList->EndRebuild();
    return result;
}

void TimelineThread::Advance(int32_t frames) {
    if (unloading) return;
    // Dispatched before the test of `playing`, so a stopped clip gets the event too.
    events.DispatchEvent(EVENT_ENTER_FRAME);
    if (!playing) return;
    int32_t target = currentFrame + frames;
    // At frame 4 with 3 to advance and frame 5 the last loaded, the target is 5, not 7.
    if (root == this && target > root->lastFrameLoaded) target = root->lastFrameLoaded;
    int result = Seek(target, false);
    // Still playing, so the next advance tries again from the same position.
    if (result == STEP_NEED_DATA) return;
    if (result < 0) {
        StopStreamSound();
        playing = false;
    } else if (result == STEP_AT_END) {
        StopStreamSound();
        // Looping from frame 0 would just show the same frame again, so such a timeline stops
        // instead.
        if (looping && currentFrame != 0)
            Seek(0, true);
        else
            playing = false;
    }
}

void TimelineThread::Play(bool restartAtEnd) {
    streamResync = true;
    // With 10 frames this applies from frame 9 on. GotoFrame leaves the timeline stopped, so
    // `playing` is set after it.
    if (restartAtEnd && !looping && currentFrame >= frameCount - 1) GotoFrame(0);
    playing = true;
}

void TimelineThread::Stop() {
    playing = false;
    StopStreamSound();
}

void TimelineThread::GotoFrame(int32_t frame) {
    // Stopping comes before the seek; done after it, it would cut off a stream the target frame
    // had just started.
    Stop();
    Seek(frame > 0 ? frame : 0, true);
}

int32_t TimelineThread::FindLabel(const char* label, int32_t fromFrame) const {
    // A separate cursor keeps the play position untouched.
    TagReader scanner;
    scanner.data = data;
    scanner.position = startPosition;
    if (!data) return -1;
    int32_t frame = 0;
    while (scanner.ReadRecordHeader(limit) >= 0) {
        if (scanner.recordCode == TAG_FRAME_END) {
            frame++;
        } else if (scanner.recordCode == TAG_FRAME_NAME && frame >= fromFrame) {
            // The count of frame-ends passed is the frame's index: a label found after two of them
            // names frame 2. A name without its zero cannot match.
            const char* name = scanner.ReadString();
            if (!scanner.overrun && NamesEqual(name, label)) return frame;
        }
        scanner.position = scanner.recordEnd;
    }
    return -1;
}

const char* TimelineThread::CurrentLabel() const {
    // Position 0 means no label. The bytes can be used as a C string because ApplyControlRecord
    // keeps a position only if a zero follows within the record.
    return labelPosition > 0 && data ? reinterpret_cast<const char*>(data + labelPosition)
                                     : nullptr;
}

}  // namespace qvz
