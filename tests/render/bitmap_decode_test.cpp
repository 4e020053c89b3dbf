// Bitmap records built here decode exactly (lossless forms) or within the
// JPEG codec's error on flat colour; truncated, corrupt and oversized records
// leave the image empty or partly zero without reading outside the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/record_codes.h"
#include "geom/pool.h"
#include "peak_memory.h"
#include "render/bitmap_decode.h"
#include "render/jpeg_decoder.h"
#include "render/bitmap_fixtures.h"

namespace qvz {
namespace {

using test::Bytes;

// The decoding tests build a record with the test:: helpers, run it through Decode and check the
// result flag, the image fields and the pixels. Decoded keeps the image with the flag and releases
// the image when it goes out of scope, also when an ASSERT ends a test early. Pixel32 reads one
// 32-bit pixel by way of the row stride. The tests go from lossless forms, through refused
// records, to JPEG with its own tables, with shared tables and with an alpha mask.
struct Decoded {
    BitmapImage image;
    bool ok = false;
    ~Decoded() { ReleaseBitmapImage(image); }
};

// JPEG records that rely on shared tables need the last argument; the other forms leave it null.
// The view spans the whole record, so its limit is the record's last byte.
void Decode(const Bytes& record, Decoded& out, JpegDecoder* shared = nullptr) {
    BitmapDefinitionView view{record.data(), 0, int32_t(record.size()), shared};
    out.ok = DecodeBitmap(view, out.image);
}

uint32_t Pixel32(const BitmapImage& image, int x, int y) {
    uint32_t v;
    std::memcpy(&v, image.pixels + size_t(y) * size_t(image.rowStride) + size_t(x) * 4, 4);
    return v;
}

TEST(BitmapDecode, RowStrides) {
    struct Case {
        int32_t format, width, stride;
    } cases[] = {{0, 1, 4},  {0, 33, 8}, {1, 16, 4}, {1, 17, 8}, {2, 9, 8}, {3, 3, 4},
                 {3, 5, 8},  {4, 1, 4},  {4, 3, 8},  {5, 3, 12}, {6, 3, 0}, {3, 0, 0},
                 {3, MAX_IMAGE_SIDE + 1, 0}};
    // A stride is the row's bits rounded up to four bytes: 33 pixels at 1 bit take 5 bytes and so
    // 8. An unknown format, a zero width and a width above MAX_IMAGE_SIDE give 0.
    for (const Case& c : cases)
        EXPECT_EQ(ImageRowStride(c.format, c.width), c.stride) << c.format << " " << c.width;
}

TEST(BitmapDecode, ColourMappedWithAndWithoutAlpha) {
    // 3 x 2 pixels, stride 4: 8 index bytes; index 5 lies past the table.
    Bytes indices{0, 1, 5, 0xEE, 1, 0, 1, 0xEE};
    Bytes opaque{10, 20, 30, 40, 50, 60};
    Bytes payload = opaque;
    test::Append(payload, indices);
    Decoded a;
    // The three-byte colours and the indices share one zlib stream, colours first. The count 2 is
    // stored as 1.
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(3, 3, 2, 2, test::Compress(payload))), a);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.image.format, IMAGE_INDEX8);
    EXPECT_EQ(a.image.rowStride, 4);
    EXPECT_FALSE(a.image.hasAlpha);
    EXPECT_EQ(a.image.colorTable->count, 2u);
    EXPECT_EQ(a.image.colorTable->entries[0], PackBGRA(30, 20, 10, 255));
    EXPECT_EQ(a.image.colorTable->entries[1], PackBGRA(60, 50, 40, 255));
    // Entries past the count are zero up to 255, so an index byte such as 5 finds a transparent
    // colour and stays inside the table.
    EXPECT_EQ(a.image.colorTable->entries[5], 0u);
    EXPECT_EQ(a.image.colorTable->entries[255], 0u);
    EXPECT_EQ(std::memcmp(a.image.pixels, indices.data(), 8), 0);

    // With alpha: a channel above its alpha is clamped to it.
    Bytes translucent{0x40, 0x20, 0x10, 0x80, 0xFF, 0x10, 0x00, 0x20};
    payload = translucent;
    test::Append(payload, indices);
    Decoded b;
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB_ALPHA, test::LosslessBody(3, 3, 2, 2, test::Compress(payload))),
           b);
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(b.image.hasAlpha);
    EXPECT_EQ(b.image.colorTable->entries[0], PackBGRA(0x10, 0x20, 0x40, 0x80));
    // Here the alpha is 0x20, so red 0xFF comes down to 0x20 while green 0x10 and blue 0 stay.
    EXPECT_EQ(b.image.colorTable->entries[1], PackBGRA(0x00, 0x10, 0x20, 0x20));
}

TEST(BitmapDecode, DirectColourForms) {
    // 15-bit: stored most significant byte first.
    Decoded rgb;
    Bytes rows{0x7C, 0x00, 0x03, 0xE0};  // red, then green; stride 4
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(4, 2, 1, 0, test::Compress(rows))), rgb);
    ASSERT_TRUE(rgb.ok);
    uint16_t first, second;
    std::memcpy(&first, rgb.image.pixels, 2);
    std::memcpy(&second, rgb.image.pixels + 2, 2);
    // The pixel is read as a native 16-bit number, so the decoder must have turned the stored
    // bytes into host order.
    EXPECT_EQ(first, 0x7C00);
    EXPECT_EQ(second, 0x03E0);

    // 32-bit with alpha: (a, r, g, b) reversed; premultiplied clamp applied.
    Decoded argb;
    Bytes px{0x80, 0x40, 0x20, 0x10, 0x10, 0x40, 0x20, 0x08};
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB_ALPHA, test::LosslessBody(5, 2, 1, 0, test::Compress(px))), argb);
    ASSERT_TRUE(argb.ok);
    EXPECT_TRUE(argb.image.hasAlpha);
    EXPECT_EQ(Pixel32(argb.image, 0, 0), PackBGRA(0x10, 0x20, 0x40, 0x80));
    EXPECT_EQ(Pixel32(argb.image, 1, 0), PackBGRA(0x08, 0x10, 0x10, 0x10));

    // 32-bit without alpha: the first byte means nothing; the pixel is opaque.
    Decoded xrgb;
    Bytes opaque{0x00, 0x40, 0x20, 0x10};
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 1, 1, 0, test::Compress(opaque))), xrgb);
    ASSERT_TRUE(xrgb.ok);
    EXPECT_FALSE(xrgb.image.hasAlpha);
    EXPECT_EQ(Pixel32(xrgb.image, 0, 0), PackBGRA(0x10, 0x20, 0x40, 0xFF));
}

TEST(BitmapDecode, TruncatedStreamLeavesZeros) {
    Bytes px(4 * 4 * 4, 0x55);  // 4 x 4 opaque pixels
    Bytes z = test::Compress(px);
    z.resize(z.size() / 2);
    Decoded d;
    // The alpha form is needed here: without alpha a pixel is made opaque, so an uninflated one
    // could not be expected to stay zero. The cut stream still counts as decoded.
    Decode(test::BitmapRecord(TAG_BITMAP_ZLIB_ALPHA, test::LosslessBody(5, 4, 4, 0, z)), d);
    ASSERT_TRUE(d.ok);
    // The last pixel was never inflated: zero, and stays zero after reordering.
    EXPECT_EQ(Pixel32(d.image, 3, 3), 0u);
}

TEST(BitmapDecode, RefusedRecordsLeaveImageEmpty) {
    // 64 bytes are exactly 4 x 4 pixels of 4 bytes, so the stream is good and the format and size
    // cases fail for their header alone. For 4000 x 4000 it would have to yield 64,000,000 bytes,
    // far more than deflate can expand these few bytes to.
    Bytes small = test::Compress(Bytes(64, 0));
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {
        {"format 2", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(2, 4, 4, 2, small))},
        {"format 6", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(6, 4, 4, 0, small))},
        {"zero width", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 0, 4, 0, small))},
        {"zero height", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 4, 0, 0, small))},
        {"huge", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 65535, 65535, 0, small))},
        {"more than data can hold",
         test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 4000, 4000, 0, small))},
        {"header only", test::BitmapRecord(TAG_BITMAP_ZLIB, Bytes{5, 4})},
        {"not zlib", test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 2, 2, 0, Bytes(8, 0xAB)))},
        {"shared tables missing", test::BitmapRecord(TAG_BITMAP_JPEG_SHARED, Bytes{0xFF, 0xD8})},
        {"garbage jpeg", test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, Bytes(300, 0x5A))},
        {"empty jpeg", test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, Bytes{})},
        {"not a bitmap", test::BitmapRecord(TAG_FRAME_END, Bytes(8, 0))},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(c.record, d);
        EXPECT_FALSE(d.ok) << c.name;
        EXPECT_TRUE(d.image.IsEmpty()) << c.name;
        EXPECT_EQ(d.image.useCount, 0) << c.name;
    }
    // A record longer than the bytes held is not framed.
    Bytes record = test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 1, 1, 0, small));
    BitmapImage image;
    EXPECT_FALSE(DecodeBitmap({record.data(), 0, int32_t(record.size()) - 1, nullptr}, image));
}

TEST(BitmapDecode, ExhaustedBudgetLeavesImageEmpty) {
    Bytes px(64 * 64 * 4, 0);
    Bytes record = test::BitmapRecord(TAG_BITMAP_ZLIB, test::LosslessBody(5, 64, 64, 0, test::Compress(px)));
    size_t budget = MemoryBudget();
    // With the budget equal to the bytes already in use, the next allocation fails. The limit is
    // global, so it is put back before the checks.
    SetMemoryBudget(PlatformBytesInUse());
    Decoded d;
    Decode(record, d);
    SetMemoryBudget(budget);
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.image.IsEmpty());
}

// A progressive JPEG is decoded through coefficient buffers for the whole
// image: they are charged to the budget with the image, and a movie whose
// image and buffers do not both fit gets a refusal, not the memory.
TEST(BitmapDecode, ProgressiveJpegStaysInTheBudget) {
    struct Case {
        const char* name;
        int side;
        bool decoded;
    } cases[] = {
        {"image and buffers fit", 1024, true},
        {"buffers beyond the budget", 3072, false},
    };
    constexpr size_t ROOM = size_t(48) << 20;
    for (const Case& c : cases) {
        Bytes pixels;
        pixels.reserve(size_t(c.side) * size_t(c.side) * 3);
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x) pixels.insert(pixels.end(), {uint8_t(x), uint8_t(y), 90});
        Bytes record = test::BitmapRecord(
            TAG_BITMAP_JPEG_OWN_TABLES,
            test::EncodeJpeg(pixels, c.side, c.side, JCS_RGB, 3, 75, false, /*progressive=*/true));
        Bytes().swap(pixels);
        size_t budget = MemoryBudget();
        SetMemoryBudget(PlatformBytesInUse() + ROOM);
        ResetPeakResident();
        long before = PeakResidentKilobytes();
        Decoded d;
        Decode(record, d);
        long grown = (PeakResidentKilobytes() - before) * 1024;
        SetMemoryBudget(budget);
        EXPECT_EQ(d.ok, c.decoded) << c.name;
        EXPECT_EQ(d.image.IsEmpty(), !c.decoded) << c.name;
        EXPECT_LT(grown, long(c.decoded ? ROOM : ROOM / 8)) << c.name;
    }
}

// Every pixel of a decoded flat JPEG is within `tolerance` of (r, g, b).
void ExpectFlat(const BitmapImage& image, int width, int height, uint32_t r, uint32_t g, uint32_t b,
                int tolerance = 2) {
    // An ASSERT in a helper returns from the helper only; the calling test goes on.
    ASSERT_FALSE(image.IsEmpty());
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = Pixel32(image, x, y);
            ASSERT_NEAR(int(p & 0xFF), int(b), tolerance) << x << "," << y;
            ASSERT_NEAR(int(p >> 8 & 0xFF), int(g), tolerance) << x << "," << y;
            ASSERT_NEAR(int(p >> 16 & 0xFF), int(r), tolerance) << x << "," << y;
            ASSERT_EQ(p >> 24, 0xFFu);
        }
}

TEST(BitmapDecode, JpegForms) {
    Bytes rgb = test::EncodeJpeg(test::FlatRgb(16, 8, 200, 100, 50), 16, 8, JCS_RGB, 3);
    Decoded full;
    Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, rgb), full);
    ExpectFlat(full.image, 16, 8, 200, 100, 50);
    EXPECT_FALSE(full.image.hasAlpha);

    // Grayscale output is expanded to three channels, not read as triplets.
    Bytes grey = test::EncodeJpeg(Bytes(24 * 24, 90), 24, 24, JCS_GRAYSCALE, 1);
    Decoded g;
    Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, grey), g);
    ExpectFlat(g.image, 24, 24, 90, 90, 90);

    // CMYK as the JPEG library writes it (inverted inks): cyan-free red.
    Bytes inks;
    // With inverted inks 255 means no ink, so this is full magenta and yellow without cyan or
    // black, which is red.
    for (int i = 0; i < 8 * 8; ++i) inks.insert(inks.end(), {255, 0, 0, 255});
    Bytes cmyk = test::EncodeJpeg(inks, 8, 8, JCS_CMYK, 4);
    Decoded c;
    Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, cmyk), c);
    ExpectFlat(c.image, 8, 8, 255, 0, 0);
}

TEST(BitmapDecode, SharedTablesAndAbbreviatedImage) {
    Bytes tables = test::EncodeJpegTables(JCS_RGB, 3);
    // Quality 95 is the default that EncodeJpegTables used, and it must match, since the tables
    // left out of this image depend on it.
    Bytes image = test::EncodeJpeg(test::FlatRgb(8, 8, 10, 220, 130), 8, 8, JCS_RGB, 3, 95, true);
    JpegDecoder* shared = CreateSharedJpegTables(tables.data(), int32_t(tables.size()));
    ASSERT_NE(shared, nullptr);
    Bytes record = test::BitmapRecord(TAG_BITMAP_JPEG_SHARED, image);
    Decoded first, second;
    Decode(record, first, shared);
    ExpectFlat(first.image, 8, 8, 10, 220, 130);
    // The tables outlive one image, and a failed decode does not spoil them.
    Decoded bad;
    Decode(test::BitmapRecord(TAG_BITMAP_JPEG_SHARED, Bytes(40, 0x11)), bad, shared);
    EXPECT_FALSE(bad.ok);
    Decode(record, second, shared);
    ExpectFlat(second.image, 8, 8, 10, 220, 130);
    // The decoded images are released later, at the end of the test, so their pixels must not
    // belong to this decoder.
    DestroyJpegDecoder(shared);

    // Without the tables the abbreviated image cannot decode.
    Decoded alone;
    Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, image), alone);
    EXPECT_FALSE(alone.ok);
}

TEST(BitmapDecode, TruncatedJpegNeverReadsPastRecord) {
    Bytes rgb = test::EncodeJpeg(test::FlatRgb(32, 32, 40, 80, 120), 32, 32, JCS_RGB, 3);
    // The cuts range from the two-byte start marker alone to the whole stream without its two-byte
    // end marker.
    for (size_t keep : {size_t(2), size_t(20), rgb.size() / 3, rgb.size() / 2, rgb.size() - 2}) {
        Bytes cut(rgb.begin(), rgb.begin() + long(keep));
        Decoded d;
        Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, cut), d);
        // Either outcome is accepted, but an image that decodes must have the size from the JPEG
        // header.
        if (d.ok) {
            EXPECT_EQ(d.image.width, 32);
            EXPECT_EQ(d.image.height, 32);
        }
    }
}

TEST(BitmapDecode, JpegClaimingMorePixelsThanItsDataIsRefused) {
    Bytes rgb = test::EncodeJpeg(test::FlatRgb(16, 16, 1, 2, 3), 16, 16, JCS_RGB, 3);
    size_t sof = 0;
    while (sof + 1 < rgb.size() && !(rgb[sof] == 0xFF && rgb[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, rgb.size());
    struct Case {
        uint16_t height, width;
        bool decodes;
    } cases[] = {{16, 16, true}, {16000, 16000, false}, {16, 0, false}, {0xFFFF, 8, false}};
    for (const Case& c : cases) {
        Bytes patched = rgb;
        patched[sof + 5] = uint8_t(c.height >> 8);
        patched[sof + 6] = uint8_t(c.height);
        patched[sof + 7] = uint8_t(c.width >> 8);
        patched[sof + 8] = uint8_t(c.width);
        Decoded d;
        Decode(test::BitmapRecord(TAG_BITMAP_JPEG_OWN_TABLES, patched), d);
        EXPECT_EQ(d.ok, c.decodes) << c.width << "x" << c.height;
    }
}

// The body is a 32-bit length, the JPEG and the compressed mask. The length is passed apart from
// the JPEG so that a test can declare a wrong one.
Bytes AlphaRecord(const Bytes& jpeg, uint32_t declared, const Bytes& mask) {
    Bytes body;
    test::PutU32(body, declared);
    test::Append(body, jpeg);
    test::Append(body, test::Compress(mask));
    return test::BitmapRecord(TAG_BITMAP_JPEG_ALPHA, body);
}

TEST(BitmapDecode, JpegWithAlphaMask) {
    Bytes rgb = test::EncodeJpeg(test::FlatRgb(4, 2, 255, 255, 255), 4, 2, JCS_RGB, 3);
    // A mask longer than the image changes only width x height pixels.
    Bytes mask{0, 64, 128, 255, 32, 32, 32, 32, 9, 9, 9};
    Decoded d;
    Decode(AlphaRecord(rgb, uint32_t(rgb.size()), mask), d);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.image.hasAlpha);
    // The mask has one byte per pixel in row order without padding, so pixel (1, 1) takes mask[5].
    // The last three bytes are beyond the 8 pixels.
    for (int i = 0; i < 8; ++i) {
        uint32_t p = Pixel32(d.image, i % 4, i / 4);
        uint32_t a = mask[size_t(i)];
        EXPECT_EQ(p >> 24, a) << i;
        EXPECT_LE(p & 0xFF, a) << i;
        EXPECT_LE(p >> 16 & 0xFF, a) << i;
        // White clamped to its alpha lands on the alpha itself, less the JPEG error: for 64, red
        // is between 62 and 64.
        EXPECT_GE(p >> 16 & 0xFF, a >= 2 ? a - 2 : 0) << i;
    }

    // A short mask leaves later pixels opaque; a declared JPEG length past
    // the record is cut to what the record holds (and then there is no mask).
    Decoded shortMask;
    Decode(AlphaRecord(rgb, uint32_t(rgb.size()), Bytes{7}), shortMask);
    ASSERT_TRUE(shortMask.ok);
    EXPECT_EQ(Pixel32(shortMask.image, 0, 0) >> 24, 7u);
    EXPECT_EQ(Pixel32(shortMask.image, 1, 0) >> 24, 255u);
    Decoded overlong;
    // The JPEG data then runs on into the mask bytes, but the picture ends at its own end marker.
    // A length this near 2^32 would wrap if 32-bit code added an offset to it.
    Decode(AlphaRecord(rgb, 0xFFFFFFF0u, mask), overlong);
    ASSERT_TRUE(overlong.ok);
    EXPECT_EQ(overlong.image.width, 4);
}

TEST(BitmapDecode, DecodedImageIsKept) {
    Bytes px{0x80, 0x40, 0x20, 0x10};
    Bytes record = test::BitmapRecord(TAG_BITMAP_ZLIB_ALPHA, test::LosslessBody(5, 1, 1, 0, test::Compress(px)));
    Decoded d;
    Decode(record, d);
    ASSERT_TRUE(d.ok);
    uint8_t* pixels = d.image.pixels;
    // Zero bytes hold no bitmap record, so a true result and the same pointer mean that nothing
    // was decoded again.
    Decode(Bytes(record.size(), 0), d);  // a second call keeps the pixels
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.image.pixels, pixels);
}

}  // namespace
}  // namespace qvz
