// Mouse, keys and focus through the player's entry points: small movies with
// buttons compiled in the test, played on a virtual clock with their actions
// run by the script engine, checked by pixels, variables and the cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scripted_player.h"
#include "actions_line.h"
#include "authoring/action_assembler.h"
#include "authoring/source_compiler.h"
#include "core/button_fixture.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/script_prompt.h"
#include "script/clip_properties.h"
#include "script/targets.h"

namespace qvz {
namespace {

using test::ButtonPart;

std::vector<uint8_t> Assemble(const std::string& source) {
    AssemblyResult a = AssembleActions(source + "\nend\n");
    EXPECT_TRUE(a.ok()) << a.error;
    return a.bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

std::string Square(int id, const char* colour, int side) {
    std::string s = std::to_string(side);
    return "shape " + std::to_string(id) + " form 1 bounds 0 " + s + " 0 " + s + " {\n  fillstyle solid " + colour +
           "\n  move 0 0 fill0 1\n  line " + s + " 0\n  line 0 " + s + "\n  line -" + s + " 0\n  line 0 -" + s +
           "\n}\n";
}

// A 100 x 100 pixel stage (20 twips a pixel) with a 20-pixel button that is
// red when up, green when over and blue when down; entering sets `entered`,
// a release inside adds one to `clicks`, the key 'k' sets `key`.
std::string ButtonMovie(const std::vector<Point>& pixels, const std::string& more = "") {
    std::vector<test::ButtonAction> actions = {
        {1u << T_ENTER, Assemble("values_load \"/:entered\" 1\nvar_write")},
        {1u << T_RELEASE_INSIDE,
         Assemble("values_load \"/:clicks\" \"/:clicks\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write")},
        {test::KeyCondition('k'), Assemble("values_load \"/:key\" 1\nvar_write")},
    };
    std::vector<ButtonPart> parts = {{BUTTON_SHOWS_UP, 1, 1}, {BUTTON_SHOWS_OVER, 2, 1}, {BUTTON_SHOWS_DOWN, 3, 1},
                                     {BUTTON_HIT_AREA, 1, 2}};
    std::string source = "movie version 6 rect 0 2000 0 2000 rate 10 frames 1\nbackground #000000\n" +
                         Square(1, "#ff0000", 400) + Square(2, "#00ff00", 400) + Square(3, "#0000ff", 400) +
                         Square(4, "#ffffff", 400) +
                         "record BUTTON_FORM2 " + Hex(test::ButtonForm2Body(5, 0, parts, actions)) + "\n" + more;
    for (size_t i = 0; i < pixels.size(); i++)
        source += "place2 depth " + std::to_string(i + 1) + " id 5 matrix 1 0 0 1 " + std::to_string(pixels[i].x * 20) +
                  " " + std::to_string(pixels[i].y * 20) + " name \"b" + std::to_string(i) + "\"\n";
    return source + "frame\nend\n";
}

class PlayerInputTest : public ::testing::Test {
protected:
    VirtualClock clock;
    CountingHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    HeadlessScriptPrompt prompt;
    RecordingCursor cursor;
    std::vector<uint8_t> movie;

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        scripts.engine.prompt = &prompt;
        player.display.quality = QUALITY_LOW;
        player.input.cursor = &cursor;
    }
    void Load(const std::string& source) {
        LoadMovieSource(player, source, movie);
        ASSERT_TRUE(player.display.SetViewSize(100, 100));
        player.display.Render();
    }
    void Tick() {
        clock.Advance(player.frameInterval);
        player.Tick(true);
    }
    // What the view shows: its draw renders what is dirty first.
    uint32_t Pixel(int32_t x, int32_t y) {
        player.display.Render();
        return PixelAt(player.display.deviceBitmap, x, y) & 0xFFFFFF;
    }
    std::string Var(const char* name) {
        return RootVariableText(scripts.engine, player, name);
    }
    DisplayObject* Button(int i) {
        for (DisplayObject* d = player.instance->firstChild; d; d = d->nextSibling)
            if (d->name && std::string(d->name.Get()) == "b" + std::to_string(i)) return d;
        return nullptr;
    }
};

constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00;

// Beside the button at (10, 10)..(30, 30) pixels: a static label that
// does not select at (40, 10), an input field at (0, 50) and a markup link
// in a device-font field at (0, 75), each 40 or 80 by 20 pixels.
const char* const CURSOR_FIELDS =
    "font 1 \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" name \"Sans\" chars \" go\"\n"
    "editfield 20 bounds 0 800 0 400 readonly noselect outlines font 1 height 280 colour #000000ff var \"\" "
    "text \"go\"\n"
    "editfield 21 bounds 0 800 0 400 outlines font 1 height 280 colour #000000ff var \"\" text \"go\"\n"
    "editfield 22 bounds 0 1600 0 400 readonly html font 1 height 280 colour #000000ff var \"\" "
    "text \"<a href=\\\"host:go\\\">go</a>\"\n"
    "place 20 depth 10 matrix 1 0 0 1 800 200\n"
    "place 21 depth 11 matrix 1 0 0 1 0 1000\n"
    "place 22 depth 12 matrix 1 0 0 1 0 1500\n";

TEST_F(PlayerInputTest, PointerShapeFollowsWhatIsUnderIt) {
    Load(ButtonMovie({{10, 10}}, CURSOR_FIELDS));
    struct Case {
        const char* over;
        Point at;
        PointerShape shape;
        int hint;
    } cases[] = {
        {"a static label", {60, 20}, PointerShape::ARROW, 0},
        {"an input field", {20, 60}, PointerShape::TEXT, 2},
        {"a link", {8, 85}, PointerShape::BUTTON, 1},
        {"a button", {20, 20}, PointerShape::BUTTON, 0},
        {"nothing", {90, 40}, PointerShape::ARROW, 0},
        {"the link's field past its text", {60, 85}, PointerShape::TEXT, 2},
    };
    for (const Case& c : cases) {
        player.input.MouseMove(c.at, false);
        EXPECT_EQ(cursor.shape, c.shape) << c.over;
        EXPECT_EQ(player.input.cursorHint, c.hint) << c.over;
    }
    // A frame under a pointer resting on a field keeps its shape.
    player.input.MouseMove({20, 60}, false);
    Tick();
    EXPECT_EQ(cursor.shape, PointerShape::TEXT);
}

TEST_F(PlayerInputTest, HoverPressAndReleaseShowTheStatesAndRunTheActions) {
    Load(ButtonMovie({{10, 10}}));
    EXPECT_EQ(Pixel(20, 20), RED);
    player.input.MouseMove({20, 20}, false);
    EXPECT_EQ(Pixel(20, 20), GREEN);
    EXPECT_EQ(Var("entered"), "1");
    EXPECT_EQ(cursor.shape, PointerShape::BUTTON);
    player.input.MouseDown({20, 20});
    EXPECT_EQ(Pixel(20, 20), BLUE);
    player.input.MouseUp({20, 20});
    EXPECT_EQ(Pixel(20, 20), GREEN);
    EXPECT_EQ(Var("clicks"), "1");
    // The hit area is the square: just outside it the button is left.
    player.input.MouseMove({31, 20}, false);
    EXPECT_EQ(Pixel(20, 20), RED);
    EXPECT_EQ(cursor.shape, PointerShape::ARROW);
    // Pressed outside, released inside: no click.
    player.input.MouseDown({50, 50});
    player.input.MouseMove({20, 20}, true);
    player.input.MouseUp({20, 20});
    EXPECT_EQ(Var("clicks"), "1");
    EXPECT_EQ(Pixel(20, 20), GREEN);
}

TEST_F(PlayerInputTest, AStillPointerReTracksEachTickWithoutRepainting) {
    Load(ButtonMovie({{10, 10}}));
    player.input.MouseMove({20, 20}, false);
    int invalidations = host.invalidations;
    Tick();
    Tick();
    EXPECT_EQ(host.invalidations, invalidations);
    EXPECT_EQ(player.input.buttons.current, Button(0));
    player.input.MouseGone(true);
    EXPECT_EQ(Pixel(20, 20), RED);
    EXPECT_EQ(player.input.buttons.current, nullptr);
}

TEST_F(PlayerInputTest, KeyConditionsRunBeforeFocusKeys) {
    Load(ButtonMovie({{10, 10}}));
    EXPECT_TRUE(player.input.KeyPressed('k', 0));
    EXPECT_EQ(Var("key"), "1");
    EXPECT_FALSE(player.input.KeyPressed('j', 0));
}

TEST_F(PlayerInputTest, MouseAndKeyEventsReachEveryClip) {
    std::string handlers =
        "clip 20 {\n  frame\n}\n"
        "place2 depth 10 id 20 name \"c1\" events {\n"
        "  on mousemove|mousedown " + Hex(Assemble("values_load \"n\" \"n\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write")) + "\n"
        "  on keydown " + Hex(Assemble("values_load \"k\" 1\nvar_write")) + "\n}\n"
        "place2 depth 11 id 20 name \"c2\" events {\n"
        "  on mousemove|mouseup " + Hex(Assemble("values_load \"n\" \"n\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write")) + "\n"
        "  on keyup " + Hex(Assemble("values_load \"k\" 1\nvar_write")) + "\n}\n";
    Load(ButtonMovie({}, handlers));
    player.input.MouseMove({50, 50}, false);
    player.input.MouseDown({50, 50});
    player.input.MouseUp({50, 50});
    EXPECT_EQ(Var("c1.n"), "2");
    EXPECT_EQ(Var("c2.n"), "2");
    player.input.KeyDown('A', 'a');
    EXPECT_EQ(Var("c1.k"), "1");
    EXPECT_EQ(Var("c2.k"), "(undefined)");
    player.input.KeyUp('A', 'a');
    EXPECT_EQ(Var("c2.k"), "1");
}

// Each input event runs a clip's handler for it inside the call that
// delivers it: the count `n` after every step of the row.
TEST_F(PlayerInputTest, ClipInputHandlersRunInTheCallThatDeliversTheEvent) {
    enum Step { MOVE, DOWN, UP, KEY_DOWN, KEY_UP };
    struct Case {
        const char* name;
        const char* event;
        std::vector<Step> steps;
        const char* countAfterEachStep;
    };
    const Case cases[] = {
        {"mouse move", "mousemove", {MOVE, MOVE}, "12"},
        {"mouse down before the release", "mousedown", {MOVE, DOWN, UP}, "011"},
        {"mouse up only at the release", "mouseup", {MOVE, DOWN, UP}, "001"},
        {"key down before the release", "keydown", {KEY_DOWN, KEY_UP}, "11"},
        {"key up only at the release", "keyup", {KEY_DOWN, KEY_UP}, "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string handler = "clip 20 {\n  frame\n}\nplace2 depth 10 id 20 name \"c\" events {\n  on " +
                              std::string(c.event) + " " +
                              Hex(Assemble("values_load \"n\" \"n\"\nvar_read\nvalues_load 1\nnum_sum\nvar_write")) +
                              "\n}\n";
        Load(ButtonMovie({}, handler + Actions("values_load \"c.n\" 0\nvar_write")));
        std::string counts;
        for (Step step : c.steps) {
            switch (step) {
            case MOVE: player.input.MouseMove({50, 50}, false); break;
            case DOWN: player.input.MouseDown({50, 50}); break;
            case UP: player.input.MouseUp({50, 50}); break;
            case KEY_DOWN: player.input.KeyDown('A', 'a'); break;
            case KEY_UP: player.input.KeyUp('A', 'a'); break;
            }
            counts += Var("c.n");
        }
        EXPECT_EQ(counts, c.countAfterEachStep);
        player.CloseMovie();
    }
}

// A clip "box" at (10, 10) pixels starts a drag from its first frame with
// the given drag_begin arguments; the second frame ends it.
// A named clip "target" lies under (60..80, 60..80) pixels.
std::string DragMovie(const std::string& begin) {
    return "movie version 6 rect 0 2000 0 2000 rate 10 frames 2\nbackground #000000\n" + Square(1, "#ff0000", 200) +
           Square(2, "#ffffff", 400) +
           "clip 10 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0\n  frame\n}\n"
           "clip 11 {\n  place2 depth 1 id 2 matrix 1 0 0 1 0 0\n  frame\n}\n"
           "place2 depth 1 id 11 matrix 1 0 0 1 1200 1200 name \"target\"\n"
           "place2 depth 2 id 10 matrix 1 0 0 1 200 200 name \"box\"\n"
           "actions " + Hex(Assemble(begin + "\ndrag_begin")) + "\nframe\n"
           "actions " + Hex(Assemble("drag_end\ntimeline_halt")) + "\nframe\nend\n";
}

TEST_F(PlayerInputTest, DraggingFollowsThePointerWithinItsConstraint) {
    struct Step {
        Point mouse;
        const char* x;
        const char* y;
    };
    struct Case {
        const char* name;
        const char* begin;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"grip kept", "values_load 0 0 \"box\"", {{{15, 15}, "10", "10"}, {{25, 20}, "20", "15"}}},
        {"centre locked", "values_load 0 1 \"box\"", {{{15, 15}, "15", "15"}, {{30, 40}, "30", "40"}, {{70, 70}, "70", "70"}}},
        {"centre locked, constrained", "values_load 0 0 40 30 1 1 \"box\"",
         {{{15, 15}, "15", "15"}, {{90, 10}, "40", "10"}, {{90, 95}, "40", "30"}}},
        // Held at the edge, the box moves back only once the pointer has
        // come back to where it holds the box.
        {"grip kept, constrained", "values_load 0 0 40 40 1 0 \"box\"",
         {{{15, 15}, "10", "10"}, {{90, 15}, "40", "10"}, {{80, 15}, "40", "10"}, {{35, 15}, "30", "10"}}},
    };
    for (const Case& c : cases) {
        Player fresh(clock, host);
        PlayerClipHost freshScripts(fresh);
        freshScripts.engine.prompt = &prompt;
        SourceError error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(CompileMovieSource(DragMovie(c.begin), CompileOptions(), bytes, error)) << error.message;
        fresh.display.quality = QUALITY_LOW;
        fresh.PushBytes(bytes.data(), bytes.size());
        fresh.CheckFirstFrame();
        fresh.FinishLoad(true);
        ASSERT_TRUE(fresh.display.SetViewSize(100, 100));
        auto var = [&](const char* name) {
            ScriptValue v;
            GetVariable(freshScripts.engine, &fresh, name, v);
            char* text = ToString(Conversions{false, true, nullptr}, v);
            std::string s = text ? text : "";
            FreeText(text);
            DestroyValue(v);
            return s;
        };
        for (size_t i = 0; i < c.steps.size(); i++) {
            fresh.input.MouseMove(c.steps[i].mouse, false);
            EXPECT_EQ(var("box._posX"), c.steps[i].x) << c.name << ", step " << i;
            EXPECT_EQ(var("box._posY"), c.steps[i].y) << c.name << ", step " << i;
        }
        if (c.steps.back().mouse.x == 70) {
            EXPECT_EQ(var("box._dropPath"), "/target") << c.name;
        } else {
            EXPECT_EQ(var("box._dropPath"), "") << c.name;
        }
        // The second frame's drag_end: the box stays where it is.
        std::string x = var("box._posX");
        clock.Advance(fresh.frameInterval);
        fresh.Tick(true);
        fresh.input.MouseMove({5, 5}, false);
        EXPECT_EQ(var("box._posX"), x) << c.name;
        EXPECT_EQ(fresh.input.drag.instance, nullptr) << c.name;
    }
}

// Tab order, arrows and the focus frame.
TEST_F(PlayerInputTest, TabVisitsButtonsInRowsAndWraps) {
    Load(ButtonMovie({{70, 40}, {10, 40}, {40, 40}}));
    std::vector<DisplayObject*> order;
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(player.input.KeyPressed(18, 0));
        order.push_back(player.input.keyboardFocus);
    }
    EXPECT_EQ(order, (std::vector<DisplayObject*>{Button(1), Button(2), Button(0), Button(1)}));
    EXPECT_TRUE(player.input.KeyPressed(18, 1));  // Shift: backwards, wrapping to the last
    EXPECT_EQ(player.input.keyboardFocus, Button(0));
    // The focused button shows its over state inside a yellow frame 3 pixels wide.
    EXPECT_EQ(Pixel(80, 50), GREEN);
    EXPECT_EQ(Pixel(71, 50), YELLOW);
    EXPECT_EQ(Pixel(75, 50), GREEN);
    EXPECT_EQ(Pixel(80, 41), YELLOW);
    // Moving the pointer takes the frame away.
    player.input.MouseMove({20, 50}, false);
    EXPECT_EQ(Pixel(71, 50), RED);
}

TEST_F(PlayerInputTest, ArrowsMoveTheFocusAroundAGrid) {
    Load(ButtonMovie({{10, 10}, {60, 10}, {10, 60}, {60, 60}}));
    ASSERT_TRUE(player.input.KeyPressed(18, 0));
    ASSERT_EQ(player.input.keyboardFocus, Button(0));
    const std::vector<std::pair<uint32_t, int>> moves = {{2, 1}, {15, 3}, {1, 2}, {14, 0}, {14, 0}, {1, 0}};
    for (const auto& [key, expected] : moves) {
        EXPECT_TRUE(player.input.KeyPressed(key, 0));
        EXPECT_EQ(player.input.keyboardFocus, Button(expected)) << "key " << key;
    }
}

TEST_F(PlayerInputTest, EnterPressesTheFocusedButton) {
    Load(ButtonMovie({{10, 10}, {60, 10}}));
    player.input.KeyPressed(18, 0);
    EXPECT_TRUE(player.input.KeyPressed(13, 0));
    EXPECT_EQ(Var("clicks"), "1");
    EXPECT_EQ(player.input.keyboardFocus, Button(0));
    EXPECT_TRUE(player.input.KeyPressed(' ', 0));
    EXPECT_EQ(Var("clicks"), "2");
}

// The focused button and the one Tab would restore both leave the stage:
// Tab starts again from the first button left.
TEST_F(PlayerInputTest, TabAfterTheFocusedButtonWasRemoved) {
    Load(ButtonMovie({{10, 10}, {40, 10}, {70, 10}}));
    player.input.KeyPressed(18, 0);
    player.input.KeyPressed(18, 0);
    ASSERT_EQ(player.input.keyboardFocus, Button(1));
    ASSERT_EQ(player.input.lastFocus, Button(0));
    player.stage.RemoveInstance(Button(0));
    player.stage.RemoveInstance(Button(1));
    EXPECT_EQ(player.input.keyboardFocus, nullptr);
    EXPECT_EQ(player.input.lastFocus, nullptr);
    EXPECT_TRUE(player.input.focusRect.IsEmpty());
    EXPECT_TRUE(player.input.KeyPressed(18, 0));
    EXPECT_EQ(player.input.keyboardFocus, Button(2));
}

// The pointer read by scripts in a clip's own space, the coordinate
// helpers behind it, and the focus outline switched off by a script.
TEST_F(PlayerInputTest, PointerPropertiesAndStageCoordinates) {
    Load(ButtonMovie({{70, 70}}, "clip 20 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0\n  frame\n}\n"
                                 "place2 depth 50 id 20 matrix 2 0 0 2 200 200 name \"box\"\n"
                                 "actions " + Hex(Assemble("values_load \"\" 17 0\nclip_attr_write")) + "\n"));
    player.input.MouseMove({30, 20}, false);
    EXPECT_EQ(Var("box._pointerX"), "10");
    EXPECT_EQ(Var("box._pointerY"), "5");
    EXPECT_EQ(Var("_pointerX"), "30");
    TimelineThread* box = scripts.ChildClip(&player, "box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(scripts.LocalToGlobal(box, {100, 0}, false).x, 400);
    Point back = scripts.GlobalToLocal(box, {400, 200}, false);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 0);
    Rect onView = scripts.GlobalBounds(box, true);
    EXPECT_EQ(onView.xmin, 10);
    EXPECT_EQ(onView.xmax, 50);
    EXPECT_EQ(Var("_focusOutline"), "0");
    EXPECT_TRUE(player.input.KeyPressed(18, 0));
    EXPECT_EQ(player.input.keyboardFocus, Button(0));
    EXPECT_EQ(Pixel(71, 80), GREEN);
}

// Equal tab keys (x / 3 + 2 y in device units) keep the stage order; a
// button lower down comes after one far to the right.
TEST_F(PlayerInputTest, TabOrderTiesKeepTheStageOrder) {
    // Keys: b0 at (0, 30) gives 60, b1 at (60, 20) gives 60, b2 at (90, 0) gives 30.
    Load(ButtonMovie({{0, 30}, {60, 20}, {90, 0}}));
    std::vector<DisplayObject*> order;
    for (int i = 0; i < 3; i++) {
        player.input.KeyPressed(18, 0);
        order.push_back(player.input.keyboardFocus);
    }
    EXPECT_EQ(order, (std::vector<DisplayObject*>{Button(2), Button(0), Button(1)}));
}

// Pressing on an empty spot of a zoomed view pans it: the picture follows
// the pointer and stays inside the frame.
TEST_F(PlayerInputTest, PanningAZoomedView) {
    Load(ButtonMovie({{40, 40}}));
    player.display.ZoomTo(1000, 1000, 1000, 1000);  // the middle quarter, twice as large
    ASSERT_EQ(player.display.zoomRect.xmin, 500);
    player.input.MouseMove({90, 90}, false);
    EXPECT_EQ(cursor.shape, PointerShape::PAN);
    player.input.MouseDown({90, 90});
    ASSERT_TRUE(player.input.panning);
    player.input.MouseMove({80, 95}, true);  // 10 pixels left is 100 twips right; 5 down is 50 up
    EXPECT_EQ(player.display.zoomRect.xmin, 600);
    EXPECT_EQ(player.display.zoomRect.ymin, 450);
    player.input.MouseMove({0, 95}, true);  // limited by the frame's right edge
    EXPECT_EQ(player.display.zoomRect.xmax, 2000);
    player.input.MouseUp({0, 95});
    EXPECT_FALSE(player.input.panning);
}

// Fields take part in the focus through the player's field hook: instances
// named "field..." stand for editable fields here.
class FakeFields : public FieldInput {
public:
    std::vector<std::string> log;
    bool Focusable(const DisplayObject& d) override { return d.name && std::string(d.name.Get()).rfind("field", 0) == 0; }
    Rect Bounds(const DisplayObject& d) override { return d.character->bounds; }
    void TakeTextFocus(DisplayObject& d) override { log.push_back(std::string("take ") + d.name.Get()); }
    void DropTextFocus(DisplayObject& d) override { log.push_back(std::string("drop ") + d.name.Get()); }
    bool KeyToField(DisplayObject& d, uint32_t key, uint32_t) override {
        log.push_back(std::string("key ") + d.name.Get() + " " + std::to_string(key));
        return true;
    }
};

TEST_F(PlayerInputTest, FieldsTakeTheFocusAndItsKeys) {
    FakeFields fields;
    player.input.fields = &fields;
    Load(ButtonMovie({{10, 10}}, "place2 depth 60 id 4 matrix 1 0 0 1 1000 200 name \"field0\"\n"));
    DisplayObject* field = nullptr;
    for (DisplayObject* d = player.instance->firstChild; d; d = d->nextSibling)
        if (d->name && std::string(d->name.Get()) == "field0") field = d;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(player.input.KeyPressed(18, 0));
    EXPECT_EQ(player.input.keyboardFocus, Button(0));
    ASSERT_TRUE(player.input.KeyPressed(18, 0));
    EXPECT_EQ(player.input.keyboardFocus, field);
    EXPECT_EQ(player.input.textFocus, field);
    EXPECT_TRUE(player.input.focusRect.IsEmpty());  // a field shows its caret, not the frame
    // Arrows go to the field that holds the text focus.
    EXPECT_TRUE(player.input.KeyPressed(2, 0));
    EXPECT_EQ(player.input.keyboardFocus, field);
    ASSERT_TRUE(player.input.KeyPressed(18, 0));
    EXPECT_EQ(player.input.keyboardFocus, Button(0));
    EXPECT_EQ(player.input.textFocus, nullptr);
    EXPECT_EQ(fields.log, (std::vector<std::string>{"take field0", "key field0 2", "drop field0"}));
    player.input.fields = nullptr;
}

// A hit area whose character comes in a later frame starts to answer the
// pointer once that frame has defined it.
TEST_F(PlayerInputTest, AHitAreaDefinedLaterStartsToCount) {
    std::vector<ButtonPart> parts = {{BUTTON_SHOWS_UP, 1, 1}, {BUTTON_SHOWS_OVER, 2, 1}, {BUTTON_HIT_AREA, 9, 2}};
    Load("movie version 6 rect 0 2000 0 2000 rate 10 frames 2\nbackground #000000\n" + Square(1, "#ff0000", 400) +
         Square(2, "#00ff00", 400) + "record BUTTON_FORM2 " + Hex(test::ButtonForm2Body(5, 0, parts, {})) + "\n" +
         "place2 depth 1 id 5 matrix 1 0 0 1 200 200 name \"b0\"\n"
         "actions " + Hex(Assemble("timeline_halt")) + "\nframe\n" + Square(9, "#ffffff", 400) + "frame\nend\n");
    player.input.MouseMove({20, 20}, false);
    EXPECT_EQ(Pixel(20, 20), RED);
    player.GotoFrame(1);
    player.input.MouseMove({21, 20}, false);
    EXPECT_EQ(Pixel(20, 20), GREEN);
}

// A script hiding the clip that holds the focused button takes the focus
// and its frame away.
TEST_F(PlayerInputTest, HidingAClipClearsTheFocusInsideIt) {
    Load(ButtonMovie({}, "clip 20 {\n  place2 depth 1 id 5 matrix 1 0 0 1 200 200 name \"inner\"\n  frame\n}\n"
                         "place2 depth 50 id 20 matrix 1 0 0 1 0 0 name \"box\"\n"));
    ASSERT_TRUE(player.input.KeyPressed(18, 0));
    ASSERT_NE(player.input.keyboardFocus, nullptr);
    EXPECT_EQ(Pixel(11, 20), YELLOW);
    TimelineThread* box = scripts.ChildClip(&player, "box");
    ASSERT_NE(box, nullptr);
    ScriptValue hidden;
    SetNumber(hidden, 0);
    SetClipProperty(scripts.engine, box, PROP_SHOWN, hidden);
    player.display.Render();
    EXPECT_EQ(player.input.keyboardFocus, nullptr);
    EXPECT_TRUE(player.input.focusRect.IsEmpty());
    EXPECT_EQ(Pixel(11, 20), 0x000000u);
}

// A clip inside a parent scaled to nothing has no position the pointer maps
// back to: dragging it leaves it where it is.
TEST_F(PlayerInputTest, DraggingUnderASingularParentLeavesTheClip) {
    Load("movie version 6 rect 0 2000 0 2000 rate 10 frames 1\nbackground #000000\n" + Square(1, "#ff0000", 200) +
         "clip 10 {\n  place2 depth 1 id 1 matrix 1 0 0 1 0 0\n  frame\n}\n"
         "clip 12 {\n  place2 depth 1 id 10 matrix 1 0 0 1 100 100 name \"box\"\n  frame\n}\n"
         "place2 depth 1 id 12 matrix 0 0 0 0 200 200 name \"holder\"\n"
         "actions " + Hex(Assemble("values_load 0 1 \"holder.box\"\ndrag_begin")) + "\nframe\nend\n");
    for (Point p : {Point{10, 10}, Point{50, 60}}) {
        player.input.MouseMove(p, false);
        EXPECT_EQ(Var("holder.box._posX"), "5");
        EXPECT_EQ(Var("holder.box._posY"), "5");
    }
}

}  // namespace
}  // namespace qvz
