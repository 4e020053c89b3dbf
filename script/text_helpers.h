// Text helpers of the opcodes and the built-in classes: code-page aware
// length and slicing, integer text in a radix, and two address tests of the
// URL opcodes (with the numeric helpers and the random generator, which the
// opcodes call too). Text is bytes of the ANSI code page; under a
// double-byte code page a lead byte and the byte after it are one character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/font_codepage.h"
#include "script/number_helpers.h"
#include "script/random.h"
#include "script/string_builder.h"

namespace qvz {

// Bytes, or characters: a lead byte and the byte after it count once; a
// lead byte just before the end is a character of its own.
int64_t TextLength(const char* text, bool characters);
// Past n characters (or bytes), never past the end.
const char* AdvanceChars(const char* text, int64_t n, bool characters);
// A new string of `count` characters from `start`, both clamped to the
// text; null when memory runs out.
char* TextSlice(const char* text, int64_t start, int64_t count, bool characters);

// Leading white space, a sign and digits below the radix (2..36), in
// 32-bit arithmetic that wraps; trailing text is allowed. False (out
// untouched) without a digit or for a bad radix.
bool ParseIntegerPrefix(const char* text, int radix, int32_t& out);
// Writes the text of n in the radix (2..36; lower-case letters) into
// `out` (room for 34 bytes) and returns its length; 0 for a bad radix.
size_t FormatInteger(int32_t n, int radix, char* out);
// A new string ("" for a bad radix); null when memory runs out.
char* IntegerText(int32_t n, int radix);

bool NeedsRootSlash(const char* url);
bool HasNoDataScheme(const char* url);

}  // namespace qvz
