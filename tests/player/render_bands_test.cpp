// Redraws split into bands on several threads against one thread: every
// byte of the view after every image, over the examples and heavy scenes
// (deep translucent overlap of curves, rotated gradients, clip layers,
// strokes, drawing over the old pixels), at every quality and at sizes
// whose rows do not divide evenly into bands. A redraw with a deadline
// stops between slices of rows and the redraws after it finish the image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "geom/pool.h"
#include "platform/clock.h"
#include "player/player.h"
#include "stepping_clock.h"

namespace qvz {
namespace {

class QuietHost : public PlayerHost {};

// Example media is looked up relative to the working directory, so the tests have to run from the
// directory that holds "examples". The check is an EXPECT because a function that returns a value
// cannot use ASSERT.
std::vector<uint8_t> Compile(const std::string& source) {
    std::vector<uint8_t> movie;
    SourceError error;
    AssemblerSyntax actions;
    CompileOptions options;
    options.actions = &actions;
    options.mediaDirectory = "examples";
    EXPECT_TRUE(CompileMovieSource(source, options, movie, error))
        << error.line << ": " << error.message;
    return movie;
}

// A file that cannot be opened gives an empty string and no error, which is why the callers check
// for that before compiling.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A closed curve of four quadratic pieces through (r, 0), (0, r), (-r, 0), (0, -r).
std::string RoundPath(int r) {
    // Each pair of numbers is a step: first to the control point, then from there to the end
    // point. From (r, 0) the first curve has its control at (r, r) and ends at (0, r). The caller
    // must already have moved to (r, 0), and the fourth curve returns there.
    std::string s = std::to_string(r), m = std::to_string(-r);
    return "  curve 0 " + s + " " + m + " 0\n  curve " + m + " 0 0 " + m + "\n  curve 0 " + m +
           " " + s + " 0\n  curve " + s + " 0 0 " + s + "\n";
}

std::string RoundShape(int id, int r, const std::string& fill, const std::string& stroke = "") {
    // The bounds reach 60 twips beyond the radius, which leaves room for the stroke: the widest
    // one used here is 90, so 45 twips lie outside the curve.
    std::string b = std::to_string(r + 60), nb = std::to_string(-r - 60);
    // An empty stroke drops both the line style and the "stroke 1" that refers to it; the two have
    // to come and go together.
    return "shape " + std::to_string(id) + " form 3 bounds " + nb + " " + b + " " + nb + " " + b +
           " {\n  " + fill + "\n" + (stroke.empty() ? "" : "  " + stroke + "\n") + "  move " +
           std::to_string(r) + " 0 fill0 1" + (stroke.empty() ? "" : " stroke 1") + "\n" +
           RoundPath(r) + "}\n";
}

// `count` translucent circles over the same pixels, in a clip that moves
// and turns a little every frame.
std::string DeepOverlap(int count) {
    std::string s = "movie version 6 rect 0 11000 0 8000 rate 12 frames 3\nbackground #ffffff\n";
    const char* colours[] = {"#d0303060", "#30d03050", "#3030d070", "#c0c03040"};
    for (int i = 0; i < 4; i++)
        s += RoundShape(i + 1, 1500 + 700 * i, std::string("fillstyle solid ") + colours[i]);
    // All circles live in one clip, so changing that clip's matrix moves every one of them and
    // forces a large redraw in each frame. Multiplying by 37 and 53 before the remainder spreads
    // the centres in a repeatable way, so each run compiles the same scene.
    s += "clip 20 frames 1 {\n";
    for (int i = 0; i < count; i++)
        s += "place " + std::to_string(i % 4 + 1) + " depth " + std::to_string(i + 1) +
             " matrix 1 0 0 1 " + std::to_string(i * 37 % 4000 - 2000) + " " +
             std::to_string(i * 53 % 3000 - 1500) + "\n";
    s += "frame\n}\n";
    s += "place 20 depth 1 matrix 1 0 0 1 5500 4000\nframe\n"
         "place2 depth 1 modify matrix 0.98 0.2 -0.2 0.98 5300 4100\nframe\n"
         "place2 depth 1 modify matrix 0.9 0.4 -0.4 0.9 5100 4200\nframe\nend\n";
    return s;
}

std::string RotatedGradients() {
    std::string s = "movie version 6 rect 0 11000 0 8000 rate 12 frames 2\nbackground #202020\n";
    s += RoundShape(1, 2500,
                    "fillstyle linear matrix 0.2 0.1 -0.1 0.2 0 0 stops 0 #ff0000ff 128 #00ff0080 "
                    "255 #0000ffff");
    s += RoundShape(
        2, 2000,
        "fillstyle radial matrix 0.15 0.05 -0.05 0.15 300 0 stops 0 #ffffffff 255 #ff800000");
    // The two skew terms repeat after 7 and 5 instances, so neighbouring gradients are turned
    // differently, and they are mostly not pure rotations. The remainders keep the origins within
    // 1000 to 9999 across and 1000 to 6999 down, inside the stage.
    for (int i = 0; i < 24; i++)
        s += "place " + std::to_string(i % 2 + 1) + " depth " + std::to_string(i + 1) +
             " matrix 0.7 " + std::to_string(0.05 * (i % 7)) + " " +
             std::to_string(-0.05 * (i % 5)) + " 0.7 " + std::to_string(1000 + i * 397 % 9000) +
             " " + std::to_string(1000 + i * 271 % 6000) + "\n";
    s += "frame\nplace2 depth 3 modify matrix 0.3 0.6 -0.6 0.3 5500 4000\nframe\nend\n";
    return s;
}

// A curved mask over translucent stroked curves; no background, so every
// redraw draws over the pixels that are there.
std::string ClippedStrokes() {
    std::string s = "movie version 6 rect 0 8000 0 6000 rate 12 frames 2\n";
    s += RoundShape(1, 2600, "fillstyle solid #000000ff");
    s += RoundShape(2, 900, "fillstyle solid #40a0f0a0", "linestyle 90 #102030c0");
    // Clip depth 40 takes in all the strokes, which sit at depths 2 to 31. The second frame moves
    // just this mask, so the strokes are redrawn because their clipping changed and not because
    // they moved.
    s += "place2 depth 1 id 1 matrix 1 0 0 1 4000 3000 clipdepth 40\n";
    for (int i = 0; i < 30; i++)
        s += "place 2 depth " + std::to_string(i + 2) + " matrix 1 0 0 1 " +
             std::to_string(800 + i * 613 % 6400) + " " + std::to_string(600 + i * 419 % 4800) +
             "\n";
    s += "frame\nplace2 depth 1 modify matrix 1 0 0 1 3600 2800\nframe\nend\n";
    return s;
}

bool Start(Player& player, const std::vector<uint8_t>& movie, int threads, int quality,
           int32_t width, int32_t height) {
    // Threads and quality are set before any bytes arrive, so they hold from the first render on.
    // The result is false when the view size is refused.
    player.display.renderBands.SetThreads(threads);
    player.display.quality = quality;
    player.PushBytes(movie.data(), movie.size());
    player.CheckFirstFrame();
    player.FinishLoad(true);
    return player.display.SetViewSize(width, height);
}

// Copies whole rows by stride, including any padding at their ends. The copy stays as it is when
// the player renders its next image.
std::vector<uint8_t> ViewBytes(const Player& player) {
    const DeviceBitmap& b = player.display.deviceBitmap;
    return std::vector<uint8_t>(b.bits, b.bits + size_t(b.stride) * size_t(b.height));
}

// Every image of `frames`, as the view's bytes, rendered with `threads`.
std::vector<std::vector<uint8_t>> Images(const std::vector<uint8_t>& movie, int threads,
                                         int quality, int32_t width, int32_t height, int frames,
                                         int32_t* bandsSeen) {
    // The clock and host stand before the player so that they outlive it.
    VirtualClock clock;
    QuietHost host;
    Player player(clock, host);
    std::vector<std::vector<uint8_t>> images;
    if (!Start(player, movie, threads, quality, width, height)) return images;
    for (int k = 0; k < frames; k++) {
        // The first image is the frame the movie starts on; each later one follows a single Tick.
        if (k > 0) player.Tick(true);
        player.display.Render();
        if (bandsSeen)
            *bandsSeen = std::max(*bandsSeen, player.display.renderBands.LastBandCount());
        images.push_back(ViewBytes(player));
    }
    return images;
}

void ExpectSameBytes(const std::vector<uint8_t>& movie, int frames) {
    struct View {
        int32_t width, height;
    };
    for (View view : {View{550, 400}, View{777, 333}, View{301, 97}}) {
        for (int quality : {QUALITY_LOW, QUALITY_MEDIUM, QUALITY_HIGH}) {
            SCOPED_TRACE(::testing::Message()
                         << view.width << "x" << view.height << " quality " << quality);
            int32_t bands = 0;
            // One thread gives the reference image and six give the one under test. Both runs use
            // a player of their own, so neither sees pixels drawn by the other.
            auto one = Images(movie, 1, quality, view.width, view.height, frames, nullptr);
            auto many = Images(movie, 6, quality, view.width, view.height, frames, &bands);
            ASSERT_EQ(one.size(), size_t(frames));
            // Without this the comparison could pass with nothing split at all. It asks for more
            // than one band in at least one of the images, not in each.
            EXPECT_GT(bands, 1) << "the redraws were not split";
            ASSERT_EQ(many.size(), one.size());
            // The vectors are compared inside EXPECT_TRUE because EXPECT_EQ would print their
            // contents when they differ.
            for (size_t k = 0; k < one.size(); k++) EXPECT_TRUE(one[k] == many[k]) << "image " << k;
        }
    }
}

TEST(RenderBands, HeavyScenesGiveTheBytesOfOneThread) {
    struct Scene {
        const char* name;
        std::string source;
        int frames;
    };
    const Scene scenes[] = {
        {"deep translucent overlap", DeepOverlap(300), 3},
        {"rotated gradients", RotatedGradients(), 2},
        {"clip layer over strokes, no background", ClippedStrokes(), 2},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        ExpectSameBytes(Compile(scene.source), scene.frames);
    }
}

TEST(RenderBands, ExamplesGiveTheBytesOfOneThread) {
    const char* sources[] = {"examples/buttons.qvzs", "examples/fields.qvzs",
                             "examples/keyboard.qvzs"};
    for (const char* path : sources) {
        SCOPED_TRACE(path);
        std::string source = ReadFile(path);
        ASSERT_FALSE(source.empty());
        ExpectSameBytes(Compile(source), 3);
    }
    // This example is already a compiled movie, so its bytes go to the player directly without
    // passing through Compile.
    std::string demo = ReadFile("examples/demo.qvz");
    ASSERT_FALSE(demo.empty());
    ExpectSameBytes(std::vector<uint8_t>(demo.begin(), demo.end()), 12);
}

// A small update stays on the calling thread; so does every update with one thread.
TEST(RenderBands, SmallUpdatesAndOneThreadAreNotSplit) {
    std::vector<uint8_t> movie = Compile(DeepOverlap(8));
    int32_t bands = 0;
    // A band count of 0 means the redraw was not split. Twenty rows are too few even with six
    // threads, whereas the 97-row view above is split.
    Images(movie, 6, QUALITY_HIGH, 400, 20, 2, &bands);
    EXPECT_EQ(bands, 0);
    Images(movie, 1, QUALITY_HIGH, 400, 300, 2, &bands);
    EXPECT_EQ(bands, 0);
}

// With the memory budget used up, the bands cannot copy what they render:
// the update goes to one rasterizer, which still draws all of it.
TEST(RenderBands, RefusedCopiesLeaveTheUpdateToOneRasterizer) {
    std::vector<uint8_t> movie = Compile(DeepOverlap(60));
    auto expected = Images(movie, 1, QUALITY_HIGH, 550, 400, 1, nullptr);
    ASSERT_EQ(expected.size(), 1u);
    VirtualClock clock;
    QuietHost host;
    Player player(clock, host);
    // The render data and the room of every rasterizer are made first.
    ASSERT_TRUE(Start(player, movie, 1, QUALITY_HIGH, 550, 400));
    // The first render uses one thread and the second uses six on the whole view, so that
    // everything bands need, except the copies of what they render, is already allocated when the
    // budget closes.
    player.display.Render();
    player.display.renderBands.SetThreads(6);
    player.display.InvalidateRect(player.display.view.deviceRect);
    player.display.Render();
    ASSERT_GT(player.display.renderBands.LastBandCount(), 1);
    // Fills the view with a pattern that the scene does not produce. Any row the fallback skipped
    // would keep it and fail the comparison at the end.
    std::memset(player.display.deviceBitmap.bits, 0x55,
                size_t(player.display.deviceBitmap.stride) * size_t(player.display.deviceBitmap.height));
    size_t budget = MemoryBudget();
    // With the budget set to what is in use now, further requests for memory are refused. The old
    // budget is put back before anything is checked, so the later tests and the copy of the view
    // run under normal conditions.
    SetMemoryBudget(PlatformBytesInUse());
    player.display.InvalidateRect(player.display.view.deviceRect);  // the render data stays
    player.display.Render();
    SetMemoryBudget(budget);
    // The count falls to 0 because the split was given up, and the pixels must still equal those
    // of a player that used one thread from the start.
    EXPECT_EQ(player.display.renderBands.LastBandCount(), 0);
    EXPECT_TRUE(ViewBytes(player) == expected[0]);
}

TEST(RedrawDeadline, ASlowRedrawStopsBetweenSlicesAndTheNextOnesFinishTheImage) {
    std::vector<uint8_t> movie = Compile(DeepOverlap(40));
    for (int quality : {QUALITY_LOW, QUALITY_HIGH})
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, quality " << quality);
            // The reference is drawn without a deadline on one thread, so this also checks that
            // slicing and banding together leave the bytes unchanged.
            auto whole = Images(movie, 1, quality, 550, 400, 2, nullptr);
            ASSERT_EQ(whole.size(), 2u);
            test::SteppingClock clock(25);  // every slice takes longer than the budget
            QuietHost host;
            Player player(clock, host);
            ASSERT_TRUE(Start(player, movie, threads, quality, 550, 400));
            for (size_t k = 0; k < whole.size(); k++) {
                // The movie moves on just after the previous image is finished, so slices of two
                // different frames never meet in one view.
                if (k > 0) player.Tick(true);
                int redraws = 0;
                do {
                    // The budget of 10 is smaller than the clock's step of 25, so it is used up at
                    // once. Each call must still paint something, or the loop would make no
                    // progress; the limit of 100 ends the test if it never finishes.
                    Rect painted = player.display.Render(10);
                    EXPECT_FALSE(painted.IsEmpty()) << "a redraw rendered nothing";
                    ASSERT_LT(++redraws, 100);
                } while (player.display.RenderUnfinished());
                // More than two redraws means the image was interrupted at least twice, so work
                // was resumed from a partly drawn view and not merely completed in a second call.
                EXPECT_GT(redraws, 2) << "image " << k << " was not sliced";
                EXPECT_TRUE(ViewBytes(player) == whole[k]) << "image " << k;
            }
        }
}

}  // namespace
}  // namespace qvz
