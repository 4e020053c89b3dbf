// Printing on the recording device: which frames become pages (labels,
// selection, ranges), the print area, vector pages' paths (chaining, fill
// rules, curves, colours, clip layers, forced visibility, fills through a
// bitmap) and bitmap pages' size and pixels, and a movie that changes while
// the dialog is open.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "core/display_list.h"
#include "player/player.h"
#include "player/print_movie.h"
#include "player/print_paths.h"
#include "player/print_recording.h"
#include "geom/matrix.h"
#include "platform/clock.h"
#include "render/edge_record.h"

namespace qvz {
namespace {

// The numbers after "line" are steps from the current point, not positions: for side 200 the pen
// goes right 200, down 200, left 200 and up 200. The four steps sum to zero, so the outline ends
// where it began.
std::string SquareShape(int id, int side, const char* colour) {
    std::string s = std::to_string(side);
    return "shape " + std::to_string(id) + " form 1 bounds 0 " + s + " 0 " + s + " {\n  fillstyle solid " +
           colour + "\n  move 0 0 fill0 1\n  line " + s + " 0\n  line 0 " + s + "\n  line -" + s +
           " 0\n  line 0 -" + s + "\n}\n";
}

// 100 x 100 pixels; a 200-twip red square at x = 100 twips times the frame.
std::string MovingSquare(int frames, const std::set<int>& labelled) {
    // The 2000-twip frame is 100 pixels at 20 twips a pixel, which is the view size that Load
    // sets.
    std::string s = "movie version 6 rect 0 2000 0 2000 rate 12 frames " + std::to_string(frames) +
                    "\nbackground #ffffff\n" + SquareShape(1, 200, "#ff0000") + "place 1 depth 1 matrix 1 0 0 1 0 0\n";
    for (int k = 0; k < frames; k++) {
        // Frame k's square starts at x = 100 * k, so the frame number can be read back from a
        // printed page. Frame 0 keeps the position given by the first "place".
        if (k > 0) s += "place2 depth 1 modify matrix 1 0 0 1 " + std::to_string(100 * k) + " 0\n";
        // The label has to be written before the "frame" line that ends frame k, otherwise it
        // would belong to frame k + 1. The numbers in `labelled` therefore count from 0.
        if (labelled.count(k)) s += "label \"printpage\"\n";
        s += "frame\n";
    }
    return s + "end\n";
}

// A player with a loaded movie and a recording printer.
struct Printing {
    // Members are built in the order written and destroyed in reverse, so the clock and host exist
    // before the player that is given them and outlive it.
    VirtualClock clock;
    PlayerHost host;
    Player player{clock, host};
    RecordingPrintDevice device;
    std::vector<uint8_t> movie;

    // Takes the source through the whole start-up: compile, feed the bytes, check the first frame,
    // finish loading, size the view and render once. It returns void because ASSERT_TRUE needs
    // that; a failed assertion leaves this function but does not stop the calling test.
    void Load(const std::string& source) {
        SourceError error;
        ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), movie, error)) << error.line << ": " << error.message;
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        ASSERT_TRUE(player.display.SetViewSize(100, 100));
        player.display.Render();
    }

    int Pages() const {
        int n = 0;
        // The comparison is with the whole string and adds 1 for each match, so other calls that
        // merely contain the word do not count.
        for (const std::string& call : device.calls) n += call == "page";
        return n;
    }

    // The frame each page shows, read from where its square starts (the
    // page is 1000 units for 2000 twips: 50 units a frame).
    std::vector<int> PrintedFrames() const {
        // Pages are numbered from 1. For each one the first "move" gives the square's left edge:
        // in frame 5 it lies at 500 twips, which prints at 250 units, and 250 / 50 is 5. sscanf
        // returns 2 just when the word "move" and both numbers match, so the calls before it are
        // passed over.
        std::vector<int> frames;
        for (int page = 1; page <= Pages(); page++) {
            int x = -1, y = -1;
            for (const std::string& call : device.Page(page))
                if (std::sscanf(call.c_str(), "move %d %d", &x, &y) == 2) break;
            frames.push_back(x / 50);
        }
        return frames;
    }

    // The page's calls without the outline's geometry.
    std::vector<std::string> PaintCalls(int page) const {
        // What remains is the order of painting, clipping and saving, which the tests can compare
        // without repeating coordinates. rfind with position 0 tests for a prefix, since geometry
        // calls carry numbers, while the fill rule calls are compared whole.
        std::vector<std::string> calls;
        for (const std::string& call : device.Page(page)) {
            if (call.rfind("move", 0) == 0 || call.rfind("line", 0) == 0 || call.rfind("curve", 0) == 0 ||
                call == "winding" || call == "even-odd")
                continue;
            calls.push_back(call);
        }
        return calls;
    }

    // Looks through the direct children of the main instance and not deeper. Unnamed children are
    // skipped before their name is read, and the result is null when no child matches, which the
    // dialog test relies on after it removes the clip.
    DisplayObject* Named(const char* name) {
        for (DisplayObject* child = player.instance->firstChild; child; child = child->nextSibling)
            if (child->name && std::string(child->name.Get()) == name) return child;
        return nullptr;
    }
};

// Compiles and loads the movie into a new player.
std::unique_ptr<Printing> Loaded(const std::string& source) {
    auto p = std::make_unique<Printing>();
    p->Load(source);
    return p;
}

TEST(Print, PagesAreTheLabelledFramesOrAllFramesAndTheSelectionOne) {
    // `shown` is the frame on screen when printing starts, `selection` is the dialog choice the
    // device makes, and `preset` tells whether the dialog should open with the selection already
    // chosen. `printed` lists frames from 0, while the offered pages count from 1.
    struct Case {
        const char* name;
        int frames;
        std::set<int> labels;
        int flags;
        int shown;
        bool selection;
        int offeredPages;
        bool preset;
        std::vector<int> printed;
    };
    // With labels on frames 2 and 5, a selection made at frame 3 goes forward to the label at 5.
    // At frame 6 no label is left ahead, so it wraps round to the one at 2. Without labels the
    // selection is the shown frame itself.
    const Case cases[] = {
        {"labels give the pages", 7, {2, 5}, PRINT_FROM_REQUEST, 0, false, 2, false, {2, 5}},
        {"selection at frame 3 is page 2", 7, {2, 5}, PRINT_FROM_REQUEST, 3, true, 2, false, {5}},
        {"selection after the last label is page 1", 7, {2, 5}, PRINT_FROM_REQUEST, 6, true, 2, false, {2}},
        {"menu without labels presets the selection", 10, {}, PRINT_FROM_MENU, 4, false, 10, true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"selection without labels is the current frame", 10, {}, PRINT_FROM_MENU, 4, true, 10, true, {4}},
        {"requests preset nothing", 10, {}, PRINT_FROM_REQUEST, 0, false, 10, false,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Loaded(MovingSquare(c.frames, c.labels));
        // The player must be on the shown frame before PrintMovie runs, because both the selection
        // and the final check on currentFrame depend on it.
        p->player.GotoFrame(c.shown);
        p->device.chooseSelection = c.selection;
        PrintMovie(p->player, p->device, {}, c.flags);
        EXPECT_EQ(p->device.offered.minPage, 1);
        // The range offered is the number of printable pages, not of frames: seven frames with two
        // labels offer 1 to 2. The choice of the selection does not shrink it.
        EXPECT_EQ(p->device.offered.maxPage, c.offeredPages);
        EXPECT_EQ(p->device.offered.toPage, c.offeredPages);
        EXPECT_EQ(p->device.offered.selectionPreset, c.preset);
        EXPECT_EQ(p->PrintedFrames(), c.printed) << ::testing::PrintToString(p->device.calls);
        EXPECT_EQ(p->device.calls.front(), "document QVZ movie");
        EXPECT_EQ(p->device.calls.back(), "end document");
        // Printing visits other frames, so this checks that the player is back on the frame the
        // user was looking at.
        EXPECT_EQ(p->player.currentFrame, c.shown);
    }
}

// Edges given in the parser's order, linked newest first as a render list.
struct Edges {
    // The links between records are pointers into this vector, and another Add may move its
    // storage. They are therefore made in List, which has to be called after the last Add.
    std::vector<EdgeRecord> records;
    // The points come as start, control, end. They are stored in 16 bits, so test coordinates have
    // to stay within -32768 to 32767.
    void Add(Point a, Point c, Point b, bool straight, FillStyle* fill0, FillStyle* fill1, uint8_t rule,
             int16_t width = 0) {
        EdgeRecord e;
        e.x0 = int16_t(a.x), e.y0 = int16_t(a.y), e.cx = int16_t(c.x), e.cy = int16_t(c.y);
        e.x1 = int16_t(b.x), e.y1 = int16_t(b.y);
        e.straight = straight;
        e.fill0 = fill0, e.fill1 = fill1, e.rule = rule, e.strokeWidth = width;
        records.push_back(e);
    }
    void Line(Point a, Point b, FillStyle* fill, uint8_t rule = EDGE_TOGGLE, int16_t width = 0) {
        // A straight edge passes its start point as the control point too, and leaves the second
        // fill empty.
        Add(a, a, b, true, fill, nullptr, rule, width);
    }
    const EdgeRecord* List() {
        // Each record is put in front of the ones before it, so records 1, 2, 3 become the list 3,
        // 2, 1. Calling List again simply links everything afresh.
        EdgeRecord* head = nullptr;
        for (EdgeRecord& e : records) {
            e.next = head;
            head = &e;
        }
        return head;
    }
};

// The id decides the order in which fills are painted, as the two-sided test shows. The colour is
// built as blue, green, red, alpha, the reverse of the parameter order for the first three, and
// any alpha below 255 marks the fill as transparent.
FillStyle SolidFill(uint32_t id, uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha = 255) {
    FillStyle f;
    f.id = id;
    f.color = RenderColor{blue, green, red, alpha};
    f.transparent = alpha < 255;
    return f;
}

// The identity matrix makes the recorded coordinates equal to those of the edges, so expected
// calls can be written straight from the input. A new device for each run keeps the calls of
// earlier cases out of the result.
std::vector<std::string> Emit(Edges& edges, bool clipMode = false) {
    RecordingPrintDevice device;
    PathEmitter emitter(MatrixIdentity(), device, Rect{0, 1000, 0, 1000});
    EXPECT_TRUE(emitter.CopyEdges(edges.List()));
    emitter.EmitPaths(clipMode);
    return device.calls;
}

using Calls = std::vector<std::string>;

TEST(PathEmitter, EvenOddChainsABackwardEdgeWhileWindingKeepsItsDirection) {
    FillStyle red = SolidFill(1, 255, 0, 0);
    struct Case {
        const char* name;
        uint8_t rule;
        Calls calls;
    };
    const Case cases[] = {
        {"even-odd: one closed figure", EDGE_TOGGLE,
         {"even-odd", "begin", "move 0 0", "line 100 0", "line 100 100", "line 0 100", "line 0 0", "end",
          "fill 255 0 0"}},
        {"winding: the backward edge starts figures of its own", EDGE_WINDING,
         {"winding", "begin", "move 0 0", "line 100 0", "move 100 100", "line 100 0", "move 100 100",
          "line 0 100", "line 0 0", "end", "fill 255 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edges edges;
        edges.Line({0, 0}, {100, 0}, &red, c.rule);
        // This edge runs against the others. Under even-odd it is walked from its end, so (100, 0)
        // goes on to (100, 100). Under winding no edge starts at (100, 0), so the figure stops
        // there, this edge becomes a figure of its own, and a third one starts at (100, 100) for
        // the last two edges.
        edges.Line({100, 100}, {100, 0}, &red, c.rule);
        edges.Line({100, 100}, {0, 100}, &red, c.rule);
        edges.Line({0, 100}, {0, 0}, &red, c.rule);
        EXPECT_EQ(Emit(edges), c.calls);
    }
}

TEST(PathEmitter, TwoSidedEdgesTraceEachSideOnceInStyleOrder) {
    // Two squares side by side sharing the edge x = 100: fill 2 on its left
    // (fill 0), fill 1 on its right (fill 1); fill 1 comes first.
    FillStyle left = SolidFill(2, 0, 0, 255), right = SolidFill(1, 255, 0, 0);
    Edges edges;
    edges.Line({0, 0}, {100, 0}, &left, EDGE_TWO_SIDED);
    edges.Line({100, 0}, {100, 100}, &left, EDGE_TWO_SIDED);
    // Gives the shared edge its second side. It must directly follow the Add of that edge, because
    // it changes whichever record is last.
    edges.records.back().fill1 = &right;
    edges.Line({100, 100}, {0, 100}, &left, EDGE_TWO_SIDED);
    edges.Line({0, 100}, {0, 0}, &left, EDGE_TWO_SIDED);
    edges.Line({100, 0}, {200, 0}, &right, EDGE_TWO_SIDED);
    edges.Line({200, 0}, {200, 100}, &right, EDGE_TWO_SIDED);
    edges.Line({200, 100}, {100, 100}, &right, EDGE_TWO_SIDED);
    // Fill 1 is traced from the shared edge, the first one given that touches it, and then walks
    // its other three edges backward: (100, 100), (200, 100), (200, 0), (100, 0). Fill 2 uses the
    // same shared edge again for its own figure. Although its edges were given first, it is
    // painted second because of its higher id.
    EXPECT_EQ(Emit(edges), (Calls{"even-odd", "begin", "move 100 0", "line 100 100", "line 200 100",
                                  "line 200 0", "line 100 0", "end", "fill 255 0 0",
                                  "even-odd", "begin", "move 0 0", "line 100 0", "line 100 100", "line 0 100",
                                  "line 0 0", "end", "fill 0 0 255"}));
}

TEST(PathEmitter, CurvesLinesAndInvisibleFills) {
    FillStyle red = SolidFill(1, 255, 0, 0), pen = SolidFill(3, 0, 0, 255), clear = SolidFill(1, 0, 0, 0, 0);
    struct Case {
        const char* name;
        Edges edges;
        Calls calls;
    };
    std::vector<Case> cases;
    {
        // Each cubic control point lies two thirds of the way from an end point to the quadratic's
        // control point (30, 60). From (0, 0) that is (20, 40), and from (60, 0) it is (40, 40).
        Case c{"a curve is its cubic", {}, {"even-odd", "begin", "move 0 0", "curve 20 40 40 40 60 0", "end", "fill 255 0 0"}};
        c.edges.Add({0, 0}, {30, 60}, {60, 0}, false, &red, nullptr, EDGE_TOGGLE);
        cases.push_back(std::move(c));
    }
    {
        Case c{"a line of width 8 is stroked", {}, {"winding", "begin", "move 0 0", "line 50 0", "line 50 50", "end", "stroke 8 0 0 255"}};
        c.edges.Line({0, 0}, {50, 0}, &pen, EDGE_WINDING, 8);
        c.edges.Line({50, 0}, {50, 50}, &pen, EDGE_WINDING, 8);
        cases.push_back(std::move(c));
    }
    {
        // The width alone decides between stroke and fill: the same pen and winding rule end in
        // "stroke 8" above and in "fill" here.
        Case c{"a line of width 0 is filled", {}, {"winding", "begin", "move 0 0", "line 50 0", "end", "fill 0 0 255"}};
        c.edges.Line({0, 0}, {50, 0}, &pen, EDGE_WINDING, 0);
        cases.push_back(std::move(c));
    }
    {
        // The path is still sent to the device, but no paint call follows "end".
        Case c{"alpha 0 paints nothing", {}, {"even-odd", "begin", "move 0 0", "line 9 9", "end"}};
        c.edges.Line({0, 0}, {9, 9}, &clear);
        cases.push_back(std::move(c));
    }
    {
        // A single begin and end enclose the figures of both fills, each introduced by its own
        // fill rule, and "clip" takes the place of the paint calls. The colours of a clip layer
        // play no part.
        Case c{"a clip layer's fills make one path", {},
               {"begin", "even-odd", "move 0 0", "line 9 0", "even-odd", "move 5 5", "line 5 9", "end", "clip"}};
        c.edges.Line({0, 0}, {9, 0}, &red);
        c.edges.Line({5, 5}, {5, 9}, &pen);
        cases.push_back(std::move(c));
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clip mode is read off the expected calls: a case that ends in "clip" is emitted as a
        // clip layer.
        EXPECT_EQ(Emit(c.edges, c.calls.back() == "clip"), c.calls);
    }
}

TEST(PathEmitter, ChainingTakesTheFirstEdgeInListOrder) {
    // From (10, 0) three edges go on: the one given second is taken; the
    // figure then closes and the left-over edge starts a figure of its own.
    FillStyle red = SolidFill(1, 255, 0, 0);
    Edges edges;
    edges.Line({0, 0}, {10, 0}, &red);
    edges.Line({10, 0}, {0, 0}, &red);
    // If this newer edge were taken first, the figure would run on to (20, 0), and the way back to
    // (0, 0) would be left over as the second figure.
    edges.Line({10, 0}, {20, 0}, &red);
    EXPECT_EQ(Emit(edges), (Calls{"even-odd", "begin", "move 0 0", "line 10 0", "line 0 0", "move 10 0",
                                  "line 20 0", "end", "fill 255 0 0"}));
}

TEST(Unpremultiply, StraightensAndClamps) {
    struct Case {
        RenderColor in;
        RenderColor out;
    };
    // Colours are listed as blue, green, red, alpha. Each channel becomes channel * 255 / alpha,
    // rounded down: 50 * 255 / 128 gives 99. A channel larger than its alpha is held at 255, as
    // with 200 * 255 / 100 = 510. Alpha 0 gives all zeros instead of a division by zero, and
    // otherwise the result is opaque.
    const Case cases[] = {
        {{0, 50, 100, 128}, {0, 99, 199, 255}},
        {{10, 200, 255, 100}, {25, 255, 255, 255}},
        {{7, 8, 9, 0}, {0, 0, 0, 0}},
        {{7, 8, 9, 255}, {7, 8, 9, 255}},
    };
    for (const Case& c : cases) {
        RenderColor r = Unpremultiply(c.in);
        EXPECT_EQ((std::vector<int>{r.blue, r.green, r.red, r.alpha}),
                  (std::vector<int>{c.out.blue, c.out.green, c.out.red, c.out.alpha}));
    }
}

// The start of a one-frame movie, to which the tests add shapes and placements. Its black
// background is the "rect 0 0 1000 1000 0 0 0" that opens the vector pages below.
const char* const STAGE = "movie version 6 rect 0 2000 0 2000 rate 12 frames 1\nbackground #000000\n";

TEST(Print, AClipLayerClipsOnlyTheSiblingsUpToItsClipDepth) {
    auto p = Loaded(std::string(STAGE) + SquareShape(1, 1000, "#ff0000") + SquareShape(2, 1000, "#00ff00") +
                    "place2 depth 1 id 1 matrix 1 0 0 1 0 0 clipdepth 2\n"
                    "place2 depth 2 id 1 matrix 1 0 0 1 500 0\n"
                    "place2 depth 3 id 2 matrix 1 0 0 1 500 500\nframe\nend\n");
    PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST);
    // The clip sits between "save" and "restore", around the red square at depth 2. The green
    // square at depth 3 lies beyond clip depth 2, so it is painted after "restore" and is not cut.
    EXPECT_EQ(p->PaintCalls(1), (Calls{"rect 0 0 1000 1000 0 0 0", "save", "begin", "end", "clip", "begin", "end",
                                       "fill 255 0 0", "restore", "begin", "end", "fill 0 255 0"}));
}

// A clip of a red square and a hidden green one, itself hidden.
const std::string HIDDEN_CLIP = std::string(STAGE) + SquareShape(1, 1000, "#ff0000") +
                                SquareShape(2, 1000, "#00ff00") +
                                "clip 3 {\n  place 1 depth 1 matrix 1 0 0 1 0 0\n"
                                "  place 2 depth 2 matrix 1 0 0 1 500 500\n  frame\n}\n"
                                "place2 depth 1 id 3 matrix 1 0 0 1 0 0 name \"c\"\nframe\nend\n";

TEST(Print, AHiddenClipPrintsWithoutItsHiddenInstances) {
    auto p = Loaded(HIDDEN_CLIP);
    DisplayObject* clip = p->Named("c");
    // Both squares must exist before their flags are changed, since the lines below follow these
    // pointers unchecked.
    ASSERT_TRUE(clip && clip->thread && clip->firstChild && clip->firstChild->nextSibling);
    clip->visible = 0;
    clip->firstChild->nextSibling->visible = 0;
    // The clip that is the print target is shown for the printing even though it is hidden, but
    // this does not extend to its children, so the green square stays out. Afterwards the clip's
    // own flag has to be 0 again.
    PrintMovie(p->player, p->device, [&] { return clip->thread; }, PRINT_FROM_REQUEST);
    EXPECT_EQ(p->PaintCalls(1), (Calls{"rect 0 0 1000 1000 0 0 0", "begin", "end", "fill 255 0 0"}));
    EXPECT_EQ(clip->visible, 0);
    // The device keeps adding to its calls, so the second printing needs an empty one. With no
    // target given the main movie prints, the clip stays hidden, and nothing but the background
    // remains.
    p->device = RecordingPrintDevice();
    PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST);
    EXPECT_EQ(p->PaintCalls(1), (Calls{"rect 0 0 1000 1000 0 0 0"}));
}

TEST(Print, TheMovieMayChangeWhileTheDialogIsOpen) {
    {
        SCOPED_TRACE("the movie closed: nothing prints");
        auto p = Loaded(HIDDEN_CLIP);
        // The device runs this callback while its dialog is up. The dialog was shown, but not even
        // a "document" call may follow once the movie is gone.
        p->device.whileOpen = [&] { p->player.CloseMovie(); };
        PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST);
        EXPECT_TRUE(p->device.dialogShown);
        EXPECT_TRUE(p->device.calls.empty());
    }
    {
        SCOPED_TRACE("the clip removed: level 0 prints");
        auto p = Loaded(HIDDEN_CLIP);
        Printing* q = p.get();
        p->device.whileOpen = [q] { q->player.stage.RemoveAtDepth(q->player.instance, 1); };
        // The target is passed as a function that looks the clip up by name, not as a pointer
        // taken earlier, which would dangle once the clip is removed. When it returns null the
        // main movie prints instead, here an empty frame.
        PrintMovie(p->player, p->device, [q]() -> TimelineThread* {
            DisplayObject* clip = q->Named("c");
            return clip ? clip->thread : nullptr;
        }, PRINT_FROM_REQUEST);
        EXPECT_EQ(p->PaintCalls(1), (Calls{"rect 0 0 1000 1000 0 0 0"}));
    }
}

TEST(Print, RequestsChooseTheKindAndTheArea) {
    struct Case {
        const char* url;
        bool printed;
        const char* image;  // the bitmap page's image call, or null for paths
    };
    // The command is matched without regard to case and needs its colon: "printbitsX" is refused
    // although it starts like a print request. The refused addresses must not open the dialog
    // either.
    const Case cases[] = {
        {"PrintOut:", true, nullptr},
        {"printbits:eachframe", true, "image 100x100 at 0 0 100 100"},
        {"printbitsX", false, nullptr},
        {"http://example.org/", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto p = Loaded(HIDDEN_CLIP);
        p->device.width = p->device.height = 100;
        // No object is called "/nothing", and the request still prints, with the main movie as its
        // content. Nothing is hidden in this test, so the green square is the last thing painted
        // on a vector page.
        EXPECT_EQ(PrintRequest(p->player, p->device, c.url, "/nothing"), c.printed);
        EXPECT_EQ(p->device.dialogShown, c.printed);
        if (!c.printed) continue;
        std::vector<std::string> page = p->device.Page(1);
        if (c.image) {
            EXPECT_EQ(page, (Calls{c.image}));
        } else {
            ASSERT_FALSE(page.empty());
            EXPECT_EQ(page.back(), "fill 0 255 0");
        }
    }
}

TEST(Print, BitmapPagesHalveBelow8MegabytesAndRenderExactPixels) {
    struct Size {
        int32_t w, h, bw, bh;
    };
    // The size counts three bytes a pixel. 1672 x 1672 takes 8386752 bytes and fits below 8388608,
    // while 1673 x 1673 takes 8396787 and is halved to 836, rounded down. 4800 x 6600 is halved
    // twice, to 1200 x 1650. An empty size passes through unchanged.
    const Size sizes[] = {{4800, 6600, 1200, 1650}, {1672, 1672, 1672, 1672}, {1673, 1673, 836, 836}, {0, 5, 0, 5}};
    for (const Size& s : sizes) {
        int32_t bw = 0, bh = 0;
        BitmapPageSize(s.w, s.h, bw, bh);
        EXPECT_EQ((std::vector<int>{bw, bh}), (std::vector<int>{s.bw, s.bh})) << s.w << "x" << s.h;
    }
    // The red square covers pixels 10..59 of the 100-pixel page; the area
    // is the frame, the background black.
    auto p = Loaded(std::string(STAGE) + SquareShape(1, 1000, "#ff0000") +
                    "place 1 depth 1 matrix 1 0 0 1 200 200\nframe\nend\n");
    p->device.width = p->device.height = 100;
    PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST | PRINT_AS_BITMAP);
    ASSERT_EQ(p->device.images.size(), 1u);
    const RecordingPrintDevice::Image& image = p->device.images[0];
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    // Wrong pixels are counted and checked once, so a bad image gives one failure with a number
    // and not thousands of messages.
    int wrong = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++) {
            bool red = x >= 10 && x < 60 && y >= 10 && y < 60;
            // Rows follow each other without a gap, 300 bytes apart, and each pixel is stored as
            // blue, green, red.
            const uint8_t* px = &image.bgr[size_t(y * 100 + x) * 3];
            wrong += px[0] != 0 || px[1] != 0 || px[2] != (red ? 255 : 0);
        }
    EXPECT_EQ(wrong, 0);
    // The screen is drawn again as before.
    p->player.display.Render();
    // Pixel (20, 20) lies inside the red square. The mask drops the top byte, so just the colour
    // is compared.
    EXPECT_EQ(PixelAt(p->player.display.deviceBitmap, 20, 20) & 0xFFFFFF, 0xFF0000u);

    p->device = RecordingPrintDevice();
    p->device.width = 4800;
    p->device.height = 6600;
    PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST | PRINT_AS_BITMAP);
    // The picture is made at the halved size but stretched over the full page, so the destination
    // keeps the device's own units.
    EXPECT_EQ(p->device.Page(1), (Calls{"image 1200x1650 at 0 0 4800 6600"}));
}

TEST(Print, GradientsPaintThroughABitmapBoundedByThePageAndCapped) {
    // A gradient square four times the frame's size over its corner.
    std::string movie = std::string(STAGE) +
                        "shape 1 form 3 bounds 0 8000 0 8000 {\n"
                        "  fillstyle linear matrix 1 0 0 1 0 0 stops 0 #ff0000ff 255 #0000ffff\n"
                        "  move 0 0 fill0 1\n  line 8000 0\n  line 0 8000\n  line -8000 0\n  line 0 -8000\n}\n"
                        "place 1 depth 1 matrix 1 0 0 1 -1000 -1000\nframe\nend\n";
    struct Case {
        int32_t page;
        const char* image;
    };
    // The bitmap has a quarter of the page's resolution, with at most 1000 pixels a side: 1000
    // units give 250, while 8000 would give 2000 and are capped. The square itself would print
    // four pages wide, yet the image covers the page and no more.
    const Case cases[] = {{1000, "image 250x250 at 0 0 1000 1000"}, {8000, "image 1000x1000 at 0 0 8000 8000"}};
    for (const Case& c : cases) {
        auto p = Loaded(movie);
        p->device.width = p->device.height = c.page;
        PrintMovie(p->player, p->device, {}, PRINT_FROM_REQUEST);
        std::vector<std::string> calls = p->PaintCalls(1);
        // This has to stop the test on a mismatch, because the checks below index into the list.
        ASSERT_EQ(calls.size(), 7u);
        EXPECT_EQ(calls[4], "clip");
        EXPECT_EQ(calls[5], c.image);
        EXPECT_EQ(calls[6], "restore");
    }
}

}  // namespace
}  // namespace qvz
