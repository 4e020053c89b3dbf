// BreakAllowed: where word wrap may end a line. Single-byte text breaks
// after a space or a hyphen; double-byte text under a double-byte code page
// may break between any two characters except where the line-break tables
// forbid it (closing marks, small kana and the like may not begin a line,
// opening marks may not end one, signs stay with their numbers).
#include "text/edit_text.h"

#include "platform/font_codepage.h"

namespace qvz {

namespace {

// Table bytes: 1 L makes L the high byte of the codes that follow (0 at
// first); 2 lo hi matches the low bytes lo..hi; any other byte v matches
// the code (high byte, v). A zero ends the table.
constexpr uint8_t TABLE_HIGH_BYTE = 1;
constexpr uint8_t TABLE_RANGE = 2;

// Characters that may not begin a line.
const uint8_t NOT_LINE_START[] =
    ")]}.,!?:;%\xA1\xA3\xA4\xA5\xB0\xDE\xDF\x02\xA7\xAF"
    "\x01\x81\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x52\x53\x54\x55\x58\x5B\x6A\x6E\x70\x76\x78\x7A"
    "\x01\x82\x9F\xA1\xA3\xA5\xA7\xC1\xE1\xE3\xE5\xEC"
    "\x01\x83\x40\x42\x44\x46\x48\x62\x83\x85\x87\x8E";
// Characters that may not end a line.
const uint8_t NOT_LINE_END[] = "([{\xA2\x01\x81\x69\x6D\x6F\x75\x77\x79";
// Characters that may not stand before a digit across a break.
const uint8_t NOT_BEFORE_DIGIT[] = "$\\#\x01\x81\x8F\x90\x94";
// Characters that may not stand after a digit across a break.
const uint8_t NOT_AFTER_DIGIT[] = "%\x01\x81\x8B\x8C\x8D\x93";

bool InTable(const uint8_t* table, uint32_t code) {
    uint32_t high = 0;
    for (const uint8_t* p = table; *p; ++p) {
        if (*p == TABLE_HIGH_BYTE && p[1]) {
            high = *++p;
        } else if (*p == TABLE_RANGE && p[1] && p[2]) {
            if (code >> 8 == high && (code & 0xFF) >= p[1] && (code & 0xFF) <= p[2]) return true;
            p += 2;
        } else if (code == (high << 8 | *p)) {
            return true;
        }
    }
    return false;
}

// ASCII digits and the full-width digits of the double-byte code page.
bool IsDigitCode(uint32_t code) { return (code >= '0' && code <= '9') || (code >= 0x824F && code <= 0x8258); }

}  // namespace

bool EditText::BreakAllowed(uint32_t code, uint32_t next, bool doubleByteRules) {
    if (!doubleByteRules || !IsMultibyteCodePage() || (code < 128 && next < 128)) {
        return code == ' ' || code == '-';
    }
    if (InTable(NOT_LINE_END, code) || InTable(NOT_LINE_START, next)) return false;
    if (IsDigitCode(next) && InTable(NOT_BEFORE_DIGIT, code)) return false;
    if (IsDigitCode(code) && InTable(NOT_AFTER_DIGIT, next)) return false;
    return true;
}

}  // namespace qvz
