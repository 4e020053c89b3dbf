// Edit text fields through the player: a field is made for each placed
// instance, drawn by the render update in outline mode at exact pixels,
// bound to its variable and refreshed after the frame's scripts, gone
// with its instance without leaving a binding behind, and printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/bit_writer.h"
#include "authoring/source_compiler.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "player/print_movie.h"
#include "player/print_recording.h"
#include "platform/clock.h"
#include "script/bindings.h"
#include "actions_line.h"
#include "scripted_player.h"
#include "text/font_fixture.h"

// fontconfig (device-mode fields) keeps process-wide caches until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace qvz {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes) {
        snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

// A font of one glyph 'a' filling its em square, with ascent 1 em and
// descent 0: at 400 twips each 'a' is a 20-pixel square on a 20-pixel
// advance standing on the baseline.
std::string FontRecord() {
    test::FontRecipe recipe;
    recipe.glyphs = {test::SquareGlyph(1024)};
    recipe.codes = {'a'};
    recipe.advances = {1024};
    recipe.ascent = 1024;
    recipe.descent = 0;
    return "record FONT_FORM2 " + Hex(test::FontForm2Body(recipe)) + "\n";
}

// Field 2: 100 x 60 pixels with a border, outline glyphs in font 1 at 400
// twips, black text, bound to `score`, with its initial text.
std::string FieldRecord(const std::string& initial = "a", uint32_t flags = 0x0985) {
    BitWriter w;
    w.WriteU16(2);
    w.WriteRect({0, 2000, 0, 1200});
    w.WriteU16(flags);  // by default font, colour, initial text, outlines, border
    w.WriteU16(1);
    w.WriteU16(400);
    w.WriteRGBA(PackRGBA(0, 0, 0, 255), true);
    for (char c : std::string("score")) w.WriteU8(uint8_t(c));
    w.WriteU8(0);
    for (char c : initial) w.WriteU8(uint8_t(c));
    w.WriteU8(0);
    return "record EDIT_FIELD " + Hex(w.TakeBytes()) + "\n";
}

class EditFieldTest : public ::testing::Test {
protected:
    VirtualClock clock;
    PlayerHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    std::vector<uint8_t> movie;

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        player.display.quality = QUALITY_LOW;
    }
    void Load(const std::string& frames, const std::string& initial = "a", uint32_t flags = 0x0985) {
        std::string source = "movie version 6 rect 0 2000 0 2000 rate 10 frames 3\nbackground #0000ff\n" +
                             FontRecord() + FieldRecord(initial, flags) + frames + "end\n";
        SourceError error;
        ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
            << error.line << ": " << error.message;
        WriteFuzzSeed(movie);
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        ASSERT_TRUE(player.display.SetViewSize(100, 100));
        player.display.Render();
    }
    void Tick() {
        clock.Advance(player.frameInterval);
        player.Tick(true);
        player.display.Render();
    }
    std::string Var(const char* name) { return RootVariableText(scripts.engine, player, name); }
    // One character a pixel: '#' black, '.' white, 'o' the blue stage.
    std::string Row(int32_t y, int32_t from, int32_t to) {
        std::string row;
        for (int32_t x = from; x < to; ++x) {
            uint32_t p = PixelAt(player.display.deviceBitmap, x, y) & 0xFFFFFF;
            row += p == 0 ? '#' : p == 0xFFFFFF ? '.' : p == 0x0000FF ? 'o' : '?';
        }
        return row;
    }
};

const char* const PLACE_FIELD = "place 2 depth 1 matrix 1 0 0 1 0 0\n";

TEST_F(EditFieldTest, BorderBackgroundAndGlyphsAtExactPixels) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n");
    EXPECT_EQ(Row(0, 0, 8), "########") << "the border's top edge";
    EXPECT_EQ(Row(1, 0, 8), "#.......");
    // The glyph: x 2..22, y 2..22 (the layout bounds start 40 twips in).
    for (int32_t y = 2; y < 22; ++y) EXPECT_EQ(Row(y, 0, 26), "#.####################....") << y;
    EXPECT_EQ(Row(22, 0, 26), "#.........................");
    EXPECT_EQ(Row(80, 0, 4), "oooo") << "below the field, the stage";
    EXPECT_EQ(Var("score"), "a") << "the initial text became the variable's value";
}

TEST_F(EditFieldTest, DeviceModeFieldDrawsWithThePlatformFont) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n", "aaaa", 0x0885);  // without outlines
    EXPECT_EQ(Row(0, 0, 8), "########") << "the border's top edge, in pixels";
    EXPECT_EQ(Row(1, 0, 4), "#...");
    EXPECT_EQ(Row(80, 0, 4), "oooo");
    int32_t inked = 0;
    for (int32_t y = 2; y < 22; ++y) {
        std::string row = Row(y, 2, 60);
        inked += int32_t(std::count_if(row.begin(), row.end(), [](char c) { return c != '.'; }));
    }
    EXPECT_GT(inked, 40) << "the glyphs of the text";
}

TEST_F(EditFieldTest, BoundFieldShowsTheVariableOnTheNextFrame) {
    Load(std::string(PLACE_FIELD) + "frame\n" +
         Actions("values_load \"score\" \"aa\"\nvar_write") + "frame\nframe\n");
    EXPECT_EQ(Row(10, 20, 46), "##........................");
    Tick();
    EXPECT_EQ(Row(10, 20, 46), "######################....") << "a second glyph at x 22..42";
}

TEST_F(EditFieldTest, RemovedFieldLeavesNoBindingOrFocus) {
    Load(std::string(PLACE_FIELD) + "frame\nremove depth 1\nframe\nframe\n");
    DisplayObject* field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && FieldOf(*field));
    std::string name = FieldOf(*field)->BoundName();
    ASSERT_NE(FirstBound(scripts.engine, name.c_str()), nullptr) << name;
    player.input.textFocus = field;
    Tick();
    EXPECT_EQ(FirstBound(scripts.engine, name.c_str()), nullptr);
    EXPECT_EQ(player.input.textFocus, nullptr);
    EXPECT_EQ(Row(10, 0, 4), "oooo");
}

TEST_F(EditFieldTest, ScrollMembersOfTheBoundVariable) {
    // Five lines of 400 twips in 1120: three fit, so the last top line is 3.
    Load(std::string(PLACE_FIELD) + "frame\n" +
             Actions("values_load \"last\" \"score\"\nvar_read\nvalues_load \"lastTopLine\"\nmember_read\nvar_write\n"
                     "values_load \"score\"\nvar_read\nvalues_load \"topLine\" 9\nmember_write\n"
                     "values_load \"top\" \"score\"\nvar_read\nvalues_load \"topLine\"\nmember_read\nvar_write") +
             "frame\nframe\n",
         "a\ra\ra\ra\ra");
    Tick();
    EXPECT_EQ(Var("last"), "4");
    EXPECT_EQ(Var("top"), "4") << "scrolling is limited to the last top line";
    DisplayObject* field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && FieldOf(*field));
    EXPECT_EQ(FieldOf(*field)->text.TopLine(), 3);
}

TEST_F(EditFieldTest, FocusAndSelectionOutlastASeekBack) {
    // Frame 1 jumps back to frame 0, which the timeline replays from its
    // first record.
    Load(std::string(PLACE_FIELD) + "frame\n" + Actions("frame_jump_fixed 0\ntimeline_run") + "frame\nframe\n",
         "aaaa");
    DisplayObject* field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && FieldOf(*field));
    player.input.SetFocus(field);
    FieldOf(*field)->text.SetSelection(1, 3, true);
    Tick();
    EXPECT_EQ(player.currentFrame, 0);
    field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && FieldOf(*field));
    EXPECT_EQ(player.input.textFocus, field);
    EXPECT_EQ(FieldOf(*field)->text.Anchor(), 1);
    EXPECT_EQ(FieldOf(*field)->text.Caret(), 3);
    EXPECT_EQ(player.fieldFocusMemory, nullptr) << "the memory lasts for the seek only";
}

TEST_F(EditFieldTest, FocusMemoryRestoresTheFieldItNames) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n", "aaaa");
    DisplayObject* field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && FieldOf(*field));
    player.input.SetFocus(field);
    FieldOf(*field)->text.SetSelection(1, 3, true);
    player.SeekStarting(player);
    // As if the seek had placed the field anew: no focus, then its refresh.
    player.input.textFocus = player.input.keyboardFocus = nullptr;
    FieldOf(*field)->text.SetSelection(0, 0, true);
    FieldOf(*field)->RefreshFromVariable();
    player.SeekFinished(player);
    EXPECT_EQ(player.input.textFocus, field);
    EXPECT_EQ(FieldOf(*field)->text.Anchor(), 1);
    EXPECT_EQ(FieldOf(*field)->text.Caret(), 3);
    EXPECT_EQ(player.fieldFocusMemory, nullptr);
}

TEST_F(EditFieldTest, RenamedClipBindsItsFieldsUnderTheNewName) {
    Load("clip 5 {\n" + std::string(PLACE_FIELD) + "frame\n}\nplace2 depth 1 id 5 name \"box\"\nframe\nframe\nframe\n");
    DisplayObject* clip = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(clip && clip->thread && clip->firstChild && FieldOf(*clip->firstChild));
    PlayerField& field = *FieldOf(*clip->firstChild);
    std::string before = field.BoundName();
    scripts.RenameClip(clip->thread, "crate");
    std::string after = field.BoundName();
    EXPECT_NE(before.find("box"), std::string::npos) << before;
    EXPECT_NE(after.find("crate"), std::string::npos) << after;
    EXPECT_EQ(FirstBound(scripts.engine, before.c_str()), nullptr);
    EXPECT_EQ(FirstBound(scripts.engine, after.c_str()), &field);
}

TEST_F(EditFieldTest, EditableFieldsTakeTheFocusWithTheirTextSelected) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n");
    DisplayObject* field = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(field && player.input.fields && player.input.fields->Focusable(*field));
    player.input.FocusNext(false);
    EXPECT_EQ(player.input.textFocus, field);
    EXPECT_EQ(FieldOf(*field)->text.Anchor(), 0);
    EXPECT_EQ(FieldOf(*field)->text.Caret(), 1);
}

// The page is 1000 units for the 2000-twip stage: half a unit a twip.
TEST_F(EditFieldTest, AnOutlineFieldPrintsItsBoxAndGlyphsAsPaths) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n");
    RecordingPrintDevice device;
    device.chosenTo = 1;
    PrintMovie(player, device, {}, PRINT_FROM_REQUEST);
    const std::vector<std::string> box = {"winding", "begin", "move 0 600", "line 0 0", "line 1000 0",
                                          "line 1000 600", "line 0 600", "end"};
    std::vector<std::string> expected = {"rect 0 0 1000 1000 0 0 255"};
    expected.insert(expected.end(), box.begin(), box.end());
    expected.push_back("fill 255 255 255");
    expected.insert(expected.end(), box.begin(), box.end());
    expected.push_back("stroke 1 0 0 0");
    for (const char* call : {"winding", "begin", "move 20 20", "line 220 20", "line 220 220", "line 20 220",
                             "line 20 20", "end", "fill 0 0 0"})
        expected.push_back(call);
    EXPECT_EQ(device.Page(1), expected) << "the background, the border, then the glyph's square";
}

TEST_F(EditFieldTest, ADeviceFieldPrintsThroughTheTextDeviceClippedToItsBounds) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n", "aaaa", 0x0885);
    RecordingPrintDevice device;
    device.chosenTo = 1;
    TextBackend* previous = InstallTextBackend(&device.text);
    PrintMovie(player, device, {}, PRINT_FROM_REQUEST);
    InstallTextBackend(previous);
    EXPECT_EQ(device.Page(1), (std::vector<std::string>{"rect 0 0 1000 1000 0 0 255", "save", "begin", "move 0 0",
                                                        "line 1000 0", "line 1000 600", "line 0 600", "line 0 0",
                                                        "end", "clip", "text device", "restore"}));
    // 400 twips are 200 units; the layout starts 40 twips (20 units) in.
    EXPECT_EQ(device.text.log,
              (std::vector<std::string>{"open given", "font DejaVu Sans -200 0 0 0", "select DejaVu Sans",
                                        "fill 0 0 1000 600 ffffff", "line 0 0 1000 0 000000",
                                        "line 0 600 1000 600 000000", "line 0 0 0 600 000000",
                                        "line 1000 0 1000 600 000000", "intersect 20 20 980 580", "color 000000",
                                        "text 20 180 aaaa", "select none", "clip none", "color 000000", "close"}));
}

// A bitmap page of the screen's size shows what the screen shows, fields
// drawn with the platform font included.
void ExpectBitmapPageAsScreen(Player& player) {
    RecordingPrintDevice device;
    device.chosenTo = 1;
    device.width = device.height = 100;
    PrintMovie(player, device, {}, PRINT_FROM_REQUEST | PRINT_AS_BITMAP);
    ASSERT_EQ(device.images.size(), 1u);
    const RecordingPrintDevice::Image& image = device.images[0];
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    int32_t wrong = 0, inked = 0;
    for (int32_t y = 0; y < 100; y++)
        for (int32_t x = 0; x < 100; x++) {
            const uint8_t* px = &image.bgr[size_t(y * 100 + x) * 3];
            uint32_t printed = uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
            wrong += printed != (PixelAt(player.display.deviceBitmap, x, y) & 0xFFFFFF);
            inked += printed == 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 250) << "the border and the glyph";
}

TEST_F(EditFieldTest, AnOutlineFieldOnABitmapPageIsDrawnAsOnScreen) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n");
    ExpectBitmapPageAsScreen(player);
}

TEST_F(EditFieldTest, ADeviceFieldOnABitmapPageIsDrawnAsOnScreen) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n", "a", 0x0885);
    ExpectBitmapPageAsScreen(player);
}

// The blink on a fake clock: a phase lasts a period from its start, a
// late call toggles once, and a restart shows the caret for a whole period.
TEST(CaretBlinkTest, TogglesEveryPeriodAndRestartsShown) {
    const int64_t P = CaretBlink::PERIOD_MS;
    CaretBlink blink;
    struct Step {
        int64_t at;
        bool restart;
        bool changed;
        bool shown;
    } steps[] = {
        {1000, false, false, true},         // the first call starts the period
        {1000 + P - 1, false, false, true},
        {1000 + P, false, true, false},
        {1000 + 2 * P, false, true, true},
        {1000 + 5 * P, false, true, false},  // late: one toggle, the next period from now
        {1000 + 6 * P - 1, false, false, false},
        {1000 + 6 * P - 1, true, false, true},  // typing shows it at once
        {1000 + 7 * P - 2, false, false, true},
        {1000 + 7 * P - 1, false, true, false},
    };
    for (const Step& s : steps) {
        if (s.restart) blink.Restart(s.at);
        EXPECT_EQ(blink.Advance(s.at), s.changed) << s.at;
        EXPECT_EQ(blink.Shown(), s.shown) << s.at;
    }
}

// Through the player: the window's timer hides and shows the focused
// field's caret and redraws it; a key shows it at once; unblinked (as a
// headless run), the caret stays shown.
TEST_F(EditFieldTest, FocusedCaretBlinksOnTheWindowsTimer) {
    Load(std::string(PLACE_FIELD) + "frame\nframe\nframe\n");
    DisplayObject* instance = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_TRUE(instance);
    PlayerField& field = *FieldOf(*instance);
    player.input.FocusNext(false);
    ASSERT_EQ(player.input.textFocus, instance);
    player.input.KeyPressed(4, 0);  // End: the caret after the text, nothing selected
    player.display.Render();
    EXPECT_TRUE(field.ShowsCaret(field.text));
    const std::string shown = Row(10, 0, 40);
    BlinkFocusedCaret(player);  // starts the period
    clock.Advance(CaretBlink::PERIOD_MS);
    BlinkFocusedCaret(player);
    EXPECT_FALSE(field.ShowsCaret(field.text));
    player.display.Render();
    const std::string hidden = Row(10, 0, 40);
    EXPECT_NE(hidden, shown) << "the caret's pixels were redrawn";
    clock.Advance(CaretBlink::PERIOD_MS - 1);
    player.input.KeyPressed('a', 0);
    EXPECT_TRUE(field.ShowsCaret(field.text)) << "typing shows the caret at once";
    clock.Advance(CaretBlink::PERIOD_MS - 1);
    BlinkFocusedCaret(player);
    EXPECT_TRUE(field.ShowsCaret(field.text)) << "for a whole period";
}

}  // namespace
}  // namespace qvz
