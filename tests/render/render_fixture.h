// Test fixture: a 32-bit bitmap, a rasterizer bound to it and the pools of
// one display list, with helpers to build solid fills and polygons.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <deque>
#include <vector>

#include "render/bitmap_image.h"
#include "render/bitmap_sampler.h"
#include "render/curve_segment.h"
#include "render/device_bitmap.h"
#include "render/edge_builder.h"
#include "render/fill_painter.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"

namespace qvz::test {

// Blue sits in the lowest byte and alpha in the highest, so opaque red is 0xFFFF0000. Channels are
// not masked: a value above 255 would spill into its neighbour.
constexpr uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}
constexpr uint32_t OPAQUE_RED_PIXEL = Bgra(0, 0, 255, 255);
constexpr uint32_t OPAQUE_BLUE_PIXEL = Bgra(255, 0, 0, 255);

struct RenderScene {
    RenderPools pools;
    Rasterizer rasterizer;
    DeviceBitmap bitmap;
    std::deque<RenderObject> objects;  // stable references
    std::deque<BitmapImage> images;    // painted by the bitmap fills of `objects`

    RenderScene(int32_t width, int32_t height, int32_t aa, bool vectorBlend = true)
        : RenderScene(width, height, aa, FORMAT_32, nullptr, false, vectorBlend) {}
    // A bitmap in any destination format (palette formats need `palette`).
    RenderScene(int32_t width, int32_t height, int32_t aa, int32_t format, PaletteRecord* palette,
                bool bottomUp, bool vectorBlend = true) {
        EXPECT_TRUE(CreateDeviceBitmap(bitmap, format, width, height, bottomUp, palette));
        EXPECT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, aa));
        rasterizer.UseVectorBlend(vectorBlend);
        pools.rasterizer = &rasterizer;
        rasterizer.PrepareFrame();
    }
    ~RenderScene() {
        for (RenderObject& o : objects) ReleaseRenderObject(pools, o);
        for (BitmapImage& image : images) ReleaseBitmapImage(image);
    }

    // Growing a deque at its end leaves earlier elements in place, so a test can hold several of
    // these references at once.
    RenderObject& NewObject() {
        objects.emplace_back();
        return objects.back();
    }

    // A prepared solid fill owned by `object`; colour given unpremultiplied.
    FillStyle* Solid(RenderObject& object, uint32_t red, uint32_t green, uint32_t blue,
                     uint32_t alpha = 255, uint32_t styleNumber = 1) {
        FillStyle* f = NewFill(object, FillKind::Solid, styleNumber);
        f->color = RenderColor{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(alpha)};
        if (alpha < 255) {
            f->transparent = 1;
            f->color.red = uint16_t(((alpha + 1) * red) >> 8);
            f->color.green = uint16_t(((alpha + 1) * green) >> 8);
            f->color.blue = uint16_t(((alpha + 1) * blue) >> 8);
        }
        PrepareFill(*f);
        return f;
    }

    // Prepared fills owned by `object` that show one opaque colour at every
    // pixel but are painted the way their kind is, pixel by pixel: a linear
    // gradient with the colour at both ends, and a clipped one-texel bitmap.
    FillStyle* UniformGradient(RenderObject& object, uint32_t red, uint32_t green, uint32_t blue) {
        FillStyle* f = NewFill(object, FillKind::Gradient);
        f->gradient.count = 2;
        f->gradient.ratios[1] = 255;
        f->gradient.colors[0] = f->gradient.colors[1] = PackRGBA(red, green, blue, 255);
        PrepareFill(*f);
        return f;
    }
    FillStyle* UniformBitmap(RenderObject& object, uint32_t red, uint32_t green, uint32_t blue) {
        BitmapImage& image = images.emplace_back();
        EXPECT_TRUE(CreateBitmapImage(image, IMAGE_BGRA32, 1, 1));
        const uint32_t texel = PackBGRA(blue, green, red, 255);
        std::memcpy(image.pixels, &texel, sizeof texel);
        FillStyle* f = NewFill(object, FillKind::Bitmap);
        f->fillType = BITMAP_FILL_CLIPPED;
        f->bitmap.image = &image;
        PrepareFill(*f);
        return f;
    }
    // An unprepared fill of `kind` owned by `object`.
    FillStyle* NewFill(RenderObject& object, FillKind kind, uint32_t styleNumber = 1) {
        auto* f = static_cast<FillStyle*>(PoolAlloc(pools.fillPool));
        *f = FillStyle{};
        f->owner = &rasterizer;
        f->id = styleNumber;
        f->kind = kind;
        f->next = object.fills;
        object.fills = f;
        return f;
    }

    // A closed polygon in device units, filled with `fill` by `rule`.
    void Polygon(RenderObject& object, FillStyle* fill, std::initializer_list<Point> points,
                 uint8_t rule = EDGE_TOGGLE) {
        std::vector<Point> p(points);
        PolygonFrom(object, fill, p, rule);
    }
    void PolygonFrom(RenderObject& object, FillStyle* fill, const std::vector<Point>& p,
                     uint8_t rule = EDGE_TOGGLE) {
        // Edges are added to whatever the object already has, so repeated calls build one shape
        // out of several outlines.
        EdgeBuilder b(pools, &object.edges, rasterizer.aa);
        b.fill0 = fill;
        b.rule = rule;
        // The index wraps, which joins the last point to the first. An empty list adds no edges.
        for (size_t i = 0; i < p.size(); ++i) AddFillEdge(b, MakeLine(p[i], p[(i + 1) % p.size()]));
    }
    // Axis-aligned rectangle in pixels (scaled to device units).
    void Box(RenderObject& object, FillStyle* fill, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // Read at the time of the call, so a box must be built after the factor is set. At factor
        // 4, pixels 4 to 8 become 16 to 32.
        int32_t k = rasterizer.aa;
        Polygon(object, fill, {{x0 * k, y0 * k}, {x1 * k, y0 * k}, {x1 * k, y1 * k}, {x0 * k, y1 * k}});
    }

    void Queue(RenderObject& object, const FillStyle* clipRef = nullptr) {
        rasterizer.QueueObject(object.edges, object.fills, clipRef);
    }
    // Queues in creation order, which makes later objects the upper layers. No clip is passed, so
    // scenes with masks have to queue by hand.
    void QueueAllAndRender() {
        for (RenderObject& o : objects) Queue(o);
        rasterizer.RenderQueued();
    }

    uint32_t Pixel(int32_t x, int32_t y) const { return PixelAt(bitmap, x, y); }
};

}  // namespace qvz::test
