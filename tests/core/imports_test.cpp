// Import libraries: a main movie waits at its import record until the
// library is complete (not merely held), resolves exported names to
// aliases, and stops waiting for a library that fails.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace qvz::test {
namespace {

// Frame 0 needs only "Star". Frame 1 uses "Missing", which the library does not export, and
// "Clip", so a complete run leaves depths 1 and 3 filled and depth 2 empty.
Bytes MainMovie() {
    MovieWriter main;
    main.Record(TAG_IMPORT_NAMES,
                ImportBody("lib.qvz", {{10, "Star"}, {11, "Missing"}, {12, "Clip"}}));
    main.Record(TAG_PLACE_FLAGGED, Place(10, 1));
    main.FrameEnd();
    main.Record(TAG_PLACE_FLAGGED, Place(11, 2));
    main.Record(TAG_PLACE_FLAGGED, Place(12, 3));
    main.FrameEnd();
    main.TimelineEnd();
    return main.Finish();
}

// The exported clip places id 1, which only the library defines. It can show something only if its
// ids are looked up in the library's dictionary and not in the importing movie's.
Bytes LibraryMovie() {
    MovieWriter clip;
    clip.Record(TAG_PLACE_FLAGGED, Place(1, 1));  // the library's own shape
    clip.FrameEnd();
    clip.TimelineEnd();
    MovieWriter library;
    library.Record(TAG_SHAPE_FORM1, ShapeBody(1));
    library.Record(TAG_PLACE_FLAGGED, Place(1, 1));  // control records do not run
    library.FrameEnd();
    library.Record(TAG_CLIP_DEFINITION, ClipBody(2, clip));
    library.Record(TAG_EXPORT_NAMES, ExportBody({{1, "Star"}, {2, "Clip"}}));
    library.FrameEnd();
    library.TimelineEnd();
    return library.Finish();
}

struct ImportStage : Stage {
    LibraryDirectory directory;
    ImportStage() { movie.hooks = &directory; }
    // This body runs before the directory member is destroyed, while the movie in the base class
    // lives on after it. Resetting here makes the movie let go of its imports while the directory
    // still exists.
    ~ImportStage() { movie.ResetMovie(); }
};

TEST(Imports, MainMovieWaitsForTheLibraryToComplete) {
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
        SCOPED_TRACE(piece);
        ImportStage stage;
        PushInPieces(stage.movie, MainMovie(), piece);
        // The seek stops at the import record, before the first placement, and this is also what
        // makes the directory start the library.
        EXPECT_EQ(stage.movie.Seek(0, false), STEP_NEED_DATA);
        MovieRoot* library = stage.directory.Library("lib.qvz");
        ASSERT_NE(library, nullptr);
        EXPECT_TRUE(stage.Depths().empty());

        Bytes bytes = LibraryMovie();
        PushInPieces(*library, bytes, piece);
        // Every byte is held, but its definitions are not processed yet.
        EXPECT_EQ(stage.movie.Seek(0, false), STEP_NEED_DATA);
        library->FinishLoad(true);
        EXPECT_TRUE(library->libraryComplete);
        EXPECT_FALSE(library->libraryFailed);
        // A library supplies definitions and is never put on the stage, so it has no instance even
        // when complete.
        EXPECT_EQ(library->instance, nullptr);

        ASSERT_EQ(stage.movie.Seek(1, false), STEP_DONE);
        EXPECT_EQ(stage.Depths(), (std::vector<int32_t>{1, 3}));
        CharacterDictionary& d = stage.movie.dictionary;
        // FindLocal shows the alias stored under the importing movie's id, while Find follows it
        // to the library's entry. The name that is not exported gives null.
        EXPECT_EQ(d.FindLocal(10)->kind, KIND_IMPORTED);
        EXPECT_EQ(d.Find(10), library->dictionary.Find(1));
        EXPECT_EQ(d.Find(11), nullptr);
        // An imported clip plays from the library's dictionary.
        DisplayObject* clip = stage.ChildAt(3);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->thread->root, library);
        ASSERT_NE(clip->firstChild, nullptr);
        EXPECT_EQ(clip->firstChild->character, library->dictionary.Find(1));
        // The seeks repeated during the wait must not request the library again.
        EXPECT_EQ(stage.directory.started, 1);
    }
}

TEST(Imports, CompleteLibraryResolvesAtOnceAndFailedOneStopsTheWait) {
    {
        ImportStage stage;
        // The library is complete before the main movie reaches its import record, so the first
        // seek goes through without waiting. It stops at frame 0, which fills only depth 1.
        MovieRoot* library = stage.directory.LibraryFor(stage.movie, "lib.qvz");
        Bytes bytes = LibraryMovie();
        library->PushBytes(bytes.data(), bytes.size());
        library->FinishLoad(true);
        stage.Load(MainMovie());
        EXPECT_EQ(stage.movie.Seek(0, false), STEP_DONE);
        EXPECT_EQ(stage.Depths(), (std::vector<int32_t>{1}));
    }
    for (bool truncated : {true, false}) {
        ImportStage stage;
        stage.Load(MainMovie());
        EXPECT_EQ(stage.movie.Seek(0, false), STEP_NEED_DATA);
        MovieRoot* library = stage.directory.Library("lib.qvz");
        Bytes bytes = LibraryMovie();
        if (truncated) {
            library->PushBytes(bytes.data(), bytes.size() / 2);
            library->FinishLoad(false);
        } else {
            // The download itself succeeds here, but the first bytes are no movie header. Both
            // this and the truncated case must end as complete and failed, because completion is
            // what ends the wait.
            const uint8_t notAMovie[] = {'X', 'Y', 'Z', 6, 99, 0, 0, 0};
            library->PushBytes(notAMovie, sizeof notAMovie);
            library->FinishLoad(true);
        }
        EXPECT_TRUE(library->libraryComplete);
        EXPECT_TRUE(library->libraryFailed);
        // The names stay unresolved and their placements are skipped, yet the main movie still
        // plays to its last frame.
        EXPECT_EQ(stage.movie.Seek(1, false), STEP_DONE);
        EXPECT_TRUE(stage.Depths().empty());
        EXPECT_EQ(stage.movie.dictionary.Find(10), nullptr);
    }
}

TEST(Imports, NoLibraryMeansNoWait) {
    Stage stage;  // its movie has no loader hooks: no library can be had
    stage.Load(MainMovie());
    EXPECT_EQ(stage.movie.Seek(1, false), STEP_DONE);
    EXPECT_TRUE(stage.Depths().empty());
}

}  // namespace
}  // namespace qvz::test
