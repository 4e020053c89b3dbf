// Number, colour and byte-run forms of the movie source. Decimals are
// converted with integer arithmetic only, so printing and reading back are
// exact on every machine.
#include "authoring/source_values.h"

#include <cinttypes>
#include <cstdio>

namespace qvz {

namespace {

// Converts values of the movie source between text and numbers. The Parse functions report
// malformed text by returning false, and the Format functions write the matching text. The link is
// closest for fixed-point numbers, where FormatScaled tries its candidates through ParseScaled, so
// a change to the parser's rounding also changes what is printed. Calls share constant tables and
// limits but no changing state.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Stops the running value before it can overflow: at most 2^40 * 16 + 15 is formed, far inside the
// int64_t range. The limit itself is accepted.
constexpr int64_t INTEGER_LIMIT = int64_t(1) << 40;
// With 16 fraction bits, twelve digits make at most about 2 * 10^12 * 65536, or 1.3e17, which fits
// int64_t in the rounding step.
constexpr size_t MAX_FRACTION_DIGITS = 12;

}  // namespace

bool ParseInteger(std::string_view text, int64_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) text.remove_prefix(1);
    int base = 10;
    // The prefix needs a digit after it: a bare `0x` stays decimal and fails on the x. The sign
    // comes first, so `-0x10` is -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    int64_t result = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0 || digit >= base) return false;
        result = result * base + digit;
        if (result > INTEGER_LIMIT) return false;
    }
    value = negative ? -result : result;
    return true;
}

bool ParseScaled(std::string_view text, uint32_t fractionBits, int64_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // One side of the point may be missing, so `.5` and `5.` are read, while `.` and `-` are
    // refused.
    if (whole.empty() && fraction.empty()) return false;
    if (fraction.size() > MAX_FRACTION_DIGITS) return false;
    int64_t integer = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        integer = integer * 10 + (c - '0');
        if (integer > INTEGER_LIMIT) return false;
    }
    int64_t numerator = 0;
    int64_t denominator = 1;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
    }
    // Round half away from zero: floor((2 * n * 2^bits + d) / (2 * d)).
    int64_t scaledFraction = (2 * numerator * (int64_t(1) << fractionBits) + denominator) /
                             (2 * denominator);
    // Added rather than or-ed, since rounding can carry: `0.9999999` with 16 bits gives a fraction
    // of 65536, hence exactly 1. For `12.5` with 8 bits the sum is 3072 + 128 = 3200.
    int64_t result = integer * (int64_t(1) << fractionBits) + scaledFraction;
    value = negative ? -result : result;
    return true;
}

// Tries one digit, then two, and so on, until the candidate parses back to `value`. With 8 bits
// the value 1 prints as 0.004, because 0.004 * 256 rounds to 1, although the exact quotient is
// 0.00390625.
std::string FormatScaled(int64_t value, uint32_t fractionBits) {
    bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(-value) : uint64_t(value);
    uint64_t one = uint64_t(1) << fractionBits;
    uint64_t integer = magnitude >> fractionBits;
    uint64_t fraction = magnitude & (one - 1);
    std::string text = negative ? "-" : "";
    text += std::to_string(integer);
    if (fraction == 0) return text;
    // Fewest digits whose rounded value reads back exactly.
    for (size_t digits = 1; digits <= MAX_FRACTION_DIGITS; digits++) {
        uint64_t power = 1;
        for (size_t i = 0; i < digits; i++) power *= 10;
        uint64_t decimal = (2 * fraction * power + one) / (2 * one);
        // Rounding up reached a whole unit, which the fraction digits cannot hold: 65535 of 65536
        // gives 10 tenths. More digits settle it, here as 0.99998.
        if (decimal >= power) continue;
        std::string digitsText = std::to_string(decimal);
        digitsText.insert(0, digits - digitsText.size(), '0');
        std::string candidate = text + "." + digitsText;
        int64_t back = 0;
        if (ParseScaled(candidate, fractionBits, back) && back == value) return candidate;
    }
    return text;  // not reached for fractionBits <= 32
}

bool ParseColour(std::string_view digits, RGBA& colour) {
    if (digits.size() != 6 && digits.size() != 8) return false;
    uint32_t channel[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = HexDigit(digits[i]);
        int lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        channel[i / 2] = uint32_t(hi << 4 | lo);
    }
    colour = PackRGBA(channel[0], channel[1], channel[2], channel[3]);
    return true;
}

std::string FormatColour(RGBA colour, bool withAlpha) {
    char text[16];
    if (withAlpha)
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", RedOf(colour), GreenOf(colour),
                      BlueOf(colour), AlphaOf(colour));
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(colour), GreenOf(colour),
                      BlueOf(colour));
    return text;
}

// Takes one unbroken run, so the groups of FormatHexBytes have to be passed one by one and gather
// in `bytes`. On a bad digit the pairs before it have already been appended.
bool ParseHexBytes(std::string_view digits, std::vector<uint8_t>& bytes) {
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = HexDigit(digits[i]);
        int lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(uint8_t(hi << 4 | lo));
    }
    return true;
}

std::string FormatHexBytes(const uint8_t* bytes, size_t length, const std::string& indent) {
    static const char DIGITS[] = "0123456789abcdef";
    constexpr size_t GROUP = 4;
    constexpr size_t LINE = 32;
    std::string out;
    for (size_t i = 0; i < length; i++) {
        // Multiples of 32 are multiples of 4 too, so the line break is tested first. 36 bytes make
        // eight groups, a continuation and one more group.
        if (i > 0 && i % LINE == 0)
            out += " \\\n" + indent;
        else if (i > 0 && i % GROUP == 0)
            out += ' ';
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

// The first four values are fixed-point with 16 fraction bits, so 0x8000 prints as 0.5; tx and ty
// are printed as plain integers.
std::string FormatMatrix(const Matrix& m) {
    return "matrix " + FormatScaled(m.a, 16) + " " + FormatScaled(m.b, 16) + " " +
           FormatScaled(m.c, 16) + " " + FormatScaled(m.d, 16) + " " + std::to_string(m.tx) +
           " " + std::to_string(m.ty);
}

std::string FormatColorTransform(const ColorTransform& ct, bool withAlpha) {
    std::string text = "cxform";
    if (ct.flags & CXFORM_HAS_MULTIPLY) {
        text += " mul " + std::to_string(ct.redMul) + " " + std::to_string(ct.greenMul) + " " +
                std::to_string(ct.blueMul);
        if (withAlpha) text += " " + std::to_string(ct.alphaMul);
    }
    if (ct.flags & CXFORM_HAS_ADD) {
        text += " add " + std::to_string(ct.redAdd) + " " + std::to_string(ct.greenAdd) + " " +
                std::to_string(ct.blueAdd);
        if (withAlpha) text += " " + std::to_string(ct.alphaAdd);
    }
    return text;
}

namespace {

// The position in this list is the bit number: load is 0x001, data is 0x100. Reordering the names
// changes the masks read and written.
constexpr const char* EVENT_NAMES[] = {"load",      "enterframe", "unload",  "mousemove", "mousedown",
                                       "mouseup",   "keydown",    "keyup",   "data"};
constexpr uint32_t EVENT_COUNT = sizeof EVENT_NAMES / sizeof EVENT_NAMES[0];

}  // namespace

bool ParseEventMask(std::string_view text, uint32_t& mask) {
    mask = 0;
    while (true) {
        size_t bar = text.find('|');
        std::string_view part = text.substr(0, bar);
        bool found = false;
        for (uint32_t i = 0; i < EVENT_COUNT; i++)
            if (part == EVENT_NAMES[i]) {
                mask |= 1u << i;
                found = true;
            }
        int64_t number = 0;
        if (!found) {
            // An empty part lands here and fails, so `load|` is refused. Names and numbers may be
            // mixed: `load|0x200` gives 0x201.
            if (!ParseInteger(part, number) || number < 0 || number > 0xFFFF) return false;
            mask |= uint32_t(number);
        }
        if (bar == std::string_view::npos) return true;
        text.remove_prefix(bar + 1);
    }
}

std::string FormatEventMask(uint32_t mask) {
    // A bit above the nine names turns the whole mask into a number, so it is not lost: 0x0201
    // stays a number, while 0x0011 becomes `load|mousedown`.
    if (mask == 0 || mask >> EVENT_COUNT) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04x", mask);
        return text;
    }
    std::string text;
    for (uint32_t i = 0; i < EVENT_COUNT; i++)
        if (mask & (1u << i)) text += (text.empty() ? "" : "|") + std::string(EVENT_NAMES[i]);
    return text;
}

uint32_t UnsignedBitsFor(uint32_t value) {
    uint32_t bits = 0;
    while (value) {
        bits++;
        value >>= 1;
    }
    return bits;
}

}  // namespace qvz
