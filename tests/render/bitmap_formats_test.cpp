// Span readers and writers of every destination format, the 16-bit
// extremes, and the format benchmark driven by scripted trial timings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/bitmap_device_format.h"
#include "render/bitmap_pixel_formats.h"
#include "render/bitmap_span_adapters.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"
#include "render/palette_record.h"

namespace qvz {
namespace {

// Colours are written as a span and read back through the PIXEL_FORMATS table, first on bare
// SpanTarget rows and then through the adapters that take a Rasterizer. Palette formats need a
// palette record, which PaletteHolder acquires and releases around a test. The last tests drive
// ChooseDeviceFormat with ScriptedTrial, which stands in for real copy timings and checks the
// order in which formats are tried.
bool SameColor(const RenderColor& a, const RenderColor& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

struct PaletteHolder {
    PaletteRecord* record = nullptr;
    explicit PaletteHolder(int bits) {
        uint32_t colors[256];
        // The 2-bit format borrows the 4-bit call only to fill the array; its four entries are
        // then replaced by the greys 0, 85, 170 and 255.
        uint32_t n = DefaultPaletteColors(bits == 2 ? 4 : bits, colors);
        if (bits == 2) n = 4;  // four greys for the 2-bit format
        if (bits == 2)
            for (uint32_t i = 0; i < 4; ++i) colors[i] = (i * 85) * 0x010101u | 0xFF000000u;
        else
            for (uint32_t i = 0; i < n; ++i) colors[i] |= 0xFF000000u;
        record = AcquirePaletteRecord(colors, n);
    }
    ~PaletteHolder() { ReleasePaletteRecord(record); }
};

// Colours each format holds exactly, written then read back.
TEST(PixelFormats, EveryFormatRoundTripsItsOwnColours) {
    // Each colour is one its format can hold without loss. In 5-5-5, blue 8 is level 1 (00001
    // widened to 00001000) and green 132 is level 16 (10000 widened to 10000100).
    struct Case {
        int32_t format;
        int bits;  // palette depth, 0 for direct formats
        std::vector<RenderColor> colors;
    } cases[] = {
        {DEVICE_INDEX1, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {DEVICE_INDEX2, 2, {{85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}},
        {DEVICE_INDEX4, 4, {{224, 224, 224, 255}, {16, 16, 16, 255}, {255, 255, 255, 255}}},
        {DEVICE_INDEX8, 8, {{51, 102, 153, 255}, {255, 0, 204, 255}, {0, 0, 0, 255}}},
        {DEVICE_RGB555, 0, {{0, 0, 0, 255}, {255, 255, 255, 255}, {8, 132, 255, 255}}},
        {DEVICE_RGB565, 0, {{0, 0, 0, 255}, {255, 255, 255, 255}, {8, 131, 255, 255}}},
        {DEVICE_BGR24, 0, {{1, 2, 3, 255}, {200, 100, 50, 255}}},
        {DEVICE_BGRA32, 0, {{1, 2, 3, 4}, {200, 100, 50, 250}}},
        {DEVICE_BGRA32_PRINT, 0, {{1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        PaletteHolder palette(c.bits ? c.bits : 1);
        std::vector<uint8_t> row(64, 0xA5);
        SpanTarget target;
        target.row = row.data();
        // The offset moves pixel 1 to position 4, so 1-bit pixels start in the middle of a byte.
        target.xOffset = 3;
        target.palette = palette.record;
        target.spanMode = 0;
        int32_t n = int32_t(c.colors.size());
        PIXEL_FORMATS[c.format].write(target, 1, 1 + n, c.colors.data());
        std::vector<RenderColor> back(c.colors.size());
        PIXEL_FORMATS[c.format].read(target, 1, 1 + n, back.data());
        for (int32_t i = 0; i < n; ++i)
            EXPECT_TRUE(SameColor(back[size_t(i)], c.colors[size_t(i)])) << "format " << c.format << " pixel " << i;
    }
}

TEST(PixelFormats, SubBytePixelsKeepTheirNeighbours) {
    // One two-entry palette serves all three formats, as only black, index 0, is written.
    PaletteHolder palette(1);
    struct Case {
        int32_t format;
        uint8_t expected[2];
    } cases[] = {
        // pixels 3..5 written black (index 0) into a row of all ones
        {DEVICE_INDEX1, {0xE3, 0xFF}},
        {DEVICE_INDEX2, {0xFC, 0x0F}},
        {DEVICE_INDEX4, {0xFF, 0xF0}},
    };
    // The first pixel is in a byte's top bits. At 1 bit, pixels 3..5 are mask 0x1C, so 0xFF
    // becomes 0xE3; at 2 bits, pixel 3 is the low pair of byte 0 and pixels 4 and 5 the high half
    // of byte 1; at 4 bits, pixel 3 is the low half of byte 1.
    for (const Case& c : cases) {
        uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        SpanTarget target;
        target.row = row;
        target.palette = palette.record;
        target.spanMode = 0;
        RenderColor black[3] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
        PIXEL_FORMATS[c.format].write(target, 3, 6, black);
        EXPECT_EQ(row[0], c.expected[0]) << c.format;
        EXPECT_EQ(row[1], c.expected[1]) << c.format;
    }
}

TEST(PixelFormats, SixteenBitExtremesAndGreenExpansion) {
    // Black and white must stay exact for all eight values of the last argument; 5-5-5 leaves its
    // top bit clear, hence 0x7FFF.
    for (uint32_t t = 0; t < 8; ++t) {
        EXPECT_EQ(Pack565(255, 255, 255, t), 0xFFFF) << t;
        EXPECT_EQ(Pack565(0, 0, 0, t), 0) << t;
        EXPECT_EQ(Pack555(255, 255, 255, t), 0x7FFF) << t;
        EXPECT_EQ(Pack555(0, 0, 0, t), 0) << t;
    }
    uint16_t pixels[2] = {0x0000, 0x0020};  // green bits 0 and 1
    SpanTarget target;
    target.row = reinterpret_cast<uint8_t*>(pixels);
    RenderColor out[2];
    PIXEL_FORMATS[DEVICE_RGB565].read(target, 0, 2, out);
    EXPECT_EQ(out[0].green, 0);
    // Level 1 reads back as 7, which is 1 * 4 with both low bits set, while level 0 stays 0.
    EXPECT_EQ(out[1].green, 7);
}

TEST(PixelFormats, LanesAbove255AreClamped) {
    RenderColor over{300, 256, 1000, 999};
    RenderColor full{255, 255, 255, 255};
    for (int32_t format : {DEVICE_RGB555, DEVICE_RGB565, DEVICE_BGR24, DEVICE_BGRA32}) {
        uint8_t a[8] = {}, b[8] = {};
        SpanTarget ta, tb;
        ta.row = a;
        tb.row = b;
        // Lanes are wider than a byte. Cut to 8 bits, 300 would turn into 44 and 256 into 0, so
        // writing must saturate to match the full pixel.
        PIXEL_FORMATS[format].write(ta, 0, 1, &over);
        PIXEL_FORMATS[format].write(tb, 0, 1, &full);
        EXPECT_EQ(std::memcmp(a, b, 8), 0) << format;
    }
}

TEST(PixelFormats, DeviceRowStrides) {
    // Rows round up to four bytes: 33 bits take 5 bytes and so 8.
    EXPECT_EQ(DeviceRowStride(DEVICE_INDEX1, 33), 8);
    EXPECT_EQ(DeviceRowStride(DEVICE_BGR24, 3), 12);
    EXPECT_EQ(DeviceRowStride(DEVICE_BGR24, 5), 16);
    EXPECT_EQ(DeviceRowStride(DEVICE_RGB565, 3), 8);
    EXPECT_EQ(DeviceRowStride(DEVICE_BGRA32, 100000), 400000);
}

TEST(PixelFormats, RasterizerAdaptersUseTheCurrentRow) {
    EXPECT_EQ(BitmapSpanFormatFor(7), nullptr);
    EXPECT_EQ(BitmapSpanFormatFor(9), nullptr);
    PaletteHolder palette(8);
    DeviceBitmap bitmap;
    bitmap.palette = palette.record;
    std::vector<uint8_t> rows(2 * 16, 0);
    Rasterizer r;
    r.target = &bitmap;
    // The row starts 16 bytes in, and pixel 1 plus offset 2 gives byte 3 of it.
    r.rowPointer = rows.data() + 16;
    r.xOffset = 2;
    r.pixelRow = 1;
    r.spanMode = 0;
    RenderColor colors[2] = {{0, 0, 255, 255}, {255, 255, 255, 255}};
    BitmapSpanFormatFor(DEVICE_INDEX8)->writeSpan(r, 1, 3, colors);
    EXPECT_EQ(rows[16 + 3], 5);    // red: blue 0, green 0, red level 5
    // Six levels per channel give 216 entries, so white is 5 + 5 * 6 + 5 * 36 = 215.
    EXPECT_EQ(rows[16 + 4], 215);  // white
    RenderColor back[2];
    BitmapSpanFormatFor(DEVICE_INDEX8)->readSpan(r, 1, 3, back);
    EXPECT_TRUE(SameColor(back[0], colors[0]));

    // Without a palette a palette format writes nothing and reads nothing.
    bitmap.palette = nullptr;
    BitmapSpanFormatFor(DEVICE_INDEX8)->writeSpan(r, 0, 1, colors);
    EXPECT_EQ(rows[16 + 2], 0);
    BitmapSpanFormatFor(DEVICE_INDEX8)->readSpan(r, 1, 2, back);
    // The first element still held opaque red from the read above, so alpha 0 shows that the span
    // is cleared.
    EXPECT_EQ(back[0].alpha, 0);
}

class ScriptedTrial : public FormatTrial {
public:
    struct Step {
        int32_t format;
        bool bottomUp;
        int64_t ticks;
    };
    std::vector<Step> script;
    size_t next = 0;
    int64_t TimeCopy(int32_t format, bool bottomUp) override {
        EXPECT_LT(next, script.size());
        // EXPECT_LT records the failure but does not stop, so this return keeps the read inside
        // the script.
        if (next >= script.size()) return -1;
        Step s = script[next++];
        EXPECT_EQ(s.format, format) << "trial " << next;
        EXPECT_EQ(s.bottomUp, bottomUp) << "trial " << next;
        return s.ticks;
    }
};

TEST(DeviceFormatChoice, ScriptedTimings) {
    struct Case {
        const char* name;
        int32_t depth;
        std::vector<ScriptedTrial::Step> script;
        DeviceFormatChoice expected;
    } cases[] = {
        {"16-bit, 5-6-5 top-down fastest", 16,
         {{4, true, 900}, {4, true, 800}, {4, false, 700}, {5, true, 600}, {5, false, 300}, {5, false, 350}},
         {5, false}},
        {"16-bit all slow adds 24-bit", 16,
         {{4, true, 0x7100}, {4, true, 0x7200}, {4, false, 0x7300}, {5, true, 0x7400}, {5, false, 0x7500},
          {6, true, 0x100}, {5, false, 0x7500}},
         {6, true}},
        {"16-bit failed copies keep the default", 16,
         {{4, true, -1}, {4, true, -1}, {4, false, -1}, {5, true, -1}, {5, false, -1}, {6, true, -1}, {5, false, -1}},
         {4, true}},
        {"24-bit", 24, {{6, true, 50}, {6, true, 40}, {6, false, 60}, {7, true, 30}, {7, false, 30}}, {7, true}},
        {"32-bit", 32, {{7, true, 50}, {7, true, 40}, {7, false, 20}}, {7, false}},
        {"8-bit", 8, {{3, true, 10}, {3, true, 10}, {3, false, 11}}, {3, true}},
        {"odd depth", 15, {{3, true, 0x7FF0}, {3, true, 0x8000}, {3, false, 0x7FF0}}, {3, true}},
    };
    // The choice goes to the smallest time, and a tie keeps the earlier candidate, as with 30 and
    // 30 at 24 bits. A failed copy, -1, must not win as the smallest number.
    for (Case& c : cases) {
        ScriptedTrial trial;
        trial.script = c.script;
        DeviceFormatChoice got = ChooseDeviceFormat(c.depth, trial);
        EXPECT_EQ(got.format, c.expected.format) << c.name;
        EXPECT_EQ(got.bottomUp, c.expected.bottomUp) << c.name;
        // TimeCopy catches extra or misplaced trials; this catches trials left out at the end.
        EXPECT_EQ(trial.next, c.script.size()) << c.name;
    }
}

TEST(DeviceFormatChoice, TrialBufferCountsDown) {
    std::vector<uint8_t> buffer(FORMAT_TRIAL_BUFFER_BYTES);
    FillFormatTrialBuffer(buffer.data());
    uint16_t first, last;
    std::memcpy(&first, buffer.data(), 2);
    std::memcpy(&last, buffer.data() + buffer.size() - 2, 2);
    // 79999 - 65536 = 14463 is what the first value holds.
    EXPECT_EQ(first, uint16_t(79999));  // the count starts past 16 bits and wraps
    EXPECT_EQ(last, 0);
}

}  // namespace
}  // namespace qvz
