// The player: the level-0 movie itself and the frame tick, composed of parts
// that each own one concern: the display list (`stage`), what is shown and
// how (`display`), the decoded images (`images`), the further levels and
// libraries (`levels`) and the pointer, key, focus and drag state (`input`).
// The display list reports to the player through its hooks, the script
// engine asks through the clip host, and the window (or the headless driver)
// pulls the painting; what the player needs of them comes through PlayerHost.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/display_list.h"
#include "player/caret_blink.h"
#include "player/image_cache.h"
#include "player/player_input.h"
#include "player/player_levels.h"
#include "core/movie_root.h"
#include "core/stage_hooks.h"
#include "platform/clock.h"
#include "player/player_display.h"
#include "player/player_sound.h"

namespace qvz {

struct Player;
class PlayerClipHost;
struct FieldFocusMemory;
class TextClipboard;

// The window (or the headless driver) and the engines that plug into the
// player. Every method has an inert default.
class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // Ask for Tick(true) every periodMs until StopFrameTimer.
    virtual void StartFrameTimer(int periodMs) { (void)periodMs; }
    virtual void StopFrameTimer() {}
    // The pixels in `area` need redrawing: the view's next draw calls
    // PlayerDisplay::Render and shows them.
    virtual void Invalidate(const Rect& area) { (void)area; }
    // Starts loading an import library: `address` as the importing movie
    // wrote it, `base` that movie's own address. Without a loader the
    // library ends as failed, so its importers stop waiting.
    virtual void LoadLibrary(MovieRoot& library, const char* base, const char* address);
};

struct Player : MovieRoot, LoaderHooks, StageHooks {
    DisplayList stage;  // the display list (TimelineThread::displayList points at it)
    PlayerDisplay display{*this};
    ImageCache images;
    PlayerLevels levels{*this};
    // Seconds of frames stream sound waits for while a movie loads (the
    // sound lead property); handed to the sound before it reads ahead.
    int32_t streamBufferSeconds = DEFAULT_STREAM_BUFFER_SECONDS;
    bool scriptsEnabled = false;
    bool timerRunning = false;
    int64_t nextFrameTime = 0;
    int32_t runDepth = 0;
    bool promptOpen = false;
    // While the print dialog is open the mouse handlers ignore input.
    bool printDialogOpen = false;

    Clock* clock = nullptr;
    PlayerHost* host = nullptr;
    // Event and stream sound; null plays the movie silent.
    PlayerSound* sound = nullptr;
    // The script engine and its view of the clips; null drops every action.
    PlayerClipHost* scripts = nullptr;

    Player(Clock& playerClock, PlayerHost& playerHost);
    ~Player();

    void CloseMovie();
    // Tells the level's scripts which player runs them (a variable of its root clip).
    void MarkLevel(MovieRoot& level);

    // Runs the display list's queued actions through the script engine;
    // without one they are dropped.
    void RunQueuedActions();
    void StartTimer();
    void StopTimer();
    void Tick(bool fromTimer);

    // LoaderHooks: the level-0 movie starting to play.
    void DispatchDataEvent(MovieRoot& movie) override;
    bool IsLevelZero(const MovieRoot& movie) override { return &movie == this; }
    bool ScriptsEnabled() override { return scriptsEnabled; }
    int SeekToFirstFrame(MovieRoot& movie) override { return movie.Seek(0, true); }
    void StartMovie(MovieRoot& movie) override;
    void UpdateViewAndInvalidate(MovieRoot& movie) override;
    MovieRoot* LibraryFor(MovieRoot& importer, const char* address) override;
    MovieRoot* LibraryById(int32_t id) override;

    // StageHooks: rendering and the view, through `display`.
    void InvalidateAll() override;
    void FreeRenderData(DisplayObject& gone) override;
    void InvalidateRect(const Rect& area) override;
    void ThreadUnregistered(TimelineThread& thread) override;
    // StageHooks: bitmaps, through `images`.
    void SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length) override;
    void JpegTablesFreed(MovieRoot& movie) override;
    void BitmapFreed(CharacterEntry& entry) override;
    // StageHooks: sound, through `sound` when there is one.
    void SoundFreed(CharacterEntry& entry) override;
    void StartSoundRecord(TimelineThread& thread, TagReader& record) override;
    void StreamHeader(TimelineThread& thread, TagReader& record) override;
    void StreamChunk(TimelineThread& thread, TagReader& record) override;
    bool StreamRunning(const TimelineThread& thread) override;
    void StopStreamSound(TimelineThread& thread) override;
    void ThreadDestroyed(TimelineThread& thread) override;
    // StageHooks: the script engine's copy of a clip's transform.
    void RefreshClipProperties(TimelineThread& thread) override;
    // StageHooks: clip handlers ran; their actions run now.
    void RunQueueAfterEvent() override;

    // The pointer, keys, buttons, focus and drag.
    PlayerInput input{*this};

    // StageHooks: buttons and instances that go, for `input`.
    void ButtonPlaced(DisplayObject& button, bool showsState) override;
    void InstanceGone(DisplayObject& gone) override;
    void InstanceUnloading(DisplayObject& leaving) override;
    void InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) override;
    // StageHooks: edit text fields (player/player_fields.cpp).
    void* CreateEditText(DisplayObject& field) override;
    void AttachEditText(DisplayObject& field) override;
    void FreeEditText(DisplayObject& field) override;
    // StageHooks: the focused field's state kept over a seek, which may
    // place its instance anew (player/player_fields.cpp).
    void SeekStarting(TimelineThread& thread) override;
    void SeekFinished(TimelineThread& thread) override;
    FieldFocusMemory* fieldFocusMemory = nullptr;
    // What fields edit with: the clipboard (null: none) and the shift key.
    TextClipboard* clipboard = nullptr;
    bool shiftHeld = false;
    // Driven by the window only (BlinkFocusedCaret).
    CaretBlink caretBlink;
    // The bottom of the focused field's caret as last drawn, view pixels,
    // where the input method shows what is being composed; x INT32_MIN: none.
    Point inputMethodSpot{INT32_MIN, INT32_MIN};

private:
    std::vector<TimelineThread*> RegisteredThreads() const;
    StreamLock ChooseFrames(const std::vector<TimelineThread*>& threads, bool fromTimer, int64_t now);
    void AdvanceThreads(const StreamLock& lock);

    // Threads that left the list while the tick walks a snapshot of it.
    std::unordered_set<const TimelineThread*> leftDuringWalk_;
    bool walking_ = false;
};

}  // namespace qvz
