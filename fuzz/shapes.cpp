// Fuzz target: arbitrary bytes as a shape or morph shape definition, parsed
// and rasterized into a small bitmap in any destination format. The first
// bytes choose the form, the anti-aliasing factor, clip-layer mode, the
// ratio, the device matrix, the format and row order; the rest is the
// definition body.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/device_bitmap.h"
#include "render/palette_record.h"
#include "render/rasterizer.h"
#include "render/render_pools.h"
#include "render/shape_parser.h"

namespace {

constexpr size_t HEADER = 12;

int32_t ReadI32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return int32_t(v);
}

// One palette per palette format, made once: black and white, four greys,
// sixteen greys, the 216-colour cube.
qvz::PaletteRecord* PaletteFor(int32_t format) {
    static qvz::PaletteRecord* palettes[4] = {};
    if (format > 3) return nullptr;
    if (!palettes[format]) {
        uint32_t colors[256];
        uint32_t n = 4;
        if (format == 1) {
            for (uint32_t i = 0; i < 4; ++i) colors[i] = (i * 85) * 0x010101u;
        } else {
            n = qvz::DefaultPaletteColors(format == 0 ? 1 : format == 2 ? 4 : 8, colors);
        }
        palettes[format] = qvz::AcquirePaletteRecord(colors, n);
    }
    return palettes[format];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvz;
    if (size < HEADER) return 0;
    static const int32_t codes[4] = {2, 22, 32, 46};
    static const int32_t factors[4] = {1, 2, 4, 4};
    int32_t code = codes[data[0] & 3];
    int32_t aa = factors[(data[0] >> 2) & 3];
    bool clipLayer = (data[0] & 0x10) != 0;
    bool withColorTransform = (data[0] & 0x20) != 0;
    Fixed ratio = Fixed(data[1]) << 8;

    // Scale, rotation and translation terms from the header, kept moderate
    // so that both ordinary and far-reaching shapes occur.
    Matrix m;
    m.a = (ReadI32(data + 2) >> 12) + aa * FIXED_ONE / 20;
    m.d = m.a;
    m.b = int8_t(data[6]) * 64;
    m.c = -m.b;
    m.tx = int16_t(data[7] | data[8] << 8) * aa;
    m.ty = int16_t(data[9] | data[10] << 8) * aa;

    DeviceBitmap bitmap;
    int32_t format = (data[11] >> 2) % DEVICE_FORMAT_COUNT;
    if (!CreateDeviceBitmap(bitmap, format, 32, 32, (data[11] & 1) != 0, PaletteFor(format))) return 0;
    Rasterizer rasterizer;
    rasterizer.AttachTarget(&bitmap, nullptr, aa);
    rasterizer.PrepareFrame();
    RenderPools pools;
    pools.rasterizer = &rasterizer;
    RenderObject object;
    {
        ShapeDefinition definition{data + HEADER, 0, int32_t(size - HEADER), code};
        ShapeParser parser(pools, definition, m);
        parser.object = &object;
        parser.ratio = ratio;
        parser.clipLayer = clipLayer;
        if (withColorTransform) {
            parser.colorTransform.flags = CXFORM_HAS_MULTIPLY | CXFORM_HAS_ADD;
            parser.colorTransform.alphaMul = int16_t(data[11] << 1);
            parser.colorTransform.redAdd = int8_t(data[10]);
        }
        Rect bounds{-40000, 40000, -40000, 40000};
        if (code == 46) {
            parser.BuildMorphShape(&bounds);
        } else {
            parser.BuildShape(true, (data[11] & 2) ? &bounds : nullptr);
        }
    }
    rasterizer.QueueObject(object.edges, object.fills, clipLayer ? ClipRoot() : nullptr);
    rasterizer.RenderQueued();
    ReleaseRenderObject(pools, object);
    return 0;
}
