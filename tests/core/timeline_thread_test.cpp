// Timelines: stepping and seeking a five-frame movie with a label, an
// action list and a sound start on every frame — forward, backward (frames
// passed over queue nothing) and looping — plus late frames, labels and the
// play controls.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace qvz::test {
namespace {

// The expected values below are spelled out for five frames (act4, f4, tx 400), so changing this
// count means changing them too.
constexpr int FRAMES = 5;

// Each frame carries values that name it: frame 3 has label f3, action list act3, sound 53 and the
// shape at tx 300. A failing comparison therefore shows which frame ran, ran twice or was skipped.
// The shape is placed only in frame 0 and merely moved afterwards, so one instance at depth 1
// should be on stage in every frame.
Bytes FiveFrameMovie() {
    MovieWriter w;
    w.Record(TAG_SHAPE_FORM1, ShapeBody(1));
    for (int f = 0; f < FRAMES; f++) w.Record(TAG_SOUND_DATA, SoundBody(50 + f, 0x00));
    for (int f = 0; f < FRAMES; f++) {
        w.Record(TAG_FRAME_NAME, TextBody("f" + std::to_string(f)));
        w.Record(TAG_FRAME_ACTIONS, TextBody("act" + std::to_string(f)));
        w.Record(TAG_PLAY_SOUND, PlaySoundBody(50 + f));
        if (f == 0) w.Record(TAG_PLACE_FLAGGED, Place(1, 1));
        if (f > 0) w.Record(TAG_PLACE_FLAGGED, MoveTo(1, 100 * f));
        w.FrameEnd();
    }
    w.TimelineEnd();
    return w.Finish();
}

// The action lists queued since the last call, without their terminators.
std::vector<std::string> Queued(Stage& stage) {
    std::vector<std::string> lists = stage.DrainQueue();
    // One trailing zero byte is dropped so the lists compare equal to plain text; the empty check
    // comes first because back() on an empty string is undefined.
    for (std::string& list : lists)
        if (!list.empty() && list.back() == 0) list.pop_back();
    return lists;
}

std::vector<uint32_t> Sounds(Stage& stage) {
    std::vector<uint32_t> sounds = stage.hooks.soundsStarted;
    // The hook's list keeps growing until it is cleared, so without this a later check would also
    // see the sounds of earlier steps.
    stage.hooks.soundsStarted.clear();
    return sounds;
}

using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

TEST(TimelineThread, PlaysForwardSeeksBackwardAndLoops) {
    Stage stage;
    stage.Load(FiveFrameMovie());
    TimelineThread& t = stage.movie;
    ASSERT_EQ(t.Seek(0, true), STEP_DONE);
    // The seek has already run frame 0, so four steps reach frame 4 and the queue holds all five
    // lists in frame order.
    for (int f = 1; f < FRAMES; f++) t.Advance(1);
    EXPECT_EQ(t.currentFrame, 4);
    EXPECT_EQ(Queued(stage), (Strings{"act0", "act1", "act2", "act3", "act4"}));
    EXPECT_EQ(Sounds(stage), (Ids{50, 51, 52, 53, 54}));
    EXPECT_STREQ(t.CurrentLabel(), "f4");
    DisplayObject* shape = stage.ChildAt(1);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->matrix.tx, 400);

    // The end loops back to frame 0 with a rebuild: only frame 0 runs.
    t.Advance(1);
    EXPECT_EQ(t.currentFrame, 0);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(Queued(stage), (Strings{"act0"}));
    EXPECT_EQ(Sounds(stage), (Ids{50}));
    // Frame 0 has no move record, so the return from 400 to 0 shows that the loop did not just
    // keep the shape as frame 4 left it.
    EXPECT_EQ(stage.ChildAt(1)->matrix.tx, 0);
    EXPECT_STREQ(t.CurrentLabel(), "f0");

    // Forward and backward seeks run the target frame only.
    t.GotoFrame(3);
    // Frames 1 and 2 are passed over on the way from 0 to 3, yet neither queues its actions or
    // starts its sound. GotoFrame also leaves the timeline stopped.
    EXPECT_EQ(t.currentFrame, 3);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(Queued(stage), (Strings{"act3"}));
    EXPECT_EQ(Sounds(stage), (Ids{53}));
    t.GotoFrame(1);
    EXPECT_EQ(t.currentFrame, 1);
    EXPECT_EQ(Queued(stage), (Strings{"act1"}));
    EXPECT_EQ(Sounds(stage), (Ids{51}));
    EXPECT_EQ(stage.ChildAt(1)->matrix.tx, 100);
    // Going back must not leave a second shape behind at depth 1.
    EXPECT_EQ(stage.Depths(), (std::vector<int32_t>{1}));
    // A negative target is clamped to frame 0, which then runs like any other target.
    t.GotoFrame(-5);
    EXPECT_EQ(t.currentFrame, 0);
    EXPECT_EQ(Queued(stage), (Strings{"act0"}));
}

TEST(TimelineThread, StopsAtTheEndWhenNotLoopingAndPlayRestarts) {
    Stage stage;
    stage.Load(FiveFrameMovie());
    TimelineThread& t = stage.movie;
    t.looping = false;
    t.Seek(0, true);
    // Four of the eight steps reach frame 4; the others meet the end, where the timeline stops
    // instead of wrapping.
    for (int i = 0; i < 8; i++) t.Advance(1);
    EXPECT_EQ(t.currentFrame, 4);
    EXPECT_FALSE(t.playing);
    t.Play(true);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.currentFrame, 0);
    // Empties what the frames so far have queued, so that the last check sees only what a step
    // after Stop would add.
    stage.DrainQueue();
    t.Stop();
    t.Advance(1);
    EXPECT_EQ(t.currentFrame, 0);
    EXPECT_TRUE(stage.DrainQueue().empty());
}

TEST(TimelineThread, LateFramesPlayWithoutSkipping) {
    Bytes file = FiveFrameMovie();
    Stage stage;
    TimelineThread& t = stage.movie;
    // Hold everything up to the middle of frame 3's records.
    size_t cut = 0;
    {
        // A scratch movie measures the cut: after the seek to frame 2 its read position is an
        // offset into the file where frame 3's records begin. Three bytes more splits the first of
        // them.
        MovieRoot whole;
        whole.PushBytes(file.data(), file.size());
        whole.Seek(2, false);
        cut = size_t(whole.position) + 3;  // inside frame 3's label record
    }
    stage.movie.PushBytes(file.data(), cut);
    EXPECT_EQ(stage.movie.lastFrameLoaded, 2);
    t.Seek(0, true);
    std::vector<int32_t> frames;
    for (int i = 0; i < 4; i++) {
        t.Advance(1);
        frames.push_back(t.currentFrame);
    }
    // Frame 2 is held while frame 3 is incomplete; the waiting ticks neither loop nor stop the
    // timeline.
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(t.FindLabel("f3", 0), -1);  // not held yet
    stage.movie.PushBytes(file.data() + cut, file.size() - cut);
    t.Advance(1);
    EXPECT_EQ(t.currentFrame, 3);
    t.Advance(1);
    EXPECT_EQ(t.currentFrame, 4);
    // act2 appears once although three ticks ended on frame 2, and the ticks spent waiting are not
    // made up by skipping act3.
    EXPECT_EQ(Queued(stage), (Strings{"act0", "act1", "act2", "act3", "act4"}));
}

TEST(TimelineThread, FindLabelScansACopyOfTheReader) {
    Stage stage;
    stage.Load(FiveFrameMovie());
    TimelineThread& t = stage.movie;
    t.Seek(1, false);
    int32_t position = t.position;
    int32_t recordEnd = t.recordEnd;
    // The search ignores case and includes the starting frame, as F3 from 3 and f1 from 1 show. It
    // does not wrap round: f1 from 3 gives -1.
    struct Case {
        const char* label;
        int32_t from;
        int32_t frame;
    } cases[] = {{"f3", 0, 3}, {"F3", 3, 3}, {"f1", 3, -1}, {"f1", 1, 1}, {"none", 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(t.FindLabel(c.label, c.from), c.frame) << c.label;
    EXPECT_EQ(t.position, position);
    EXPECT_EQ(t.recordEnd, recordEnd);
    EXPECT_EQ(t.currentFrame, 1);
}

TEST(TimelineThread, ResetMovieCancelsItsQueuedActions) {
    Stage stage;
    stage.Load(FiveFrameMovie());
    stage.movie.Seek(0, true);
    // Frame 0's list must be waiting here, or the empty queue after the reset would prove nothing.
    EXPECT_EQ(stage.displayList.actions.Pending(), 1u);
    stage.movie.ResetMovie();
    EXPECT_TRUE(stage.DrainQueue().empty());
    EXPECT_EQ(stage.movie.instance, nullptr);
    EXPECT_EQ(stage.displayList.root.firstChild, nullptr);
    // The level plays again after a reload.
    stage.Load(FiveFrameMovie());
    EXPECT_EQ(stage.movie.Seek(0, true), STEP_DONE);
    EXPECT_EQ(Queued(stage), (Strings{"act0"}));
}

TEST(TimelineThread, FailedMovieReportsItsStatus) {
    Stage stage;
    const uint8_t bad[] = {'Q', 'V', 'Z', 6, 7, 0, 0, 0};
    stage.movie.PushBytes(bad, sizeof bad);
    // The load failure surfaces as the result of Seek, which differs from the result for a movie
    // that merely lacks data.
    EXPECT_EQ(stage.movie.Seek(0, true), LOAD_NOT_A_MOVIE);
    stage.movie.Advance(1);
    EXPECT_FALSE(stage.movie.playing);
    Stage waiting;
    EXPECT_EQ(waiting.movie.Seek(0, true), STEP_NEED_DATA);  // no header yet
}

TEST(TimelineThread, NestedClipsPlayTheirOwnFrames) {
    MovieWriter clip;
    clip.Record(TAG_FRAME_ACTIONS, TextBody("clip0"));
    clip.FrameEnd();
    clip.Record(TAG_FRAME_ACTIONS, TextBody("clip1"));
    clip.FrameEnd();
    clip.TimelineEnd();
    MovieWriter w;
    w.Record(TAG_CLIP_DEFINITION, ClipBody(2, clip));
    w.Record(TAG_PLACE_FLAGGED, Place(2, 4));
    w.Record(TAG_FRAME_ACTIONS, TextBody("root0"));
    w.FrameEnd();
    w.FrameEnd();
    w.TimelineEnd();
    Stage stage;
    stage.Load(w.Finish());
    stage.movie.Seek(0, true);
    DisplayObject* instance = stage.ChildAt(4);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->ownsThread);
    TimelineThread* thread = instance->thread;
    EXPECT_EQ(thread->currentFrame, 0);
    EXPECT_EQ(thread->frameCount, 2);
    EXPECT_EQ(thread->displayList, &stage.displayList);
    EXPECT_STREQ(instance->name.Get(), "item1");
    thread->Advance(1);
    EXPECT_EQ(thread->currentFrame, 1);
    // clip0 comes before root0 because the clip is placed ahead of the root's action record and
    // runs its first frame on placement. clip1 follows from stepping the clip's own thread.
    EXPECT_EQ(Queued(stage), (Strings{"clip0", "root0", "clip1"}));
    // The root's step over its second frame keeps the clip: it is on
    // stage in both frames, so a loop back keeps its state.
    stage.movie.Advance(1);
    stage.movie.Advance(1);
    EXPECT_EQ(stage.movie.currentFrame, 0);
    EXPECT_EQ(stage.ChildAt(4), instance);
    // Only the root was stepped, so the clip stays on frame 1; a clip made anew by the loop would
    // be back on frame 0.
    EXPECT_EQ(instance->thread->currentFrame, 1);
}

// Counts the node itself and everything below it, comparing dictionary entries by address, so
// nested copies are included.
int CountShowing(const DisplayObject* node, const CharacterEntry* character) {
    int count = node->character == character;
    for (const DisplayObject* child = node->firstChild; child; child = child->nextSibling)
        count += CountShowing(child, character);
    return count;
}

// A clip whose second frame places four copies of itself: the copies are
// placed but do not play, so the stage does not grow fourfold every tick.
TEST(TimelineThread, ClipPlacingCopiesOfItselfLaterDoesNotMultiply) {
    MovieWriter clip;
    clip.FrameEnd();
    for (uint32_t depth = 1; depth <= 4; depth++) clip.Record(TAG_PLACE_FLAGGED, Place(2, depth));
    // Twenty frames in all, so eight ticks never bring the clip to its end and no loop disturbs
    // the count.
    for (int frame = 1; frame < 20; frame++) clip.FrameEnd();
    clip.TimelineEnd();
    Stage stage;
    stage.Load(MovieOfClip(clip));
    stage.movie.Seek(0, true);
    const CharacterEntry* entry = stage.movie.dictionary.Find(2);
    ASSERT_NE(entry, nullptr);
    for (int tick = 0; tick < 8; tick++) {
        // The list is copied first because a step can place clips; any thread registered during a
        // tick is then not stepped until the next one.
        std::vector<TimelineThread*> threads;
        for (TimelineThread* t = stage.displayList.threads; t; t = t->nextThread) threads.push_back(t);
        for (TimelineThread* t : threads) t->Advance(1);
    }
    // The original plus its four copies. If the copies played too, the second tick alone would
    // give 1 + 4 + 16 = 21.
    EXPECT_EQ(CountShowing(&stage.displayList.root, entry), 5);
}

}  // namespace
}  // namespace qvz::test
