// The value forms of the movie source shared by the compiler and the
// printer: integers, exact decimals of fixed-point numbers, colours, hex
// byte runs, matrices and colour transforms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geom/types.h"

namespace qvz {

// Decimal or 0x-hex integer with an optional sign.
bool ParseInteger(std::string_view text, int64_t& value);

// A decimal number scaled by 2^fractionBits and rounded to the nearest
// integer ("1.5" with 16 bits is 0x18000).
bool ParseScaled(std::string_view text, uint32_t fractionBits, int64_t& value);
// The shortest decimal that ParseScaled reads back as `value`.
std::string FormatScaled(int64_t value, uint32_t fractionBits);

// "rrggbb" or "rrggbbaa" (alpha 255 when absent).
bool ParseColour(std::string_view digits, RGBA& colour);
std::string FormatColour(RGBA colour, bool withAlpha);

// Appends the bytes of a run of hex digits (even length).
bool ParseHexBytes(std::string_view digits, std::vector<uint8_t>& bytes);
// Hex digits in groups of four bytes, continued on a new line (after
// `indent`) every 32 bytes.
std::string FormatHexBytes(const uint8_t* bytes, size_t length, const std::string& indent);

std::string FormatMatrix(const Matrix& m);
// "cxform [mul R G B [A]] [add R G B [A]]" for the flags the transform has.
std::string FormatColorTransform(const ColorTransform& ct, bool withAlpha);

// Clip event masks: names joined by '|' ("load|mousedown") or a number.
bool ParseEventMask(std::string_view text, uint32_t& mask);
std::string FormatEventMask(uint32_t mask);

// Bits an unsigned field needs for `value` (0 for 0).
uint32_t UnsignedBitsFor(uint32_t value);

}  // namespace qvz
