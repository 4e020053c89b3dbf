// The narrow interface through which timelines, the dictionary and the
// display list reach subsystems built elsewhere: the sound mixer, stream
// sound, bitmap decoding, buttons, edit text, rendering, the script engine,
// the view and the player's input state. Every method has an inert default,
// so the core runs alone.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

struct CharacterEntry;
struct DisplayObject;
struct MovieRoot;
struct TagReader;
struct TimelineThread;

class StageHooks {
public:
    virtual ~StageHooks() = default;

    // Sound mixer: definitions made known and withdrawn, event sounds
    // started from a start-sound record whose body `record` frames.
    virtual void SoundDefined(CharacterEntry& sound) { (void)sound; }
    virtual void SoundFreed(CharacterEntry& sound) { (void)sound; }
    virtual void StartSoundRecord(TimelineThread& thread, TagReader& record) {
        (void)thread, (void)record;
    }
    // Stream sound of a timeline.
    virtual void StreamHeader(TimelineThread& thread, TagReader& record) {
        (void)thread, (void)record;
    }
    virtual void StreamChunk(TimelineThread& thread, TagReader& record) {
        (void)thread, (void)record;
    }
    virtual bool StreamRunning(const TimelineThread& thread) {
        (void)thread;
        return false;
    }
    virtual void StopStreamSound(TimelineThread& thread) { (void)thread; }
    // A thread left the display list: the interpreter forgets it in its
    // active call records.
    virtual void ThreadUnregistered(TimelineThread& thread) { (void)thread; }
    // A thread is going away: its sounds and script object.
    virtual void ThreadDestroyed(TimelineThread& thread) { (void)thread; }

    // Bitmaps: the shared decoder tables of a movie, and a bitmap entry's
    // decoded state when the entry is freed.
    virtual void SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length) {
        (void)movie, (void)body, (void)length;
    }
    virtual void BitmapFreed(CharacterEntry& bitmap) { (void)bitmap; }
    virtual void JpegTablesFreed(MovieRoot& movie) { (void)movie; }

    // Buttons: a new button instance; with showsState it shows its first
    // state (placing its children), without it is nested too deep to play.
    virtual void ButtonPlaced(DisplayObject& button, bool showsState) {
        (void)button, (void)showsState;
    }

    // Instances others point at (the tracked button, the focus, a drag):
    // `gone` is released, its memory about to go; `leaving` is taken off
    // the stage with unload events (it may wait for its handlers in its
    // removed parent); a rebuild keeps `kept` in place of `fresh`, which
    // goes next.
    virtual void InstanceGone(DisplayObject& gone) { (void)gone; }
    virtual void InstanceUnloading(DisplayObject& leaving) { (void)leaving; }
    virtual void InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) {
        (void)fresh, (void)kept;
    }

    // Edit text: created at placement, attached to its variable, freed.
    virtual void* CreateEditText(DisplayObject& field) {
        (void)field;
        return nullptr;
    }
    virtual void AttachEditText(DisplayObject& field) { (void)field; }
    virtual void FreeEditText(DisplayObject& field) { (void)field; }

    // Rendering and the view.
    virtual void FreeRenderData(DisplayObject& instance) { (void)instance; }
    virtual void InvalidateRect(const Rect& area) { (void)area; }
    virtual void InvalidateAll() {}

    // Edit text: the focused field's state is saved around a seek, which
    // may rebuild it.
    virtual void SeekStarting(TimelineThread& thread) { (void)thread; }
    virtual void SeekFinished(TimelineThread& thread) { (void)thread; }

    // Script engine: the cached clip properties follow the instance.
    virtual void RefreshClipProperties(TimelineThread& thread) { (void)thread; }
    // Runs the main queue after an event dispatch found handlers (and the
    // tick and repaint that follow it).
    virtual void RunQueueAfterEvent() {}
};

// The shared do-nothing hooks.
StageHooks& InertStageHooks();

}  // namespace qvz
