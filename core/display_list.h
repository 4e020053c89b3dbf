// The stage tree: every placed character is a DisplayObject in its parent's
// child list. Invariant: siblings are in ascending depth order (an instance
// placed at an occupied depth goes in front of the one there), and each
// list's lastChild is its deepest sibling, so placing at rising depths
// appends without a walk.
#pragma once

#include <cstdint>

#include "core/action_queue.h"
#include "core/character_dictionary.h"
#include "geom/owned_text.h"
#include "geom/pool.h"
#include "geom/types.h"

namespace qvz {

class LoaderHooks;
struct MovieRoot;
struct RenderObject;
class StageHooks;
struct DisplayList;
struct TimelineThread;

// Highest depth a timeline places at; script instances use the depths above.
constexpr int32_t MAX_TIMELINE_DEPTH = 16383;
// Clips placed deeper than this in the tree, placed while the same
// character is already playing its first frame further up, or placed by a
// timeline inside a copy of themselves, are placed but do not play (a clip
// that contains itself would otherwise never end, or multiply every frame).
constexpr int MAX_PLACE_NESTING = 32;
// No instance sits deeper than this: a placement below it fails, so every
// walk of the tree (bounds, drawing, hit tests, tear-down) is bounded.
// Movies loaded into clips count as clips: one loaded deeper than
// MAX_PLACE_NESTING fails as a failed load.
constexpr int MAX_INSTANCE_NESTING = MAX_PLACE_NESTING + 8;
constexpr uint32_t INSTANCES_PER_CHUNK = 32;
// Automatic instance names are this prefix and a counter from 1.
constexpr const char AUTO_NAME_PREFIX[] = "item";

enum PlaceFlag : uint32_t {
    PLACE_MODIFY = 0x01,
    PLACE_CHARACTER = 0x02,
    PLACE_MATRIX = 0x04,
    PLACE_COLOR_TRANSFORM = 0x08,
    PLACE_RATIO = 0x10,
    PLACE_NAME = 0x20,
    PLACE_CLIP_DEPTH = 0x40,
    PLACE_CLIP_ACTIONS = 0x80,
    PLACE_SHARES_MOVIE = 0x100,
};

struct DisplayObject {
    DisplayList* displayList = nullptr;
    DisplayObject* parent = nullptr;
    DisplayObject* nextSibling = nullptr;
    DisplayObject* previousSibling = nullptr;
    DisplayObject* firstChild = nullptr;
    DisplayObject* lastChild = nullptr;
    CharacterEntry* character = nullptr;
    int32_t depth = 0;
    uint32_t ratio = 0;
    OwnedText name;
    TimelineThread* thread = nullptr;
    bool ownsThread = false;
    Matrix matrix;
    ColorTransform colorTransform;
    Rect drawnBounds;
    uint8_t scriptControlled = 0;
    uint8_t buttonState = 0;
    uint8_t drawn = 0;
    uint8_t dirty = 0;
    uint8_t visible = 1;
    uint32_t clipDepth = 0;
    int32_t nesting = 0;  // ancestors below the display list's root
    // Render data built from the definition, owned by the render update.
    RenderObject* renderData = nullptr;
    OwnedText dropTarget;  // while dragged: the slash path of the clip below, or none
    void* editText = nullptr;
    // A button's hit-area bounds in its own space, for the character they
    // were taken from (null: not taken yet).
    Rect hitBounds;
    const CharacterEntry* hitBoundsOf = nullptr;

    bool ShowsKind(uint8_t kind) const { return character && character->kind == kind; }
    bool ShowsTimeline() const { return ShowsKind(KIND_CLIP) || ShowsKind(KIND_LOADED_MOVIE); }
};

struct PlaceRequest {
    Matrix matrix;
    ColorTransform colorTransform;
    uint32_t flags = 0;
    CharacterEntry* character = nullptr;
    int32_t depth = 0;
    uint32_t ratio = 0;
    uint32_t clipDepth = 0;
    uint8_t scriptControlled = 0;
    bool fromTimeline = false;  // placed by a timeline's place record, not by a script
    const char* name = nullptr;
    // The clip-actions block inside the movie buffer.
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
};

struct DisplayList {
    DisplayObject root;
    ChunkPool instancePool{sizeof(DisplayObject), INSTANCES_PER_CHUNK, false};
    // Every live timeline, newest first; doubly linked so that a thread
    // leaves in constant time however many clips are on stage.
    TimelineThread* threads = nullptr;
    uint32_t nameCounter = 0;
    RGBA background = 0xFFFFFFFF;
    int32_t backgroundPriority = 0;
    bool removalsPending = false;
    bool purging = false;
    DisplayObject* rebuildParent = nullptr;
    DisplayObject* savedChildren = nullptr;
    bool editTextDuringRebuild = false;
    bool deviceTextPresent = false;
    ActionQueue actions;
    StageHooks* hooks = nullptr;

    DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    ~DisplayList();

    DisplayObject* Place(DisplayObject* parent, const PlaceRequest& request);
    DisplayObject* Modify(DisplayObject* parent, const PlaceRequest& request);
    void RemoveAtDepth(DisplayObject* parent, int32_t depth);
    void RemoveInstance(DisplayObject* instance);
    void PurgeUnloaded();
    void MoveToDepth(DisplayObject* parentA, int32_t depthA, DisplayObject* parentB,
                     int32_t depthB);
    void BeginRebuild(DisplayObject* instance);
    void EndRebuild();
    // Replaces a clip by a new movie placed the same way; the caller feeds
    // the returned movie (owned by its instance), or gets null.
    MovieRoot* LoadMovieInto(DisplayObject* target, LoaderHooks* loaderHooks);
    // Removes a clip, or with leaveEmptyClip puts an empty clip in its place.
    void UnloadMovieFrom(DisplayObject* target, bool leaveEmptyClip);
    void SetBackground(RGBA colour, int32_t priority);
    void ResetBackground();
    void RegisterThread(TimelineThread* thread);
    void UnregisterThread(TimelineThread* thread);

    // The first child of `parent` whose depth is >= `depth`, or null.
    static DisplayObject* ChildAtOrAfter(const DisplayObject* parent, int32_t depth);
    StageHooks& Hooks() const;

private:
    void Link(DisplayObject* parent, DisplayObject* before, DisplayObject* child);
    void LinkInOrder(DisplayObject* parent, DisplayObject* child);
    void Unlink(DisplayObject* child);
    bool NameInstance(DisplayObject* instance, const PlaceRequest& request);
    bool StartTimeline(DisplayObject* instance, const PlaceRequest& request);
    bool StartLoadedMovie(DisplayObject* instance, const PlaceRequest& request);
    bool TearDownWithEvents(DisplayObject* instance);
    void TearDown(DisplayObject* instance);
    void Release(DisplayObject* instance);
    void ReleaseThread(DisplayObject* instance);
    void ReportGone(DisplayObject* instance);
    void MarkUnloading(TimelineThread* thread, bool keepHandlers);
    void Invalidate(DisplayObject* instance);
    void ReplaceInRebuild(DisplayObject* saved, DisplayObject* fresh);
    void AttachEditTexts(DisplayObject* instance);
    DisplayObject* PlaceInstead(DisplayObject* target, CharacterEntry* character,
                                bool withClipActions);
    DisplayObject* ReplacementTarget(DisplayObject* target);

    const CharacterEntry* placing_[MAX_PLACE_NESTING] = {};
    int placeNesting_ = 0;
};

}  // namespace qvz
