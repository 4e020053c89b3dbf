// Place, modify and remove instances, deferred unloads, depth moves and the
// merge of a rebuilt child list. Removal during a walk never frees what the
// walk still holds: deferred clips wait at negative depths until
// PurgeUnloaded, and every instance released is reported to the hooks
// (InstanceGone) before its memory goes, so what other parts keep of it
// can be cleared.
#include "core/display_list.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/movie_root.h"
#include "core/stage_hooks.h"
#include "core/timeline_thread.h"
#include "geom/owned_text.h"

namespace qvz {

namespace {

// Kinds whose instance carries state of its own (a timeline, a button
// state, field text, a level): only a character of the same kind replaces
// them in a modify record.
bool KeepsOwnKind(const CharacterEntry* entry) {
    switch (entry->kind) {
        case KIND_CLIP:
        case KIND_BUTTON:
        case KIND_EDIT_TEXT:
        case KIND_LOADED_MOVIE:
        case KIND_LEVEL_ROOT:
            return true;
        default:
            return false;
    }
}

// A node counts as inside its own subtree, and a null node is inside none.
bool IsInSubtree(const DisplayObject* node, const DisplayObject* top) {
    for (; node; node = node->parent)
        if (node == top) return true;
    return false;
}

// Entries are compared by address, starting with the parent itself, so a clip placed directly on
// its own timeline is found at the first step.
bool ShownAbove(const DisplayObject* parent, const CharacterEntry* character) {
    for (; parent; parent = parent->parent)
        if (parent->character == character) return true;
    return false;
}

}  // namespace

DisplayList::DisplayList() {
    root.displayList = this;
}

DisplayList::~DisplayList() {
    // While this is set, RemoveInstance releases at once and dispatches no unload events.
    purging = true;
    if (savedChildren) {
        // A rebuild that never ended: its old children are released too.
        DisplayObject* saved = savedChildren;
        savedChildren = nullptr;
        while (saved) {
            DisplayObject* next = saved->nextSibling;
            // The links are cleared before Release because its Unlink writes through them, and the
            // previous sibling has already been freed by then.
            saved->nextSibling = saved->previousSibling = nullptr;
            TearDown(saved);
            Release(saved);
            saved = next;
        }
    }
    // The root is a member of this struct, so only what hangs below it is released.
    TearDown(&root);
    // Releasing the instances has already unregistered the threads they owned. What is left
    // belongs to someone else, such as a level's movie, and is detached so that it keeps no
    // pointer into this list.
    while (threads) {
        TimelineThread* thread = threads;
        threads = thread->nextThread;
        thread->nextThread = thread->previousThread = nullptr;
        thread->registered = false;
        thread->displayList = nullptr;
        thread->instance = nullptr;
    }
}

StageHooks& DisplayList::Hooks() const {
    return hooks ? *hooks : InertStageHooks();
}

DisplayObject* DisplayList::ChildAtOrAfter(const DisplayObject* parent, int32_t depth) {
    // The last child is the deepest, so a depth beyond it is answered without a walk. With
    // children at 1, 3 and 7, asking for 4 gives the child at 7 and asking for 8 gives null.
    if (!parent || !parent->lastChild || parent->lastChild->depth < depth) return nullptr;
    DisplayObject* child = parent->firstChild;
    while (child && child->depth < depth) child = child->nextSibling;
    return child;
}

// Inserts in front of `before`, or at the end when that is null. Depth is not checked here: the
// caller must pick a position that keeps the siblings in ascending order.
void DisplayList::Link(DisplayObject* parent, DisplayObject* before, DisplayObject* child) {
    child->parent = parent;
    child->nextSibling = before;
    // Must be read from `before` ahead of the last step, which overwrites that same link.
    child->previousSibling = before ? before->previousSibling : parent->lastChild;
    if (child->previousSibling)
        child->previousSibling->nextSibling = child;
    else
        parent->firstChild = child;
    if (before)
        before->previousSibling = child;
    else
        parent->lastChild = child;
}

void DisplayList::LinkInOrder(DisplayObject* parent, DisplayObject* child) {
    Link(parent, ChildAtOrAfter(parent, child->depth), child);
}

// Safe for an instance that is in no list (a saved child during a rebuild).
void DisplayList::Unlink(DisplayObject* child) {
    // The parent's end pointers change only if they point at this child, so the new list of a
    // parent under rebuild is left alone. The child's own parent pointer stays set.
    DisplayObject* parent = child->parent;
    if (child->previousSibling)
        child->previousSibling->nextSibling = child->nextSibling;
    else if (parent && parent->firstChild == child)
        parent->firstChild = child->nextSibling;
    if (child->nextSibling)
        child->nextSibling->previousSibling = child->previousSibling;
    else if (parent && parent->lastChild == child)
        parent->lastChild = child->previousSibling;
    child->nextSibling = child->previousSibling = nullptr;
}

void DisplayList::Invalidate(DisplayObject* instance) {
    if (instance->drawn) Hooks().InvalidateRect(instance->drawnBounds);
}

// False means the name could not be stored, and Place then gives up the placement. Without a name
// in the request, only clips and buttons get an automatic one.
bool DisplayList::NameInstance(DisplayObject* instance, const PlaceRequest& request) {
    if ((request.flags & PLACE_NAME) && request.name) {
        return instance->name.Assign(request.name);
    }
    if (!instance->ShowsKind(KIND_CLIP) && !instance->ShowsKind(KIND_BUTTON)) return true;
    // The prefix's size already includes the terminator, which gives 5 + 12 = 17 bytes; "item"
    // with a ten-digit counter needs 15.
    char automatic[sizeof AUTO_NAME_PREFIX + 12];
    // The counter rises before use, so the first name is item1. Placements that bring their own
    // name do not advance it.
    std::snprintf(automatic, sizeof automatic, "%s%u", AUTO_NAME_PREFIX, ++nameCounter);
    return instance->name.Assign(automatic);
}

// Null means nothing was placed. A returned instance may still lack a timeline of its own, when
// starting one failed, so a caller that depends on the timeline has to check for it.
DisplayObject* DisplayList::Place(DisplayObject* parent, const PlaceRequest& request) {
    // A parent at nesting 40 is refused, which makes 40 the deepest level an instance can reach.
    if (!parent || !request.character || parent->nesting >= MAX_INSTANCE_NESTING) return nullptr;
    void* block = PoolAlloc(instancePool);
    if (!block) return nullptr;
    auto* instance = new (block) DisplayObject;
    instance->displayList = this;
    instance->parent = parent;
    instance->character = request.character;
    instance->depth = request.depth;
    instance->ratio = request.ratio;
    instance->matrix = request.matrix;
    instance->colorTransform = request.colorTransform;
    instance->scriptControlled = request.scriptControlled;
    instance->clipDepth = (request.flags & PLACE_CLIP_DEPTH) ? request.clipDepth : 0;
    // Until it gets its own timeline, an instance borrows its parent's thread with ownsThread
    // false. Direct children of the root borrow none.
    instance->thread = parent == &root ? nullptr : parent->thread;
    instance->nesting = parent->nesting + 1;
    // Naming comes before linking, so a failure has only the object itself to undo. It lives in
    // pool memory, hence the explicit destructor call.
    if (!NameInstance(instance, request)) {
        instance->~DisplayObject();
        PoolFree(instancePool, instance);
        return nullptr;
    }
    LinkInOrder(parent, instance);
    instance->dirty = 1;

    // A character already playing its first frame further up contains
    // itself: it is placed but does not play.
    bool mayPlay = instance->nesting <= MAX_PLACE_NESTING && placeNesting_ < MAX_PLACE_NESTING;
    // placing_ is a stack of the characters whose placement is running right now; the loop ends at
    // the first match. An instance at nesting 33 to 40 is placed without playing, whatever its
    // character.
    for (int i = 0; mayPlay && i < placeNesting_; i++) mayPlay = placing_[i] != request.character;
    // No authoring tool writes a timeline that holds a copy of a clip it
    // sits in; played, each copy would place more copies on its own frames,
    // so such a copy stays stopped.
    bool insideItself = request.fromTimeline && ShownAbove(parent, request.character);
    // The stack above only catches copies placed while the outer clip is still in its first frame.
    // A clip that places itself on a later frame is no longer on the stack and is caught here
    // through its ancestors.
    if (insideItself) mayPlay = false;

    switch (request.character->kind) {
        case KIND_BUTTON:
            if (!mayPlay) {
                Hooks().ButtonPlaced(*instance, false);
                return instance;
            }
            // mayPlay guarantees that placeNesting_ is below the array size, so this push stays in
            // range. Each push is popped straight after the call it surrounds.
            placing_[placeNesting_++] = request.character;
            Hooks().ButtonPlaced(*instance, true);
            placeNesting_--;
            return instance;
        case KIND_CLIP:
            // On failure the instance stays on stage, still borrowing its parent's thread.
            if (!StartTimeline(instance, request)) return instance;
            break;
        case KIND_LOADED_MOVIE:
            if (!StartLoadedMovie(instance, request)) return instance;
            break;
        case KIND_EDIT_TEXT:
            instance->editText = Hooks().CreateEditText(*instance);
            // During a rebuild the fresh field may yet give way to a saved one, so attaching waits
            // until EndRebuild has settled which instances remain.
            if (rebuildParent && IsInSubtree(instance, rebuildParent))
                editTextDuringRebuild = true;
            else
                Hooks().AttachEditText(*instance);
            return instance;
        default:
            return instance;
    }

    // Only clips and loaded movies whose timeline started get this far, so the thread here is the
    // instance's own.
    TimelineThread* thread = instance->thread;
    if (request.flags & PLACE_CLIP_ACTIONS) {
        // Handlers are registered and the load event dispatched before the first frame runs.
        thread->events.RegisterBlock(request.clipActions, request.clipActionsLength);
        thread->events.DispatchEvent(EVENT_LOAD);
    }
    Hooks().RefreshClipProperties(*thread);
    if (insideItself) thread->playing = false;
    if (mayPlay) {
        placing_[placeNesting_++] = request.character;
        // Placing this frame's content can call Place again for the children, which is why the
        // character is on the stack meanwhile.
        thread->Seek(0, false);
        placeNesting_--;
    }
    return instance;
}

// False leaves the instance untouched, with the thread it borrowed from its parent.
bool DisplayList::StartTimeline(DisplayObject* instance, const PlaceRequest& request) {
    void* memory = AllocBlock(sizeof(TimelineThread));
    if (!memory) return false;
    auto* thread = new (memory) TimelineThread;
    const CharacterEntry* clip = request.character;
    // A clip's thread works for the movie that defined the clip, whereas a loaded movie is its own
    // root.
    thread->root = clip->owner;
    thread->depth = uint16_t(instance->depth);
    thread->instance = instance;
    RegisterThread(thread);
    // The thread reads the clip's body where it lies in the definition; no copy is made.
    thread->data = clip->definition.start;
    thread->limit = clip->clip.streamLength;
    thread->frameCount = clip->clip.frameCount;
    instance->thread = thread;
    // From here on the instance must free the thread, which ReleaseThread does.
    instance->ownsThread = true;
    return true;
}

// A movie loaded into a clip's place plays as the instance's own timeline;
// a duplicate plays a new movie over the same complete buffer, or stays
// without a timeline while that buffer is still arriving.
bool DisplayList::StartLoadedMovie(DisplayObject* instance, const PlaceRequest& request) {
    MovieRoot* loaded = request.character->owner;
    if (!loaded) return false;
    MovieRoot* movie = loaded;
    // A duplicate cannot take the original's movie, since each movie has one instance. It gets its
    // own movie object over the shared bytes, with the same loader hooks.
    if (request.flags & PLACE_SHARES_MOVIE) {
        if (!loaded->IsComplete()) return false;
        movie = MovieRoot::Create(loaded->hooks);
        if (!movie) return false;
        movie->Reset();
        if (!movie->ShareBufferOf(*loaded)) {
            MovieRoot::Destroy(movie);
            return false;
        }
    } else {
        // This runs before anything is tied to the instance, so a failure needs no undoing;
        // LoadMovieInto notices it and destroys the movie.
        if (!movie->HoldBuffer()) return false;
        // Bytes that arrived before the placement stay; play starts over.
        if (movie->buffer)
            movie->Rewind();
        else
            movie->Reset();
    }
    movie->root = movie;
    movie->depth = uint16_t(instance->depth);
    movie->instance = instance;
    if (!movie->registered) RegisterThread(movie);
    instance->thread = movie;
    instance->ownsThread = true;
    return true;
}

// Null when no instance sits at exactly this depth or a script controls the one there. Name and
// clip depth are not changed by a modify.
DisplayObject* DisplayList::Modify(DisplayObject* parent, const PlaceRequest& request) {
    DisplayObject* instance = ChildAtOrAfter(parent, request.depth);
    if (!instance || instance->depth != request.depth || instance->scriptControlled) return nullptr;
    instance->dirty = 1;
    CharacterEntry* replacement = request.character;
    if ((request.flags & PLACE_CHARACTER) && replacement && instance->character) {
        // Kinds without state of their own replace each other freely; once either side has state,
        // both must be of the same kind. When the swap is refused, the rest of the record still
        // applies.
        bool sameKind = replacement->kind == instance->character->kind;
        if (sameKind || (!KeepsOwnKind(replacement) && !KeepsOwnKind(instance->character)))
            instance->character = replacement;
    }
    if (request.flags & PLACE_MATRIX) {
        instance->matrix = request.matrix;
        // For any other instance the thread is the parent's, and the parent's properties have not
        // changed.
        if (instance->ownsThread) Hooks().RefreshClipProperties(*instance->thread);
    }
    if (request.flags & PLACE_COLOR_TRANSFORM) instance->colorTransform = request.colorTransform;
    if (request.flags & PLACE_RATIO) instance->ratio = request.ratio;
    return instance;
}

void DisplayList::RemoveAtDepth(DisplayObject* parent, int32_t depth) {
    DisplayObject* instance = ChildAtOrAfter(parent, depth);
    // The lookup may return a deeper sibling, so the depth has to match exactly.
    if (instance && instance->depth == depth) RemoveInstance(instance);
}

// Called after the unload event is dispatched, because keepHandlers is the result of that. The
// flag makes a second RemoveInstance return at once and is what PurgeUnloaded looks for.
void DisplayList::MarkUnloading(TimelineThread* thread, bool keepHandlers) {
    thread->unloading = true;
    actions.CancelFor(thread, keepHandlers);
}

// A clip whose unload handlers queued actions is only parked here and goes at PurgeUnloaded;
// anything else is released before this returns. Callers must not use the instance afterwards.
void DisplayList::RemoveInstance(DisplayObject* instance) {
    if (!instance || instance == &root) return;
    if (instance->ShowsTimeline() && instance->ownsThread && !purging) {
        TimelineThread* thread = instance->thread;
        if (thread->unloading) return;
        bool handlers = TearDownWithEvents(instance);
        handlers |= thread->events.DispatchEvent(EVENT_UNLOAD);
        MarkUnloading(thread, handlers);
        if (handlers) {
            DisplayObject* parent = instance->parent;
            Unlink(instance);
            // Depth 0 becomes -1 and depth 5 becomes -6, so even depth 0 gets a distinct negative
            // value and the old depth is free for a new instance. The same formula turns it back.
            // The instance is unlinked first because the change alters its place in the order.
            instance->depth = -1 - instance->depth;
            LinkInOrder(parent, instance);
            removalsPending = true;
            return;
        }
    }
    Invalidate(instance);
    TearDown(instance);
    Release(instance);
}

// Unload events through the subtree, children first. Clips whose subtree or
// own handler queued actions stay in the list (released with `instance` at
// PurgeUnloaded); the rest are released now. True when any stayed.
bool DisplayList::TearDownWithEvents(DisplayObject* instance) {
    DisplayObject* child = instance->firstChild;
    // The list is emptied first and refilled with the children that stay. They are appended in
    // their old sequence, so the depth order holds.
    instance->firstChild = instance->lastChild = nullptr;
    bool anyKept = false;
    while (child) {
        DisplayObject* next = child->nextSibling;
        child->nextSibling = child->previousSibling = nullptr;
        bool kept = TearDownWithEvents(child);
        Invalidate(child);
        Hooks().InstanceUnloading(*child);
        if (child->ShowsKind(KIND_CLIP) && child->ownsThread) {
            if (child->thread->unloading) {
                kept = true;  // already waiting for its own unload handlers
            } else {
                // The operator does not short-circuit, so the clip gets its unload event even when
                // something below it already has to stay.
                kept |= child->thread->events.DispatchEvent(EVENT_UNLOAD);
                MarkUnloading(child->thread, kept);
            }
        }
        // An instance without a timeline is kept too if a clip below it waits, since that clip
        // hangs from it.
        if (kept) {
            Link(instance, nullptr, child);
            anyKept = true;
        } else {
            TearDown(child);
            Release(child);
        }
        child = next;
    }
    return anyKept;
}

// Releases everything below the instance, children before parents and without unload events. The
// instance itself is left for the caller.
void DisplayList::TearDown(DisplayObject* instance) {
    DisplayObject* child = instance->firstChild;
    instance->firstChild = instance->lastChild = nullptr;
    while (child) {
        DisplayObject* next = child->nextSibling;
        child->nextSibling = child->previousSibling = nullptr;
        TearDown(child);
        Invalidate(child);
        Release(child);
        child = next;
    }
}

void DisplayList::ReportGone(DisplayObject* instance) {
    Hooks().InstanceGone(*instance);
    if (rebuildParent == instance) rebuildParent = nullptr;
}

void DisplayList::ReleaseThread(DisplayObject* instance) {
    TimelineThread* thread = instance->thread;
    // An owned thread is unregistered while still whole, then destroyed. A borrowed one is left
    // alone unless it names this instance as its own; a shape's borrowed thread names the parent
    // clip and is not touched.
    if (thread && instance->ownsThread) {
        thread->instance = nullptr;
        if (thread->registered) UnregisterThread(thread);
        thread->~TimelineThread();
        FreeBlock(thread);
    } else if (thread && thread->instance == instance) {
        thread->instance = nullptr;  // a level's movie outlives its instance
    }
    instance->thread = nullptr;
    instance->ownsThread = false;
}

void DisplayList::Release(DisplayObject* instance) {
    Hooks().FreeRenderData(*instance);
    if (instance->editText) Hooks().FreeEditText(*instance);
    ReleaseThread(instance);
    // Entries made for a loaded movie or an empty clip go with their instance. Other characters
    // stay in their dictionary.
    CharacterEntry* character = instance->character;
    if (character && character->id == ID_LOADED_MOVIE && character->kind == KIND_LOADED_MOVIE)
        FreeLoadedMovieEntry(character);
    else if (character && character->id == ID_EMPTY_CLIP && character->owner)
        character->owner->dictionary.ReleasePrivateEntry(character);
    ReportGone(instance);
    Unlink(instance);
    instance->~DisplayObject();
    PoolFree(instancePool, instance);
}

// Removes the clips whose unload actions have run. Removal destroys
// timelines, so the thread list is searched afresh after each removal.
void DisplayList::PurgeUnloaded() {
    if (!removalsPending) return;
    // Without this, RemoveInstance would return early for a clip already marked as unloading, and
    // the loop below would find the same clip forever.
    purging = true;
    for (;;) {
        DisplayObject* waiting = nullptr;
        for (TimelineThread* thread = threads; thread && !waiting; thread = thread->nextThread)
            if (thread->unloading && thread->instance && thread->instance->ownsThread &&
                thread->instance->thread == thread)
                waiting = thread->instance;
        if (!waiting) break;
        RemoveInstance(waiting);
    }
    purging = false;
    removalsPending = false;
}

void DisplayList::MoveToDepth(DisplayObject* parentA, int32_t depthA, DisplayObject* parentB,
                              int32_t depthB) {
    if (!parentA || !parentB || depthA == depthB) return;
    DisplayObject* moving = ChildAtOrAfter(parentA, depthA);
    // Moving an instance below itself would close the parent chain into a loop. The same test is
    // made further down for the instance it swaps with.
    if (!moving || moving->depth != depthA || IsInSubtree(parentB, moving)) return;
    DisplayObject* other = ChildAtOrAfter(parentB, depthB);
    // An instance at exactly the target depth swaps places: moving 2 to 5 sends the one at 5 to 2.
    // If the target depth is free, only the first one moves.
    if (other && other->depth != depthB) other = nullptr;
    if (other && IsInSubtree(parentA, other)) return;
    Unlink(moving);
    moving->depth = depthB;
    if (other) {
        Unlink(other);
        other->depth = depthA;
        other->parent = parentA;
        LinkInOrder(parentA, other);
    }
    moving->parent = parentB;
    LinkInOrder(parentB, moving);
    moving->dirty = 1;
    if (other) other->dirty = 1;
}

// The old children stay chained through nextSibling while the parent starts empty. The caller then
// places the new content, and EndRebuild merges the two lists.
void DisplayList::BeginRebuild(DisplayObject* instance) {
    rebuildParent = instance;
    savedChildren = instance->firstChild;
    instance->firstChild = instance->lastChild = nullptr;
    editTextDuringRebuild = false;
}

// The saved instance takes the fresh one's place; the fresh one goes
// without unload events.
void DisplayList::ReplaceInRebuild(DisplayObject* saved, DisplayObject* fresh) {
    // The hooks are told while both instances exist, before the fresh one is released.
    Hooks().InstanceReplaced(*fresh, *saved);
    Link(fresh->parent, fresh, saved);
    bool wasPurging = purging;
    // Makes RemoveInstance skip the unload events. The earlier value is put back because a purge
    // may already be under way.
    purging = true;
    RemoveInstance(fresh);
    purging = wasPurging;
}

void DisplayList::EndRebuild() {
    DisplayObject* parent = rebuildParent;
    DisplayObject* saved = savedChildren;
    savedChildren = nullptr;
    if (!parent) return;
    // Both lists are in ascending depth, so one pass merges them and the cursor never has to go
    // back.
    DisplayObject* cursor = parent->firstChild;
    while (saved) {
        DisplayObject* old = saved;
        saved = saved->nextSibling;
        old->nextSibling = old->previousSibling = nullptr;
        old->parent = parent;
        while (cursor && cursor->depth < old->depth) cursor = cursor->nextSibling;
        if (!cursor || cursor->depth > old->depth) {
            // No fresh instance has this depth. The old one is linked in again before a possible
            // removal, because one with unload handlers stays in the list for a while.
            Link(parent, cursor, old);
            // Script instances and clips waiting for unload survive rebuilds.
            if (old->depth <= MAX_TIMELINE_DEPTH && old->depth >= 0) RemoveInstance(old);
            continue;
        }
        DisplayObject* fresh = cursor;
        bool samePlacement =
            old->matrix == fresh->matrix && old->colorTransform == fresh->colorTransform;
        bool keep;
        // With character, ratio and clip depth equal, a clip is kept even if it moved, and takes
        // the new placement below. Other kinds must match in placement too.
        if (old->character == fresh->character && old->ratio == fresh->ratio &&
            old->clipDepth == fresh->clipDepth)
            keep = samePlacement || old->ShowsKind(KIND_CLIP);
        else
            keep = old->ratio == fresh->ratio && old->ShowsTimeline() && fresh->ShowsTimeline();
        if (!keep) {
            Link(parent, cursor, old);
            RemoveInstance(old);
            continue;
        }
        // A script-controlled instance keeps its own placement, just as Modify leaves it alone.
        if (!samePlacement && !old->scriptControlled) {
            old->dirty = 1;
            old->matrix = fresh->matrix;
            old->colorTransform = fresh->colorTransform;
            if (old->ownsThread) Hooks().RefreshClipProperties(*old->thread);
        }
        ReplaceInRebuild(old, fresh);
        // The cursor pointed at the fresh instance, which is gone now. The saved one stands in its
        // position, so the walk goes on from there.
        cursor = old->nextSibling;
    }
    if (editTextDuringRebuild) AttachEditTexts(parent);
    editTextDuringRebuild = false;
    rebuildParent = nullptr;
}

// Covers the whole subtree, as the flag only says that some field was deferred and not which one.
void DisplayList::AttachEditTexts(DisplayObject* instance) {
    for (DisplayObject* child = instance->firstChild; child; child = child->nextSibling) {
        if (child->ShowsKind(KIND_EDIT_TEXT)) Hooks().AttachEditText(*child);
        AttachEditTexts(child);
    }
}

// A clip waiting for its unload actions has already left its depth: the
// instance now at that depth is the one meant.
DisplayObject* DisplayList::ReplacementTarget(DisplayObject* target) {
    if (!target || !target->parent || target == &root) return nullptr;
    if (target->depth >= 0) return target;
    // Undoes the shift made on removal: a clip waiting at -6 left depth 5. The lookup may land
    // deeper, so the match is checked again.
    DisplayObject* now = ChildAtOrAfter(target->parent, -1 - target->depth);
    return now && now->depth == -1 - target->depth ? now : nullptr;
}

// Removes `target` and places `character` where it was, with its placement,
// ratio, name and clip depth (and clip actions when asked).
DisplayObject* DisplayList::PlaceInstead(DisplayObject* target, CharacterEntry* character,
                                         bool withClipActions) {
    // Everything needed is copied out before the removal, since the target may be freed by it. If
    // the placement then fails, the target is gone all the same and null is returned.
    PlaceRequest request;
    request.character = character;
    request.depth = target->depth;
    request.matrix = target->matrix;
    request.colorTransform = target->colorTransform;
    request.ratio = target->ratio;
    request.clipDepth = target->clipDepth;
    request.scriptControlled = target->scriptControlled;
    request.flags =
        PLACE_CHARACTER | PLACE_MATRIX | PLACE_COLOR_TRANSFORM | PLACE_RATIO | PLACE_CLIP_DEPTH;
    // A borrowed thread's handlers belong to the parent clip and must not be copied to the new
    // instance.
    const ClipEventRegistration* handlers =
        target->ownsThread ? target->thread->events.head : nullptr;
    if (withClipActions && handlers) {
        request.flags |= PLACE_CLIP_ACTIONS;
        request.clipActions = handlers->blockStart;
        request.clipActionsLength = int32_t(handlers->blockEnd - handlers->blockStart);
    }
    // The request keeps only a pointer to the text, so this local has to live until Place returns.
    OwnedText name = std::move(target->name);  // handed over to the new instance's request
    if (name) {
        request.flags |= PLACE_NAME;
        request.name = name.Get();
    }
    DisplayObject* parent = target->parent;
    RemoveInstance(target);
    return Place(parent, request);
}

MovieRoot* DisplayList::LoadMovieInto(DisplayObject* target, LoaderHooks* loaderHooks) {
    // Noted before `target` is swapped for the instance now at that depth.
    bool waiting = target && target->depth < 0;
    target = ReplacementTarget(target);
    // A clip nested deeper than this would be placed but not play, so the load is refused before
    // anything is removed.
    if (!target || target->nesting > MAX_PLACE_NESTING) return nullptr;
    MovieRoot* movie = MovieRoot::Create(loaderHooks);
    CharacterEntry* entry = movie ? NewLoadedMovieEntry(movie) : nullptr;
    if (!entry) {
        MovieRoot::Destroy(movie);
        return nullptr;
    }
    // Taken before the replacement, which can release the old character's entry.
    if (target->character) entry->bounds = target->character->bounds;
    bool wasPurging = purging;
    // If the caller named a clip that is already waiting to go, the instance found in its stead is
    // replaced without unload events.
    purging = purging || waiting;
    DisplayObject* placed = PlaceInstead(target, entry, true);
    purging = wasPurging;
    // The load succeeded only if the new instance runs this very movie. If its start failed, it
    // still has its parent's thread and does not own the movie, which is therefore destroyed here.
    if (!placed || placed->thread != movie) {
        if (placed) {
            RemoveInstance(placed);  // frees the entry; the movie never started
        } else {
            FreeLoadedMovieEntry(entry);
        }
        MovieRoot::Destroy(movie);
        return nullptr;
    }
    return movie;
}

void DisplayList::UnloadMovieFrom(DisplayObject* target, bool leaveEmptyClip) {
    target = ReplacementTarget(target);
    if (!target) return;
    if (!leaveEmptyClip) {
        RemoveInstance(target);
        return;
    }
    // The empty clip's entry comes from the movie whose timeline holds the target. A target
    // directly below the root has no such timeline and is simply removed.
    TimelineThread* placer = target->parent->thread;
    MovieRoot* movie = placer ? placer->root : nullptr;
    CharacterEntry* empty =
        movie ? movie->dictionary.NewPrivateEntry(ID_EMPTY_CLIP, KIND_CLIP) : nullptr;
    if (!empty) {
        RemoveInstance(target);
        return;
    }
    // Once placed, the entry is released together with its instance; if placing failed, nothing
    // else would release it.
    if (!PlaceInstead(target, empty, false)) movie->dictionary.ReleasePrivateEntry(empty);
}

void DisplayList::SetBackground(RGBA colour, int32_t priority) {
    // Only a strictly higher priority wins. After a call with priority 1, another with 1 is
    // ignored and one with 2 is taken. The priority rises even when the colour is the same.
    if (backgroundPriority >= priority) return;
    if (colour != background) {
        background = colour;
        Hooks().InvalidateAll();
    }
    backgroundPriority = priority;
}

void DisplayList::ResetBackground() {
    // A background set with priority 2 or more survives the reset.
    if (backgroundPriority > 1) return;
    background = 0xFFFFFFFF;
    backgroundPriority = 0;
    Hooks().InvalidateAll();
}

void DisplayList::RegisterThread(TimelineThread* thread) {
    if (thread->registered) return;
    thread->displayList = this;
    thread->previousThread = nullptr;
    thread->nextThread = threads;
    if (threads) threads->previousThread = thread;
    threads = thread;
    thread->registered = true;
}

void DisplayList::UnregisterThread(TimelineThread* thread) {
    // A thread registered with another display list is left alone, as its links belong to that
    // list.
    if (!thread->registered || thread->displayList != this) return;
    if (thread->previousThread)
        thread->previousThread->nextThread = thread->nextThread;
    else
        threads = thread->nextThread;
    if (thread->nextThread) thread->nextThread->previousThread = thread->previousThread;
    thread->nextThread = thread->previousThread = nullptr;
    thread->registered = false;
    // Queued actions refer to the thread, which ReleaseThread destroys right after this call.
    actions.CancelFor(thread, false);
    Hooks().ThreadUnregistered(*thread);
}

}  // namespace qvz
