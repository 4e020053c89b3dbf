// Decodes an arbitrary bitmap record and fills a 32 x 32 area with it through
// the span samplers and the direct samplers into any destination format,
// with solid pattern fills of its colours, and as a fill of a 32-bit device
// bitmap through the bitmap fill painters.
// Input: selector bytes (record code, destination format, fill type and
// span mode, the fill matrix), for the shared-tables form a u16-length-prefixed
// tables stream, then the record body after the character id.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/record_codes.h"
#include "geom/color.h"
#include "render/bitmap_decode.h"
#include "render/bitmap_fill.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_sampler.h"
#include "render/device_bitmap.h"
#include "render/dither_pattern.h"
#include "render/jpeg_decoder.h"
#include "render/palette_record.h"
#include "render/rasterizer.h"

namespace {

constexpr size_t MAX_INPUT = 8192;  // keeps one run well inside the time limit
constexpr int32_t SIDE = 32;
constexpr int32_t CODES[5] = {qvz::TAG_BITMAP_JPEG_SHARED, qvz::TAG_BITMAP_ZLIB, qvz::TAG_BITMAP_JPEG_OWN_TABLES,
                              qvz::TAG_BITMAP_JPEG_ALPHA, qvz::TAG_BITMAP_ZLIB_ALPHA};
constexpr size_t SELECTOR_BYTES = 9;

int32_t Signed16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

std::vector<uint8_t> Record(int32_t code, const uint8_t* body, size_t size) {
    std::vector<uint8_t> r;
    uint32_t header = uint32_t(code) << 6 | 0x3F;
    uint32_t length = uint32_t(size + 2);
    r.insert(r.end(), {uint8_t(header), uint8_t(header >> 8), uint8_t(length), uint8_t(length >> 8),
                       uint8_t(length >> 16), uint8_t(length >> 24), 1, 0});
    r.insert(r.end(), body, body + size);
    return r;
}

void Fill(const qvz::BitmapImage& image, const uint8_t* selector, qvz::PaletteRecord* palette) {
    int32_t format = selector[1] % qvz::PIXEL_FORMAT_COUNT;
    uint32_t type = selector[2] & 3;
    bool smoothing = selector[2] & 4;
    int32_t spanMode = (selector[2] >> 3) % 3;
    // Scales from 1/256 to 128 texels per pixel, either sign, with skew.
    qvz::Matrix inverse{Signed16(selector + 3) * 256, selector[7] * 512, selector[8] * 512,
                        Signed16(selector + 5) * 256, -3 << 16, 5 << 16};
    qvz::BitmapSampling sampling = qvz::MakeBitmapSampling(image, inverse, type, smoothing, nullptr);
    qvz::ColorLookupTable table;
    if (selector[0] & 0x80) {
        qvz::ColorTransform ct;
        ct.flags = qvz::CXFORM_HAS_MULTIPLY | qvz::CXFORM_HAS_ADD;
        ct.alphaMul = int16_t(selector[7] - 64);
        ct.redAdd = int16_t(selector[8] - 128);
        qvz::BuildColorLookupTable(ct, image.hasAlpha, table);
        sampling.lookup = &table;
    }
    int64_t stride = qvz::DeviceRowStride(format, SIDE + 1);
    std::vector<uint8_t> pixels(size_t(stride) * SIDE);
    qvz::ErrorDiffusionRows rows;
    qvz::PrepareErrorRows(rows, SIDE + 1 + 2);
    qvz::DirectSamplerFn direct = qvz::ChooseDirectSampler(sampling, format, spanMode);
    qvz::RenderColor span[SIDE];
    for (int32_t y = 0; y < SIDE; ++y) {
        qvz::SpanTarget target;
        target.row = pixels.data() + size_t(stride) * size_t(y);
        target.xOffset = 1;
        target.pixelRow = y;
        target.palette = palette;
        target.spanMode = spanMode;
        target.diffusion = &rows;
        qvz::AdvanceErrorRows(rows);
        if (direct && (y & 1)) {
            direct(sampling, target, 0, SIDE, y);
        } else {
            qvz::SampleBitmapSpan(sampling, 0, SIDE, y, span);
            qvz::PIXEL_FORMATS[format].write(target, 0, SIDE, span);
            qvz::PIXEL_FORMATS[format].read(target, 0, SIDE, span);
            // The first texel's colour as a solid fill over the row's middle.
            qvz::PatternBlock block;
            qvz::BuildPatternBlock(format, span[0], palette, target.xOffset, block);
            qvz::SOLID_PAINTERS[format](block, target, y / 4, SIDE - y / 4);
        }
        qvz::BitmapPixelColor(sampling, y * 7 - 100, y);
    }
    qvz::ReleaseErrorRows(rows);
}

// The same image as a fill of a 32-bit device bitmap through the painters.
void PaintFill(qvz::BitmapImage& image, const uint8_t* selector) {
    qvz::DeviceBitmap bitmap;
    if (!qvz::CreateDeviceBitmap(bitmap, qvz::FORMAT_32, SIDE, 4, false)) return;
    qvz::Rasterizer r;
    r.AttachTarget(&bitmap, nullptr, 1);
    qvz::FillStyle fill;
    fill.owner = &r;
    fill.kind = qvz::FillKind::Bitmap;
    fill.fillType = uint16_t(selector[2] & 3);
    fill.transparent = image.hasAlpha;
    fill.bitmap.image = &image;
    fill.bitmap.inverse = {Signed16(selector + 5) * 256, 0, 0, Signed16(selector + 3) * 256, 0, 0};
    fill.bitmap.colorTransform.alphaMul = int16_t(selector[8]);
    qvz::ColorTransformUpdateFlags(fill.bitmap.colorTransform);
    if (!qvz::PrepareBitmapFill(fill, selector[2] & 4)) return;
    qvz::SpanPixel span[SIDE] = {};
    for (int32_t y = 0; y < 4; ++y) {
        r.SelectRow(y);
        fill.paintDirect(fill, 0, SIDE);
        fill.compositeSpan(fill, 1, SIDE - 1, span);
        fill.pixelColor(fill, y, span[0]);
    }
    qvz::ReleaseBitmapFill(fill);
}

// The default 8-bit palette, acquired once a process and kept: building its
// inverse colour cube costs several times the rest of a run, the colours are
// fixed, and the fills only read the record.
qvz::PaletteRecord* DefaultPalette() {
    static qvz::PaletteRecord* const palette = [] {
        uint32_t colors[256];
        uint32_t count = qvz::DefaultPaletteColors(8, colors);
        return qvz::AcquirePaletteRecord(colors, count);
    }();
    return palette;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < SELECTOR_BYTES || size > MAX_INPUT) return 0;
    const uint8_t* selector = data;
    int32_t code = CODES[selector[0] % 5];
    data += SELECTOR_BYTES;
    size -= SELECTOR_BYTES;

    qvz::JpegDecoder* shared = nullptr;
    if (code == qvz::TAG_BITMAP_JPEG_SHARED && size >= 2) {
        size_t declared = size_t(data[0] | data[1] << 8);
        size_t tables = declared < size - 2 ? declared : size - 2;
        shared = qvz::CreateSharedJpegTables(data + 2, int32_t(tables));
        data += 2 + tables;
        size -= 2 + tables;
    }
    std::vector<uint8_t> record = Record(code, data, size);
    qvz::BitmapImage image;
    if (qvz::DecodeBitmap({record.data(), 0, int32_t(record.size()), shared}, image)) {
        if (qvz::PaletteRecord* palette = DefaultPalette()) Fill(image, selector, palette);
        PaintFill(image, selector);
    }
    qvz::ReleaseBitmapImage(image);
    qvz::DestroyJpegDecoder(shared);
    return 0;
}
