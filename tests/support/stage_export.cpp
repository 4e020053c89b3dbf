// The stage exporter: walks the display list as the render update draws it
// and turns every instance's path-output render data (segments unchanged,
// with their fills, rule and stroke width) into cairo drawing steps. Fills
// get their contours by chaining the segments that border them end to
// start; strokes keep their segments in the order the parser gave them.
#include "tests/support/stage_export.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "core/character_dictionary.h"
#include "core/movie_root.h"
#include "player/player.h"
#include "geom/color.h"
#include "player/render_update.h"
#include "render/shape_parser.h"
#include "text/dictionary_fonts.h"

namespace qvz::stage {

namespace {

// Points stay in the render data's integer sub-pixel units until they are written to a path, so
// that end points can be compared exactly when segments are chained. The control point has no
// effect on a straight segment.
struct Segment {
    Point start, control, end;
    bool straight;
};

// Swapping the ends while keeping the control point gives the same quadratic curve, traversed the
// other way.
Segment Reversed(const Segment& s) { return Segment{s.end, s.control, s.start, s.straight}; }

// Packs x into the high and y into the low 32 bits. The casts through uint32_t stop a negative y
// from sign-extending over x: (1, -1) gives 0x00000001FFFFFFFF.
uint64_t KeyOf(Point p) { return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y); }
bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// The segments that border one fill, oriented so that they chain end to
// start, or one fill's stroke pieces in order.
struct FillGeometry {
    // Identifies the fill by address. The style is read while steps are being emitted, so the
    // geometry must be used up before its render object is released.
    const FillStyle* fill = nullptr;
    std::vector<Segment> segments;
    // Stays false for even-odd fills. It decides both the fill rule of the step and whether
    // Contours may turn a segment round.
    bool winding = false;
    bool stroke = false;
    int32_t strokeWidth = 0;
};

// The four linear terms are 16.16 fixed point (0x8000 becomes 0.5), while the translation is
// passed on unscaled. A transform converted here therefore still lands in sub-pixels, and the
// caller has to scale to pixels.
cairo_matrix_t ToCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx, m.ty);
    return c;
}

// A premultiplied render colour as the straight colour cairo takes.
void StraightColor(const RenderColor& c, Source& s) {
    double a = c.alpha;
    // Undoes a premultiplication by (alpha + 1) / 256 and scales to 0..1 in one factor. With alpha
    // 127 and red 100, 100 * 256 / (128 * 255) is about 0.784, the same as 200 / 255. Alpha 0
    // gives factor 0, so a fully transparent colour becomes black.
    double k = a >= 255 ? 1.0 / 255 : (a > 0 ? 256.0 / ((a + 1) * 255) : 0);
    // A component larger than its alpha accounts for would come out above 1, hence the clamp.
    s.red = std::min(1.0, c.red * k);
    s.green = std::min(1.0, c.green * k);
    s.blue = std::min(1.0, c.blue * k);
    s.alpha = std::min(1.0, a / 255);
}

// Walks the display list once and appends steps to the frame in painting order. It keeps
// references to the player and the frame, so both must outlive it.
class Exporter {
public:
    Exporter(Player& player, Frame& frame) : player_(player), frame_(frame), factor_(player.display.view.factor) {
        // Has to be set before the first Build, because the contour and stroke code works on the
        // edge segments that this mode leaves in the render object.
        pools_.pathOutput = true;
    }

    // The root contributes no drawing of its own here, just its transform and its children. A
    // hidden root leaves the step list empty.
    void Run() {
        DisplayObject& root = player_.stage.root;
        AccumulatedTransform transform{player_.display.view.viewMatrix, ColorTransform()};
        if (root.visible) Children(root, transform);
    }

private:
    void Children(DisplayObject& parent, const AccumulatedTransform& transform) {
        DisplayObject* child = parent.firstChild;
        while (child) {
            if (child->clipDepth != 0) {
                // A mask consumes the siblings it covers and returns the first one beyond them, so
                // the loop must continue from that result and not from the mask's own next
                // sibling.
                child = ClipLayer(*child, transform);
            } else {
                Tree(*child, transform);
                child = child->nextSibling;
            }
        }
    }

    // An instance's own content is emitted before its children, which puts the children on top. A
    // hidden instance drops its whole subtree. The render object is released before descending, so
    // nested levels do not hold their render data at the same time.
    void Tree(DisplayObject& instance, const AccumulatedTransform& parent) {
        if (!instance.visible) return;
        AccumulatedTransform transform = ChildTransform(parent, instance);
        RenderObject object;
        Build(instance, transform, object);
        EmitObject(object, transform, IsShape(instance));
        ReleaseRenderObject(pools_, object);
        Children(instance, transform);
    }

    // The mask clips the siblings up to its clip depth, whether shown or not.
    DisplayObject* ClipLayer(DisplayObject& mask, const AccumulatedTransform& parent) {
        AccumulatedTransform transform = ChildTransform(parent, mask);
        RenderObject object;
        Build(mask, transform, object);
        // A mask without fills sets up no clip. Returning its direct neighbour makes the caller
        // draw the siblings it would have covered, unclipped.
        if (!object.fills) {
            ReleaseRenderObject(pools_, object);
            return mask.nextSibling;
        }
        Step clip;
        clip.kind = Step::PushClip;
        EmitMaskPath(object, clip);
        ReleaseRenderObject(pools_, object);
        frame_.steps.push_back(std::move(clip));
        DisplayObject* sibling = mask.nextSibling;
        // Relies on siblings being linked in ascending depth, since the walk stops at the first
        // one that is too deep. With clip depth 5 and siblings at depths 3, 5 and 8, the first two
        // are drawn inside the clip and the one at 8 is returned.
        while (sibling && sibling->depth <= int32_t(mask.clipDepth)) {
            if (sibling->clipDepth != 0) {
                // A nested mask pushes its clip while this one is still in force, so what it
                // covers is limited by both.
                sibling = ClipLayer(*sibling, parent);
            } else {
                Tree(*sibling, parent);
                sibling = sibling->nextSibling;
            }
        }
        // Balances the PushClip above. DrawFrame maps the pair to cairo_save and cairo_restore, so
        // no path may leave this method between the two.
        Step pop;
        pop.kind = Step::PopClip;
        frame_.steps.push_back(std::move(pop));
        return sibling;
    }

    // Besides selecting what the shape parser handles, the answer tells Geometries how to read
    // winding edges: as stroke centre lines in shapes and morphs, as filled outlines in text.
    static bool IsShape(const DisplayObject& instance) {
        return instance.ShowsKind(KIND_SHAPE) || instance.ShowsKind(KIND_MORPH);
    }

    // Leaves the object empty when there is nothing to draw: no character, an owner that has not
    // loaded properly, or a kind that is neither text, shape nor morph. Callers then emit no step
    // for it, but Tree still visits the children.
    void Build(DisplayObject& instance, const AccumulatedTransform& transform, RenderObject& object) {
        const CharacterEntry* character = instance.character;
        if (!character || (character->owner && character->owner->loadStatus != LOAD_OK)) return;
        bool clipLayer = instance.clipDepth != 0;
        if (character->kind == KIND_TEXT) {
            StaticTextDefinition text;
            // Text needs an owner because its fonts come from the owner's dictionary. A shape
            // without an owner passes the check above and is still built.
            if (!character->owner || !StaticTextOf(character, &text)) return;
            DictionaryFonts fonts(character->owner->dictionary);
            DrawStaticText(pools_, object, fonts, text, transform.matrix, transform.colorTransform, clipLayer,
                           &instance.drawnBounds);
            return;
        }
        if (!IsShape(instance)) return;
        ShapeDefinition definition{character->definition.start, 0, character->definition.Length(),
                                   character->definingCode};
        ShapeParser parser(pools_, definition, transform.matrix);
        parser.colorTransform = transform.colorTransform;
        parser.clipLayer = clipLayer;
        parser.object = &object;
        if (character->kind == KIND_MORPH) {
            parser.ratio = Fixed(instance.ratio);
            parser.BuildMorphShape(&instance.drawnBounds);
        } else {
            parser.BuildShape(true, &instance.drawnBounds);
        }
    }

    // The object's edges in the order the parser made them (the list is
    // newest first).
    static std::vector<const EdgeRecord*> InOrder(const RenderObject& object) {
        std::vector<const EdgeRecord*> edges;
        for (const EdgeRecord* e = object.edges; e; e = e->next) edges.push_back(e);
        std::reverse(edges.begin(), edges.end());
        return edges;
    }

    static Segment SegmentOf(const EdgeRecord& e) {
        return Segment{{e.x0, e.y0}, {e.cx, e.cy}, {e.x1, e.y1}, e.straight != 0};
    }

    // Finds or adds the entry for a fill, so entries stand in order of first use. The returned
    // reference holds only until the next call, since adding an entry may move the vector's
    // storage.
    static FillGeometry& GeometryFor(std::vector<FillGeometry>& all, const FillStyle* fill) {
        for (FillGeometry& g : all)
            if (g.fill == fill) return g;
        all.push_back(FillGeometry{});
        all.back().fill = fill;
        return all.back();
    }

    // Each fill's bordering segments: a two-sided edge borders fill 0 as
    // given and fill 1 reversed, and borders nothing when both sides are the
    // same fill. In a shape a winding edge is a stroke's centre line.
    static std::vector<FillGeometry> Geometries(const RenderObject& object, bool shape) {
        std::vector<FillGeometry> all;
        for (const EdgeRecord* e : InOrder(object)) {
            Segment s = SegmentOf(*e);
            if (e->rule == EDGE_TWO_SIDED) {
                if (e->fill0 == e->fill1) continue;
                if (e->fill0) GeometryFor(all, e->fill0).segments.push_back(s);
                // Fill 1 lies on the other side of the edge, so it gets the segment turned round.
                // That way the borders of both fills run in a consistent direction and can be
                // chained end to start.
                if (e->fill1) GeometryFor(all, e->fill1).segments.push_back(Reversed(s));
                continue;
            }
            if (!e->fill0) continue;
            FillGeometry& g = GeometryFor(all, e->fill0);
            g.segments.push_back(s);
            if (e->rule == EDGE_WINDING) {
                g.winding = true;
                g.stroke = shape;
                // One width is kept per fill, and a later edge overwrites an earlier one, so
                // pieces that share a fill style are drawn with a single width.
                g.strokeWidth = e->strokeWidth;
            }
        }
        return all;
    }

    // Converts sub-pixels to fractional device pixels: with factor 4, coordinate 10 becomes 2.5.
    void Pixels(Point p, double& x, double& y) const {
        x = double(p.x) / factor_;
        y = double(p.y) / factor_;
    }

    // Writes just the part after the start point, so the path's current point must already be at
    // the segment's start.
    void AppendSegment(std::vector<PathOp>& path, const Segment& s) const {
        double x, y;
        Pixels(s.end, x, y);
        if (s.straight) {
            path.push_back({PathOp::Line, x, y, 0, 0, 0, 0});
            return;
        }
        double sx, sy, cx, cy;
        Pixels(s.start, sx, sy);
        Pixels(s.control, cx, cy);
        // Raises the quadratic curve to the cubic that cairo takes: each cubic control point lies
        // two thirds of the way from an end to the quadratic control. Start (0,0), control (3,6)
        // and end (6,0) give controls (2,4) and (4,4).
        path.push_back({PathOp::Curve, x, y, sx + 2.0 / 3 * (cx - sx), sy + 2.0 / 3 * (cy - sy),
                        x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y)});
    }

    void MoveTo(std::vector<PathOp>& path, Point p) const {
        double x, y;
        Pixels(p, x, y);
        path.push_back({PathOp::Move, x, y, 0, 0, 0, 0});
    }

    // Closed contours from a fill's segments: each contour follows the
    // segment that starts where the last one ended (the next one in order
    // first); an even-odd fill may also take a segment backwards, since its
    // orientation does not matter there.
    void Contours(const FillGeometry& g, std::vector<PathOp>& path) const {
        const std::vector<Segment>& s = g.segments;
        // Several segments may share an end point, hence multimaps. The index by end points is
        // filled just for even-odd fills, the case in which a segment may be reversed.
        std::unordered_multimap<uint64_t, size_t> starts, ends;
        for (size_t i = 0; i < s.size(); ++i) {
            starts.emplace(KeyOf(s[i].start), i);
            if (!g.winding) ends.emplace(KeyOf(s[i].end), i);
        }
        std::vector<bool> used(s.size(), false);
        // Returns s.size() when no unused segment is filed under the point. Used ones stay in the
        // index and are skipped.
        auto take = [&](const std::unordered_multimap<uint64_t, size_t>& index, Point at) -> size_t {
            auto [first, last] = index.equal_range(KeyOf(at));
            for (auto it = first; it != last; ++it)
                if (!used[it->second]) return it->second;
            return s.size();
        };
        // Each segment not yet used opens a new contour, so all segments end up in exactly one
        // contour, even those that connect to nothing.
        for (size_t i = 0; i < s.size(); ++i) {
            if (used[i]) continue;
            used[i] = true;
            MoveTo(path, s[i].start);
            AppendSegment(path, s[i]);
            Point first = s[i].start, pen = s[i].end;
            size_t last = i;
            while (!Same(pen, first)) {
                // Trying the following segment first keeps the parser's own contour together where
                // several contours touch at one point and the index would offer more than one
                // candidate.
                size_t next = last + 1 < s.size() && !used[last + 1] && Same(s[last + 1].start, pen)
                                  ? last + 1
                                  : take(starts, pen);
                Segment piece;
                if (next < s.size()) {
                    piece = s[next];
                } else if (!g.winding && (next = take(ends, pen)) < s.size()) {
                    piece = Reversed(s[next]);
                } else {
                    // Nothing continues from here, so the contour stays open and the Close below
                    // joins it to its start with a straight line.
                    break;
                }
                used[next] = true;
                AppendSegment(path, piece);
                pen = piece.end;
                last = next;
            }
            path.push_back({PathOp::Close, 0, 0, 0, 0, 0, 0});
        }
    }

    // A stroke's pieces in order; a piece that does not start at the pen
    // starts a new sub-path, and one that returns to its start is closed.
    void StrokePath(const FillGeometry& g, std::vector<PathOp>& path) const {
        Point first{}, pen{};
        bool open = false;
        for (const Segment& s : g.segments) {
            if (!open || !Same(s.start, pen)) {
                // Closing gives the stroke a join at its start instead of two caps. The test runs
                // when a sub-path breaks off, not when the pen merely passes its start, so a piece
                // continuing from that point stays in the same sub-path.
                if (open && Same(pen, first)) path.push_back({PathOp::Close, 0, 0, 0, 0, 0, 0});
                MoveTo(path, s.start);
                first = s.start;
                open = true;
            }
            AppendSegment(path, s);
            pen = s.end;
        }
        if (open && Same(pen, first)) path.push_back({PathOp::Close, 0, 0, 0, 0, 0, 0});
    }

    void SourceOf(const FillStyle& fill, const AccumulatedTransform& transform, Source& s) const {
        // For a plain colour just the colour is filled in, and the source keeps the kind it was
        // created with.
        if (fill.kind != FillKind::Gradient) {
            StraightColor(fill.color, s);
            return;
        }
        // Any gradient type other than radial is drawn as linear.
        s.kind = fill.fillType == GRADIENT_RADIAL ? Source::Radial : Source::Linear;
        for (uint32_t k = 0; k < fill.gradient.count; ++k) {
            RGBA c = fill.gradient.colors[k];
            s.stops.push_back({fill.gradient.ratios[k] / 255.0, RedOf(c) / 255.0, GreenOf(c) / 255.0,
                               BlueOf(c) / 255.0, AlphaOf(c) / 255.0});
        }
        // Gradient square -> shape -> sub-pixels -> pixels, inverted.
        cairo_matrix_t square = ToCairo(fill.gradient.matrix), device = ToCairo(transform.matrix), toPixels;
        cairo_matrix_init_scale(&toPixels, 1.0 / factor_, 1.0 / factor_);
        // cairo_matrix_multiply applies its first operand first, so the order of these two calls
        // is the order of the mapping. The result is inverted because a cairo pattern matrix leads
        // from the drawing to the pattern.
        cairo_matrix_multiply(&s.matrix, &square, &device);
        cairo_matrix_multiply(&s.matrix, &s.matrix, &toPixels);
        if (cairo_matrix_invert(&s.matrix) != CAIRO_STATUS_SUCCESS) cairo_matrix_init_scale(&s.matrix, 0, 0);
    }

    // One step per fill, lowest style number first (higher ones paint on top).
    void EmitObject(const RenderObject& object, const AccumulatedTransform& transform, bool shape) {
        std::vector<FillGeometry> all = Geometries(object, shape);
        // Just the low 16 bits of the id count as the style number, so 0x10002 sorts before
        // 0x00003. The stable sort keeps fills with equal numbers in order of first use.
        std::stable_sort(all.begin(), all.end(), [](const FillGeometry& a, const FillGeometry& b) {
            return (a.fill->id & 0xFFFFu) < (b.fill->id & 0xFFFFu);
        });
        for (const FillGeometry& g : all) {
            if (g.fill->kind == FillKind::ClipMask || g.segments.empty()) continue;
            Step step;
            SourceOf(*g.fill, transform, step.source);
            if (g.stroke) {
                // The edge builder's minimum is one pixel; above 3 sub-pixels
                // its strokes have round joins and caps.
                int32_t width = std::max<int32_t>(g.strokeWidth, factor_);
                step.kind = Step::Stroke;
                // With factor 4, a stroke 2 sub-pixels wide is raised to 4, which is 1 pixel and
                // round. With factor 1 the same stroke stays at 2 pixels and gets butt caps and
                // miter joins.
                step.width = double(width) / factor_;
                step.round = width > 3;
                StrokePath(g, step.path);
            } else {
                step.kind = Step::Fill;
                step.winding = g.winding;
                Contours(g, step.path);
            }
            frame_.steps.push_back(std::move(step));
        }
    }

    // Everything a clip layer covers: all its fills are the one mask.
    void EmitMaskPath(const RenderObject& object, Step& clip) const {
        // Passing false for the shape flag keeps winding edges as outlines to fill, since a clip
        // path has no stroke width.
        std::vector<FillGeometry> all = Geometries(object, false);
        FillGeometry mask;
        // The nonzero rule is used only if all fills are winding; a single even-odd fill switches
        // the whole mask to even-odd. Without any geometry it stays false.
        mask.winding = !all.empty();
        for (const FillGeometry& g : all) {
            mask.winding = mask.winding && g.winding;
            mask.segments.insert(mask.segments.end(), g.segments.begin(), g.segments.end());
        }
        clip.winding = mask.winding;
        Contours(mask, clip.path);
    }

    Player& player_;
    Frame& frame_;
    // Sub-pixels per device pixel, the same along both axes.
    int32_t factor_;
    // Shared by all objects of one export; each object built from it is released to it again.
    RenderPools pools_;
};

// Starts a new path, so whatever path the context still held is dropped and not extended.
void AppendPath(cairo_t* cr, const std::vector<PathOp>& path) {
    cairo_new_path(cr);
    for (const PathOp& op : path) {
        switch (op.kind) {
        case PathOp::Move:
            cairo_move_to(cr, op.x, op.y);
            break;
        case PathOp::Line:
            cairo_line_to(cr, op.x, op.y);
            break;
        case PathOp::Curve:
            cairo_curve_to(cr, op.x1, op.y1, op.x2, op.y2, op.x, op.y);
            break;
        case PathOp::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* PatternOf(const Source& s) {
    if (s.kind == Source::Solid) return cairo_pattern_create_rgba(s.red, s.green, s.blue, s.alpha);
    // Both gradients are laid out in the gradient's own square: linear from -16384 to 16384 along
    // x, radial from the centre out to 16384. Position, size and rotation come entirely from the
    // matrix set below.
    cairo_pattern_t* p = s.kind == Source::Linear ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                                  : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
    for (const ColorStop& c : s.stops) cairo_pattern_add_color_stop_rgba(p, c.offset, c.red, c.green, c.blue, c.alpha);
    // Beyond the ends of the gradient the outermost stop colours carry on.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_matrix(p, &s.matrix);
    return p;
}

// Uses up the current path, since cairo_stroke and cairo_fill clear it. Path and fill rule must be
// set before the call.
void Paint(cairo_t* cr, const Step& step) {
    cairo_pattern_t* pattern = PatternOf(step.source);
    cairo_set_source(cr, pattern);
    if (step.kind == Step::Stroke) {
        cairo_set_line_width(cr, step.width);
        cairo_set_line_cap(cr, step.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, step.round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    // The context holds its own reference to the source, so this gives up just the one from
    // PatternOf.
    cairo_pattern_destroy(pattern);
}

}  // namespace

// Captures the player as it stands, without advancing it. Colours, stops and paths are copied into
// the steps, so the frame does not depend on the render data, which is released during the walk.
Frame ExportFrame(Player& player) {
    Frame frame;
    frame.width = player.display.deviceBitmap.width;
    frame.height = player.display.deviceBitmap.height;
    RGBA background = player.stage.background;
    // A background value of 0 counts as none, and DrawFrame then leaves the surface as it was. The
    // alpha is not carried over; any other background is painted opaque.
    frame.hasBackground = background != 0;
    frame.background[0] = RedOf(background) / 255.0;
    frame.background[1] = GreenOf(background) / 255.0;
    frame.background[2] = BlueOf(background) / 255.0;
    // At factor 1 the player has no sub-pixels, so cairo's smoothing is turned off to match.
    frame.antialias = player.display.view.factor > 1 ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
    Exporter(player, frame).Run();
    return frame;
}

// Plays the steps back strictly in order, because later steps paint over earlier ones and clips
// apply to what stands between their push and pop.
void DrawFrame(cairo_t* cr, const Frame& frame) {
    cairo_set_antialias(cr, frame.antialias);
    if (frame.hasBackground) {
        cairo_set_source_rgb(cr, frame.background[0], frame.background[1], frame.background[2]);
        cairo_paint(cr);
    }
    for (const Step& step : frame.steps) {
        switch (step.kind) {
        case Step::PushClip:
            cairo_save(cr);
            AppendPath(cr, step.path);
            cairo_set_fill_rule(cr, step.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            // cairo_clip intersects with the clip already in force, which makes nested masks
            // combine. A mask with an empty path hides everything up to its PopClip.
            cairo_clip(cr);
            break;
        case Step::PopClip:
            cairo_restore(cr);
            break;
        case Step::Fill:
        case Step::Stroke:
            AppendPath(cr, step.path);
            cairo_set_fill_rule(cr, step.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            Paint(cr, step);
            break;
        }
    }
}

namespace {

// Calls visit(ours, theirs) with the blue, green and red bytes of every
// pixel the two images share; false when cairo's image has no pixels.
template <typename Visit>
bool ForEachPixelPair(const DeviceBitmap& ours, cairo_surface_t* theirs, Visit visit) {
    cairo_surface_flush(theirs);
    const uint8_t* data = cairo_image_surface_get_data(theirs);
    int32_t stride = cairo_image_surface_get_stride(theirs);
    int32_t width = std::min(ours.width, cairo_image_surface_get_width(theirs));
    int32_t height = std::min(ours.height, cairo_image_surface_get_height(theirs));
    if (!data || width <= 0 || height <= 0) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = RowAt(ours, y);
        const uint8_t* b = data + ptrdiff_t(y) * stride;
        for (int32_t x = 0; x < 4 * width; x += 4) visit(a + x, b + x);
    }
    return true;
}

}  // namespace

// Averages over blue, green and red: two pixels with differences 3,0,0 and 0,0,3 give 6 / 6 = 1.
// Without shared pixels the result is 255, the largest difference possible, so an empty comparison
// cannot pass for a match.
double MeanChannelDifference(const DeviceBitmap& ours, cairo_surface_t* theirs) {
    int64_t sum = 0, pixels = 0;
    bool any = ForEachPixelPair(ours, theirs, [&](const uint8_t* a, const uint8_t* b) {
        for (int32_t k = 0; k < 3; ++k) sum += std::abs(int32_t(a[k]) - int32_t(b[k]));
        pixels++;
    });
    return any ? double(sum) / (double(pixels) * 3) : 255;
}

// A histogram with one entry per shared pixel, filed under its largest channel difference:
// differences of 2, 7 and 1 add one to counts[7]. Index 0 holds the pixels whose three colours
// agree. With no shared pixels all counts stay zero.
DifferenceCounts PixelDifferences(const DeviceBitmap& ours, cairo_surface_t* theirs) {
    DifferenceCounts counts{};
    ForEachPixelPair(ours, theirs, [&](const uint8_t* a, const uint8_t* b) {
        int32_t largest = 0;
        for (int32_t k = 0; k < 3; ++k) largest = std::max(largest, std::abs(int32_t(a[k]) - int32_t(b[k])));
        counts[size_t(largest)]++;
    });
    return counts;
}

}  // namespace qvz::stage
