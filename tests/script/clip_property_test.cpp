// Clip properties through opcodes, in legacy and normal contexts.
#include <cmath>

#include "script/clip_properties.h"
#include "script_fixture.h"

namespace qvz {
namespace {

using ClipPropertyTest = ScriptFixture;

// Only reads leave something on the value stack, so its final text lists the six reads in the
// order they ran.
TEST_F(ClipPropertyTest, ReadsAndWritesOutsideLegacyContexts) {
    FakeClip* a = host.AddChild(root, "a");
    // Property 10 brings 270 degrees back as -90. Property 0 takes pixels while the matrix holds
    // twips, so 12.5 becomes 12.5 * 20 = 250. The unknown number 99 still pushes a result,
    // undefined.
    Run("values_load \"a\" 10 270\nclip_attr_write\nvalues_load \"a\" 10\nclip_attr_read\n"
        "values_load \"a\" 6 100.3\nclip_attr_write\nvalues_load \"a\" 6 50\nclip_attr_write\n"
        "values_load \"a\" 0 12.5\nclip_attr_write\nvalues_load \"a\" 0\nclip_attr_read\n"
        "values_load \"a\" 11\nclip_attr_read\nvalues_load \"a\" 13\nclip_attr_read\n"
        "values_load \"a\" 4\nclip_attr_read\nvalues_load \"a\" 99\nclip_attr_read");
    EXPECT_EQ(Stack(), "-90 12.5 \"/a\" \"a\" 1 undef");
    EXPECT_EQ(a->display.colorTransform.alphaMul, 128);
    EXPECT_EQ(a->display.matrix.tx, 250);
    EXPECT_TRUE(a->display.scriptControlled);
    ClearStack();
    // 100.3 percent of 256 is about 256.77, yet the stored multiplier is the whole number 256; 50
    // percent gave 128 above.
    Run("values_load \"a\" 6 100.3\nclip_attr_write");
    EXPECT_EQ(a->display.colorTransform.alphaMul, 256);
    // Read-only properties ignore writes; a value that is no number too.
    Run("values_load \"a\" 11 \"x\"\nclip_attr_write\nvalues_load \"a\" 0 \"wide\"\nclip_attr_write");
    EXPECT_EQ(a->display.matrix.tx, 250);
}

TEST_F(ClipPropertyTest, SettingTheWidthKeepsTheHeight) {
    host.AddChild(root, "a");  // 100 x 50 pixels
    // Width 150 over 100 pixels makes the horizontal scale 150 percent and leaves the height at
    // 50. The write of -5 is ignored, so the last read gives 150 again.
    Run("values_load \"a\" 8 150\nclip_attr_write\nvalues_load \"a\" 8\nclip_attr_read\n"
        "values_load \"a\" 9\nclip_attr_read\nvalues_load \"a\" 2\nclip_attr_read\n"
        "values_load \"a\" 8 -5\nclip_attr_write\nvalues_load \"a\" 8\nclip_attr_read");
    EXPECT_EQ(Stack(), "150 50 150 150");
    // Empty bounds leave the scale instead of dividing by zero.
    FakeClip* empty = host.AddChild(root, "e");
    empty->local = Rect{};
    ClearStack();
    Run("values_load \"e\" 8 10\nclip_attr_write\nvalues_load \"e\" 2\nclip_attr_read");
    EXPECT_EQ(Stack(), "100");
}

TEST_F(ClipPropertyTest, LegacyScaleAndAngleWorkOnTheMatrix) {
    FakeClip* a = host.AddChild(root, "a");
    // Within 16/65536 of the current scale: only the mark and the redraw.
    Run("values_load \"a\" 2 100.01\nclip_attr_write", 4);
    // 100.01 percent would be about 65542.6, some 7 units above 65536, so the entry stays exactly
    // 0x10000.
    EXPECT_EQ(a->display.matrix.a, 0x10000);
    EXPECT_EQ(a->invalidations, 1);
    // A quarter turn moves the scale from a to b: one half in 16.16 fixed point is 0x8000. The
    // angle write has to carry the earlier 50 percent along.
    Run("values_load \"a\" 2 50\nclip_attr_write\nvalues_load \"a\" 2\nclip_attr_read\n"
        "values_load \"a\" 10 90\nclip_attr_write\nvalues_load \"a\" 10\nclip_attr_read",
        4);
    EXPECT_EQ(a->display.matrix.b, 0x8000);
    EXPECT_EQ(Stack(), "50 90");
}

TEST_F(ClipPropertyTest, PropertyNamesAsVariablesAndMembers) {
    FakeClip* a = host.AddChild(root, "a");
    // The first write names the property in a variable path. The second puts the clip itself on
    // the stack with var_read and writes a member of it. 3 and 4 pixels end up as 60 and 80 twips.
    Run("values_load \"a._posX\" 3\nvar_write\nvalues_load \"a\"\nvar_read\nvalues_load \"_posY\" 4\nmember_write\n"
        "values_load \"a._posX\"\nvar_read\nvalues_load \"a\"\nvar_read\nvalues_load \"_posY\"\nmember_read");
    EXPECT_EQ(a->display.matrix.tx, 60);
    EXPECT_EQ(a->display.matrix.ty, 80);
    EXPECT_EQ(Stack(), "3 4");
}

}  // namespace
}  // namespace qvz
