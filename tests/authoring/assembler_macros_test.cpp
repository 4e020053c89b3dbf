// The macro layer of assembler sources: constants, parameters, labels made
// unique per expansion, nesting, and the errors a hand-written source meets.
#include <gtest/gtest.h>

#include "authoring/action_assembler.h"
#include "authoring/assembler_macros.h"

namespace qvz {
namespace {

// Feeds small assembler sources to ExpandMacros and compares the expanded text, or the error, with
// what is expected. Expansion works on text alone: it replaces $ constants, % parameters and @
// calls, and leaves the mnemonics unread. That is why the last test passes its result on to
// AssembleActions and checks the bytes. These constants are shared by the tests, and a name absent
// from them, such as NOPE, must be an error.
const std::map<std::string, std::string> CONSTANTS = {{"NAME", "size"}, {"SEVEN", "7"}};

// Each output line ends in a newline even where the source has none. %u becomes m1 in the first
// expansion and m2 in the second, so a macro called twice doesn't define the same label twice.
TEST(AssemblerMacros, ExpandsConstantsParametersAndUniqueLabels) {
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    } cases[] = {
        {"constant", "values_load p\"$NAME\" $SEVEN", "values_load p\"size\" 7\n"},
        {"dollar without a name", "values_load \"$\"", "values_load \"$\"\n"},
        {"parameters", ".macro PUT a b\nvalues_load %a %b\n.end\n@PUT 1 \"x y\"", "values_load 1 \"x y\"\n"},
        {"unique labels", ".macro L\nhere%u:\nbranch_always here%u\n.end\n@L\n@L",
         "herem1:\nbranch_always herem1\nherem2:\nbranch_always herem2\n"},
        {"nested", ".macro IN x\nvalues_load %x\n.end\n.macro OUT y\n@IN %y\nvar_read\n.end\n@OUT $SEVEN",
         "values_load 7\nvar_read\n"},
        {"comment after a call", ".macro Z\nend\n.end\n@Z ; done", "end\n"},
    };
    for (const Case& c : cases) {
        MacroResult r = ExpandMacros(c.source, CONSTANTS);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

TEST(AssemblerMacros, ReportsErrorsWithTheirLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"end\nvalues_load $NOPE", "line 2: unknown constant $NOPE"},
        {"@MISSING", "line 1: unknown macro @MISSING"},
        {".macro M a\n.end\n\n@M", "line 4: macro @M takes 1 arguments"},
        {".macro M\nvalues_load %q\n.end\n@M", "line 4: macro @M: unknown parameter %q"},
        {".macro M\n@M\n.end\n@M", "line 4: macros nested too deeply"},
        {".macro M\nend", "line 2: macro not closed"},
        {".end", "line 1: .end without .macro"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandMacros(c.source, CONSTANTS).error, c.error) << c.source;
}

TEST(AssemblerMacros, OutputAssembles) {
    MacroResult r = ExpandMacros(".macro INC n\nvalues_load %n %n\nvar_read\nnum_step_up\nvar_write\n.end\n@INC \"i\"\nend",
                                 CONSTANTS);
    ASSERT_TRUE(r.ok()) << r.error;
    AssemblyResult a = AssembleActions(r.text);
    ASSERT_TRUE(a.ok()) << a.error;
    // 96 carries a two-byte length of 6, since both strings share one record and each takes a type
    // byte 00, the letter and a zero byte.
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0x96, 0x06, 0x00, 0x00, 'i', 0, 0x00, 'i', 0, 0x1C, 0x50, 0x1D, 0x00}));
}

}  // namespace
}  // namespace qvz
