// The display list: depth order, modify rules, removal with deferred
// unloads, the merge after a rebuild, depth moves, names, background, and
// the guards against self-containing clips and stale pointers.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace qvz::test {
namespace {

// A stage whose level instance exists, with entries made directly.
struct ListStage : Stage {
    // An empty one-frame movie is enough; the seek to frame 0 brings the level instance into
    // being, and Level() can then serve as a parent.
    ListStage() {
        Load(OneFrameMovie({}));
        movie.Seek(0, false);
    }
    // Makes the dictionary entry directly, with no definition record behind it. Nothing but the
    // kind is set, so a test that needs bounds fills them in itself.
    CharacterEntry* Define(uint32_t id, uint8_t kind) {
        CharacterEntry* entry = movie.dictionary.Create(id);
        entry->kind = kind;
        return entry;
    }
    // The ratio is stored without setting PLACE_RATIO. The rebuild cases with ratios 1 and 2 rely
    // on a new instance taking it all the same.
    DisplayObject* Put(DisplayObject* parent, CharacterEntry* entry, int32_t depth, int32_t tx = 0,
                       uint32_t ratio = 0) {
        PlaceRequest request;
        request.flags = PLACE_CHARACTER | PLACE_MATRIX;
        request.character = entry;
        request.depth = depth;
        request.matrix.tx = tx;
        request.ratio = ratio;
        return displayList.Place(parent, request);
    }
    DisplayObject* Put(CharacterEntry* entry, int32_t depth, int32_t tx = 0, uint32_t ratio = 0) {
        return Put(Level(), entry, depth, tx, ratio);
    }
    // A clip whose only handler block answers `mask`.
    DisplayObject* PutClipWithHandler(CharacterEntry* clip, int32_t depth, uint32_t mask,
                                      Bytes& block) {
        // The bytes go into the caller's variable because the request holds a bare pointer to
        // them; a local block would be gone once this function returned.
        block = ClipActions({{mask, {'h', 0}}});
        PlaceRequest request;
        request.flags = PLACE_CHARACTER | PLACE_CLIP_ACTIONS;
        request.character = clip;
        request.depth = depth;
        request.clipActions = block.data();
        request.clipActionsLength = int32_t(block.size());
        return displayList.Place(Level(), request);
    }
};

// Placing at an occupied depth does not replace: both instances stay, the newer in front.
// Insertions at 3, 9, 5 and 3 therefore read 3, 3, 5, 9.
TEST(DisplayList, PlacesInDepthOrderLaterFirstAtOneDepth) {
    ListStage s;
    CharacterEntry* shape = s.Define(1, KIND_SHAPE);
    DisplayObject* first = s.Put(shape, 3);
    s.Put(shape, 9);
    s.Put(shape, 5);
    DisplayObject* second = s.Put(shape, 3);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{3, 3, 5, 9}));
    EXPECT_EQ(s.Level()->firstChild, second);
    EXPECT_EQ(s.Level()->lastChild->depth, 9);
    // Takes one instance, not the whole depth. The newer one is met first and goes, leaving the
    // first placement at 3.
    s.displayList.RemoveAtDepth(s.Level(), 3);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{3, 5, 9}));
    EXPECT_EQ(s.Level()->firstChild, first);
    s.displayList.RemoveAtDepth(s.Level(), 4);  // empty depth: nothing
    EXPECT_EQ(s.Depths().size(), 3u);
}

// A shape may turn into another shape, a text or a morph, while edit texts, clips and buttons
// accept their own kind. A refused character does not refuse the record: the matrix and ratio are
// applied in both outcomes.
TEST(DisplayList, ModifyReplacesCharactersOnlyOfCompatibleKinds) {
    struct Case {
        uint8_t from;
        uint8_t to;
        bool replaced;
    } cases[] = {
        {KIND_SHAPE, KIND_SHAPE, true},      {KIND_SHAPE, KIND_TEXT, true},
        {KIND_SHAPE, KIND_MORPH, true},      {KIND_SHAPE, KIND_BUTTON, false},
        {KIND_SHAPE, KIND_CLIP, false},      {KIND_SHAPE, KIND_EDIT_TEXT, false},
        {KIND_EDIT_TEXT, KIND_SHAPE, false}, {KIND_EDIT_TEXT, KIND_EDIT_TEXT, true},
        {KIND_CLIP, KIND_CLIP, true},        {KIND_BUTTON, KIND_SHAPE, false},
        {KIND_BUTTON, KIND_BUTTON, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // A new stage per case, since each one defines ids 1 and 2 and uses depth 7 again.
        ListStage s;
        CharacterEntry* old = s.Define(1, c.from);
        CharacterEntry* replacement = s.Define(2, c.to);
        DisplayObject* instance = s.Put(old, 7);
        PlaceRequest modify;
        modify.flags = PLACE_MODIFY | PLACE_CHARACTER | PLACE_MATRIX | PLACE_RATIO;
        modify.character = replacement;
        modify.depth = 7;
        modify.matrix.tx = 55;
        modify.ratio = 9;
        // The same instance comes back even when its character is swapped, so pointers held to it
        // stay good across a modify.
        EXPECT_EQ(s.displayList.Modify(s.Level(), modify), instance);
        EXPECT_EQ(instance->character, c.replaced ? replacement : old);
        EXPECT_EQ(instance->matrix.tx, 55);
        EXPECT_EQ(instance->ratio, 9u);
    }
}

// Once a script has taken over an instance, timeline modifies are skipped and Modify reports that
// with null. The request carries a default matrix, so applying it would have overwritten the tx of
// 10.
TEST(DisplayList, ScriptControlledInstancesIgnoreModify) {
    ListStage s;
    DisplayObject* instance = s.Put(s.Define(1, KIND_SHAPE), 2, 10);
    instance->scriptControlled = 1;
    PlaceRequest modify;
    modify.flags = PLACE_MODIFY | PLACE_MATRIX;
    modify.depth = 2;
    EXPECT_EQ(s.displayList.Modify(s.Level(), modify), nullptr);
    EXPECT_EQ(instance->matrix.tx, 10);
}

// Removal has two paths. A clip without an unload handler leaves the list at once; one with a
// handler moves to a negative depth and stays until PurgeUnloaded, so that its handler still has a
// target to run on.
TEST(DisplayList, ClipsWithUnloadHandlersWaitForPurge) {
    ListStage s;
    CharacterEntry* clip = s.Define(2, KIND_CLIP);
    DisplayObject* plain = s.Put(clip, 1);
    Bytes block;
    // The mask also holds EVENT_LOAD, so placing the clip queues one list, which is drained before
    // the removal is tested.
    DisplayObject* handled = s.PutClipWithHandler(clip, 6, EVENT_UNLOAD | EVENT_LOAD, block);
    EXPECT_EQ(s.DrainQueue().size(), 1u);  // the load handler
    TimelineThread* thread = handled->thread;
    // One byte long, to tell it from the two-byte handler when the queue is read after the
    // removal.
    s.displayList.actions.Append(ActionBlock{block.data(), 1}, thread);  // a frame action

    s.displayList.RemoveInstance(plain);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{6}));
    s.displayList.RemoveInstance(handled);
    // A waiting clip sits at -1 - depth, so 6 becomes -7. That keeps it out of the way of new
    // placements at 6.
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{-7}));
    EXPECT_TRUE(thread->unloading);
    EXPECT_TRUE(s.displayList.removalsPending);
    // The frame action is cancelled, the unload handler queued.
    ActionEntry entry;
    ASSERT_TRUE(s.displayList.actions.TakeNext(entry));
    EXPECT_EQ(entry.target, thread);
    // Length 2 is the handler {'h', 0}; the cancelled frame action would have shown 1.
    EXPECT_EQ(entry.block.length, 2);
    EXPECT_FALSE(s.displayList.actions.TakeNext(entry));
    // Removing it again while it waits changes nothing.
    s.displayList.RemoveInstance(handled);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{-7}));
    s.displayList.PurgeUnloaded();
    EXPECT_TRUE(s.Depths().empty());
    EXPECT_FALSE(s.displayList.removalsPending);
}

// The inner clip is removed first and then its parent. The second removal must neither drop the
// waiting clip nor queue its unload handler again.
TEST(DisplayList, ClipAlreadyWaitingStaysWithItsRemovedParent) {
    ListStage s;
    CharacterEntry* clip = s.Define(2, KIND_CLIP);
    DisplayObject* outer = s.Put(clip, 1);
    Bytes block = ClipActions({{EVENT_UNLOAD, {'u', 0}}});
    PlaceRequest inner;
    inner.flags = PLACE_CHARACTER | PLACE_CLIP_ACTIONS;
    inner.character = clip;
    inner.depth = 2;
    inner.clipActions = block.data();
    inner.clipActionsLength = int32_t(block.size());
    DisplayObject* waiting = s.displayList.Place(outer, inner);
    s.displayList.RemoveInstance(waiting);
    // Depth 2 becomes -1 - 2 = -3, within its own parent's list.
    EXPECT_EQ(waiting->depth, -3);
    s.displayList.RemoveInstance(outer);
    EXPECT_EQ(outer->firstChild, waiting);
    EXPECT_EQ(s.DrainQueue().size(), 1u);  // its unload handler is still queued once
    s.displayList.PurgeUnloaded();
    EXPECT_TRUE(s.Depths().empty());
}

// The outer clip has no unload handler, but a child has one. The outer clip must wait as well, at
// -1 - 1 = -2, because the child hangs below it.
TEST(DisplayList, NestedUnloadHandlersKeepTheSubtreeUntilPurge) {
    ListStage s;
    CharacterEntry* clip = s.Define(2, KIND_CLIP);
    CharacterEntry* shape = s.Define(3, KIND_SHAPE);
    DisplayObject* outer = s.Put(clip, 1);
    Bytes block = ClipActions({{EVENT_UNLOAD, {'u', 0}}});
    PlaceRequest inner;
    inner.flags = PLACE_CHARACTER | PLACE_CLIP_ACTIONS;
    inner.character = clip;
    inner.depth = 2;
    inner.clipActions = block.data();
    inner.clipActionsLength = int32_t(block.size());
    DisplayObject* kept = s.displayList.Place(outer, inner);
    s.Put(outer, shape, 3);
    s.displayList.RemoveInstance(outer);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{-2}));
    // What has no handler below a waiting clip is released straight away, so the inner clip is the
    // one child left.
    ASSERT_EQ(outer->firstChild, kept);  // the shape went at once
    EXPECT_EQ(kept->nextSibling, nullptr);
    EXPECT_EQ(s.DrainQueue().size(), 1u);
    s.displayList.PurgeUnloaded();
    EXPECT_TRUE(s.Depths().empty());
}

// One old and one fresh instance meeting at depth 4, with the expected outcome. Both have the kind
// oldKind; sameCharacter tells whether they also share the dictionary entry.
struct RebuildCase {
    const char* name;
    uint8_t oldKind;
    bool sameCharacter;
    int32_t oldTx, freshTx;
    uint32_t oldRatio, freshRatio;
    bool scriptControlled;
    // True when the old instance is the one left at the depth, false when the fresh one takes
    // over.
    bool oldSurvives;
    int32_t tx;  // of the instance left at the depth
};

// The table gives the merge rule. A clip survives if the ratio matches, even under another
// character, and takes the fresh matrix unless a script controls it: tx 5 becomes 9, or stays 5. A
// shape survives only with the same character and the same placement. Surviving matters for clips
// because their timeline state goes on.
TEST(DisplayList, EndRebuildMergesOldInstances) {
    RebuildCase cases[] = {
        {"shape, same placement", KIND_SHAPE, true, 5, 5, 0, 0, false, true, 5},
        {"shape, moved", KIND_SHAPE, true, 5, 9, 0, 0, false, false, 9},
        {"clip, same placement", KIND_CLIP, true, 5, 5, 0, 0, false, true, 5},
        {"clip, moved", KIND_CLIP, true, 5, 9, 0, 0, false, true, 9},
        {"clip, moved by script", KIND_CLIP, true, 5, 9, 0, 0, true, true, 5},
        {"other clip, same ratio", KIND_CLIP, false, 5, 9, 0, 0, false, true, 9},
        {"other clip, other ratio", KIND_CLIP, false, 5, 5, 1, 2, false, false, 5},
        {"clip, other ratio", KIND_CLIP, true, 5, 5, 1, 2, false, false, 5},
        {"other shape", KIND_SHAPE, false, 5, 5, 0, 0, false, false, 5},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListStage s;
        CharacterEntry* oldCharacter = s.Define(1, c.oldKind);
        CharacterEntry* freshCharacter = c.sameCharacter ? oldCharacter : s.Define(2, c.oldKind);
        DisplayObject* parent = s.Put(s.Define(9, KIND_SHAPE), 100);
        DisplayObject* old = s.Put(parent, oldCharacter, 4, c.oldTx, c.oldRatio);
        old->scriptControlled = c.scriptControlled;
        // Depth 20000 and the negative depth on the next line lie outside what a rebuild replaces,
        // so both instances must come through although nothing places them again.
        DisplayObject* script = s.Put(parent, oldCharacter, 20000);
        DisplayObject* waiting = s.Put(parent, oldCharacter, -5);
        s.Put(parent, oldCharacter, 3);  // not placed again: removed

        // Empties the child list and sets the old instances aside, so the placements that follow
        // start on an empty parent.
        s.displayList.BeginRebuild(parent);
        EXPECT_EQ(parent->firstChild, nullptr);
        // Placed like any other instance; it meets the old one at depth 4 only when EndRebuild
        // merges the two lists.
        DisplayObject* fresh = s.Put(parent, freshCharacter, 4, c.freshTx, c.freshRatio);
        s.displayList.EndRebuild();

        std::vector<int32_t> depths;
        for (DisplayObject* child = parent->firstChild; child; child = child->nextSibling)
            depths.push_back(child->depth);
        EXPECT_EQ(depths, (std::vector<int32_t>{-5, 4, 20000}));
        // The expected order is -5, 4, 20000, so the second child is the one at depth 4.
        DisplayObject* atFour = parent->firstChild->nextSibling;
        EXPECT_EQ(atFour == old, c.oldSurvives);
        if (!c.oldSurvives) {
            EXPECT_EQ(atFour, fresh);
        }
        EXPECT_EQ(atFour->matrix.tx, c.tx);
        EXPECT_EQ(parent->firstChild, waiting);
        EXPECT_EQ(parent->lastChild, script);
        // Null again, so later placements are not taken for part of this rebuild.
        EXPECT_EQ(s.displayList.rebuildParent, nullptr);
    }
}

// The old button outlives the fresh one, and the hooks are told of the pair so that whatever
// refers to one can be passed to the other. Edit texts are attached on placement, except during a
// rebuild, when it is not yet settled which instance stays.
TEST(DisplayList, RebuildHandsOverTheCurrentButtonAndAttachesFieldsAtTheEnd) {
    ListStage s;
    CharacterEntry* button = s.Define(1, KIND_BUTTON);
    CharacterEntry* field = s.Define(2, KIND_EDIT_TEXT);
    DisplayObject* parent = s.Put(s.Define(9, KIND_SHAPE), 100);
    DisplayObject* oldButton = s.Put(parent, button, 1);
    s.Put(parent, field, 2);
    EXPECT_EQ(s.hooks.editTextsAttached, 1);
    s.displayList.BeginRebuild(parent);
    DisplayObject* freshButton = s.Put(parent, button, 1);
    s.Put(parent, field, 2);
    EXPECT_EQ(s.hooks.editTextsAttached, 1);  // not during the rebuild
    s.displayList.EndRebuild();
    ASSERT_FALSE(s.hooks.replaced.empty());
    // Compared by address; the fresh button is no longer in the list at this point.
    EXPECT_EQ(s.hooks.replaced.front(), std::make_pair(oldButton, freshButton));
    EXPECT_EQ(parent->firstChild, oldButton);
    EXPECT_EQ(s.hooks.editTextsAttached, 2);
}

// Arguments are the parent and depth to move from, then the parent and depth to move to. An
// occupied target means a swap, an empty one a plain move. Either is refused if it would put an
// instance below itself, which would cut a loop of parents off from the level.
TEST(DisplayList, MoveToDepthSwapsMovesAndRefusesItsOwnSubtree) {
    ListStage s;
    CharacterEntry* shape = s.Define(1, KIND_SHAPE);
    DisplayObject* a = s.Put(shape, 1);
    DisplayObject* b = s.Put(shape, 2);
    DisplayObject* inner = s.Put(a, shape, 1);
    s.displayList.MoveToDepth(s.Level(), 1, s.Level(), 2);
    EXPECT_EQ(a->depth, 2);
    EXPECT_EQ(b->depth, 1);
    EXPECT_EQ(s.Level()->firstChild, b);
    // Nothing is at 40, so a moves there alone and b keeps depth 1.
    s.displayList.MoveToDepth(s.Level(), 2, s.Level(), 40);
    EXPECT_EQ(s.Depths(), (std::vector<int32_t>{1, 40}));
    // Into its own subtree: refused.
    s.displayList.MoveToDepth(s.Level(), 40, a, 7);
    s.displayList.MoveToDepth(s.Level(), 40, inner, 7);
    EXPECT_EQ(a->parent, s.Level());
    EXPECT_EQ(a->depth, 40);
    // Swapping with an instance whose subtree holds the other parent: refused.
    s.displayList.MoveToDepth(a, 1, s.Level(), 40);
    // Carrying the swap out would have made a, at depth 40, a child of itself.
    EXPECT_EQ(inner->parent, a);
    // Into another parent.
    s.displayList.MoveToDepth(s.Level(), 1, a, 9);
    EXPECT_EQ(b->parent, a);
    // The move inserts by depth: inner is at 1 and b arrives at 9, so b comes last.
    EXPECT_EQ(a->lastChild, b);
}

// One counter serves the whole display list, nested parents included, and runs in order of
// placement. The shape between the clip and the button gets no name and uses up no number, so the
// button is item2.
TEST(DisplayList, AutomaticNamesForClipsAndButtons) {
    ListStage s;
    CharacterEntry* clip = s.Define(1, KIND_CLIP);
    CharacterEntry* button = s.Define(2, KIND_BUTTON);
    CharacterEntry* shape = s.Define(3, KIND_SHAPE);
    DisplayObject* c1 = s.Put(clip, 1);
    DisplayObject* sh = s.Put(shape, 2);
    DisplayObject* b2 = s.Put(button, 3);
    DisplayObject* nested = s.Put(c1, clip, 1);
    PlaceRequest named;
    named.flags = PLACE_CHARACTER | PLACE_NAME;
    named.character = clip;
    named.depth = 4;
    named.name = "hero";
    DisplayObject* hero = s.displayList.Place(s.Level(), named);
    EXPECT_STREQ(c1->name.Get(), "item1");
    EXPECT_EQ(sh->name.Get(), nullptr);
    EXPECT_STREQ(b2->name.Get(), "item2");
    EXPECT_STREQ(nested->name.Get(), "item3");
    EXPECT_STREQ(hero->name.Get(), "hero");
    EXPECT_EQ(s.hooks.buttonsPlaced, 1);
}

// The first colour holds against later records until ResetBackground, which restores the default
// and also lets the next record set a colour again.
TEST(DisplayList, BackgroundFirstRecordWins) {
    ListStage s;
    DisplayList& d = s.displayList;
    EXPECT_EQ(d.background, 0xFFFFFFFFu);
    d.SetBackground(PackRGBA(1, 2, 3, 255), 1);
    d.SetBackground(PackRGBA(9, 9, 9, 255), 1);
    EXPECT_EQ(d.background, PackRGBA(1, 2, 3, 255));
    d.ResetBackground();
    EXPECT_EQ(d.background, 0xFFFFFFFFu);
    d.SetBackground(PackRGBA(9, 9, 9, 255), 1);
    EXPECT_EQ(d.background, PackRGBA(9, 9, 9, 255));
}

TEST(DisplayList, ClipContainingItselfIsPlacedButNotPlayed) {
    {
        MovieWriter clip;
        // Inside the movie built below this clip is character 2, so both records place the clip in
        // itself. Played without a guard, each level would add two more without end.
        clip.Record(TAG_PLACE_FLAGGED, Place(2, 1));
        clip.Record(TAG_PLACE_FLAGGED, Place(2, 2));
        clip.FrameEnd();
        clip.TimelineEnd();
        Stage stage;
        stage.Load(MovieOfClip(clip));
        ASSERT_EQ(stage.movie.Seek(0, true), STEP_DONE);
        DisplayObject* outer = stage.ChildAt(1);
        ASSERT_NE(outer, nullptr);
        // The outer clip has played its frame 0, while the inner one was placed but never started:
        // -1 means no frame reached, and so it has no children.
        EXPECT_EQ(outer->thread->currentFrame, 0);
        ASSERT_NE(outer->firstChild, nullptr);
        EXPECT_EQ(outer->firstChild->thread->currentFrame, -1);
        EXPECT_EQ(outer->firstChild->firstChild, nullptr);
        // The inner ones stay stopped: a tick plays nothing of them.
        outer->firstChild->thread->Advance(1);
        EXPECT_EQ(outer->firstChild->thread->currentFrame, -1);
        EXPECT_EQ(outer->firstChild->firstChild, nullptr);
    }
}

TEST(DisplayList, ReleasingAnInstanceReportsItAndItsChildren) {
    ListStage s;
    DisplayObject* field = s.Put(s.Define(1, KIND_EDIT_TEXT), 1);
    DisplayObject* parent = s.Put(s.Define(2, KIND_SHAPE), 2);
    DisplayObject* child = s.Put(parent, s.Define(3, KIND_BUTTON), 1);
    DisplayList& d = s.displayList;
    d.RemoveInstance(field);
    d.RemoveInstance(parent);
    // Children are reported before their parent, so a listener can still follow the parent pointer
    // of each child.
    EXPECT_EQ(s.hooks.gone, (std::vector<DisplayObject*>{field, child, parent}));
    EXPECT_EQ(s.hooks.editTextsAttached, 1);
}

// The duplicate is requested before the loaded movie has received any bytes. It then borrows its
// parent's timeline instead of owning one, and its removal must leave that timeline running.
TEST(DisplayList, DuplicateOfAnArrivingMovieReleasesNoTimelineOfItsParent) {
    ListStage s;
    DisplayObject* clip = s.Put(s.Define(1, KIND_CLIP), 1);
    TimelineThread* parentThread = clip->thread;
    MovieRoot* loaded = MovieRoot::Create(nullptr);
    CharacterEntry* entry = NewLoadedMovieEntry(loaded);
    PlaceRequest request;
    request.flags = PLACE_CHARACTER | PLACE_SHARES_MOVIE;
    request.character = entry;
    request.depth = 3;
    DisplayObject* duplicate = s.displayList.Place(clip, request);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_FALSE(duplicate->ownsThread);
    EXPECT_EQ(duplicate->thread, parentThread);
    s.displayList.RemoveInstance(duplicate);  // frees the private entry
    EXPECT_EQ(clip->thread, parentThread);
    EXPECT_TRUE(parentThread->registered);
    // No instance here owns the loaded movie, so the test destroys it itself.
    MovieRoot::Destroy(loaded);
}

// The first instance owns the loaded movie. The duplicate owns a second MovieRoot that shares the
// file bytes through a holder count but has a dictionary of its own.
TEST(DisplayList, LoadedMoviePlaysAndItsDuplicateSharesTheBuffer) {
    ListStage s;
    MovieRoot* loaded = MovieRoot::Create(nullptr);
    CharacterEntry* entry = NewLoadedMovieEntry(loaded);
    PlaceRequest request;
    request.flags = PLACE_CHARACTER;
    request.character = entry;
    request.depth = 5;
    DisplayObject* instance = s.displayList.Place(s.Level(), request);
    ASSERT_TRUE(instance->ownsThread);
    EXPECT_EQ(instance->thread, loaded);
    Bytes file = OneFrameMovie({{TAG_SHAPE_FORM1, ShapeBody(1)}, {TAG_PLACE_FLAGGED, Place(1, 1)}});
    loaded->PushBytes(file.data(), file.size());
    loaded->Seek(0, false);
    EXPECT_NE(instance->firstChild, nullptr);

    // A new entry for the same movie, since an entry of this kind is private to its instance and
    // is freed with it.
    CharacterEntry* copy = NewLoadedMovieEntry(loaded);
    request.flags |= PLACE_SHARES_MOVIE;
    request.character = copy;
    request.depth = 6;
    DisplayObject* duplicate = s.displayList.Place(s.Level(), request);
    ASSERT_TRUE(duplicate->ownsThread);
    auto* shared = static_cast<MovieRoot*>(duplicate->thread);
    EXPECT_EQ(shared->buffer, loaded->buffer);
    EXPECT_EQ(*loaded->bufferHolders, 2);
    // The bytes are already there, so placing the duplicate plays its first frame without a
    // separate seek.
    ASSERT_NE(duplicate->firstChild, nullptr);
    EXPECT_EQ(duplicate->firstChild->character, shared->dictionary.Find(1));
    s.displayList.RemoveInstance(instance);  // destroys the loaded movie
    // The count is shared too, so it can be read through the duplicate after the loaded movie is
    // gone. The buffer stays until the last holder lets go.
    EXPECT_EQ(*shared->bufferHolders, 1);
    s.displayList.RemoveInstance(duplicate);
}

}  // namespace
}  // namespace qvz::test

namespace qvz::test {
namespace {

// Follows one depth through three occupants: a named clip, the movie loaded into it, and the empty
// clip left after unloading. The placement has to carry over each time, because scripts find the
// target by name.
TEST(DisplayList, MovieLoadedIntoAClipsPlaceTakesItsPlacement) {
    ListStage s;
    Bytes block = ClipActions({{EVENT_LOAD, {'l', 0}}});
    PlaceRequest request;
    request.flags = PLACE_CHARACTER | PLACE_MATRIX | PLACE_NAME | PLACE_CLIP_ACTIONS;
    request.character = s.Define(2, KIND_CLIP);
    request.character->bounds = Rect{0, 10, 0, 10};
    request.depth = 4;
    request.matrix.tx = 77;
    request.name = "target";
    request.clipActions = block.data();
    request.clipActionsLength = int32_t(block.size());
    DisplayObject* target = s.displayList.Place(s.Level(), request);
    // Discards the load handler queued by the first placement, so the one counted further down
    // comes from the replacement.
    s.DrainQueue();

    MovieRoot* loaded = s.displayList.LoadMovieInto(target, nullptr);
    ASSERT_NE(loaded, nullptr);
    DisplayObject* placed = s.ChildAt(4);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->thread, loaded);
    EXPECT_EQ(loaded->instance, placed);
    EXPECT_EQ(placed->character->kind, KIND_LOADED_MOVIE);
    // The loaded movie's entry takes over the bounds of the clip it replaced, before any of its
    // own bytes have arrived.
    EXPECT_EQ(placed->character->bounds.xmax, 10);
    EXPECT_EQ(placed->matrix.tx, 77);
    EXPECT_STREQ(placed->name.Get(), "target");
    EXPECT_EQ(s.DrainQueue().size(), 1u);  // the clip actions came along
    Bytes file = OneFrameMovie({{TAG_SHAPE_FORM1, ShapeBody(1)}, {TAG_PLACE_FLAGGED, Place(1, 1)}});
    loaded->PushBytes(file.data(), file.size());
    loaded->Advance(1);
    ASSERT_NE(placed->firstChild, nullptr);
    // Shape 1 is looked up in the loaded movie's own dictionary, not in that of the movie around
    // it.
    EXPECT_EQ(placed->firstChild->character, loaded->dictionary.Find(1));

    // Unloading leaves an empty clip placed the same way.
    s.displayList.UnloadMovieFrom(placed, true);
    DisplayObject* empty = s.ChildAt(4);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->character->id, ID_EMPTY_CLIP);
    EXPECT_EQ(empty->character->kind, KIND_CLIP);
    EXPECT_STREQ(empty->name.Get(), "target");
    EXPECT_EQ(empty->matrix.tx, 77);
    // With false nothing is put back at the depth, so the list ends up empty.
    s.displayList.UnloadMovieFrom(empty, false);
    EXPECT_TRUE(s.Depths().empty());
}

}  // namespace
}  // namespace qvz::test

namespace qvz::test {
namespace {

// Button hooks that show a state by placing the same button inside it.
class SelfPlacingButtons : public RecordingHooks {
public:
    // Must be set before the first button is placed, since the hook places through it.
    DisplayList* displayList = nullptr;
    void ButtonPlaced(DisplayObject& button, bool showsState) override {
        RecordingHooks::ButtonPlaced(button, showsState);
        // Ends the recursion: the placement below calls this hook again for the inner button,
        // which is told that it shows no state.
        if (!showsState) return;
        PlaceRequest request;
        request.flags = PLACE_CHARACTER;
        request.character = button.character;
        request.depth = button.depth + 1;
        displayList->Place(&button, request);
    }
};

TEST(DisplayList, ButtonContainingItselfShowsOneLevel) {
    ListStage s;
    SelfPlacingButtons buttons;
    buttons.displayList = &s.displayList;
    s.displayList.hooks = &buttons;
    DisplayObject* outer = s.Put(s.Define(1, KIND_BUTTON), 1);
    ASSERT_NE(outer->firstChild, nullptr);
    EXPECT_EQ(outer->firstChild->firstChild, nullptr);
    EXPECT_EQ(buttons.buttonsPlaced, 1);
    s.displayList.RemoveInstance(outer);
    // The local hooks object is destroyed before the stage, so the stage's own hooks go back in
    // for its teardown.
    s.displayList.hooks = &s.hooks;
}

}  // namespace
}  // namespace qvz::test
