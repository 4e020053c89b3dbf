// The player: the level-0 movie itself, plus the display list, the view
// mapping and dirty list, the off-screen bitmap and the rasterizer, the other
// levels, the quality settings and the frame tick. What it needs from the
// window, the interpreter and the sound mixer comes through PlayerHost.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/display_list.h"
#include "player/field_input.h"
#include "core/movie_root.h"
#include "core/stage_hooks.h"
#include "core/view_mapping.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "render/bitmap_image.h"
#include "render/device_bitmap.h"
#include "render/jpeg_decoder.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"
#include "player/render_update.h"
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
    // The pixels in `area` of the device bitmap changed and can be shown.
    virtual void Paint(const Rect& area) { (void)area; }
    // Runs the queued actions through the player's script engine; without
    // one they are dropped.
    virtual void RunActions(Player& player, bool nested);
    // Starts loading an import library: `address` as the importing movie
    // wrote it, `base` that movie's own address. Without a loader the
    // library ends as failed, so its importers stop waiting.
    virtual void LoadLibrary(MovieRoot& library, const char* base, const char* address);
};

constexpr int QUALITY_LOW = 0;
constexpr int QUALITY_MEDIUM = 1;
constexpr int QUALITY_HIGH = 2;
// The largest bitmap side the player makes, whatever a movie or a caller asks.
constexpr int32_t MAX_VIEW_PIXELS = 8192;

// One further level of the player (a movie at depth = level number), or one
// import library with the key it is known by.
struct LevelLink {
    MovieRoot* movie = nullptr;
    LevelLink* next = nullptr;
    char* libraryKey = nullptr;
};

struct Player : MovieRoot, LoaderHooks, StageHooks, BitmapResolver {
    DisplayList stage;  // the display list (TimelineThread::displayList points at it)
    ViewMapping view;
    DirtyList dirty;
    DeviceBitmap deviceBitmap;
    Rasterizer rasterizer;
    RenderPools renderPools;

    LevelLink* levels = nullptr;
    LevelLink* libraries = nullptr;
    int32_t nextLibraryId = 0;
    int quality = QUALITY_HIGH;
    bool autoQuality = false;
    bool bestQuality = false;
    // Seconds of frames stream sound waits for while a movie loads (the
    // sound lead property); handed to the sound before it reads ahead.
    int32_t streamBufferSeconds = DEFAULT_STREAM_BUFFER_SECONDS;
    int32_t slowTicks = 0;
    int32_t fastTicks = 0;
    int32_t countedTicks = 0;
    int32_t ticksSinceSwitch = 1000;
    bool scriptsEnabled = false;
    bool timerRunning = false;
    int64_t nextFrameTime = 0;
    int32_t runDepth = 0;
    bool promptOpen = false;
    int scaleMode = 0;
    Rect zoomRect;
    Rect clientRect{0, 0, 0, 0};  // the view's client area in pixels
    Rect paintArea;               // pixels redrawn and not yet shown

    Clock* clock = nullptr;
    PlayerHost* host = nullptr;
    // Event and stream sound; null plays the movie silent.
    PlayerSound* sound = nullptr;
    // The script engine and its view of the clips; null drops every action.
    PlayerClipHost* scripts = nullptr;

    Player(Clock& playerClock, PlayerHost& playerHost);
    ~Player();

    // The view's size in pixels; makes the device bitmap of that size.
    bool SetViewSize(int32_t width, int32_t height);

    MovieRoot* FindLevel(int32_t level);
    MovieRoot* GetLevel(int32_t level, bool keepMovie);
    void RemoveLevel(int32_t level);
    void FreeAllLevels();
    void CloseMovie();
    MovieRoot* CreateLibrary(int32_t id);
    // Tells the level's scripts which player runs them (a variable of its root clip).
    void MarkLevel(MovieRoot& level);

    void StartTimer();
    void StopTimer();
    void Tick(bool fromTimer);
    void UpdateView(int how);
    void Zoom(Fixed factor, const Point* point);
    void ZoomTo(int32_t width, int32_t height, int32_t centreX, int32_t centreY);
    void ShowAll();
    void ShowActualSize();
    void InvalidateAll() override;
    // Renders the dirty area into the device bitmap and hands it to the host.
    void PaintNow();
    // The topmost visible instance whose shape holds the point (view pixels).
    DisplayObject* InstanceAt(Point pixels);

    RenderContext Context();

    // LoaderHooks: the level-0 movie starting to play.
    void DispatchDataEvent(MovieRoot& movie) override;
    bool IsLevelZero(const MovieRoot& movie) override { return &movie == this; }
    bool ScriptsEnabled() override { return scriptsEnabled; }
    int SeekToFirstFrame(MovieRoot& movie) override { return movie.Seek(0, true); }
    void StartMovie(MovieRoot& movie) override;
    void UpdateViewAndInvalidate(MovieRoot& movie) override;
    MovieRoot* LibraryFor(MovieRoot& importer, const char* address) override;
    MovieRoot* LibraryById(int32_t id) override;

    // StageHooks: rendering and the view.
    void FreeRenderData(DisplayObject& gone) override;
    void InvalidateRect(const Rect& area) override;
    void ThreadUnregistered(TimelineThread& thread) override;
    // Bitmaps: decoded on first use, kept until their entry is freed.
    BitmapImage* ImageFor(MovieRoot& movie, uint32_t id) override;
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

    // ---- Input: buttons, mouse, keys, dragging, panning and keyboard focus
    // (player/player_input.cpp, player/player_focus.cpp). Positions are view pixels.
    Point mousePosition;
    int32_t mouseButtonState = -1;  // -1 not over the view, 0 up, 1 down
    int cursorHint = 0;             // 0, or 1 over a link and 2 over a field
    bool cursorHidden = false;
    bool contextMenuUp = false;
    bool panning = false;
    Point panPoint;
    Point dragPoint;  // the mouse point of the drag's last move
    CursorTarget* cursor = nullptr;
    // Edit text fields as focus and key targets; null: buttons only.
    FieldInput* fields = nullptr;
    // What fields edit with: the clipboard (null: none) and the shift key.
    TextClipboard* clipboard = nullptr;
    bool shiftHeld = false;
    // The bottom of the focused field's caret as last drawn, view pixels,
    // where the input method shows what is being composed; x INT32_MIN: none.
    Point inputMethodSpot{INT32_MIN, INT32_MIN};
    Rect focusBounds;      // of stage.keyboardFocus, device sub-pixels
    Rect lastFocusBounds;  // of stage.lastFocus
    uint32_t keyFlags = 0;
    int32_t lastKeyCode = 0;
    int32_t lastKeyCharacter = 0;

    void MouseMove(Point pixels, bool pressed);
    void MouseDown(Point pixels);
    void MouseUp(Point pixels);
    void MouseGone(bool wasOver);
    bool TrackAt(Point pixels, bool pressed, bool paintNow);
    // Key numbers 1..19 or character codes; modifiers bit 0 Shift, bit 1 Control.
    bool KeyPressed(uint32_t key, uint32_t modifiers);
    // A key went down or up: the code and character scripts read, and the
    // clip key events.
    void KeyDown(int32_t code, int32_t character);
    void KeyUp(int32_t code, int32_t character);
    void UpdateCursor();
    // The topmost visible button whose hit area holds the point, or null.
    DisplayObject* ButtonAt(Point pixels);
    // Follows the script's drag state: starts, moves or ends the drag.
    void MoveDrag();
    void EndDrag();

    bool HandleFocusKey(uint32_t key, uint32_t modifiers);
    void SetFocus(DisplayObject* target);
    void FocusNext(bool backwards);
    void FocusDirection(int direction);
    void PressFocused();
    // A script hid `top`: the keyboard focus and the text focus inside it go.
    void FocusHidden(DisplayObject& top);
    // StageHooks: a new button shows its first state.
    void ButtonPlaced(DisplayObject& button, bool tracked) override;
    // StageHooks: edit text fields (player/player_fields.cpp).
    void* CreateEditText(DisplayObject& field) override;
    void AttachEditText(DisplayObject& field) override;
    void FreeEditText(DisplayObject& field) override;
    // StageHooks: the focused field's state kept over a seek, which may
    // place its instance anew (player/player_fields.cpp).
    void SeekStarting(TimelineThread& thread) override;
    void SeekFinished(TimelineThread& thread) override;
    FieldFocusMemory* fieldFocusMemory = nullptr;
    // The pointer over or dragging in the focused field, and its auto-scroll
    // once a frame (player/player_field_edit.cpp). `kind`: a POINTER_ value.
    void PointerToFields(Point pixels, int32_t kind);
    void AutoScrollFocusedField();

private:
    void AfterInput(bool changed, bool paintNow);
    void Pan(Point pixels);
    DisplayObject* DragInstance() const;
    void RecomputeDropTarget(DisplayObject& dragged);

    std::vector<TimelineThread*> RegisteredThreads() const;
    StreamLock ChooseFrames(const std::vector<TimelineThread*>& threads, bool fromTimer, int64_t now);
    void AdvanceThreads(const StreamLock& lock);
    void AdjustQuality(int64_t started, int32_t frames);
    void AttachLevel(MovieRoot& movie, int32_t level);
    void FreeLibraries();

    void FreeImages();

    std::unordered_map<const CharacterEntry*, BitmapImage*> images_;
    std::unordered_map<const MovieRoot*, JpegDecoder*> jpegDecoders_;
    // Threads that left the list while the tick walks a snapshot of it.
    std::unordered_set<const TimelineThread*> leftDuringWalk_;
    bool walking_ = false;
};

}  // namespace qvz
