// PrintMovie: the dialog, the pages (labelled frames or all), the print
// area, and each page as paths or as one bitmap. The timeline is found
// again after the dialog, which runs ticks; the frame shown before the
// pages and the screen are put back however printing ends.
#include "player/print_movie.h"

#include <algorithm>
#include <cstring>

#include "core/character_dictionary.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "core/timeline_thread.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "platform/text_device.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "player/print_paths.h"
#include "player/render_update.h"
#include "render/render_pools.h"
#include "script/names.h"
#include "script/targets.h"
#include "script/value.h"

namespace qvz {

namespace {

constexpr int64_t MAX_PAGE_BITMAP_BYTES = 0x800000;

// What a vector page draws with: path-output pools of its own, so the
// screen's cached render data stays as it is.
struct VectorPage {
    PrintDevice& device;
    BitmapResolver* bitmaps;
    Rect page;
    RenderPools pools;
};

void EmitEdges(VectorPage& page, const Matrix& matrix, const EdgeRecord* edges, bool clipMode) {
    PathEmitter emitter(matrix, page.device, page.page);
    if (emitter.CopyEdges(edges)) emitter.EmitPaths(clipMode);
}

// An outline field prints its box and background under its glyphs, inside
// its layout clip when it made one; as a clip layer only its glyphs clip,
// as on screen.
void PrintOutlineField(VectorPage& page, PlayerField& field, const DisplayObject& instance,
                       const AccumulatedTransform& transform) {
    RenderObject text, overlay, clip;
    field.BuildLayers(page.pools, 1, transform, text, overlay, clip);
    if (instance.clipDepth != 0) {
        EmitEdges(page, transform.matrix, text.edges, true);
    } else {
        bool clipped = clip.edges != nullptr;
        if (clipped) {
            page.device.Save();
            EmitEdges(page, transform.matrix, clip.edges, true);
        }
        EmitEdges(page, transform.matrix, overlay.edges, false);
        EmitEdges(page, transform.matrix, text.edges, false);
        if (clipped) page.device.Restore();
    }
    for (RenderObject* layer : {&text, &overlay, &clip}) ReleaseRenderObject(page.pools, *layer);
}

// A device-font field draws with the printer's text device, clipped to its
// transformed bounds.
void PrintDeviceField(VectorPage& page, PlayerField& field, const DisplayObject& instance,
                      const AccumulatedTransform& transform) {
    PrintDevice& device = page.device;
    Rect r = MatrixTransformRect(transform.matrix, instance.character->bounds);
    device.Save();
    device.BeginPath();
    device.MoveTo({r.xmin, r.ymin});
    device.LineTo({r.xmax, r.ymin});
    device.LineTo({r.xmax, r.ymax});
    device.LineTo({r.xmin, r.ymax});
    device.LineTo({r.xmin, r.ymin});
    device.EndPath();
    device.ClipToPath();
    if (TextDevice* text = device.CreateTextDevice()) {
        field.DrawDevice(*text, transform.matrix, transform.colorTransform);
        delete text;
    }
    device.Restore();
}

void PrintShape(VectorPage& page, const DisplayObject& instance, AccumulatedTransform transform) {
    // Colour transforms do not make printed content translucent.
    transform.colorTransform.alphaMul = 256;
    transform.colorTransform.alphaAdd = 0;
    if (!instance.character) return;
    if (PlayerField* field = FieldOf(instance)) {
        if (field->text.Flags() & EDIT_OUTLINES)
            PrintOutlineField(page, *field, instance, transform);
        else
            PrintDeviceField(page, *field, instance, transform);
        return;
    }
    RenderObject object;
    Rect drawn;
    BuildRenderObject(page.pools, page.bitmaps, instance, transform, object, &drawn);
    EmitEdges(page, transform.matrix, object.edges, instance.clipDepth != 0);
    ReleaseRenderObject(page.pools, object);
}

DisplayObject* PrintClipLayer(VectorPage& page, DisplayObject& mask, const AccumulatedTransform& parent);

void PrintChildren(VectorPage& page, DisplayObject& instance, const AccumulatedTransform& transform);

void PrintDisplayObject(VectorPage& page, DisplayObject& instance, const AccumulatedTransform& parent) {
    if (!instance.visible) return;
    AccumulatedTransform transform = ChildTransform(parent, instance);
    PrintShape(page, instance, transform);
    PrintChildren(page, instance, transform);
}

// Prints siblings from `child` on; a clip layer takes the siblings up to its
// clip depth. Returns the first sibling not printed (null at the end) when
// `limit` (a clip depth) stops the walk.
DisplayObject* PrintSiblings(VectorPage& page, DisplayObject* child, const AccumulatedTransform& parent,
                             const uint32_t* limit) {
    while (child && (!limit || child->depth <= int32_t(*limit))) {
        if (child->clipDepth != 0) {
            child = PrintClipLayer(page, *child, parent);
        } else {
            PrintDisplayObject(page, *child, parent);
            child = child->nextSibling;
        }
    }
    return child;
}

void PrintChildren(VectorPage& page, DisplayObject& instance, const AccumulatedTransform& transform) {
    PrintSiblings(page, instance.firstChild, transform, nullptr);
}

// The mask is used whether it is visible or not.
DisplayObject* PrintClipLayer(VectorPage& page, DisplayObject& mask, const AccumulatedTransform& parent) {
    page.device.Save();
    PrintShape(page, mask, ChildTransform(parent, mask));
    DisplayObject* after = PrintSiblings(page, mask.nextSibling, parent, &mask.clipDepth);
    page.device.Restore();
    return after;
}

Rect SubtreeBoundsUnder(const DisplayObject& instance, const Matrix& parent) {
    Matrix m = MatrixConcat(instance.matrix, parent);
    Rect bounds = CharacterBounds(instance);
    Rect r = bounds.IsEmpty() ? Rect{} : MatrixTransformRect(m, bounds);
    for (const DisplayObject* child = instance.firstChild; child; child = child->nextSibling)
        r = RectUnion(r, SubtreeBoundsUnder(*child, m));
    return r;
}

int32_t CountLabels(const TimelineThread& t) {
    int32_t n = 0;
    for (int32_t f = t.FindLabel(PRINT_LABEL, 0); f >= 0; f = t.FindLabel(PRINT_LABEL, f + 1)) n++;
    return n;
}

// The page-th labelled frame (from 1), or -1.
int32_t LabelledFrame(const TimelineThread& t, int32_t page) {
    int32_t f = -1;
    for (int32_t k = 0; k < page; k++) {
        f = t.FindLabel(PRINT_LABEL, f + 1);
        if (f < 0) return -1;
    }
    return f;
}

// The one page the selection prints: the first labelled frame at or after
// the current one, else page 1; without labels the current frame's page.
int32_t SelectionPage(const TimelineThread& t, int32_t labels) {
    if (labels == 0) return t.currentFrame + 1;
    int32_t ordinal = 1;
    for (int32_t f = t.FindLabel(PRINT_LABEL, 0); f >= 0; f = t.FindLabel(PRINT_LABEL, f + 1), ordinal++)
        if (f >= t.currentFrame) return ordinal;
    return 1;
}

Rect PrintArea(TimelineThread& t, int flags, int32_t labels) {
    Rect area = t.root ? t.root->frameRect : Rect{};
    int32_t shown = t.currentFrame;
    if (flags & PRINT_AREA_ALL_FRAMES) {
        area = SubtreeBounds(*t.instance);
        for (int32_t i = 0; i < t.frameCount; i++) {
            int32_t frame = labels > 0 ? std::max(t.FindLabel(PRINT_LABEL, i), 0) : i;
            t.GotoFrame(frame);
            if (t.instance) area = RectUnion(area, SubtreeBounds(*t.instance));
        }
        t.GotoFrame(shown);
    } else if (!(flags & PRINT_AREA_EACH_FRAME)) {
        int32_t f = t.FindLabel(PRINT_BOUNDS_LABEL, 0);
        if (f >= 0) {
            t.GotoFrame(f);
            if (t.instance) area = SubtreeBounds(*t.instance);
            t.GotoFrame(shown);
        }
    }
    return area;
}

void PrintVectorPage(Player& player, PrintDevice& device, DisplayObject& top, const Rect& area,
                     int32_t width, int32_t height) {
    VectorPage page{device, &player.images, Rect{0, width, 0, height}, RenderPools{}};
    page.pools.pathOutput = true;
    ViewMapping view;
    view.SetView(area, page.page, QUALITY_LOW, player.display.scaleMode);
    // A movie without a background colour prints on the paper's own.
    if (RGBA bg = player.stage.background) {
        RenderColor c{uint16_t(BlueOf(bg)), uint16_t(GreenOf(bg)), uint16_t(RedOf(bg)), uint16_t(AlphaOf(bg))};
        device.FillRect(page.page, PrintColorOf(Unpremultiply(c)));
    }
    PrintDisplayObject(page, top, AccumulatedTransform{view.viewMatrix, ColorTransform()});
}

// Rewrites a 32-bit top-down bitmap in place as packed rows of blue, green,
// red: every pixel's bytes land at or before where they were read.
void PackRowsTo24Bits(DeviceBitmap& bitmap) {
    uint8_t* out = bitmap.bits;
    for (int32_t y = 0; y < bitmap.height; y++) {
        const uint8_t* row = bitmap.bits + size_t(y) * size_t(bitmap.stride);
        for (int32_t x = 0; x < bitmap.width; x++, out += 3) {
            uint8_t blue = row[x * 4], green = row[x * 4 + 1], red = row[x * 4 + 2];
            out[0] = blue;
            out[1] = green;
            out[2] = red;
        }
    }
}

void PrintBitmapPage(Player& player, PrintDevice& device, DisplayObject& top, const Rect& area,
                     int32_t width, int32_t height) {
    int32_t bw = 0, bh = 0;
    BitmapPageSize(width, height, bw, bh);
    // Rendered in 32 bits, the depth device-font fields draw into, and
    // handed to the printer as 24-bit rows.
    DeviceBitmap bitmap;
    if (!CreateWithDepth(bitmap, 32, nullptr, bw, bh, false)) return;
    ViewMapping view;
    view.SetBitmapSize(bw, bh);
    view.SetView(area, Rect{0, bw, 0, bh}, QUALITY_HIGH, player.display.scaleMode);
    RenderContext context = player.display.Context();
    context.view = &view;
    context.dirty = nullptr;
    context.bitmap = &bitmap;
    context.startInstance = &top;
    context.focusShown = false;
    // The cached render data is for the screen's view; it is built again
    // for the page and dropped after it.
    DiscardAllRenderData(player.display.renderPools, player.stage.root);
    UpdateSubtreeBounds(context, top);
    RenderArea(context, Rect{0, bw, 0, bh});
    DiscardAllRenderData(player.display.renderPools, player.stage.root);
    PackRowsTo24Bits(bitmap);
    device.DrawImage(bitmap.bits, bw, bh, bw * 3, Rect{0, width, 0, height});
}

bool LevelZeroReady(const Player& player) { return player.loadStatus == LOAD_OK && player.headerParsed; }

TimelineThread* Resolve(Player& player, const PrintTarget& target) {
    TimelineThread* t = target ? target() : nullptr;
    return t ? t : &player;
}

// Prints the chosen pages; false when a page could not be started or ended.
bool PrintPages(Player& player, PrintDevice& device, TimelineThread& t, int flags, int32_t labels, int32_t from,
                int32_t to) {
    int32_t width = device.PageWidth(), height = device.PageHeight();
    Rect area = PrintArea(t, flags, labels);
    for (int32_t page = from; page <= to; page++) {
        int32_t frame = labels > 0 ? LabelledFrame(t, page) : page - 1;
        if (frame < 0) return true;
        if (!device.StartPage()) return false;
        t.Seek(frame, true);
        if (DisplayObject* top = t.instance) {
            uint8_t wasVisible = top->visible;
            top->visible = 1;
            Rect pageArea = (flags & PRINT_AREA_EACH_FRAME) ? SubtreeBounds(*top) : area;
            if (flags & PRINT_AS_BITMAP)
                PrintBitmapPage(player, device, *top, pageArea, width, height);
            else
                PrintVectorPage(player, device, *top, pageArea, width, height);
            top->visible = wasVisible;
        }
        if (!device.EndPage()) return false;
    }
    return true;
}

}  // namespace

void BitmapPageSize(int32_t width, int32_t height, int32_t& bitmapWidth, int32_t& bitmapHeight) {
    bitmapWidth = std::max(width, 0);
    bitmapHeight = std::max(height, 0);
    while (int64_t(bitmapWidth) * bitmapHeight * 3 >= MAX_PAGE_BITMAP_BYTES) {
        bitmapWidth /= 2;
        bitmapHeight /= 2;
    }
}

Rect SubtreeBounds(const DisplayObject& instance) { return SubtreeBoundsUnder(instance, MatrixIdentity()); }

void PrintMovie(Player& player, PrintDevice& device, const PrintTarget& target, int flags) {
    if (!LevelZeroReady(player)) return;
    TimelineThread* t = Resolve(player, target);
    int32_t labels = CountLabels(*t);
    PrintDialogChoice choice;
    choice.maxPage = choice.toPage = labels > 0 ? labels : int32_t(uint16_t(t->frameCount));
    choice.selectionPreset = labels == 0 && (flags & PRINT_FROM_MENU) && !(flags & PRINT_FROM_REQUEST);
    choice.selectionPage = SelectionPage(*t, labels);
    bool wasOpen = player.printDialogOpen;
    player.printDialogOpen = true;
    bool accepted = device.ShowDialog(choice);
    player.printDialogOpen = wasOpen;
    // The movie played on under the dialog: it may be gone or the clip
    // removed, so both are looked up again.
    if (!LevelZeroReady(player)) return;
    t = Resolve(player, target);
    int32_t shown = t->currentFrame;
    if (accepted && t->instance && device.StartDocument(PRINT_DOCUMENT_NAME)) {
        int32_t from = std::max(choice.fromPage, 1), to = std::min(choice.toPage, choice.maxPage);
        if (choice.selection) from = to = SelectionPage(*t, labels);
        bool finished = PrintPages(player, device, *t, flags, labels, from, to);
        DiscardAllRenderData(player.display.renderPools, player.stage.root);
        player.display.InvalidateAll();
        player.display.UpdateView(VIEW_INVALIDATE);
        if (finished) device.EndDocument();
    }
    bool playing = t->playing;
    t->GotoFrame(shown);
    if (playing) t->Play(false);
}

bool PrintRequest(Player& player, PrintDevice& device, const std::string& url, const std::string& windowText) {
    int flags = 0;
    const char* rest = nullptr;
    if (StartsWithIgnoringCase(url.c_str(), PRINT_URL_PREFIX)) {
        flags = PRINT_FROM_REQUEST;
        rest = url.c_str() + std::strlen(PRINT_URL_PREFIX);
    } else if (StartsWithIgnoringCase(url.c_str(), PRINT_BITMAP_URL_PREFIX)) {
        flags = PRINT_FROM_REQUEST | PRINT_AS_BITMAP;
        rest = url.c_str() + std::strlen(PRINT_BITMAP_URL_PREFIX);
    } else {
        return false;
    }
    if (EqualsIgnoringCase(rest, PRINT_SUFFIX_EACH_FRAME))
        flags |= PRINT_AREA_EACH_FRAME;
    else if (EqualsIgnoringCase(rest, PRINT_SUFFIX_ALL_FRAMES))
        flags |= PRINT_AREA_ALL_FRAMES;
    PrintTarget target;
    if (!windowText.empty() && player.scripts) {
        target = [&player, windowText]() -> TimelineThread* {
            return player.scripts ? ResolveTarget(player.scripts->engine, &player, windowText.c_str()) : nullptr;
        };
    }
    PrintMovie(player, device, target, flags);
    return true;
}

}  // namespace qvz
