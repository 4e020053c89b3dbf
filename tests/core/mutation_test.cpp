// Every fixture movie with each byte flipped and cut at every length,
// pushed in random pieces and played for 50 ticks with events and queue
// drains between them. Under the sanitizer build this shows that no input
// reads out of bounds, leaks, hangs or crashes; in both builds the player
// state stays consistent (depth order, registered threads).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/clip_events.h"
#include "core_fixture.h"

namespace qvz::test {
namespace {

constexpr int TICKS = 50;

Bytes TimelineFixture() {
    MovieWriter w;
    w.Record(TAG_SHAPE_FORM1, ShapeBody(1));
    w.Record(TAG_SOUND_DATA, SoundBody(5, 0x00));
    for (int f = 0; f < 4; f++) {
        w.Record(TAG_FRAME_NAME, TextBody("f" + std::to_string(f)));
        w.Record(TAG_FRAME_ACTIONS, TextBody("act"));
        w.Record(TAG_PLAY_SOUND, PlaySoundBody(5));
        if (f == 0) w.Record(TAG_PLACE_FLAGGED, Place(1, 1));
        if (f == 2) w.Record(TAG_REMOVE_AT_DEPTH, U16Body(1));
        if (f > 0) w.Record(TAG_PLACE_FLAGGED, MoveTo(1, 30 * f));
        w.FrameEnd();
    }
    w.TimelineEnd();
    return w.Finish();
}

Bytes ClipFixture() {
    MovieWriter inner;
    inner.Record(TAG_PLACE_FLAGGED, Place(1, 1));
    inner.Record(TAG_FRAME_ACTIONS, TextBody("in"));
    inner.FrameEnd();
    inner.Record(TAG_REMOVE_WITH_ID, IdBody(1, U16Body(1)));
    inner.FrameEnd();
    inner.TimelineEnd();
    MovieWriter w;
    w.Record(TAG_BACKGROUND_COLOUR, Bytes{10, 20, 30});
    w.Record(TAG_SHAPE_FORM2, ShapeBody(1));
    w.Record(TAG_BUTTON_FORM2, IdBody(3, {0, 0xAB}));
    w.Record(TAG_BUTTON_SOUNDS, IdBody(3, {0}));
    w.Record(TAG_EDIT_FIELD, IdBody(4, {0x10, 0, 0}));
    w.Record(TAG_FONT_FORM2, IdBody(6, {0, 0, 2, 'A', 'B', 0, 0}));
    w.Record(TAG_FONT_NAME_STYLE, IdBody(6, {1, 'C', 0x02}));
    w.Record(TAG_CLIP_DEFINITION, ClipBody(2, inner));
    w.Record(TAG_EXPORT_NAMES, ExportBody({{2, "clip"}, {1, "shape"}}));
    Placement handled;
    handled.id = 2;
    handled.depth = 5;
    handled.name = "handled";
    handled.clipActions = ClipActions({{EVENT_LOAD | EVENT_ENTER_FRAME, {'l', 0}},
                                       {EVENT_UNLOAD, {'u', 0}},
                                       {EVENT_MOUSE_MOVE, {'m', 0}}});
    w.Record(TAG_PLACE_FLAGGED, PlaceBody(handled));
    w.Record(TAG_PLACE_FLAGGED, Place(2, 6));
    w.Record(TAG_PLACE_FLAGGED, Place(3, 7));
    w.Record(TAG_PLACE_FLAGGED, Place(4, 8));
    w.FrameEnd();
    Placement modify;
    modify.flags = PLACE_MODIFY | PLACE_CHARACTER | PLACE_COLOR_TRANSFORM | PLACE_RATIO;
    modify.id = 1;
    modify.depth = 8;
    modify.colorTransform.redMul = 128;
    modify.colorTransform.flags = CXFORM_HAS_MULTIPLY;
    w.Record(TAG_PLACE_FLAGGED, PlaceBody(modify));
    w.Record(TAG_REMOVE_AT_DEPTH, U16Body(5));
    w.FrameEnd();
    w.Record(TAG_DROP_CHARACTER, U16Body(1));
    w.Record(TAG_IMPORT_NAMES, ImportBody("other.qvz", {{9, "x"}}));
    w.FrameEnd();
    w.TimelineEnd();
    return w.Finish();
}

Bytes SelfContainingFixture() {
    MovieWriter clip;
    clip.Record(TAG_PLACE_FLAGGED, Place(2, 1));
    clip.FrameEnd();
    clip.TimelineEnd();
    return MovieOfClip(clip);
}

bool IsRegistered(const DisplayList& displayList, const TimelineThread* thread) {
    for (TimelineThread* t = displayList.threads; t; t = t->nextThread)
        if (t == thread) return true;
    return false;
}

// Depth order and parent links hold everywhere below `instance`.
bool TreeIsConsistent(const DisplayObject* instance, int level = 0) {
    if (level > 1000) return false;
    const DisplayObject* previous = nullptr;
    for (const DisplayObject* c = instance->firstChild; c; c = c->nextSibling) {
        if (c->parent != instance || c->previousSibling != previous) return false;
        if (previous && previous->depth > c->depth) return false;
        if (!TreeIsConsistent(c, level + 1)) return false;
        previous = c;
    }
    return instance->lastChild == previous;
}

// One tick the way the player runs it: every live timeline advances, the
// queue is drained, clips waiting for unload go, input events arrive.
void Tick(Stage& stage, int tick) {
    DisplayList& list = stage.displayList;
    std::vector<TimelineThread*> threads;
    for (TimelineThread* t = list.threads; t; t = t->nextThread) threads.push_back(t);
    for (TimelineThread* t : threads)
        if (IsRegistered(list, t)) t->Advance(1);
    DispatchToAll(list, tick % 2 ? EVENT_MOUSE_MOVE : EVENT_KEY_DOWN, true);
    stage.DrainQueue();
    list.PurgeUnloaded();
    if (tick == TICKS / 2) stage.movie.GotoFrame(0);
    if (tick == TICKS / 2 + 1) stage.movie.Play(true);
}

// Returns the number of ticks after which the level showed anything.
int PlayVariant(const Bytes& file, uint32_t seed) {
    int shown = 0;
    LibraryDirectory directory;
    Stage stage;
    stage.movie.hooks = &directory;
    std::mt19937 random(seed);
    size_t at = 0;
    for (int tick = 0; tick < TICKS; tick++) {
        if (at < file.size()) {
            size_t piece = std::min(file.size() - at, size_t(random() % 48));
            stage.movie.PushBytes(file.data() + at, piece);
            at += piece;
            if (at == file.size()) stage.movie.FinishLoad(true);
        }
        // As the player does for its first frame: seek until the level shows.
        if (!stage.movie.instance) stage.movie.Seek(0, true);
        Tick(stage, tick);
        if (stage.movie.instance && stage.movie.instance->firstChild) shown++;
    }
    EXPECT_TRUE(TreeIsConsistent(&stage.displayList.root));
    for (TimelineThread* t = stage.displayList.threads; t; t = t->nextThread)
        EXPECT_EQ(t->displayList, &stage.displayList);
    return shown;
}

// With QVZ_FUZZ_SEEDS=DIR the fixtures are also written there as seeds of
// the loader fuzz target (a piece-size byte, then the movie).
void WriteSeeds(const std::vector<std::pair<const char*, Bytes>>& fixtures) {
    const char* folder = std::getenv("QVZ_FUZZ_SEEDS");
    if (!folder) return;
    for (const auto& [name, file] : fixtures) {
        std::string path = std::string(folder) + "/" + name;
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        std::fputc(5, out);
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
}

TEST(Mutation, FlippedAndTruncatedFixturesPlaySafely) {
    const std::vector<std::pair<const char*, Bytes>> fixtures = {
        {"timeline", TimelineFixture()},
        {"clips", ClipFixture()},
        {"self-containing", SelfContainingFixture()},
    };
    WriteSeeds(fixtures);
    uint32_t seed = 1;
    for (const auto& [name, file] : fixtures) {
        SCOPED_TRACE(name);
        // The intact movie puts something on stage.
        EXPECT_GT(PlayVariant(file, seed++), 10);
        for (size_t i = 0; i < file.size(); i++) {
            SCOPED_TRACE(i);
            Bytes flipped = file;
            flipped[i] ^= 0xFF;
            PlayVariant(flipped, seed++);
            PlayVariant(Bytes(file.begin(), file.begin() + long(i)), seed++);
        }
    }
}

}  // namespace
}  // namespace qvz::test
