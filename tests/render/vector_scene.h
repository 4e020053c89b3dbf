// A small description of vector scenes (paths in pixels, solid, gradient,
// bitmap and stroke paints) drawn two ways: with our edge builder and rasterizer, and
// with cairo. The render cross-check and the benchmark share it.
#pragma once

#include <cairo.h>

#include <cmath>
#include <deque>
#include <vector>

#include "geom/matrix.h"
#include "render/bitmap_image.h"
#include "render/bitmap_sampler.h"
#include "render/curve_segment.h"
#include "render/device_bitmap.h"
#include "render/edge_builder.h"
#include "render/fill_painter.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"

namespace qvz::scene {

// Draws one scene description through two renderers so that their output can be compared. Items
// hold absolute pixel coordinates and a paint. QvzRenderer turns each item into a fill and a list
// of edges at construction, and Render then queues those ready objects as often as it is called.
// CairoDraw instead walks the items afresh each time, building a path and a source pattern for
// each. Both sides close filled subpaths themselves and leave strokes open, so a change to path or
// matrix handling on one side needs its match on the other.
struct PathOp {
    enum Kind { Move, Line, Quad } kind;
    double x, y, cx, cy;  // end point; control for Quad
};

// Solid and Stroke take their color from Item::color, Linear and Radial from the stops, Bitmap
// from the image.
enum class Paint { Solid, Linear, Radial, Bitmap, Stroke };

struct Stop {
    uint32_t ratio;
    RGBA color;
};

// Fields that the paint doesn't use are ignored: width matters to strokes, evenOdd to the other
// paints. A Bitmap item needs a non-null image, which the caller keeps ownership of.
struct Item {
    std::vector<PathOp> path;
    Paint paint = Paint::Solid;
    RGBA color = PackRGBA(0, 0, 0, 255);
    std::vector<Stop> stops;
    // Gradient square (-16384..16384) to pixels, or bitmap texels to
    // pixels: a, b, c, d, tx, ty.
    double gradient[6] = {1, 0, 0, 1, 0, 0};
    // Bitmap paint: a 32-bit premultiplied image, tiled or clipped (its edge
    // texels repeated outside).
    BitmapImage* image = nullptr;
    bool tiled = false;
    double width = 1;
    bool evenOdd = true;
};

struct Scene {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Item> items;
};

// The left side is not listed, since fills are closed by both renderers. Used with Stroke, this
// gives three sides.
inline void AddRect(std::vector<PathOp>& p, double x0, double y0, double x1, double y1) {
    p.push_back({PathOp::Move, x0, y0, 0, 0});
    p.push_back({PathOp::Line, x1, y0, 0, 0});
    p.push_back({PathOp::Line, x1, y1, 0, 0});
    p.push_back({PathOp::Line, x0, y1, 0, 0});
}

// A circle from eight quadratic pieces.
inline void AddCircle(std::vector<PathOp>& p, double cx, double cy, double r) {
    // The control point sits where the tangents at a piece's two ends meet. For r = 100 that is
    // 108.24 from the center, and the middle of each piece then lies at about 100.3, slightly
    // outside the true circle.
    const double k = r / std::cos(M_PI / 8);
    p.push_back({PathOp::Move, cx + r, cy, 0, 0});
    for (int i = 1; i <= 8; ++i) {
        double a = i * M_PI / 4, m = a - M_PI / 8;
        p.push_back({PathOp::Quad, cx + r * std::cos(a), cy + r * std::sin(a), cx + k * std::cos(m),
                     cy + k * std::sin(m)});
    }
}

// Our side: one render object per item, built once, rendered on demand.
class QvzRenderer {
public:
    QvzRenderer(const Scene& scene, int32_t aa, bool vectorBlend = true) : aa_(aa) {
        CreateDeviceBitmap(bitmap, FORMAT_32, scene.width, scene.height, false);
        rasterizer.AttachTarget(&bitmap, nullptr, aa);
        rasterizer.smoothing = aa > 1;  // bitmaps smoothed when anti-aliased
        rasterizer.UseVectorBlend(vectorBlend);
        pools.rasterizer = &rasterizer;
        // Building comes last because MakeFill and the edge builder draw on the pools and
        // rasterizer set up above.
        for (const Item& item : scene.items) Build(item);
    }
    ~QvzRenderer() {
        // The objects go back while the pools still exist; members are destroyed after this body
        // has run.
        for (RenderObject& o : objects_) ReleaseRenderObject(pools, o);
    }
    // Each fill's owner and pools.rasterizer point at this object's own rasterizer, so a copy
    // would refer back to the original.
    QvzRenderer(const QvzRenderer&) = delete;
    QvzRenderer& operator=(const QvzRenderer&) = delete;

    void Render() {
        rasterizer.PrepareFrame();
        for (RenderObject& o : objects_) rasterizer.QueueObject(o.edges, o.fills, nullptr);
        rasterizer.RenderQueued();
    }
    size_t EdgeCount() const {
        size_t n = 0;
        for (const RenderObject& o : objects_)
            for (EdgeRecord* e = o.edges; e; e = e->next) ++n;
        return n;
    }

    RenderPools pools;
    Rasterizer rasterizer;
    DeviceBitmap bitmap;

private:
    // Rounds to the anti-aliasing grid: 1.3 pixels at aa_ 4 is 5.2, which becomes 5.
    Point Device(double x, double y) const {
        return Point{int32_t(std::lround(x * aa_)), int32_t(std::lround(y * aa_))};
    }

    // Puts the new fill at the head of the object's list, so releasing the object can reach it.
    // The defaults assigned first matter, as gradient.count is counted up from there.
    FillStyle* MakeFill(RenderObject& o, const Item& item) {
        auto* f = static_cast<FillStyle*>(PoolAlloc(pools.fillPool));
        *f = FillStyle{};
        f->owner = &rasterizer;
        f->id = 1;
        f->next = o.fills;
        o.fills = f;
        if (item.paint == Paint::Linear || item.paint == Paint::Radial) {
            f->kind = FillKind::Gradient;
            f->fillType = item.paint == Paint::Linear ? GRADIENT_LINEAR : GRADIENT_RADIAL;
            f->color = RenderColor{0, 0, 255, 255};
            for (const Stop& s : item.stops) {
                // Stops past GRADIENT_SLOTS are dropped here but not in CairoSource, so a scene
                // meant for comparison must stay within that number.
                if (f->gradient.count == GRADIENT_SLOTS) break;
                f->gradient.ratios[f->gradient.count] = uint8_t(s.ratio);
                f->gradient.colors[f->gradient.count++] = s.color;
                if (AlphaOf(s.color) < 255) f->transparent = 1;
            }
            const double* g = item.gradient;
            Matrix m;
            // Scale terms are stored times 65536, offsets times 256, and aa_ does not enter. A
            // gradient reaching 100 pixels each way has g[0] = 100 / 16384, stored as 400; an
            // offset of 50 pixels is stored as 12800.
            m.a = Fixed(std::lround(g[0] * 65536));
            m.b = Fixed(std::lround(g[1] * 65536));
            m.c = Fixed(std::lround(g[2] * 65536));
            m.d = Fixed(std::lround(g[3] * 65536));
            m.tx = int32_t(std::lround(g[4] * 256));
            m.ty = int32_t(std::lround(g[5] * 256));
            f->gradient.matrix = m;
            f->gradient.inverse = MatrixInvert(m);
        } else if (item.paint == Paint::Bitmap) {
            f->kind = FillKind::Bitmap;
            f->fillType = item.tiled ? 0 : BITMAP_FILL_CLIPPED;
            f->transparent = item.image->hasAlpha;
            f->bitmap.image = item.image;
            f->bitmap.inverse = PixelsToTexels(item.gradient);
        } else {
            RGBA c = item.color;
            uint32_t a = AlphaOf(c);
            f->color = RenderColor{uint16_t(BlueOf(c)), uint16_t(GreenOf(c)), uint16_t(RedOf(c)), uint16_t(a)};
            if (a < 255) {
                f->transparent = 1;
                // Colors with alpha are premultiplied here. With a = 128 and red 200, 129 * 200 >>
                // 8 gives 100; a = 0 gives 0 for every channel.
                f->color.red = uint16_t(((a + 1) * f->color.red) >> 8);
                f->color.green = uint16_t(((a + 1) * f->color.green) >> 8);
                f->color.blue = uint16_t(((a + 1) * f->color.blue) >> 8);
            }
        }
        // Runs after the kind, colors and matrices are set, since it works on the completed fill.
        PrepareFill(*f);
        return f;
    }

    // The inverse of a texel-to-pixel matrix, pixels to 16.16 texels.
    static Matrix PixelsToTexels(const double* g) {
        // The matrix must be invertible, as det is a divisor. Inverting in doubles leaves rounding
        // to the last step. For a scale of 2 and an offset of 10 pixels, a is 0.5 (32768) and tx
        // is -5 (-327680), so pixel 10 maps to texel 0. Offsets are times 65536 here, unlike the
        // gradient matrix.
        double det = g[0] * g[3] - g[1] * g[2];
        double a = g[3] / det, b = -g[1] / det, c = -g[2] / det, d = g[0] / det;
        Matrix m;
        m.a = Fixed(std::lround(a * 65536));
        m.b = Fixed(std::lround(b * 65536));
        m.c = Fixed(std::lround(c * 65536));
        m.d = Fixed(std::lround(d * 65536));
        m.tx = int32_t(std::lround(-(a * g[4] + c * g[5]) * 65536));
        m.ty = int32_t(std::lround(-(b * g[4] + d * g[5]) * 65536));
        return m;
    }

    void Build(const Item& item) {
        RenderObject& o = objects_.emplace_back();
        FillStyle* fill = MakeFill(o, item);
        EdgeBuilder b(pools, &o.edges, aa_);
        bool stroke = item.paint == Paint::Stroke;
        if (stroke) {
            b.fill0 = fill;
        } else {
            b.fill0 = fill;
            // Strokes keep the builder's own rule; evenOdd applies to fills alone.
            b.rule = item.evenOdd ? EDGE_TOGGLE : EDGE_WINDING;
        }
        Point first{}, pen{};
        bool open = false;
        // Finishes the current subpath. A fill gets an edge back to its start unless the pen is
        // already there, which supplies AddRect's fourth side. The test uses rounded device
        // points, so tiny floating-point error at the end of a circle normally adds no edge.
        auto close = [&]() {
            if (!open) return;
            if (stroke) {
                EndStroke(b);
            } else if (pen.x != first.x || pen.y != first.y) {
                AddFillEdge(b, MakeLine(pen, first));
            }
            open = false;
        };
        for (const PathOp& op : item.path) {
            Point p = Device(op.x, op.y);
            if (op.kind == PathOp::Move) {
                // Must run before first and pen are overwritten, because it needs the previous
                // subpath's ends.
                close();
                first = pen = p;
                open = true;
                // A stroke path has to begin with Move, as this is where the stroke is started.
                // The width is scaled like the points: 1.5 pixels at aa_ 4 is 6.
                if (stroke) BeginStroke(b, int32_t(std::lround(item.width * aa_)), fill);
                continue;
            }
            CurveSegment s = op.kind == PathOp::Line ? MakeLine(pen, p) : MakeCurve(pen, Device(op.cx, op.cy), p);
            if (stroke) AddStrokeSegment(b, s); else AddFillEdge(b, s);
            pen = p;
        }
        // No Move follows the last subpath, so it is closed here.
        close();
    }

    int32_t aa_;
    // A deque leaves existing objects in place as more are added, so references to them stay
    // valid.
    std::deque<RenderObject> objects_;
};

// cairo's side of the same scene, drawn with its default anti-aliasing.
inline void CairoAppendPath(cairo_t* cr, const Item& item) {
    double px = 0, py = 0;
    for (const PathOp& op : item.path) {
        switch (op.kind) {
        case PathOp::Move:
            // Before the first Move there is no current point, and cairo then ignores the call.
            if (item.paint != Paint::Stroke) cairo_close_path(cr);
            cairo_move_to(cr, op.x, op.y);
            break;
        case PathOp::Line:
            cairo_line_to(cr, op.x, op.y);
            break;
        case PathOp::Quad:
            // cairo has only cubic curves, so each control point goes two thirds of the way from
            // an end to the quadratic's control. From 0 to 60 with control 30, the cubic controls
            // are 20 and 40. px and py supply the start point.
            cairo_curve_to(cr, px + 2.0 / 3 * (op.cx - px), py + 2.0 / 3 * (op.cy - py),
                           op.x + 2.0 / 3 * (op.cx - op.x), op.y + 2.0 / 3 * (op.cy - op.y), op.x, op.y);
            break;
        }
        px = op.x;
        py = op.y;
    }
    if (item.paint != Paint::Stroke) cairo_close_path(cr);
}

// The pattern's matrix from an item's source-to-pixels matrix, inverted.
inline void SetPixelsToSource(cairo_pattern_t* p, const double* m) {
    cairo_matrix_t pixels;
    cairo_matrix_init(&pixels, m[0], m[1], m[2], m[3], m[4], m[5]);
    cairo_matrix_invert(&pixels);
    cairo_pattern_set_matrix(p, &pixels);
}

// `smooth`: bitmaps sampled bilinearly (as ours are when anti-aliased).
inline cairo_pattern_t* CairoSource(const Item& item, bool smooth) {
    auto rgba = [](RGBA c, double& r, double& g, double& b, double& a) {
        r = RedOf(c) / 255.0;
        g = GreenOf(c) / 255.0;
        b = BlueOf(c) / 255.0;
        a = AlphaOf(c) / 255.0;
    };
    double r, g, b, a;
    if (item.paint == Paint::Bitmap) {
        const BitmapImage& image = *item.image;
        // cairo reads the image's pixels in place, so they must outlive the pattern. ARGB32 is
        // premultiplied, as the item's image is.
        cairo_surface_t* texels = cairo_image_surface_create_for_data(image.pixels, CAIRO_FORMAT_ARGB32, image.width,
                                                                      image.height, image.rowStride);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(texels);
        // The pattern holds its own reference to the surface, so this releases just the local one.
        cairo_surface_destroy(texels);
        cairo_pattern_set_extend(p, item.tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        SetPixelsToSource(p, item.gradient);
        return p;
    }
    if (item.paint != Paint::Linear && item.paint != Paint::Radial) {
        // cairo takes color unmultiplied by alpha, so there is no counterpart to MakeFill's
        // scaling.
        rgba(item.color, r, g, b, a);
        return cairo_pattern_create_rgba(r, g, b, a);
    }
    cairo_pattern_t* p = item.paint == Paint::Linear ? cairo_pattern_create_linear(-16384, 0, 16384, 0)
                                                     : cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
    for (const Stop& s : item.stops) {
        rgba(s.color, r, g, b, a);
        // Ratios 0 to 255 become offsets 0 to 1, spanning -16384 to 16384 for linear and center to
        // rim for radial.
        cairo_pattern_add_color_stop_rgba(p, s.ratio / 255.0, r, g, b, a);
    }
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    SetPixelsToSource(p, item.gradient);
    return p;
}

// Pass smooth to match the other side, which smooths bitmaps when aa is above 1.
inline void CairoDraw(cairo_t* cr, const Scene& scene, bool smooth = true) {
    for (const Item& item : scene.items) {
        cairo_new_path(cr);
        CairoAppendPath(cr, item);
        cairo_pattern_t* source = CairoSource(item, smooth);
        cairo_set_source(cr, source);
        if (item.paint == Paint::Stroke) {
            cairo_set_line_width(cr, item.width);
            // cairo defaults to butt caps and miter joins, so both are set.
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, item.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
        // Drops the reference from CairoSource; the context keeps its own while the pattern is its
        // source.
        cairo_pattern_destroy(source);
    }
}

}  // namespace qvz::scene
