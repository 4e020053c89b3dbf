// Selects Shift-JIS for the rest of a test and the default code page again
// when the test ends, also when it fails half-way.
#pragma once

#include "platform/font_codepage.h"

namespace qvz {

struct ShiftJisForThisTest {
    ShiftJisForThisTest() { SetAnsiCodePage(AnsiCodePage::SHIFT_JIS); }
    ~ShiftJisForThisTest() { SetAnsiCodePage(AnsiCodePage::WINDOWS_1252); }
    ShiftJisForThisTest(const ShiftJisForThisTest&) = delete;
    ShiftJisForThisTest& operator=(const ShiftJisForThisTest&) = delete;
};

}  // namespace qvz
