// The player end to end: small movies compiled from source, played on a
// virtual clock and rendered through the redraw, with exact pixels where they
// can be computed by hand; the frame tick's pacing and automatic quality;
// zooming; levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "core/player.h"
#include "platform/clock.h"

namespace qvz {
namespace {

// Stands in for the window system: it counts timer requests and paints and keeps the latest
// period, so tests can check what the player asked for. No timer really runs, so frames advance
// when a test calls Tick itself.
class RecordingHost : public PlayerHost {
public:
    int timerStarts = 0;
    int timerPeriod = 0;
    int paints = 0;
    void StartFrameTimer(int periodMs) override {
        timerStarts++;
        timerPeriod = periodMs;
    }
    void Paint(const Rect&) override { paints++; }
};

// A clock that moves on by `step` every time it is read, so that every tick
// takes `step` milliseconds.
class SlowClock : public Clock {
public:
    explicit SlowClock(int64_t step) : step_(step) {}
    // The step is added before the value is returned, so with a step of 200 the readings are 200,
    // 400, 600 and so on. The counter is mutable because NowMs is const in the interface.
    int64_t NowMs() const override { return now_ += step_; }

private:
    int64_t step_;
    mutable int64_t now_ = 0;
};

// A compile error is reported with its source position but does not end the test, since an ASSERT
// cannot be used in a function that returns a value. The caller then goes on with whatever bytes
// the compiler left.
std::vector<uint8_t> Compile(const std::string& source) {
    std::vector<uint8_t> movie;
    SourceError error;
    EXPECT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error))
        << error.line << ": " << error.message;
    return movie;
}

// A 100 x 100 pixel stage with a black background and a 50-pixel red square
// at the given offset in the first frame, moved right by 20 pixels in the second.
const char* const SQUARE_MOVIE = R"(movie version 6 rect 0 2000 0 2000 rate 12 frames 2
background #000000
shape 1 form 1 bounds 0 1000 0 1000 {
  fillstyle solid #ff0000
  move 0 0 fill0 1
  line 1000 0
  line 0 1000
  line -1000 0
  line 0 -1000
}
place 1 depth 1 matrix 1 0 0 1 200 200
frame
place2 depth 1 modify matrix 1 0 0 1 600 200
frame
end
)";

// The top byte is masked off so that comparisons depend on colour alone. Red sits in the highest
// remaining byte, as RED shows.
uint32_t Pixel(const Player& player, int32_t x, int32_t y) {
    return PixelAt(player.deviceBitmap, x, y) & 0xFFFFFF;  // blue, green, red
}
constexpr uint32_t RED = 0xFF0000;
constexpr uint32_t BLACK = 0x000000;

// Delivers the movie as a download would, asking after each piece whether the first frame can
// start, and marks the load complete at the end. A piece of 0 means the whole movie at once. The
// last piece may be shorter than the others, and an empty movie skips the loop, so the zero step
// it would get does no harm.
void Load(Player& player, const std::vector<uint8_t>& movie, size_t piece = 0) {
    if (piece == 0) piece = movie.size();
    for (size_t at = 0; at < movie.size(); at += piece) {
        player.PushBytes(movie.data() + at, std::min(piece, movie.size() - at));
        player.CheckFirstFrame();
    }
    player.FinishLoad(true);
}

TEST(Player, FirstFrameAndTickRenderExactPixels) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    // Low quality draws at one sample per pixel, so the square's edges fall on whole pixels and
    // colours can be compared exactly.
    player.quality = QUALITY_LOW;
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.scriptsEnabled);
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(host.timerPeriod, 8);  // a tenth of 83 ms
    ASSERT_TRUE(player.SetViewSize(100, 100));
    player.PaintNow();
    // One point with its expected colour in both frames. The points sit on both sides of the
    // edges: 29 and 30 straddle the new left edge, 59 and 60 the old right one, 79 and 80 the new
    // right one. Vertically the square covers 10 to 59 in both frames, so y = 60 is just below it.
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
    // By now there has been one explicit paint and one from the tick. The check is a lower bound,
    // so additional paints do not fail it.
    EXPECT_GE(host.paints, 2);
    // The next frame starts only when a whole interval has passed; then the
    // two-frame movie loops back to frame 0.
    clock.Advance(player.frameInterval - 1);
    player.Tick(true);
    EXPECT_EQ(player.currentFrame, 1);
    clock.Advance(1);
    player.Tick(true);
    EXPECT_EQ(player.currentFrame, 0);
    for (const Probe& p : probes) EXPECT_EQ(Pixel(player, p.x, p.y), p.frame0) << p.x << "," << p.y;
}

TEST(Player, MovieArrivingInPiecesShowsItsFirstFrameOnce) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    // Seven bytes cannot hold the first frame, so the early checks find it incomplete. The single
    // timer start below shows that the later pieces, and the end of the load, do not start the
    // movie again.
    Load(player, Compile(SQUARE_MOVIE), 7);
    EXPECT_TRUE(player.scriptsEnabled);
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(player.currentFrame, 0);
}

TEST(Player, ClipLayerMasksItsSiblingsEvenWhenHidden) {
    const std::string source = R"(movie version 6 rect 0 2000 0 2000 rate 12 frames 1
background #000000
shape 1 form 1 bounds 0 2000 0 2000 {
  fillstyle solid #ff0000
  move 0 0 fill0 1
  line 2000 0
  line 0 2000
  line -2000 0
  line 0 -2000
}
shape 2 form 1 bounds 0 1000 0 1000 {
  fillstyle solid #00ff00
  move 0 0 fill0 1
  line 1000 0
  line 0 1000
  line -1000 0
  line 0 -1000
}
place2 depth 1 id 2 matrix 1 0 0 1 0 0 clipdepth 2
place2 depth 2 id 1 matrix 1 0 0 1 0 0
frame
end
)";
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    player.quality = QUALITY_LOW;
    Load(player, Compile(source));
    ASSERT_TRUE(player.SetViewSize(100, 100));
    player.PaintNow();
    EXPECT_EQ(Pixel(player, 10, 10), RED);    // inside the mask: the masked sibling
    EXPECT_EQ(Pixel(player, 70, 70), BLACK);  // outside the mask: nothing
    EXPECT_EQ(Pixel(player, 70, 10), BLACK);

    DisplayObject* mask = DisplayList::ChildAtOrAfter(player.instance, 1);
    ASSERT_NE(mask, nullptr);
    mask->visible = 0;  // a hidden clip layer still masks
    player.InvalidateAll();
    player.PaintNow();
    EXPECT_EQ(Pixel(player, 10, 10), RED);
    EXPECT_EQ(Pixel(player, 70, 70), BLACK);
}

TEST(Player, AutomaticQualityDropsOnTheFifthSlowTick) {
    SlowClock clock(200);  // every tick takes far longer than 83 ms
    RecordingHost host;
    Player player(clock, host);
    player.autoQuality = true;
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.SetViewSize(100, 100));
    // The quality after each tick. Four slow ticks in a row leave it at 2, the fifth takes it to
    // 0, and the three that follow show that it stays there. No clock is advanced in the loop
    // because reading SlowClock moves it on.
    std::vector<int> qualities;
    for (int tick = 0; tick < 8; tick++) {
        player.Tick(false);
        qualities.push_back(player.quality);
    }
    EXPECT_EQ(qualities, (std::vector<int>{2, 2, 2, 2, 0, 0, 0, 0}));
    EXPECT_EQ(player.view.factor, 1);
}

TEST(Player, ZoomInHalvesTheViewAndZoomingOutPastTheFrameShowsAll) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    Load(player, Compile(SQUARE_MOVIE));
    ASSERT_TRUE(player.SetViewSize(100, 100));
    // The argument is a 16.16 factor on the visible area: 0x8000 is one half, so 2000 twips become
    // 1000. The zoom stays centred, which puts the left edge at (2000 - 1000) / 2 = 500.
    player.Zoom(0x8000, nullptr);
    ASSERT_FALSE(player.zoomRect.IsEmpty());
    EXPECT_EQ(player.zoomRect.xmax - player.zoomRect.xmin, 1000);
    EXPECT_EQ(player.zoomRect.ymax - player.zoomRect.ymin, 1000);
    EXPECT_EQ(player.zoomRect.xmin, 500);
    // 13107 is the scale with the whole frame in view, as the last check confirms. Showing half
    // the width in the same 100 pixels doubles it.
    EXPECT_EQ(player.view.viewMatrix.a, 2 * 13107);
    // Each call asks for twice the area: 1000 to 2000 twips, then beyond the frame. Zooming out
    // that far empties zoomRect, which stands for showing the whole frame.
    player.Zoom(0x20000, nullptr);
    player.Zoom(0x20000, nullptr);
    EXPECT_TRUE(player.zoomRect.IsEmpty());
    EXPECT_EQ(player.view.viewMatrix.a, 13107);
}

TEST(Player, GetLevelEmptiesAnExistingLevel) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    std::vector<uint8_t> movie = Compile(SQUARE_MOVIE);
    MovieRoot* level = player.GetLevel(3, false);
    ASSERT_NE(level, nullptr);
    level->PushBytes(movie.data(), movie.size());
    level->FinishLoad(true);
    // Seeking to frame 0 gives the level an instance. Without this step the null check after the
    // second GetLevel would prove nothing.
    EXPECT_EQ(level->Seek(0, true), STEP_DONE);
    EXPECT_NE(level->instance, nullptr);
    EXPECT_EQ(player.FindLevel(3), level);
    // The same object comes back, so a pointer held to the level still works, but its data,
    // instance and parsed header are gone and it must be loaded afresh.
    EXPECT_EQ(player.GetLevel(3, false), level);
    EXPECT_EQ(level->buffer, nullptr);
    EXPECT_EQ(level->instance, nullptr);
    EXPECT_FALSE(level->headerParsed);
    player.RemoveLevel(3);
    EXPECT_EQ(player.FindLevel(3), nullptr);
    EXPECT_EQ(player.GetLevel(-1, false), nullptr);
}

TEST(Player, CloseMovieStopsAndEmptiesTheStage) {
    VirtualClock clock;
    RecordingHost host;
    Player player(clock, host);
    Load(player, Compile(SQUARE_MOVIE));
    // Makes sure that there is something on the stage, so that finding it empty after the close
    // means something.
    ASSERT_NE(player.stage.root.firstChild, nullptr);
    player.CloseMovie();
    EXPECT_FALSE(player.scriptsEnabled);
    EXPECT_FALSE(player.timerRunning);
    EXPECT_EQ(player.stage.root.firstChild, nullptr);
    // A closed player can be used again: the second load must start the movie just as the first
    // did.
    Load(player, Compile(SQUARE_MOVIE));
    EXPECT_TRUE(player.scriptsEnabled);
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

// Both contours run in the same direction, so the inner one cuts a hole because the fill
// alternates at each crossing; a rule that counted direction would fill it.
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
    // Hit points are given in view pixels, so the view needs a size before they can be mapped to
    // the stage. Nothing has to be painted first.
    ASSERT_TRUE(player.SetViewSize(100, 100));
    DisplayObject* square = DisplayList::ChildAtOrAfter(player.instance, 1);
    DisplayObject* small = DisplayList::ChildAtOrAfter(player.instance, 2);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(small, nullptr);
    struct Case {
        const char* name;
        Point pixels;
        DisplayObject* expected;
    };
    // At 20 twips to a pixel the hole spans pixels 20 to 39, so (30,30) falls inside it. (5,5)
    // lies in both shapes and must give the one at the higher depth, while (80,80) is past the
    // ring's 60 pixels.
    const Case cases[] = {
        {"filled ring", {50, 10}, square},
        {"the hole is not a hit", {30, 30}, nullptr},
        {"the shape on top wins", {5, 5}, small},
        {"outside everything", {80, 80}, nullptr},
        {"outside the view", {500, 5}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(player.InstanceAt(c.pixels), c.expected) << c.name;
    // A hidden object takes no hits, so the same point now reaches the ring underneath.
    small->visible = 0;
    EXPECT_EQ(player.InstanceAt({5, 5}), square);
}

}  // namespace
}  // namespace qvz
