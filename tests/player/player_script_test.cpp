// Movies whose frame actions run in the player: small movies compiled in
// the test with assembled actions, played on a virtual clock through the
// player's script host: variables, timeline control, paths between clips,
// a clip property reaching the pixels, host commands and clip lifetimes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scripted_player.h"
#include "actions_line.h"
#include "authoring/action_assembler.h"
#include "authoring/source_compiler.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/script_prompt.h"
#include "script/collector.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/object.h"
#include "script/targets.h"
#include "zone_guard.h"

namespace qvz {
namespace {

class CommandLog : public HostCommandSink {
public:
    std::string lines;
    void HostCommand(const char* name, const char* argument) override {
        lines += std::string(name) + '\t' + argument + '\n';
    }
};

class PlayerScriptTest : public ::testing::Test {
protected:
    VirtualClock clock;
    PlayerHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    HeadlessScriptPrompt prompt;
    CommandLog commands;
    std::vector<uint8_t> movie;

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        ASSERT_EQ(player.scripts, &scripts);
        scripts.engine.prompt = &prompt;
        scripts.engine.hostSink = &commands;
        player.display.quality = QUALITY_LOW;
    }

    // Compiles and loads the movie; its first frame's actions run as it starts.
    void Load(const std::string& source) {
        SourceError error;
        ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
            << error.line << ": " << error.message;
        WriteFuzzSeed(movie);
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        ASSERT_TRUE(player.scriptsEnabled);
    }


    // One frame later on the virtual clock.
    void Tick() {
        clock.Advance(player.frameInterval);
        player.Tick(true);
    }

    // A variable as text, read the way a script reads it from the root.
    std::string Var(const char* name) {
        return RootVariableText(scripts.engine, player, name);
    }
};

const char* const HEADER = "movie version 6 rect 0 2000 0 2000 rate 10 frames 4\nbackground #000000\n";

TEST_F(PlayerScriptTest, VariablesPersistAcrossFrames) {
    Load(std::string(HEADER) + Actions("values_load \"a\" 5\nvar_write") + "frame\n" +
         Actions("values_load \"b\" \"a\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write") + "frame\nframe\nframe\nend\n");
    EXPECT_EQ(Var("a"), "5");
    EXPECT_EQ(Var("b"), "(undefined)");
    Tick();
    EXPECT_EQ(player.currentFrame, 1);
    EXPECT_EQ(Var("b"), "6");
}

// Every level's root clip tells its scripts which player runs them, also a
// level made later and level 0 after the movie is closed.
TEST_F(PlayerScriptTest, LevelsCarryThePlayerMark) {
    Load(std::string(HEADER) + "frame\nend\n");
    EXPECT_EQ(Var(PLAYER_MARK_VARIABLE), PLAYER_MARK_TEXT);
    MovieRoot* level = player.levels.Get(2, false);
    ASSERT_NE(level, nullptr);
    ScriptValue v;
    ASSERT_TRUE(GetVariable(scripts.engine, level, PLAYER_MARK_VARIABLE, v));
    EXPECT_EQ(v.tag, VALUE_STRING);
    DestroyValue(v);
    player.CloseMovie();
    EXPECT_EQ(Var(PLAYER_MARK_VARIABLE), PLAYER_MARK_TEXT);
}

// The built-in classes live in the hidden global clip, built before the
// movie's first actions run; that clip is no level a path can name.
TEST_F(PlayerScriptTest, BuiltInClassesExistBeforeTheFirstFrameRuns) {
    Load(std::string(HEADER) + Actions("values_load \"kind\" \"List\"\nvar_read\nkind_name\nvar_write") +
         "frame\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(Var("kind"), FUNCTION_TYPE_NAME);
    ASSERT_NE(scripts.GlobalClip(), nullptr);
    EXPECT_EQ(scripts.engine.global, scripts.VariablesOf(scripts.GlobalClip()));
    EXPECT_EQ(scripts.LevelClip(GLOBAL_CLIP_LEVEL), nullptr);
    EXPECT_EQ(scripts.LevelOf(scripts.GlobalClip()), -1);
    EXPECT_EQ(scripts.LevelClip(0), &player);
}

// A movie's script uses the class library of the real class movie: a list
// sorted and joined, and a text method, reported through host commands.
TEST_F(PlayerScriptTest, MoviesUseTheClassLibrary) {
    Load(std::string(HEADER) +
         Actions("values_load \"host:sorted\" \"-\" 1 0 \"b\" \"c\" \"a\" 3 \"List\"\nconstruct_by_name\n"
                 "values_load \"order\"\nmethod_invoke\nvalues_load \"joined\"\nmethod_invoke\nurl_open_dynamic 0\n"
                 "values_load \"host:upper\" 0 \"MiXed\" \"upper\"\nmethod_invoke\nurl_open_dynamic 0") +
         "frame\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(commands.lines, "sorted\ta-b-c\nupper\tMIXED\n");
}

// Moments of the class library in the system's zone, through the player:
// parts in local time shown as text, and parts composed in UTC.
TEST_F(PlayerScriptTest, MoviesUseTheDateClass) {
    ZoneForThisTest zone("Europe/Berlin");
    Load(std::string(HEADER) +
         Actions("values_load \"host:text\" 0 12 1 0 2000 4 \"Moment\"\nconstruct_by_name\n"
                 "values_load \"asText\"\nmethod_invoke\nurl_open_dynamic 0\n"
                 "values_load \"host:utc\" 6 2000 2 \"Moment\"\nvar_read\nvalues_load \"composeUtc\"\n"
                 "method_invoke\nurl_open_dynamic 0") +
         "frame\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(commands.lines, "text\tSat Jan 1 12:00:00 UTC+0100 2000\nutc\t962409600000\n");
}

TEST_F(PlayerScriptTest, StopOnTheFirstFrameHoldsTheMovie) {
    Load(std::string(HEADER) + Actions("timeline_halt") + "frame\nframe\nframe\nframe\nend\n");
    for (int i = 0; i < 3; i++) Tick();
    EXPECT_EQ(player.currentFrame, 0);
    EXPECT_FALSE(player.playing);
}

// The first frame jumps to a label and plays on: the labelled frame's own
// actions run in the same drain, and the next tick goes on from there.
TEST_F(PlayerScriptTest, GotoLabelRunsThatFrameAndPlayGoesOn) {
    Load(std::string(HEADER) + Actions("frame_jump_named \"there\"\ntimeline_run") + "frame\nframe\n" +
         "label \"there\"\n" + Actions("values_load \"reached\" \"yes\"\nvar_write") + "frame\nframe\nend\n");
    EXPECT_EQ(player.currentFrame, 2);
    EXPECT_EQ(Var("reached"), "yes");
    EXPECT_TRUE(player.playing);
    Tick();
    EXPECT_EQ(player.currentFrame, 3);
}

// Another frame's actions run as a call, without moving the timeline.
TEST_F(PlayerScriptTest, RunsAnotherFramesActionsInPlace) {
    Load(std::string(HEADER) + Actions("values_load \"there\"\nframe_actions_run\ntimeline_halt") + "frame\nframe\n" +
         "label \"there\"\n" + Actions("values_load \"ran\" \"yes\"\nvar_write") + "frame\nframe\nend\n");
    EXPECT_EQ(Var("ran"), "yes");
    EXPECT_EQ(player.currentFrame, 0);
}

// A clip's first frame writes into its parent by both path forms; renamed,
// its variables follow the new name; removing the clip later frees its
// variables with it.
TEST_F(PlayerScriptTest, ClipReachesItsParentByPathAndLeavesCleanly) {
    AssemblyResult rename = AssembleActions("values_load \"kid\" 13 \"pal\"\nclip_attr_write\nend\n");
    AssemblyResult renameBack = AssembleActions("values_load \"pal\" 13 \"kid\"\nclip_attr_write\nend\n");
    ASSERT_TRUE(rename.ok() && renameBack.ok());
    Load(std::string(HEADER) + "clip 10 {\n" +
         Actions("values_load \"../:slash\" 1\nvar_write\nvalues_load \"_up.dot\" 2\nvar_write\n"
                 "values_load \"own\" 3\nvar_write") +
         "frame\n}\n"
         "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"kid\"\n"
         "frame\nremove depth 1\nframe\n" +
         Actions("values_load \"after\" \"kid.own\"\nvar_read\nvar_write") + "frame\nframe\nend\n");
    EXPECT_EQ(Var("slash"), "1");
    EXPECT_EQ(Var("dot"), "2");
    EXPECT_EQ(Var("kid.own"), "3");
    EXPECT_EQ(Var("/kid:own"), "3");
    // A new name takes the clip's variables with it.
    QueueActions(scripts.engine, rename.bytes.data(), uint32_t(rename.bytes.size()), &player);
    scripts.RunQueued(false);
    EXPECT_EQ(Var("kid.own"), "(undefined)");
    EXPECT_EQ(Var("pal.own"), "3");
    QueueActions(scripts.engine, renameBack.bytes.data(), uint32_t(renameBack.bytes.size()), &player);
    scripts.RunQueued(false);
    Tick();  // frame 1 removes the clip and its timeline
    Tick();  // frame 2 looks for it: gone
    EXPECT_EQ(player.currentFrame, 2);
    EXPECT_EQ(Var("after"), "(undefined)");
    CollectGarbage(scripts.engine);
}

// A copy of a clip gets its own variables and timeline; a script removes
// it from the lookups at once (its timeline goes after the run), and only
// at script depths.
TEST_F(PlayerScriptTest, DuplicatedClipLivesUntilAScriptRemovesIt) {
    Load(std::string(HEADER) + "clip 10 {\n" + Actions("values_load \"own\" 3\nvar_write") + "frame\n}\n" +
         "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"kid\"\n" +
         Actions("values_load \"kid\" \"twin\" 16384\nclip_copy\nvalues_load \"twin.mine\" 4\nvar_write\n"
                 "values_load \"kid\"\nclip_discard") +
         "frame\n" + Actions("values_load \"twin\"\nclip_discard\nvalues_load \"still\" \"twin.mine\"\nvar_read\nvar_write") +
         "frame\nframe\nframe\nend\n");
    EXPECT_EQ(Var("twin.mine"), "4");
    EXPECT_EQ(Var("twin.own"), "3");  // its first frame ran too
    EXPECT_EQ(Var("kid.own"), "3");   // a timeline depth is not a script's to remove
    ASSERT_NE(scripts.ChildClip(&player, "twin"), nullptr);
    EXPECT_EQ(scripts.ClipDepth(scripts.ChildClip(&player, "twin")), 16384);
    Tick();
    EXPECT_EQ(Var("still"), "(undefined)");  // no longer found by its path
    EXPECT_EQ(scripts.ChildClip(&player, "twin"), nullptr);
    EXPECT_NE(scripts.ChildClip(&player, "kid"), nullptr);
}

// Enumerating a clip lists its named display objects in child-list order,
// then its variables; a clip a script removed is gone from both the list
// and its path at once.
TEST_F(PlayerScriptTest, EnumeratingAClipListsItsChildrenThenItsVariables) {
    const std::string collect =
        "values_load \"out\" \"\"\nvar_write\nvalues_load \"holder\"\nnames_list\nloop:\ntop_copy\n"
        "values_load null\nmixed_same\nbranch_when_true done\nvalues_load \"out\"\ntop_exchange\n"
        "values_load \"out\"\nvar_read\ntop_exchange\ntext_join\nvalues_load \" \"\ntext_join\nvar_write\n"
        "branch_always loop\ndone:";
    Load(std::string(HEADER) + "clip 11 {\n  frame\n}\n" + "clip 10 {\n" +
         "  place2 depth 2 id 11 matrix 1 0 0 1 0 0 name \"first\"\n" +
         "  place2 depth 1 id 11 matrix 1 0 0 1 0 0 name \"second\"\n" +
         "  place2 depth 3 id 11 matrix 1 0 0 1 0 0\n" + Actions("values_load \"v\" 1\nvar_write") +
         "  frame\n}\n" + "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"holder\"\n" +
         Actions("values_load \"holder.first\" \"copy\" 16384\nclip_copy\n"
                 "values_load \"before\" \"holder.copy\" 11\nclip_attr_read\nvar_write\n"
                 "values_load \"holder.copy\"\nclip_discard\n"
                 "values_load \"after\" \"holder.copy\" 11\nclip_attr_read\nvar_write\n" + collect) +
         "frame\nframe\nframe\nend\n");
    // Popped last first: the variable, then the children from the deepest
    // (the unnamed one has its automatic name).
    EXPECT_EQ(Var("out"), "v item1 first second ");
    EXPECT_EQ(Var("before"), "/holder/copy");
    EXPECT_EQ(Var("after"), "(undefined)");
}

// A clip's script sends its parent to a frame without the clip: the clip
// goes at once, and the rest of its list must not run on its freed state.
TEST_F(PlayerScriptTest, ClipRemovedByItsOwnScriptStopsRunning) {
    Load(std::string(HEADER) + "clip 10 {\n" +
         Actions("values_load \"a\" 1\nvar_write\ntarget_switch_fixed \"/\"\nframe_jump_fixed 1\n"
                 "target_switch_fixed \"\"\nvalues_load \"b\" 2\nvar_write\nvalues_load \"/:after\" 3\nvar_write") +
         "frame\n}\n" + "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"kid\"\nframe\nremove depth 1\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(player.currentFrame, 1);
    EXPECT_EQ(scripts.ChildClip(&player, "kid"), nullptr);
    EXPECT_EQ(Var("after"), "(undefined)");
    Tick();
    CollectGarbage(scripts.engine, true);
}

// Every clip on the stage gets one enter-frame event a tick, whether its
// timeline plays, has stopped, or has a single frame, and whether the root
// plays or not. The clip counts its events in `n`.
TEST_F(PlayerScriptTest, EnterFrameReachesPlayingAndStoppedClips) {
    const std::string count = Actions("values_load \"n\" \"n\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write");
    const std::string hex = count.substr(std::string("actions ").size(), count.size() - 9);
    struct Case {
        const char* name;
        std::string clipFrames;
        std::string rootFirstFrame;
    };
    const Case cases[] = {
        {"playing clip", "frame\nframe\nframe\n", ""},
        {"clip stopped on its first frame", Actions("timeline_halt") + "frame\nframe\nframe\n", ""},
        {"single-frame clip", "frame\n", ""},
        {"playing clip under a stopped root", "frame\nframe\nframe\n", Actions("timeline_halt")},
        {"stopped clip under a stopped root", Actions("timeline_halt") + "frame\nframe\n", Actions("timeline_halt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(std::string(HEADER) + "clip 10 {\n" + c.clipFrames + "}\n" +
             "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"kid\" events {\n  on enterframe " + hex + "\n}\n" +
             c.rootFirstFrame + "frame\nframe\nframe\nframe\nend\n");
        std::string before = Var("kid.n");
        Tick();
        std::string afterOne = Var("kid.n");
        Tick();
        Tick();
        EXPECT_EQ(before + " " + afterOne + " " + Var("kid.n"), "(undefined) 1 3");
        player.CloseMovie();
    }
}

// A 20-pixel red square inside clip "box", first 10 pixels from the left;
// frame 1 sets its x position to 50 pixels, frame 2's placement would move
// it back, which a clip under script control ignores, and frame 3 sets its
// width to 40 pixels.
TEST_F(PlayerScriptTest, XPositionMovesThePixelsOfTheNextRender) {
    Load(std::string(HEADER) +
         "shape 1 form 1 bounds 0 400 0 400 {\n  fillstyle solid #ff0000\n  move 0 0 fill0 1\n"
         "  line 400 0\n  line 0 400\n  line -400 0\n  line 0 -400\n}\n"
         "clip 10 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0 name \"sq\"\n  frame\n}\n"
         "place2 depth 1 id 10 matrix 1 0 0 1 200 200 name \"box\"\n"
         "frame\n" + Actions("values_load \"box\" 0 50\nclip_attr_write") + "frame\n" +
         "place2 depth 1 modify matrix 1 0 0 1 0 0\nframe\n" +
         Actions("values_load \"box\" 8 40\nclip_attr_write") + "frame\nend\n");
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    // What the view shows: its draw renders what is dirty first.
    auto red = [&](int32_t x) {
        player.display.Render();
        return (PixelAt(player.display.deviceBitmap, x, 15) & 0xFFFFFF) == 0xFF0000;
    };
    EXPECT_TRUE(red(10));
    EXPECT_TRUE(red(29));
    EXPECT_FALSE(red(50));
    Tick();
    EXPECT_FALSE(red(10));
    EXPECT_FALSE(red(49));
    EXPECT_TRUE(red(50));
    EXPECT_TRUE(red(69));
    EXPECT_FALSE(red(70));
    Tick();
    EXPECT_TRUE(red(50));
    EXPECT_FALSE(red(5));
    EXPECT_EQ(Var("box._posX"), "50");
    EXPECT_EQ(scripts.ChildClip(scripts.ChildClip(&player, "box"), "sq"), nullptr);  // a named shape is no clip
    EXPECT_EQ(Var("box._extentW"), "20");
    Tick();  // frame 3 doubles the width from the left edge
    EXPECT_EQ(Var("box._extentW"), "40");
    EXPECT_EQ(Var("box._scaleW"), "200");
    EXPECT_TRUE(red(50));
    EXPECT_TRUE(red(89));
    EXPECT_FALSE(red(90));
}

TEST_F(PlayerScriptTest, HostCommandsReachTheSinkAndOtherRequestsDoNot) {
    Load(std::string(HEADER) +
         Actions("url_open_fixed \"host:greet\" \"world\"\nurl_open_fixed \"HOST:noSuchCommand\" \"\"\n"
                 "url_open_fixed \"http://example.invalid/\" \"_self\"") +
         "frame\nframe\nframe\nframe\nend\n");
    EXPECT_EQ(commands.lines, "greet\tworld\nnoSuchCommand\t\n");
}

// The quality name reads the player's setting and writes it; the toggle
// swaps low and high and ends automatic adjustment.
TEST_F(PlayerScriptTest, QualityFollowsScripts) {
    Load(std::string(HEADER) + Actions("values_load \"before\" \"\" 19\nclip_attr_read\nvar_write\n"
                                       "values_load \"\" 19 \"AUTO-FINE\"\nclip_attr_write\n"
                                       "values_load \"ready\" \"\" 12\nclip_attr_read\nvar_write") +
         "frame\n" + Actions("quality_flip") + "frame\n" + Actions("values_load \"\" 16 2\nclip_attr_write") +
         "frame\nframe\nend\n");
    EXPECT_EQ(Var("before"), "coarse");  // the fixture plays at low quality
    EXPECT_EQ(Var("ready"), "4");        // a whole movie: its frame count
    EXPECT_EQ(player.display.quality, QUALITY_HIGH);
    EXPECT_TRUE(player.display.autoQuality);
    Tick();
    EXPECT_EQ(player.display.quality, QUALITY_LOW);
    EXPECT_FALSE(player.display.autoQuality);
    Tick();
    EXPECT_EQ(player.display.quality, QUALITY_HIGH);
    EXPECT_TRUE(player.display.bestQuality);
    EXPECT_EQ(Var("_qualityName"), "finest");
}

// Only settings in the list of quality names have one: the toggle leaves
// the best flag of "finest" on at low quality, which no name stands for.
TEST_F(PlayerScriptTest, QualityWithoutANameReadsUndefined) {
    Load(std::string(HEADER) + Actions("values_load \"\" 19 \"finest\"\nclip_attr_write\nquality_flip\n"
                                       "values_load \"nameless\" \"\" 19\nclip_attr_read\nvar_write\n"
                                       "values_load \"\" 19 \"normal\"\nclip_attr_write\n"
                                       "values_load \"named\" \"\" 19\nclip_attr_read\nvar_write") +
         "frame\nframe\nend\n");
    EXPECT_EQ(Var("nameless"), "(undefined)");
    EXPECT_EQ(Var("named"), "normal");
}

// Without a script host the player still empties the queue every frame.
TEST(PlayerWithoutScripts, DropsQueuedActions) {
    VirtualClock clock;
    PlayerHost host;
    Player player(clock, host);
    SourceError error;
    std::vector<uint8_t> movie;
    ASSERT_TRUE(CompileMovieSource(std::string(HEADER) + Actions("timeline_halt") + "frame\nframe\nframe\nframe\nend\n",
                                   CompileOptions(), movie, error));
    player.PushBytes(movie.data(), movie.size());
    player.CheckFirstFrame();
    EXPECT_EQ(player.stage.actions.Pending(), 0u);
    clock.Advance(player.frameInterval);
    player.Tick(true);
    EXPECT_EQ(player.currentFrame, 1);  // the stop never ran
}

}  // namespace
}  // namespace qvz
