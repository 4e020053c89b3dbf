// DrawField in outline mode, rasterized: border, background, glyphs, the
// selection band and the caret at exact pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "field_fixture.h"
#include "recording_backend.h"
#include "render/device_bitmap.h"
#include "render/rasterizer.h"

namespace qvz {
namespace {

// Twips to pixels, and a caret that always blinks on.
class ShownHost : public test::MonoFontHost {
public:
    bool FieldMatrix(const EditText&, Matrix* matrix) const override {
        *matrix = Matrix{FIXED_ONE / 20, 0, 0, FIXED_ONE / 20, 0, 0};
        return true;
    }
    bool ShowsCaret(const EditText&) const override { return caret; }
    bool caret = false;
};

class DrawFieldTest : public ::testing::Test {
protected:
    ShownHost host;
    DeviceBitmap bitmap;
    Rasterizer rasterizer;
    RenderPools pools;
    void SetUp() override {
        ASSERT_TRUE(CreateDeviceBitmap(bitmap, FORMAT_32, 101, 61, false));
        ASSERT_TRUE(rasterizer.AttachTarget(&bitmap, nullptr, 1));
        pools.rasterizer = &rasterizer;
    }
    // A 2000 x 1200 twip field in the mono font at 1024 twips: glyphs are
    // 5 pixels square on a 10-pixel advance, the first baseline at y 42.
    void Draw(uint32_t flags, const char* content, int32_t anchor, int32_t caret) {
        EditFieldRecord record = test::MonoRecord(flags);
        record.fontHeight = 1024;
        EditText field(Rect{0, 2000, 0, 1200}, record, &host);
        field.SetFieldText(content);
        field.SetSelection(anchor, caret, true);
        test::RasterizeField(field, pools, rasterizer, 1);
    }
    // One character a pixel: '#' black, '.' white, ' ' untouched, '?' other.
    std::string Row(int32_t y, int32_t from, int32_t to) {
        std::string row;
        for (int32_t x = from; x < to; ++x) {
            uint32_t p = PixelAt(bitmap, x, y);
            row += p == 0xFF000000u ? '#' : p == 0xFFFFFFFFu ? '.' : p == 0 ? ' ' : '?';
        }
        return row;
    }
};

TEST_F(DrawFieldTest, BorderBackgroundAndGlyphs) {
    Draw(EDIT_BORDER, "ab", 0, 0);
    EXPECT_EQ(Row(0, 0, 20), "####################") << "the outline's top edge";
    EXPECT_EQ(Row(20, 0, 4), "#...") << "the left edge, then the white background";
    EXPECT_EQ(Row(36, 0, 20), "#...................");
    for (int32_t y = 37; y < 42; ++y) EXPECT_EQ(Row(y, 0, 20), "#.#####.....#####...") << y;
    EXPECT_EQ(Row(42, 0, 20), "#...................");
    EXPECT_EQ(Row(60, 95, 101), "######") << "the bottom edge";
    EXPECT_EQ(Row(30, 97, 101), "...#") << "the right edge";
}

TEST_F(DrawFieldTest, NoBorderLeavesTheBackgroundAlone) {
    Draw(0, "a", 0, 0);
    EXPECT_EQ(Row(20, 0, 10), "          ");
    EXPECT_EQ(Row(40, 0, 10), "  #####   ");
}

TEST_F(DrawFieldTest, SelectionIsABlackBandWithWhiteGlyphs) {
    Draw(EDIT_BORDER, "abc", 1, 2);
    // 'b' white inside the band (12..22), 'c' black right after it.
    EXPECT_EQ(Row(40, 0, 34), "#.#####..........##########.......");
    EXPECT_EQ(Row(2, 10, 24), "..##########..") << "the band from the line's top";
    EXPECT_EQ(Row(51, 10, 24), "..##########..") << "to its descent";
    EXPECT_EQ(Row(52, 10, 24), "..............");
}

TEST_F(DrawFieldTest, CaretIsALineAtTheCaretColumn) {
    host.caret = true;
    Draw(EDIT_BORDER, "ab", 1, 1);
    EXPECT_EQ(Row(20, 0, 16), "#...........#...");
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

// Device mode through a recording back end: the field in pixels.
class DeviceFieldTest : public test::RecordingBackendTest {
protected:
    class Host : public FieldHost {
    public:
        bool FieldMatrix(const EditText&, Matrix* out) const override {
            *out = matrix;
            return true;
        }
        Matrix matrix{FIXED_ONE / 20, 0, 0, FIXED_ONE / 20, 0, 0};
    } host;

    std::vector<std::string> Draw(const char* content) {
        backend.families = {"DejaVu Sans"};
        EditFieldRecord record;
        record.flags = EDIT_BORDER;
        EditText field(Rect{0, 2000, 0, 1200}, record, &host);
        field.SetFieldText(content);
        std::unique_ptr<TextDevice> device(backend.CreateDevice());
        backend.log.clear();
        field.DrawField(device.get());
        return backend.log;
    }
};

TEST_F(DeviceFieldTest, DrawsInPixelsInsideItsLayoutBounds) {
    std::vector<std::string> log = Draw("hi");
    auto has = [&](const std::string& call) { return std::find(log.begin(), log.end(), call) != log.end(); };
    EXPECT_TRUE(has("fill 0 0 100 60 ffffff")) << "the border box in pixels";
    EXPECT_TRUE(has("intersect 2 2 98 58")) << "clipped to the layout bounds";
    // The default format is 18 pixels high: the baseline lies 14 below the top.
    EXPECT_TRUE(has("text 2 16 hi"));
}

TEST_F(DeviceFieldTest, RotatedFieldDrawsNothing) {
    host.matrix = Matrix{46341, 46341, -46341, 46341, 0, 0};  // 45 degrees
    std::vector<std::string> log = Draw("hi");
    for (const std::string& call : log) EXPECT_EQ(call.rfind("text", 0), std::string::npos) << call;
    for (const std::string& call : log) EXPECT_EQ(call.rfind("fill", 0), std::string::npos) << call;
}

}  // namespace
}  // namespace qvz
