// The natives of the built-in classes in a playing movie: clips attached
// from exports and swapping depths (seen in the pixels), hit tests, bounds
// and byte counts, a colour set on a clip, the keyboard focus moved by a
// script, the pointer hidden and shown, key states, and receivers of the
// wrong kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_line.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/key_table.h"
#include "render/device_bitmap.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "scripted_player.h"

namespace qvz {
namespace {

// Assembler snippets that leave one value on the stack.
std::string Item(const std::string& item) { return "values_load " + item + "\n"; }
std::string Text(const std::string& text) { return Item("\"" + text + "\""); }
std::string Get(const std::string& name) { return Text(name) + "var_read\n"; }
std::string Num(double d) { return Item(std::to_string(d)); }
std::string Method(const std::string& object, const std::string& name, const std::vector<std::string>& args = {}) {
    std::string s;
    for (size_t i = args.size(); i-- > 0;) s += args[i];
    return s + Item(std::to_string(args.size())) + object + Text(name) + "method_invoke\n";
}
std::string Assign(const std::string& name, const std::string& value) { return Text(name) + value + "var_write\n"; }
std::string Member(const std::string& object, const std::string& name) {
    return object + Text(name) + "member_read\n";
}

// A 20-pixel square of a colour, in twips from the origin.
std::string Square(int id, const char* colour) {
    return "shape " + std::to_string(id) + " form 1 bounds 0 400 0 400 {\n  fillstyle solid " + colour +
           "\n  move 0 0 fill0 1\n  line 400 0\n  line 0 400\n  line -400 0\n  line 0 -400\n}\n";
}

// A 40-pixel green ring around a 20-pixel hole, 10 pixels in.
const char* const RING =
    "shape 3 form 1 bounds 0 800 0 800 {\n  fillstyle solid #00ff00\n  move 0 0 fill0 1\n"
    "  line 800 0\n  line 0 800\n  line -800 0\n  line 0 -800\n  move 200 200 fill0 0 fill1 1\n"
    "  line 400 0\n  line 0 400\n  line -400 0\n  line 0 -400\n}\n";

const char* const HEADER = "movie version 6 rect 0 2000 0 2000 rate 10 frames 4\nbackground #000000\n";

class PlayerNativesTest : public ::testing::Test {
protected:
    VirtualClock clock;
    CountingHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    RecordingCursor cursor;
    std::vector<uint8_t> movie;

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        player.display.quality = QUALITY_LOW;
        player.input.cursor = &cursor;
    }

    // Squares 1 (red) and 2 (blue) in clips 10 and 11, exported as "red"
    // and "blue"; an empty clip 12; the ring in clip 13; then the frames.
    void Load(const std::string& frames) {
        std::string source = std::string(HEADER) + Square(1, "#ff0000") + Square(2, "#0000ff") + RING +
                             "clip 10 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0\n  frame\n}\n"
                             "clip 11 {\n  place2 depth 1 id 2 matrix 1 0 0 1 0 0\n  frame\n}\n"
                             "clip 12 {\n  frame\n}\n"
                             "clip 13 {\n  place2 depth 1 id 3 matrix 1 0 0 1 0 0\n  frame\n}\n"
                             "export 10 \"red\" 11 \"blue\"\n" +
                             frames;
        LoadMovieSource(player, source, movie);
        ASSERT_TRUE(player.display.SetViewSize(100, 100));
    }

    void Run(const std::string& actions) {
        AssemblyResult a = AssembleActions(actions + "end\n");
        ASSERT_TRUE(a.ok()) << a.error;
        QueueActions(scripts.engine, a.bytes.data(), uint32_t(a.bytes.size()), &player);
        scripts.RunQueued(false);
        ASSERT_EQ(scripts.engine.stack.Count(), 0u);
    }
    std::string Var(const char* name) { return RootVariableText(scripts.engine, player, name); }
    void Tick() {
        clock.Advance(player.frameInterval);
        player.Tick(true);
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        player.display.Render();
        return PixelAt(player.display.deviceBitmap, x, y) & 0xFFFFFF;
    }
};

// Attached clips stack by script depth; swapping depths with a sibling or
// to a number changes which one is seen. (A path argument is resolved from
// the clip the method is called on, so scripts pass clip references.)
TEST_F(PlayerNativesTest, AttachAndExchangeDepthsShowInTheFrames) {
    Load("frame\nframe\nend\n");
    Run(Method(Get(ROOT_NAME), CLIP_ATTACH_METHOD, {Text("red"), Text("r"), Num(1)}) + "branch_when_true a\na:\n" +
        Method(Get(ROOT_NAME), CLIP_ATTACH_METHOD, {Text("blue"), Text("b"), Num(2)}) + "branch_when_true b\nb:\n" +
        Method(Get(ROOT_NAME), CLIP_ATTACH_METHOD, {Text("none"), Text("n"), Num(3)}) + "branch_when_true c\nc:\n");
    ASSERT_NE(scripts.ChildClip(&player, "r"), nullptr);
    EXPECT_EQ(scripts.ClipDepth(scripts.ChildClip(&player, "b")), 16386);
    EXPECT_EQ(scripts.ChildClip(&player, "n"), nullptr);
    EXPECT_EQ(Pixel(5, 5), 0x0000FFu);
    Run(Method(Get("r"), CLIP_EXCHANGE_DEPTH_METHOD, {Get("b")}) + "branch_when_true a\na:\n");
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
    EXPECT_EQ(scripts.ClipDepth(scripts.ChildClip(&player, "r")), 16386);
    // To an empty depth by number, below the other.
    Run(Method(Get("r"), CLIP_EXCHANGE_DEPTH_METHOD, {Num(0)}) + "branch_when_true a\na:\n");
    EXPECT_EQ(scripts.ClipDepth(scripts.ChildClip(&player, "r")), 16384);
    EXPECT_EQ(Pixel(5, 5), 0x0000FFu);
    Tick();
    EXPECT_EQ(Pixel(5, 5), 0x0000FFu);  // the timeline leaves script depths alone
}

// Bounding-box tests count touching edges; the shape test sees the hole.
TEST_F(PlayerNativesTest, HitTestsBoundsAndByteCounts) {
    Load("place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"a\"\n"
         "place2 depth 2 id 10 matrix 1 0 0 1 400 0 name \"touching\"\n"
         "place2 depth 3 id 10 matrix 1 0 0 1 420 0 name \"apart\"\n"
         "place2 depth 4 id 12 matrix 1 0 0 1 1000 1000 name \"empty\"\n"
         "place2 depth 5 id 13 matrix 1 0 0 1 1000 0 name \"ring\"\n"
         "place2 depth 6 id 10 matrix 2 0 0 2 200 200 name \"big\"\n"
         "frame\nend\n");
    auto hits = [&](const std::string& clip, const std::vector<std::string>& args) {
        Run(Assign("result", Method(Get(clip), CLIP_HITS_METHOD, args)));
        return Var("result");
    };
    EXPECT_EQ(hits("a", {Get("touching")}), TRUE_TEXT);
    EXPECT_EQ(hits("a", {Get("apart")}), FALSE_TEXT);
    EXPECT_EQ(hits("a", {Text("nowhere")}), FALSE_TEXT);
    EXPECT_EQ(hits("ring", {Num(70), Num(20), Num(1)}), FALSE_TEXT);  // in the hole
    EXPECT_EQ(hits("ring", {Num(70), Num(20)}), TRUE_TEXT);           // but inside the box
    EXPECT_EQ(hits("ring", {Num(55), Num(5), Num(1)}), TRUE_TEXT);
    EXPECT_EQ(hits("ring", {Num(45), Num(5), Num(1)}), FALSE_TEXT);

    auto extent = [&](const std::string& clip, const std::vector<std::string>& args) {
        Run(Text("e") + Method(Get(clip), CLIP_EXTENT_METHOD, args) + "var_write\n" +
            Assign("result", Member(Get("e"), BOUNDS_MEMBER_NAMES[0]) + Text(" ") + "text_join\n" +
                                 Member(Get("e"), BOUNDS_MEMBER_NAMES[1]) + "text_join\n" + Text(" ") +
                                 "text_join\n" + Member(Get("e"), BOUNDS_MEMBER_NAMES[2]) + "text_join\n" +
                                 Text(" ") + "text_join\n" + Member(Get("e"), BOUNDS_MEMBER_NAMES[3]) +
                                 "text_join\n"));
        return Var("result");
    };
    EXPECT_EQ(extent("big", {}), "0 20 0 20");  // without its own matrix
    EXPECT_EQ(extent("big", {Text(ROOT_NAME)}), "10 50 10 50");
    EXPECT_EQ(extent("empty", {}), "-107374182.4 -107374182.4 -107374182.4 -107374182.4");

    Run(Assign("total", Method(Get(ROOT_NAME), CLIP_BYTES_TOTAL_METHOD)) +
        Assign("held", Method(Get(ROOT_NAME), CLIP_BYTES_LOADED_METHOD)) +
        Assign("clipTotal", Method(Get("a"), CLIP_BYTES_TOTAL_METHOD)));
    EXPECT_EQ(Var("total"), std::to_string(movie.size()));
    EXPECT_EQ(Var("held"), std::to_string(movie.size()));
    EXPECT_NE(Var("clipTotal"), "0");

    // Points between the ring's space and the stage.
    Run(Text("p") + Item("0") + "record_build\nvar_write\n" + Get("p") + Text(POINT_X_MEMBER) + Num(5) +
        "member_write\n" + Get("p") + Text(POINT_Y_MEMBER) + Num(2.5) + "member_write\n" +
        Method(Get("ring"), CLIP_TO_STAGE_METHOD, {Get("p")}) + "branch_when_true a\na:\n" +
        Assign("gx", Member(Get("p"), POINT_X_MEMBER)) + Assign("gy", Member(Get("p"), POINT_Y_MEMBER)) +
        Method(Get("big"), CLIP_FROM_STAGE_METHOD, {Get("p")}) + "branch_when_true b\nb:\n" +
        Assign("lx", Member(Get("p"), POINT_X_MEMBER)));
    EXPECT_EQ(Var("gx"), "55");
    EXPECT_EQ(Var("gy"), "2.5");
    EXPECT_EQ(Var("lx"), "22.5");
}

// Every pixel of the clip takes the colour; the transform reads back in
// percent. A script's repaint request asks the view to draw at once.
TEST_F(PlayerNativesTest, ColourOfAClipAndTheRepaintRequest) {
    Load("place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"a\"\nframe\nframe\nend\n");
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
    std::string tint = Get("a") + Item("1") + Text(COLOR_CLASS) + "construct_by_name\n";
    int32_t asked = host.invalidations;
    Run(Text("t") + tint + "var_write\n" + Method(Get("t"), COLOR_SET_RGB_METHOD, {Item("3368601")}) +
        "branch_when_true a\na:\n" + Assign("rgb", Method(Get("t"), COLOR_GET_RGB_METHOD)) +
        Assign("red", Member(Method(Get("t"), COLOR_GET_TRANSFORM_METHOD), "ra")) +
        Assign("alpha", Member(Method(Get("t"), COLOR_GET_TRANSFORM_METHOD), "oa")));
    EXPECT_EQ(host.invalidations, asked);  // changed, not yet asked for
    Run(Item("0") + Text(REPAINT_FUNCTION) + "function_invoke\nbranch_when_true b\nb:\n");
    EXPECT_GT(host.invalidations, asked);
    EXPECT_EQ(Pixel(5, 5), 0x336699u);
    EXPECT_EQ(Pixel(25, 5), 0u);
    EXPECT_EQ(Var("rgb"), "3368601");
    EXPECT_EQ(Var("red"), "0");
    EXPECT_EQ(Var("alpha"), "100");
    Tick();
    EXPECT_EQ(Pixel(5, 5), 0x336699u);  // the clip now follows the script
}

// Focus on a clip goes to its first button; a clip without one refuses.
TEST_F(PlayerNativesTest, FocusMovesToTheFirstButtonOfAClip) {
    Load("button 30 {\n  part up|over|down|hit 1 layer 1\n}\n"
         "clip 40 {\n  place2 depth 1 id 12 matrix 1 0 0 1 0 0\n"
         "  place2 depth 2 id 30 matrix 1 0 0 1 0 0 name \"first\"\n"
         "  place2 depth 3 id 30 matrix 1 0 0 1 600 0 name \"second\"\n  frame\n}\n"
         "place2 depth 1 id 40 matrix 1 0 0 1 0 0 name \"menu\"\n"
         "place2 depth 2 id 10 matrix 1 0 0 1 0 1000 name \"plain\"\nframe\nend\n");
    Run(Assign("none", Method(Get(FOCUS_OBJECT), FOCUS_PATH_METHOD)) +
        Assign("begin", Method(Get(FOCUS_OBJECT), FOCUS_BEGIN_METHOD)) +
        Assign("plain", Method(Get(FOCUS_OBJECT), FOCUS_SET_METHOD, {Text("plain")})) +
        Assign("menu", Method(Get(FOCUS_OBJECT), FOCUS_SET_METHOD, {Text("menu")})));
    EXPECT_EQ(Var("none"), NULL_TEXT);
    EXPECT_EQ(Var("begin"), "-1");
    EXPECT_EQ(Var("plain"), FALSE_TEXT);
    EXPECT_EQ(Var("menu"), TRUE_TEXT);
    ASSERT_NE(player.input.keyboardFocus, nullptr);
    EXPECT_STREQ(player.input.keyboardFocus->name.Get(), "first");
    player.display.Render();  // the focus frame is drawn: the focus is visible
    Run(Assign("current", Method(Get(FOCUS_OBJECT), FOCUS_PATH_METHOD)));
    EXPECT_EQ(Var("current"), std::string(LEVEL0_NAME) + ".menu");
}

// Focus on a variable bound to an input field goes to the field, with its
// text selected; the selection reads back ordered, and a script selects.
TEST_F(PlayerNativesTest, FocusAndSelectionOfABoundField) {
    Load("editfield 20 bounds 0 2000 0 400 var \"entry\" text \"hello\"\n"
         "clip 41 {\n  place2 depth 1 id 20 matrix 1 0 0 1 0 0 name \"box\"\n  frame\n}\n"
         "place2 depth 1 id 41 matrix 1 0 0 1 0 0 name \"form\"\nframe\nend\n");
    auto part = [&](const char* method, const std::vector<std::string>& args = {}) {
        Run(Assign("result", Method(Get(FOCUS_OBJECT), method, args)));
        return Var("result");
    };
    EXPECT_EQ(part(FOCUS_CARET_METHOD), "-1");
    EXPECT_EQ(part(FOCUS_SET_METHOD, {Text("nothing.bound")}), FALSE_TEXT);
    EXPECT_EQ(part(FOCUS_SET_METHOD, {Text("form.entry")}), TRUE_TEXT);
    ASSERT_NE(player.input.textFocus, nullptr);
    EXPECT_STREQ(player.input.textFocus->name.Get(), "box");
    EXPECT_EQ(part(FOCUS_PATH_METHOD), std::string(LEVEL0_NAME) + ".form.entry");
    EXPECT_EQ(part(FOCUS_BEGIN_METHOD), "0");  // all selected on taking the focus
    EXPECT_EQ(part(FOCUS_END_METHOD), "5");
    Run(Method(Get(FOCUS_OBJECT), FOCUS_SELECT_METHOD, {Num(4), Num(2)}) + "branch_when_true a\na:\n");
    EXPECT_EQ(part(FOCUS_BEGIN_METHOD), "2");
    EXPECT_EQ(part(FOCUS_END_METHOD), "4");
    EXPECT_EQ(part(FOCUS_CARET_METHOD), "2");
    Run(Method(Get(FOCUS_OBJECT), FOCUS_SELECT_METHOD, {Num(-3), Num(99)}) + "branch_when_true a\na:\n");
    EXPECT_EQ(part(FOCUS_BEGIN_METHOD), "0");  // held to the text
    EXPECT_EQ(part(FOCUS_END_METHOD), "5");
}

// Hide answers 1 while the pointer was shown, then 0.
TEST_F(PlayerNativesTest, PointerHideAndShow) {
    Load("frame\nend\n");
    Run(Assign("h1", Method(Get(POINTER_OBJECT), POINTER_HIDE_METHOD)) +
        Assign("h2", Method(Get(POINTER_OBJECT), POINTER_HIDE_METHOD)));
    EXPECT_EQ(Var("h1"), "1");
    EXPECT_EQ(Var("h2"), "0");
    EXPECT_EQ(cursor.shape, PointerShape::HIDDEN);
    Run(Assign("s1", Method(Get(POINTER_OBJECT), POINTER_SHOW_METHOD)) +
        Assign("s2", Method(Get(POINTER_OBJECT), POINTER_SHOW_METHOD)));
    EXPECT_EQ(Var("s1"), "0");
    EXPECT_EQ(Var("s2"), "1");
    EXPECT_EQ(cursor.shape, PointerShape::ARROW);
}

// Down follows the key; the toggle flips once per press; key numbers
// outside the table are never down.
TEST_F(PlayerNativesTest, KeyStatesAndTheLastKey) {
    Load("frame\nend\n");
    auto ask = [&](const char* method, const std::string& key) {
        Run(Assign("result", Method(Get(KEYS_OBJECT), method, {key})));
        return Var("result");
    };
    EXPECT_EQ(ask(KEYS_LAST_CODE_METHOD, Num(0)), "-1");
    player.input.keys.Down(VK_LEFT, 0);
    player.input.keys.Down(VK_LEFT, 0);  // a repeat
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Member(Get(KEYS_OBJECT), "left")), TRUE_TEXT);
    EXPECT_EQ(ask(KEYS_IS_TOGGLED_METHOD, Num(VK_LEFT)), TRUE_TEXT);
    EXPECT_EQ(ask(KEYS_LAST_CODE_METHOD, Num(0)), "37");
    player.input.keys.Up(VK_LEFT, 0);
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Num(VK_LEFT)), FALSE_TEXT);
    player.input.keys.Down(VK_LEFT, 0);
    EXPECT_EQ(ask(KEYS_IS_TOGGLED_METHOD, Num(VK_LEFT)), FALSE_TEXT);
    player.input.keys.Down('A', 'a');
    EXPECT_EQ(ask(KEYS_LAST_CHARACTER_METHOD, Num(0)), "97");
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Num(VK_LEFT + 256)), FALSE_TEXT);
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Num(-219)), FALSE_TEXT);
    player.input.keys.Down(VK_RIGHT, 0);
    player.input.keys.ReleaseAll();  // the window lost the keyboard
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Num(VK_RIGHT)), FALSE_TEXT);
    EXPECT_EQ(ask(KEYS_IS_TOGGLED_METHOD, Num(VK_RIGHT)), TRUE_TEXT);
    player.input.keys.Down(VK_RIGHT, 0);
    player.input.keys.foreground = false;
    EXPECT_EQ(ask(KEYS_IS_DOWN_METHOD, Num(VK_RIGHT)), FALSE_TEXT);
}

// A method handed to a receiver of another kind does nothing: a clip
// method on a record or a text, a colour method on a clip.
TEST_F(PlayerNativesTest, MethodsRefuseReceiversOfAnotherKind) {
    Load("place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"a\"\nframe\nend\n");
    Run(Text("attach") + Member(Member(Get(CLIP_CLASS), PROTOTYPE_MEMBER), CLIP_ATTACH_METHOD) + "var_write\n" +
        Text("r") + Item("0") + "record_build\nvar_write\n" + Get("r") + Text("go") + Get("attach") +
        "member_write\n" + Method(Get("r"), "go", {Text("red"), Text("x"), Num(1)}) + "branch_when_true a\na:\n" +
        Text("s") + Text("a") + "var_write\n" + Get("s") + Text("go") + Get("attach") + "member_write\n" +
        Method(Get("s"), "go", {Text("red"), Text("y"), Num(1)}) + "branch_when_true b\nb:\n" +
        Text("paint") + Member(Member(Get(COLOR_CLASS), PROTOTYPE_MEMBER), COLOR_SET_RGB_METHOD) +
        "var_write\n" + Get("a") + Text(TARGET_MEMBER) + Text("a") + "member_write\n" + Get("a") +
        Text("tint") + Get("paint") + "member_write\n" + Method(Get("a"), "tint", {Num(255)}) +
        "branch_when_true c\nc:\n");
    EXPECT_EQ(scripts.ChildClip(&player, "x"), nullptr);
    EXPECT_EQ(scripts.ChildClip(&player, "y"), nullptr);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000u);
}

}  // namespace
}  // namespace qvz
