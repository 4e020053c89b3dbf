// The play state of one timeline over its record stream. A timeline is a
// TagReader: its cursor walks the records between startPosition and limit,
// and a step applies one record. Invariant: currentFrame counts the
// frame-end records passed since startPosition, minus one.
#pragma once

#include <cstdint>

#include "core/clip_events.h"
#include "format/tag_reader.h"

namespace qvz {

struct ClipState;
struct DisplayList;
struct DisplayObject;
struct MovieRoot;
class StageHooks;

// Results of a step or a seek besides a negative load status.
constexpr int STEP_DONE = 0;
constexpr int STEP_NEED_DATA = 1;
constexpr int STEP_AT_END = 2;
constexpr int STEP_NO_INSTANCE = -2;

struct TimelineThread : TagReader {
    MovieRoot* root = nullptr;
    TimelineThread* nextThread = nullptr;
    TimelineThread* previousThread = nullptr;
    int32_t startPosition = 0;
    int32_t limit = 0;
    bool atEnd = false;
    int32_t currentFrame = -1;
    bool seeking = false;
    bool streamResync = true;
    bool streamWait = false;
    bool playing = true;
    bool looping = true;
    int32_t frameCount = 0;
    int32_t loadStatus = 0;
    uint16_t depth = 0;
    int32_t labelPosition = 0;
    DisplayList* displayList = nullptr;
    DisplayObject* instance = nullptr;
    ClipEventList events;
    bool unloading = false;
    bool registered = false;
    // Clip properties cached for the script engine.
    int32_t rotation = 0;
    int32_t xScale = 100;
    int32_t yScale = 100;
    // What scripts keep for the clip, owned by the clip host that runs them.
    ClipState* scriptObject = nullptr;

    TimelineThread();
    TimelineThread(const TimelineThread&) = delete;
    TimelineThread& operator=(const TimelineThread&) = delete;
    virtual ~TimelineThread();

    void Reset();
    // Back to the first record: frame -1, no label, not at the end.
    void Rewind();
    void StopStreamSound();

    int Step();
    int PlayTo(int32_t frame);
    int Seek(int32_t frame, bool rebuild);
    void Advance(int32_t frames);
    void Play(bool restartAtEnd);
    void Stop();
    void GotoFrame(int32_t frame);
    // The index of the first frame at or after `fromFrame` labelled `label`
    // within the bytes held, or -1.
    int32_t FindLabel(const char* label, int32_t fromFrame) const;
    // The label of the current frame, or null.
    const char* CurrentLabel() const;

    bool IsLibraryRoot() const;
    StageHooks& Hooks() const;

private:
    void ApplyControlRecord();
    bool EnsureLevelInstance();
    int Replay(int32_t frame);
};

}  // namespace qvz
