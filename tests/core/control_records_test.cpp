// The control half of the record dispatch: each control code reaches its
// handler in a playing timeline, and none of them runs at the root of an
// import library, where only definitions are stored.
#include <gtest/gtest.h>

#include <functional>

#include "core_fixture.h"

namespace qvz::test {
namespace {

// This form has no flag byte: the colour transform either follows the matrix or the record ends
// there. Compare PlaceBody, where flags announce each optional field.
Bytes PlaceSimple(uint32_t id, uint32_t depth, bool withTransform) {
    BitWriter w;
    w.WriteU16(id);
    w.WriteU16(depth);
    Matrix m;
    m.tx = 60;
    w.WriteMatrix(m);
    if (withTransform) {
        ColorTransform ct;
        ct.flags = CXFORM_HAS_ADD;
        ct.redAdd = 40;
        // False writes the transform without alpha; the flagged placement passes true.
        w.WriteColorTransform(ct, false);
    }
    return w.TakeBytes();
}

// One control code, the records that carry it and the visible effect in a playing timeline. In a
// library the effect is not asked for; a fixed set of checks shows that nothing happened.
struct ControlCase {
    const char* name;
    std::vector<std::pair<int32_t, Bytes>> records;  // after a shape with id 1 at depth 1
    std::function<bool(Stage&)> happened;
};

TEST(ControlRecords, EachCodeReachesItsHandlerButNotInALibrary) {
    // The effects compare against values the fixture does not start with, such as tx 60 or 90 and
    // red 40. Log comparisons are exact, which works because the shape that comes first logs
    // nothing.
    std::vector<ControlCase> cases = {
        {"frame end", {}, [](Stage& s) { return s.movie.currentFrame == 0; }},
        {"place simple",
         {{TAG_PLACE_SIMPLE, PlaceSimple(1, 3, false)}},
         [](Stage& s) {
             // Depth 3 is free before the record runs, so a child there can come only from this
             // placement.
             DisplayObject* d = s.ChildAt(3);
             return d && d->matrix.tx == 60 && d->colorTransform.flags == 0;
         }},
        {"place simple with colour",
         {{TAG_PLACE_SIMPLE, PlaceSimple(1, 3, true)}},
         [](Stage& s) { return s.ChildAt(3) && s.ChildAt(3)->colorTransform.redAdd == 40; }},
        {"place flagged",
         {{TAG_PLACE_FLAGGED, Place(1, 3)}},
         [](Stage& s) { return s.ChildAt(3); }},
        {"modify",
         {{TAG_PLACE_FLAGGED, MoveTo(1, 90)}},
         [](Stage& s) { return s.ChildAt(1) && s.ChildAt(1)->matrix.tx == 90; }},
        {"remove with id",
         {{TAG_REMOVE_WITH_ID, IdBody(1, U16Body(1))}},
         [](Stage& s) { return !s.ChildAt(1); }},
        {"remove at depth",
         {{TAG_REMOVE_AT_DEPTH, U16Body(1)}},
         [](Stage& s) { return !s.ChildAt(1); }},
        {"background",
         {{TAG_BACKGROUND_COLOUR, Bytes{1, 2, 3}}},
         [](Stage& s) { return s.displayList.background == PackRGBA(1, 2, 3, 255); }},
        {"frame actions",
         {{TAG_FRAME_ACTIONS, TextBody("go")}},
         [](Stage& s) { return s.DrainQueue() == std::vector<std::string>{std::string("go", 3)}; }},
        {"play sound",
         {{TAG_PLAY_SOUND, PlaySoundBody(7)}},
         [](Stage& s) { return s.hooks.soundsStarted == std::vector<uint32_t>{7}; }},
        {"stream header 1",
         {{TAG_STREAM_HEADER_FORM1, Bytes{0, 0, 0, 0}}},
         [](Stage& s) { return s.hooks.log == std::vector<std::string>{"stream header"}; }},
        {"stream header 2",
         {{TAG_STREAM_HEADER_FORM2, Bytes{0, 0, 0, 0}}},
         [](Stage& s) { return s.hooks.log == std::vector<std::string>{"stream header"}; }},
        {"stream chunk",
         {{TAG_STREAM_CHUNK, Bytes{1, 2}}},
         [](Stage& s) { return s.hooks.log == std::vector<std::string>{"stream chunk"}; }},
        {"label",
         {{TAG_FRAME_NAME, TextBody("here")}},
         [](Stage& s) {
             // The pointer is tested first, since building a string from null is undefined.
             return s.movie.CurrentLabel() && std::string(s.movie.CurrentLabel()) == "here";
         }},
        {"unterminated label",
         {{TAG_FRAME_NAME, Bytes{'a', 'b'}}},
         [](Stage& s) { return s.movie.CurrentLabel() == nullptr && s.movie.currentFrame == 0; }},
    };
    for (bool library : {false, true}) {
        for (const ControlCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (library ? " in a library" : ""));
            std::vector<std::pair<int32_t, Bytes>> records = {{TAG_SHAPE_FORM1, ShapeBody(1)}};
            // A library places nothing, so the shape is put on the display list in the playing
            // round alone. The modify and remove cases need that object at depth 1.
            if (!library) records.push_back({TAG_PLACE_FLAGGED, Place(1, 1)});
            records.insert(records.end(), c.records.begin(), c.records.end());
            Stage stage;
            // Set before the first byte arrives, so the whole file is taken in as a library.
            stage.movie.libraryMode = library;
            stage.Load(OneFrameMovie(records));
            if (library) {
                // Ends the load; the library's definitions have to be stored without a seek.
                stage.movie.FinishLoad(true);
                EXPECT_TRUE(stage.movie.libraryComplete);
                EXPECT_NE(stage.movie.dictionary.Find(1), nullptr);
                EXPECT_EQ(stage.movie.instance, nullptr);
                EXPECT_TRUE(stage.DrainQueue().empty());
                EXPECT_TRUE(stage.hooks.soundsStarted.empty());
                // Opaque white, the colour that holds until a background record runs.
                EXPECT_EQ(stage.displayList.background, 0xFFFFFFFFu);
                EXPECT_EQ(stage.movie.CurrentLabel(), nullptr);
                EXPECT_EQ(stage.movie.Seek(0, true), STEP_DONE);  // a library never plays
                EXPECT_EQ(stage.movie.instance, nullptr);
            } else {
                ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
                // Checked while frame 0 is current, before the steps below move on. Some checks
                // also empty the action queue, so each runs once.
                EXPECT_TRUE(c.happened(stage));
                // The first step past the last frame reports done and sets atEnd; a further step
                // reports STEP_AT_END. The control record must not have upset this order.
                EXPECT_EQ(stage.movie.Step(), STEP_DONE);  // the timeline end
                EXPECT_TRUE(stage.movie.atEnd);
                EXPECT_EQ(stage.movie.Step(), STEP_AT_END);
            }
        }
    }
}

}  // namespace
}  // namespace qvz::test
