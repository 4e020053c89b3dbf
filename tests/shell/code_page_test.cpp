// Desktop text to code-page character codes and back (the clipboard).
#include <gtest/gtest.h>

#include "shell/code_page.h"

namespace qvz {
namespace {

// A double-byte character becomes one code with the lead byte on top: 0x82 and 0xA0 give 0x82A0.
// Characters the page lacks vanish without a substitute. In the broken case the b is lost too,
// since it stands where the continuation byte of 0xC3 belongs.
TEST(CodePage, Utf8ToCodePage) {
    struct Case {
        const char* name;
        const char* codePage;
        // Some literals are split because a hex escape would otherwise take a following a or b as
        // another digit.
        std::string text;
        std::vector<int> codes;
    } cases[] = {
        {"ASCII", DEFAULT_CODE_PAGE, "aZ1 ", {'a', 'Z', '1', ' '}},
        {"accented", DEFAULT_CODE_PAGE, "\xc3\xa9", {0xE9}},
        {"euro sign", DEFAULT_CODE_PAGE, "\xe2\x82\xac", {0x80}},
        {"missing character dropped", DEFAULT_CODE_PAGE, "a\xe4\xb8\x80" "b", {'a', 'b'}},
        {"broken UTF-8 dropped", DEFAULT_CODE_PAGE, "a\xc3" "b", {'a'}},
        {"double-byte", "SHIFT_JIS", "\xe3\x81\x82" "a", {0x82A0, 'a'}},
        {"empty", DEFAULT_CODE_PAGE, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToCodePage(c.text, c.codePage), c.codes) << c.name;
}

TEST(CodePage, CodePageToUtf8AndBack) {
    struct Case {
        const char* name;
        const char* codePage;
        std::string bytes;
        std::string utf8;
        // Equals the input bytes except where a cut-off lead byte was dropped on the way out.
        std::string back;  // the UTF-8 to code-page bytes again
    } cases[] = {
        {"ASCII with a newline", DEFAULT_CODE_PAGE, "a\nb", "a\nb", "a\nb"},
        {"accented and euro", DEFAULT_CODE_PAGE, "\xe9\x80", "\xc3\xa9\xe2\x82\xac", "\xe9\x80"},
        {"double-byte", "SHIFT_JIS", "\x82\xa0" "a", "\xe3\x81\x82" "a", "\x82\xa0" "a"},
        {"cut-off lead byte dropped", "SHIFT_JIS", "a\x82", "a", "a"},
        {"empty", DEFAULT_CODE_PAGE, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.name;
        // Starts from the expected UTF-8, not from the result above, so each direction is judged
        // on its own.
        EXPECT_EQ(CodesToBytes(Utf8ToCodePage(c.utf8, c.codePage)), c.back) << c.name;
    }
}

}  // namespace
}  // namespace qvz
