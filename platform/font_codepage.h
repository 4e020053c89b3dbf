// Code-page bytes to Unicode for the font engine. Inside the player text
// stays in code-page codes; only a device back end converts, at the moment
// it needs glyphs.
#pragma once

#include <cstdint>

namespace qvz {

enum class AnsiCodePage { WINDOWS_1252, SHIFT_JIS };

// The code page of single-byte text (a setting; Windows-1252 by default).
void SetAnsiCodePage(AnsiCodePage page);
AnsiCodePage CurrentAnsiCodePage();

// True under a double-byte code page (Shift-JIS).
bool IsMultibyteCodePage();
// True when `b` begins a two-byte character of the current code page.
bool IsLeadByte(unsigned char b);

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes `count` bytes into at most `room` code points and returns how
// many were written. `shiftJis` selects Shift-JIS whatever the setting.
// A byte sequence the code page does not define becomes one
// REPLACEMENT_CHARACTER.
int32_t DecodeCodePage(const uint8_t* bytes, int32_t count, bool shiftJis, char32_t* out,
                       int32_t room);

}  // namespace qvz
