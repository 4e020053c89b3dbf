// Device font choice: substitution, name lists, fallbacks, heights, caching.
#include "text/device_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "recording_backend.h"

namespace qvz {
namespace {

// Checks how a text format becomes a device font, against a recording back end whose families,
// generic names and failures each test sets. Face names come from lists or reserved names, heights
// from a signed size and an optional scale, and the finished font is kept in the format. Name
// answers are cached, so a test that changes the families must install the back end again before
// asking the same question.
class DeviceFontTest : public test::RecordingBackendTest {
protected:
    std::string Face(const char* list, uint32_t flags = 0) {
        char face[FONT_FACE_ROOM];
        ChooseFaceName(list, flags, face);
        return face;
    }
};

TEST_F(DeviceFontTest, NameListsTakeTheFirstExistingPiece) {
    // The last family is 31 characters long. The 34-character list entry below must still find it,
    // so a piece is cut to 31 characters before it is compared.
    backend.families = {"Beta", "Gamma", std::string(31, 'L')};
    struct Case {
        const char* list;
        uint32_t flags;
        const char* face;
    };
    const std::string longName = std::string(31, 'L') + "ong";
    const Case cases[] = {
        {"Alpha,,Beta", 0, "Beta"},
        {"Gamma,Beta", 0, "Gamma"},
        {",Beta,", 0, "Beta"},
        {longName.c_str(), 0, backend.families.rbegin()->c_str()},
        {"Alpha", 0, DEFAULT_FONT_NAME},
        {"", 0, DEFAULT_FONT_NAME},
        {"Alpha", FMT_SHIFT_JIS, SHIFT_JIS_FONT_B},
    };
    for (const Case& c : cases) EXPECT_EQ(Face(c.list, c.flags), c.face) << c.list;

    // The same question gave the other Shift-JIS face above, although that face was not among the
    // families: it is the last resort and needs no proof that it exists.
    backend.families.insert(SHIFT_JIS_FONT_A);
    InstallTextBackend(&backend);  // answers are cached per back end
    EXPECT_EQ(Face("Alpha", FMT_SHIFT_JIS), SHIFT_JIS_FONT_A);
}

TEST_F(DeviceFontTest, EmptyPieceIsSkippedAndAnswersAreCachedForTheProcess) {
    backend.families = {"Beta"};
    EXPECT_EQ(Face("Alpha,,Beta"), "Beta");
    EXPECT_EQ(backend.familyQueries, 2);  // Alpha, Beta: the empty piece asks nothing
    for (int pass = 0; pass < 5; ++pass) EXPECT_EQ(Face("Alpha,,Beta"), "Beta");
    EXPECT_EQ(backend.familyQueries, 2);
}

TEST_F(DeviceFontTest, ReservedNamesMapToResolvedFamiliesOnce) {
    backend.generics = {{"sans-serif", "Real Sans"}, {"monospace", "Real Mono"}};
    backend.families = {"Real Sans", "Real Mono"};
    EXPECT_STREQ(SubstituteFontName("@sans"), "Real Sans");
    EXPECT_STREQ(SubstituteFontName("@fixed"), "Real Mono");
    EXPECT_STREQ(SubstituteFontName("@Sans"), "@Sans");  // exact comparison
    EXPECT_STREQ(SubstituteFontName("Plain"), "Plain");
    // The fourth name prefers its own family and falls back to sans-serif.
    EXPECT_STREQ(SubstituteFontName(GENERIC_FONT_TABLE[3].reserved), "Real Sans");
    // The count is taken after the names were first resolved, so only repeated queries can raise
    // it.
    int queries = backend.genericQueries;
    SubstituteFontName("@sans");
    SubstituteFontName("@fixed");
    EXPECT_EQ(backend.genericQueries, queries);
    // An unresolvable generic stays as it is.
    EXPECT_STREQ(SubstituteFontName("@serif"), "serif");
    EXPECT_EQ(Face("@sans"), "Real Sans");
}

TEST_F(DeviceFontTest, HeightIsConvertedOnce) {
    class Half : public DeviceHeightScale {
    public:
        // Halving makes a double conversion visible: if 240 also went through 96 / 720, it would
        // end at -16 instead of -120.
        int32_t ScaleHeight(int32_t twips) const override { return twips / 2; }
    } half;
    backend.families = {"Beta"};
    struct Case {
        int32_t size;
        bool displayed;
        int32_t height;
    };
    const Case cases[] = {
        {-240, true, -120},
        {240, true, -120},  // a positive size is not converted a second time
        {-240, false, -240},
        {240, false, -32},  // 240 · 96 / 720
    };
    for (const Case& c : cases) {
        TextFormat format;
        format.SetFontName("Beta");
        format.size = c.size;
        format.flags = FMT_BOLD | FMT_ITALIC;
        std::unique_ptr<TextDevice> device(backend.CreateDevice());
        DeviceFont* font = DeviceFontFor(format, device.get(), c.displayed ? &half : nullptr);
        ASSERT_NE(font, nullptr);
        // The scale is passed here even where the first call had none. The kept font must win, or
        // the -240 case without a scale would turn into -120.
        EXPECT_EQ(DeviceFontFor(format, device.get(), &half), font);  // kept in the format
        const DeviceFontDesc* desc = RecordedFontDesc(font);
        EXPECT_EQ(desc->height, c.height) << c.size << " " << c.displayed;
        EXPECT_EQ(desc->weight, FONT_WEIGHT_BOLD);
        EXPECT_TRUE(desc->italic);
        EXPECT_EQ(desc->charSet, FONT_CHARSET_DEFAULT);
        EXPECT_STREQ(desc->faceName, "Beta");
    }
    // The formats of the loop are gone by now, and each released the font it kept.
    EXPECT_EQ(backend.fontsAlive, 0);
}

TEST_F(DeviceFontTest, WithoutADeviceAMemoryDeviceIsUsedAndReleased) {
    TextFormat format;
    format.flags = FMT_SHIFT_JIS;
    ASSERT_NE(DeviceFontFor(format, nullptr, nullptr), nullptr);
    EXPECT_EQ(RecordedFontDesc(format.deviceFont)->charSet, FONT_CHARSET_SHIFT_JIS);
    EXPECT_EQ(RecordedFontDesc(format.deviceFont)->weight, FONT_WEIGHT_DEFAULT);
    EXPECT_EQ(backend.devicesAlive, 0);

    // A fresh format is needed, since the first one already keeps a font and could answer without
    // any device.
    TextFormat other;
    backend.failDevices = true;
    EXPECT_EQ(DeviceFontFor(other, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace qvz
