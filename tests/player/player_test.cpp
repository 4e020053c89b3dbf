// The player end to end: small movies compiled from source or written in
// the test, played on a virtual clock and rendered through the redraw, with exact pixels where they
// can be computed by hand; the frame tick's pacing and automatic quality;
// zooming; levels.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "authoring/movie_writer.h"
#include "authoring/source_compiler.h"
#include "format/record_codes.h"
#include "player/player.h"
#include "platform/clock.h"
#include "stepping_clock.h"
#include "text/font_fixture.h"

namespace qvz {
namespace {

// Small movies are turned into bytes, pushed into a player and stepped forward by hand, then
// judged by pixels, by display objects or by what the player asked of its host. Load pushes the
// bytes and finishes the load, which shows the first frame unless an import holds it back. After
// that a test moves its clock and calls Tick, since no real timer runs. Pixel tests set the view
// size before they read, and Pixel renders before each read. The host classes stand at the other
// end and count or keep the player's requests, so a test can check both the picture and the calls
// behind it.
class RecordingHost : public PlayerHost {
public:
    int timerStarts = 0;
    int timerPeriod = 0;
    int invalidations = 0;
    void StartFrameTimer(int periodMs) override {
        timerStarts++;
        timerPeriod = periodMs;
    }
    void Invalidate(const Rect&) override { invalidations++; }
};


// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and this
// function must return one. After a source error the test therefore carries on with whatever bytes
// are in the vector.
std::vector<uint8_t> Compile(const std::string& source) {
    std::vector<uint8_t> movie;
    SourceError error;
    EXPECT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
        << error.line << ": " << error.message;
    return movie;
}

// A 100 x 100 pixel stage with a black background and a 50-pixel red square
// at the given offset in the first frame, moved right by 20 pixels in the second.
// A filled square of `side` twips with its corner at the origin.
std::string SquareShape(int id, int side, const char* colour) {
    // Sides are in twips, 20 to a pixel on these stages, so 1000 makes a 50-pixel square. The four
    // relative lines go right, down, left and up, ending back at the origin so that the contour is
    // closed.
    std::string s = std::to_string(side);
    return "shape " + std::to_string(id) + " form 1 bounds 0 " + s + " 0 " + s + " {\n  fillstyle solid " +
           colour + "\n  move 0 0 fill0 1\n  line " + s + " 0\n  line 0 " + s + "\n  line -" + s +
           " 0\n  line 0 -" + s + "\n}\n";
}

// The second record names no id: it modifies what already stands at depth 1, so one square moves
// instead of a second one appearing. Its offset goes from 200 to 600 twips, 10 to 30 pixels, while
// y stays at 10 pixels.
const std::string SQUARE_MOVIE = "movie version 6 rect 0 2000 0 2000 rate 12 frames 2\nbackground #000000\n" +
                                  SquareShape(1, 1000, "#ff0000") +
                                  "place 1 depth 1 matrix 1 0 0 1 200 200\nframe\n"
                                  "place2 depth 1 modify matrix 1 0 0 1 600 200\nframe\nend\n";

// What the view shows: its draw renders what is dirty first.
uint32_t Pixel(Player& player, int32_t x, int32_t y) {
    player.display.Render();
    // The mask drops the top byte, so the result can be compared directly with constants such as
    // RED.
    return PixelAt(player.display.deviceBitmap, x, y) & 0xFFFFFF;  // blue, green, red
}
constexpr uint32_t RED = 0xFF0000;
constexpr uint32_t BLACK = 0x000000;

// A piece of 0 means the whole movie in one push. The first-frame check follows each push, so
// playing can begin before the last bytes arrive. With an empty movie the loop body is skipped and
// the load is still finished.
void Load(Player& player, const std::vector<uint8_t>& movie, size_t piece = 0) {
    if (piece == 0) piece = movie.size();
    for (size_t at = 0; at < movie.size(); at += piece) {
        // The last piece is cut to what is left, so the push stays inside the vector when the size
        // is not a multiple of the piece.
        player.PushBytes(movie.data() + at, std::min(piece, movie.size() - at));
        player.CheckFirstFrame();
    }
    player.FinishLoad(true);
}

TEST(Player, FirstFrameAndTickRenderExactPixels) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.display.quality = QUALITY_LOW;
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.scriptsEnabled);
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(host.timerPeriod, 8);  // a tenth of 83 ms
    // 2000 twips over 100 pixels is 20 twips a pixel. The square's left and right edges at 200 and
    // 1200 twips land exactly on pixels 10 and 60, so no pixel is partly covered and exact colours
    // can be expected.
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    player.display.Render();
    // The probes sit on both sides of the moving edges: x 29 and 30 around the new left edge, 59
    // and 60 around the old right edge, 79 and 80 around the new one. An error of one pixel
    // changes a colour.
    struct Probe {
        int32_t x, y;
        uint32_t frame0, frame1;
    };
    // Frame 0: pixels 10..59; frame 1: pixels 30..79.
    const Probe probes[] = {{5, 20, BLACK, BLACK},  {10, 10, RED, BLACK}, {29, 30, RED, BLACK},
                            {30, 30, RED, RED},     {59, 59, RED, RED},   {60, 30, BLACK, RED},
                            {79, 30, BLACK, RED},   {80, 30, BLACK, BLACK}, {40, 60, BLACK, BLACK}};
    for (const Probe& p : probes) EXPECT_EQ(Pixel(player, p.x, p.y), p.frame0) << p.x << "," << p.y;

    player.Tick(true);  // the timer's first tick plays the next frame at once
    EXPECT_EQ(player.currentFrame, 1);
    for (const Probe& p : probes) EXPECT_EQ(Pixel(player, p.x, p.y), p.frame1) << p.x << "," << p.y;
    EXPECT_GE(host.invalidations, 2);
    // The next frame starts only when a whole interval has passed; then the
    // two-frame movie loops back to frame 0.
    clock.Advance(player.frameInterval - 1);
    player.Tick(true);
    EXPECT_EQ(player.currentFrame, 1);
    // With the step before it this adds up to exactly one interval. The frame holds at one
    // millisecond less and changes at the full interval, so the limit itself counts as elapsed.
    clock.Advance(1);
    player.Tick(true);
    EXPECT_EQ(player.currentFrame, 0);
    // Looping back must also undo the move: the square has to stand at its first position again,
    // not keep the matrix from frame 1.
    for (const Probe& p : probes) EXPECT_EQ(Pixel(player, p.x, p.y), p.frame0) << p.x << "," << p.y;
}

// No tick follows a close: the player itself asks for the emptied view.
TEST(Player, ClosingTheMovieAsksForTheWholeView) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.display.quality = QUALITY_LOW;
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    // Seeing red first gives the black at the end its meaning: the square was really on show
    // before the close.
    ASSERT_EQ(Pixel(player, 30, 30), RED);
    // The count is taken after loading and drawing, so the check below sees just the requests made
    // by the close.
    int asked = host.invalidations;
    player.CloseMovie();
    EXPECT_EQ(host.invalidations, asked + 1);
    EXPECT_EQ(Pixel(player, 30, 30), BLACK);
}

TEST(Player, MovieArrivingInPiecesShowsItsFirstFrameOnce) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    // Seven bytes at a time cuts the movie without regard to record boundaries, and the
    // first-frame check runs after each cut. The timer must still start once, not once for each
    // piece.
    Load(player, Compile(SQUARE_MOVIE), 7);
    EXPECT_TRUE(player.scriptsEnabled);
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(player.currentFrame, 0);
}

TEST(Player, ClipLayerMasksItsSiblingsEvenWhenHidden) {
    // Shape 2, the 50-pixel green square, lies at depth 1 and masks up to depth 2, where the red
    // square fills the stage. The mask's own green is not drawn, so a pixel inside it shows red.
    const std::string source = "movie version 6 rect 0 2000 0 2000 rate 12 frames 1\nbackground #000000\n" +
                               SquareShape(1, 2000, "#ff0000") + SquareShape(2, 1000, "#00ff00") +
                               "place2 depth 1 id 2 matrix 1 0 0 1 0 0 clipdepth 2\n"
                               "place2 depth 2 id 1 matrix 1 0 0 1 0 0\nframe\nend\n";
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.display.quality = QUALITY_LOW;
    Load(player, Compile(source));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    player.display.Render();
    EXPECT_EQ(Pixel(player, 10, 10), RED);    // inside the mask: the masked sibling
    EXPECT_EQ(Pixel(player, 70, 70), BLACK);  // outside the mask: nothing
    EXPECT_EQ(Pixel(player, 70, 10), BLACK);

    DisplayObject* mask = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_NE(mask, nullptr);
    mask->visible = 0;  // a hidden clip layer still masks
    // The field was written directly, so the test marks the view dirty itself. The expected
    // colours equal those from before, and a picture left undrawn would pass without testing
    // anything.
    player.InvalidateAll();
    player.display.Render();
    EXPECT_EQ(Pixel(player, 10, 10), RED);
    EXPECT_EQ(Pixel(player, 70, 70), BLACK);
}

TEST(Player, AutomaticQualityDropsOnTheFifthSlowTick) {
    test::SteppingClock clock(200);  // every tick takes far longer than 83 ms
    RecordingHost host;
    Player player(clock, host);
    player.display.autoQuality = true;
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    std::vector<int> qualities;
    for (int tick = 0; tick < 8; tick++) {
        player.Tick(false);
        // Sampled after each tick, so the entry at index 4 belongs to the fifth tick. Quality goes
        // from 2 straight to 0 there and stays down on the slow ticks that follow.
        qualities.push_back(player.display.quality);
    }
    EXPECT_EQ(qualities, (std::vector<int>{2, 2, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(player.display.view.factor, 1);
}

TEST(Player, ZoomInHalvesTheViewAndZoomingOutPastTheFrameShowsAll) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    // The factor is 16.16 fixed point: 0x8000 is one half, so 1000 of the 2000 twips remain
    // visible. The zoom keeps the centre, which puts the left edge at (2000 - 1000) / 2 = 500.
    player.display.Zoom(0x8000, nullptr);
    ASSERT_FALSE(player.display.zoomRect.IsEmpty());
    EXPECT_EQ(player.display.zoomRect.xmax - player.display.zoomRect.xmin, 1000);
    EXPECT_EQ(player.display.zoomRect.ymax - player.display.zoomRect.ymin, 1000);
    EXPECT_EQ(player.display.zoomRect.xmin, 500);
    EXPECT_EQ(player.display.view.viewMatrix.a, 2 * 13107);
    // Each call doubles the visible size: the first takes 1000 back to the frame's 2000 and the
    // second goes past it. The zoom rectangle then ends up empty, which stands for the whole
    // frame, and the scale returns to its unzoomed value.
    player.display.Zoom(0x20000, nullptr);
    player.display.Zoom(0x20000, nullptr);
    EXPECT_TRUE(player.display.zoomRect.IsEmpty());
    EXPECT_EQ(player.display.view.viewMatrix.a, 13107);
}

TEST(Player, GettingALevelEmptiesAnExistingOne) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    std::vector<uint8_t> movie = Compile(SQUARE_MOVIE);
    MovieRoot* level = player.levels.Get(3, false);
    ASSERT_NE(level, nullptr);
    // The bytes go straight to the level's own root, not through Load, so the test has to seek to
    // frame 0 itself before the level has an instance.
    level->PushBytes(movie.data(), movie.size());
    level->FinishLoad(true);
    EXPECT_EQ(level->Seek(0, true), STEP_DONE);
    EXPECT_NE(level->instance, nullptr);
    EXPECT_EQ(player.levels.Find(3), level);
    // The same object comes back with its content gone, so a pointer to the level still names it
    // after it is emptied, but its old buffer and instance must not be used.
    EXPECT_EQ(player.levels.Get(3, false), level);
    EXPECT_EQ(level->buffer, nullptr);
    EXPECT_EQ(level->instance, nullptr);
    EXPECT_FALSE(level->headerParsed);
    player.levels.Remove(3);
    EXPECT_EQ(player.levels.Find(3), nullptr);
    EXPECT_EQ(player.levels.Get(-1, false), nullptr);
}

TEST(Player, CloseMovieStopsAndEmptiesTheStage) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_NE(player.stage.root.firstChild, nullptr);
    player.CloseMovie();
    EXPECT_FALSE(player.scriptsEnabled);
    EXPECT_FALSE(player.timerRunning);
    EXPECT_EQ(player.stage.root.firstChild, nullptr);
    // Closing must leave the player reusable: a second load into the same object starts it again.
    Load(player, Compile(SQUARE_MOVIE));
    EXPECT_TRUE(player.scriptsEnabled);
}


TEST(Player, InstanceAtFindsTheTopmostShapeAndNotItsHole) {
    // Shape 1: a 60-pixel square with a 20-pixel hole (same fill, inner
    // contour); shape 2: a small square on top at the upper left.
    const std::string source = R"(movie version 6 rect 0 2000 0 2000 rate 12 frames 1
shape 1 form 1 bounds 0 1200 0 1200 {
  fillstyle solid #ff0000
  move 0 0 fill0 1
  line 1200 0
  line 0 1200
  line -1200 0
  line 0 -1200
  move 400 400
  line 400 0
  line 0 400
  line -400 0
  line 0 -400
}
shape 2 form 1 bounds 0 200 0 200 {
  fillstyle solid #0000ff
  move 0 0 fill0 1
  line 200 0
  line 0 200
  line -200 0
  line 0 -200
}
place 1 depth 1 matrix 1 0 0 1 0 0
place 2 depth 2 matrix 1 0 0 1 0 0
frame
end
)";
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    Load(player, Compile(source));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    DisplayObject* square = DisplayList::ChildAtOrAfter(player.instance, 1);
    DisplayObject* small = DisplayList::ChildAtOrAfter(player.instance, 2);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(small, nullptr);
    struct Case {
        const char* name;
        Point pixels;
        DisplayObject* expected;
    };
    // At 20 twips a pixel the big square covers pixels 0 to 59, its hole 20 to 39 and the small
    // square 0 to 9. So (30, 30) falls in the hole, and (5, 5) lies on both shapes, where the
    // higher depth decides.
    const Case cases[] = {
        {"filled ring", {50, 10}, square},
        {"the hole is not a hit", {30, 30}, nullptr},
        {"the shape on top wins", {5, 5}, small},
        {"outside everything", {80, 80}, nullptr},
        {"outside the view", {500, 5}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(player.display.InstanceAt(c.pixels), c.expected) << c.name;
    // A hidden object takes no hits, so the same point now reaches the square below it.
    small->visible = 0;
    EXPECT_EQ(player.display.InstanceAt({5, 5}), square);
}


// Feeds import libraries from a table of addresses, or lets them fail.
class LibraryHost : public PlayerHost {
public:
    // The two lists grow together: the address at an index belongs to the library root at the same
    // index in the other list.
    std::vector<std::string> requested;
    std::vector<MovieRoot*> pending;
    // The request is just noted. The library stays unfinished until the test pushes bytes into it
    // and finishes its load, which lets a test look at the movie while it waits.
    void LoadLibrary(MovieRoot& library, const char*, const char* address) override {
        requested.push_back(address);
        pending.push_back(&library);
    }
};

// The shape is exported but not placed here. The importer binds the name to its own id 7, so the
// ids of the two movies need not agree.
const std::string LIBRARY_SOURCE = "movie version 6 rect 0 2000 0 2000 rate 12 frames 1\n" +
                                    SquareShape(5, 1000, "#00ff00") + "export 5 \"box\"\nframe\nend\n";

const char* const IMPORTER_SOURCE = R"(movie version 6 rect 0 2000 0 2000 rate 12 frames 1
import "lib.qvz" 7 "box"
place 7 depth 1 matrix 1 0 0 1 0 0
frame
end
)";

TEST(Player, ImportWaitsForItsLibraryThenPlacesTheImportedShape) {
    VirtualClock clock;
    LibraryHost host;
    Player player(clock, host);
    Load(player, Compile(IMPORTER_SOURCE));
    ASSERT_EQ(host.requested, (std::vector<std::string>{"lib.qvz"}));
    EXPECT_EQ(player.currentFrame, -1);  // waiting at the import
    EXPECT_EQ(DisplayList::ChildAtOrAfter(player.instance, 1), nullptr);

    std::vector<uint8_t> library = Compile(LIBRARY_SOURCE);
    // The library must be complete before the tick below, and the 100 ms step is longer than the
    // 83 ms interval, so that tick is due to play the waiting frame.
    host.pending[0]->PushBytes(library.data(), library.size());
    host.pending[0]->FinishLoad(true);
    clock.Advance(100);
    player.Tick(true);
    DisplayObject* placed = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed->character, nullptr);
    // The placed shape belongs to the library's root, not to the importing movie.
    EXPECT_EQ(placed->character->owner, host.pending[0]);
    EXPECT_EQ(player.LibraryFor(player, "lib.qvz"), host.pending[0]);  // loaded once
}

TEST(Player, ImportFromALibraryThatCannotLoadStopsWaiting) {
    VirtualClock clock;
    RecordingHost host;  // no loader: the library fails
    Player player(clock, host);
    Load(player, Compile(IMPORTER_SOURCE));
    clock.Advance(100);
    player.Tick(true);
    // Reaching frame 0, where a waiting movie stays at -1, shows that a failed library ends the
    // wait and the movie plays on without the shape.
    EXPECT_EQ(player.currentFrame, 0);
    EXPECT_EQ(DisplayList::ChildAtOrAfter(player.instance, 1), nullptr);  // the name stays undefined
}


// A static text of one square glyph: a font whose glyph fills its whole em
// square, drawn 400 twips (20 pixels) high with its baseline at y = 600.
std::vector<uint8_t> StaticTextMovie() {
    test::FontRecipe recipe;
    recipe.glyphs = {test::SquareGlyph(1024)};
    recipe.codes = {'x'};
    recipe.advances = {1024};
    MovieHeader header;
    header.frameRect = {0, 2000, 0, 2000};
    MovieWriter writer(header);
    BitWriter background;
    background.WriteRGBA(PackRGBA(0, 0, 0, 255), false);
    writer.Record(TAG_BACKGROUND_COLOUR, background);
    writer.Record(TAG_FONT_FORM2, test::FontForm2Body(recipe));
    BitWriter text;
    // This is the text's character id, the same 2 that the place record below puts at depth 1.
    text.WriteU16(2);
    text.WriteRect({0, 1000, 0, 1000});
    text.WriteMatrix(Matrix{});
    // These two widths fix how the glyph entry is read, so the bit writes below must use the same
    // 1 and 8.
    text.WriteU8(1);     // glyph index bits
    text.WriteU8(8);     // advance bits
    text.WriteU8(0x8F);  // style record: font, colour, x and y
    text.WriteU16(1);
    text.WriteRGBA(PackRGBA(255, 0, 0, 255), false);
    // x 200, baseline 600 and height 400 follow in this order. The glyph reaches from the baseline
    // up to 600 - 400 = 200, so the square covers pixels 10 to 29 both ways.
    text.WriteU16(200);
    text.WriteU16(600);
    text.WriteU16(400);
    text.WriteU8(1);  // one glyph
    text.WriteBits(0, 1);
    text.WriteSignedBits(0, 8);
    // The glyph entry takes 1 + 8 = 9 bits, so the rest of the second byte has to be padded before
    // the closing zero byte, which ends the text's records.
    text.FlushBits();
    text.WriteU8(0);
    writer.Record(TAG_TEXT_FORM1, text);
    BitWriter place;
    place.WriteU16(2);
    place.WriteU16(1);
    place.WriteMatrix(Matrix{});
    writer.Record(TAG_PLACE_SIMPLE, place);
    writer.FrameEnd();
    writer.TimelineEnd();
    return writer.Finish();
}

TEST(Player, StaticTextDrawsItsGlyphs) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.display.quality = QUALITY_LOW;
    Load(player, StaticTextMovie());
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    player.display.Render();
    // Checks the whole 40 by 40 block, so the ten-pixel margin around the glyph is tested along
    // with its edges.
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 40; x++) {
            bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            EXPECT_EQ(Pixel(player, x, y), inside ? RED : BLACK) << x << "," << y;
        }
}

// A 2 x 2 lossless bitmap (red, green / blue, white) filling a 40-pixel
// square, each bitmap pixel spread over 20 x 20 screen pixels.
std::string BitmapFillSource() {
    // Four bytes a pixel, in the order alpha, red, green, blue: FF FF 00 00 is opaque red.
    const uint8_t pixels[] = {0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // compressBound gives the largest size the result can have. compress then replaces it with the
    // real length, so the loop below stops at packedLength and not at the vector's size.
    uLongf packedLength = compressBound(sizeof pixels);
    std::vector<uint8_t> packed(packedLength);
    EXPECT_EQ(compress(packed.data(), &packedLength, pixels, sizeof pixels), Z_OK);
    std::string hex;
    char digits[3];
    for (uLongf i = 0; i < packedLength; i++) {
        std::snprintf(digits, sizeof digits, "%02x", packed[i]);
        hex += digits;
    }
    // The fill matrix scales one bitmap pixel to 400 twips, 20 screen pixels, so two of them
    // exactly span the 800-twip square.
    return "movie version 6 rect 0 2000 0 2000 rate 12 frames 1\n"
           "bitmap 1 lossless format 5 width 2 height 2 " + hex + "\n"
           "shape 2 form 1 bounds 0 800 0 800 {\n"
           "  fillstyle bitmap 1 matrix 400 0 0 400 0 0\n"
           "  move 0 0 fill0 1\n  line 800 0\n  line 0 800\n  line -800 0\n  line 0 -800\n}\n"
           "place 2 depth 1 matrix 1 0 0 1 0 0\nframe\nend\n";
}

TEST(Player, BitmapFillPaintsTheDecodedImage) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.display.quality = QUALITY_LOW;
    Load(player, Compile(BitmapFillSource()));
    ASSERT_TRUE(player.display.SetViewSize(100, 100));
    player.display.Render();
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    // (19, 19) is the last screen pixel of the red cell, next to where green begins at x 20. (50,
    // 50) lies outside the 40-pixel square and is white because this movie sets no background
    // colour.
    const Probe probes[] = {{5, 5, 0xFF0000},   {19, 19, 0xFF0000}, {25, 5, 0x00FF00},
                            {5, 25, 0x0000FF},  {35, 35, 0xFFFFFF}, {50, 50, 0xFFFFFF}};
    for (const Probe& p : probes) EXPECT_EQ(Pixel(player, p.x, p.y), p.colour) << p.x << "," << p.y;
}

}  // namespace
}  // namespace qvz
