// Desktop text to code-page character codes.
#include <gtest/gtest.h>

#include "shell/code_page.h"

namespace qvz {
namespace {

// Converts each text and compares the whole list of codes, so a dropped or extra character fails
// too. A double-byte character becomes one number with its lead byte on top, as in 0x82A0. A
// broken sequence takes the following byte with it, leaving only 'a'.
TEST(CodePage, Utf8ToCodePage) {
    struct Case {
        const char* name;
        const char* codePage;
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

}  // namespace
}  // namespace qvz
