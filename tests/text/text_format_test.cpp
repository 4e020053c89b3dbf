// TextFormat: defaults, bounded setters, copies without the device font.
#include "text/text_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text_device.h"

namespace qvz {
namespace {

// Checks the defaults, setters, copying and equality of TextFormat. CountedFont raises a caller's
// counter while it lives, so a test can tell when a format has deleted its device font; the
// counter must outlive the fonts.
class CountedFont : public DeviceFont {
public:
    explicit CountedFont(int* alive) : alive_(alive) { ++*alive_; }
    ~CountedFont() override { --*alive_; }

private:
    int* alive_;
};

TEST(TextFormat, NewFormatDefaults) {
    TextFormat f;
    EXPECT_STREQ(f.fontName, "");
    EXPECT_EQ(f.size, -1);
    EXPECT_EQ(f.flags, 0u);
    EXPECT_EQ(f.color, 0xFF000000u);
    EXPECT_EQ(f.ascent, -1);
    EXPECT_EQ(f.deviceFont, nullptr);
}

TEST(TextFormat, SettersTruncateAndInvalidateMetrics) {
    TextFormat f;
    std::string longName(300, 'x');
    struct Case {
        void (TextFormat::*set)(const char*);
        const char* field;
        size_t room;
    };
    // The field pointers lead into f itself, so the setters must be called on that same object.
    const Case cases[] = {{&TextFormat::SetFontName, f.fontName, sizeof f.fontName},
                          {&TextFormat::SetUrl, f.url, sizeof f.url},
                          {&TextFormat::SetTarget, f.target, sizeof f.target}};
    for (const Case& c : cases) {
        // Set again for each setter, since the one before has cleared the metrics.
        f.flags = FMT_METRICS_VALID | FMT_BOLD;
        f.ascent = f.descent = f.averageWidth = 5;
        (f.*c.set)(longName.c_str());
        EXPECT_EQ(strlen(c.field), c.room - 1);
        // The metrics flag goes and the style flag stays.
        EXPECT_EQ(f.flags, FMT_BOLD);
        EXPECT_EQ(f.ascent, -1);
        EXPECT_EQ(f.averageWidth, -1);
    }
    f.SetFontName("ab");
    EXPECT_EQ(f.fontName[3], 0);  // padded, not left over
}

TEST(TextFormat, CopiesLeaveTheDeviceFontWithItsFormat) {
    int alive = 0;
    {
        TextFormat a;
        a.SetFontName("Sans");
        a.deviceFont = new CountedFont(&alive);
        TextFormat b(a);
        EXPECT_EQ(b.deviceFont, nullptr);
        EXPECT_TRUE(a == b);
        TextFormat c;
        c.deviceFont = new CountedFont(&alive);
        c = a;
        EXPECT_EQ(c.deviceFont, nullptr);
        // Assigning to c deleted the font it held, taking the count from 2 to 1; the one left
        // belongs to a.
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(TextFormat, EqualityIgnoresOnlyTheMetricsFlag) {
    TextFormat a;
    a.SetFontName("Sans");
    TextFormat b = a;
    b.flags |= FMT_METRICS_VALID;
    // Measured values may differ as well without making the formats unequal.
    b.ascent = 12;
    EXPECT_TRUE(a == b);
    TextFormat c = a;
    c.flags |= FMT_ITALIC;
    EXPECT_FALSE(a == c);
    c = a;
    c.color = 0xFF0000FF;
    EXPECT_FALSE(a == c);
    c = a;
    c.SetUrl("x");
    EXPECT_FALSE(a == c);
}

}  // namespace
}  // namespace qvz
