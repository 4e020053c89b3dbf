// Shape and morph-shape decoding for the printer: style arrays, index widths
// and shape records, read with the player's own field readers. Whether the
// printed lines encode back to the same bits is checked by the caller.
#include "authoring/shape_printer.h"

#include <cstdio>

#include "authoring/source_values.h"

namespace qvz {

namespace {

// Turns the bytes of shape and morph bodies into text lines. The style arrays come first and yield
// the counts; the index widths follow and are compared with those counts; the records are then
// read with these widths up to the end record. The reader's position and overrun flag are shared
// by the whole chain, so the helpers must run in stream order, and those that return a string
// leave the overrun test to their callers. Lines are appended while decoding goes on, so a false
// result can leave part of a shape in the list.
constexpr uint32_t FILL_GRADIENT_BIT = 0x10;
constexpr uint32_t FILL_BITMAP_BIT = 0x40;
constexpr uint32_t NEW_STYLES = 0x10;

// Keeps a type byte that the keyword alone would lose: 0x13 prints as "linear type 0x13", while
// 0x10 prints as plain "linear".
std::string TypeSuffix(uint32_t type, uint32_t canonical) {
    if (type == canonical) return "";
    char text[16];
    std::snprintf(text, sizeof text, " type 0x%02x", type);
    return text;
}

// A first byte of 255 is an escape for a 16-bit count behind it, so 254 takes one byte and 300
// takes three.
uint32_t ReadStyleCount(TagReader& r) {
    uint32_t count = r.ReadU8();
    return count == 255 ? r.ReadU16() : count;
}

// The gradient bit is tested before the bitmap bit, so a type with both, such as 0x50, is read as
// a gradient.
std::string ReadFillStyle(TagReader& r, bool withAlpha, bool morph) {
    uint32_t type = r.ReadU8();
    int sides = morph ? 2 : 1;
    std::string text = "fillstyle ";
    if (type & FILL_GRADIENT_BIT) {
        bool radial = type == 0x12;
        text += (radial ? "radial" : "linear") + TypeSuffix(type, radial ? 0x12 : 0x10);
        for (int i = 0; i < sides; i++) text += " " + FormatMatrix(r.ReadMatrix());
        uint32_t count = r.ReadU8();
        text += " stops";
        for (uint32_t i = 0; i < count && !r.overrun; i++)
            for (int side = 0; side < sides; side++) {
                text += " " + std::to_string(r.ReadU8());
                text += " " + FormatColour(r.ReadRGBA(withAlpha), withAlpha);
            }
    } else if (type & FILL_BITMAP_BIT) {
        text += "bitmap" + TypeSuffix(type, 0x40) + " " + std::to_string(r.ReadU16());
        for (int i = 0; i < sides; i++) text += " " + FormatMatrix(r.ReadMatrix());
    } else {
        text += "solid" + TypeSuffix(type, 0);
        for (int i = 0; i < sides; i++) text += " " + FormatColour(r.ReadRGBA(withAlpha), withAlpha);
    }
    return text;
}

// A morph holds both widths and then both colours, unlike gradient stops, which alternate byte and
// colour by side.
std::string ReadLineStyle(TagReader& r, bool withAlpha, bool morph) {
    std::string text = "linestyle " + std::to_string(r.ReadU16());
    if (morph) text += " " + std::to_string(r.ReadU16());
    text += " " + FormatColour(r.ReadRGBA(withAlpha), withAlpha);
    if (morph) text += " " + FormatColour(r.ReadRGBA(withAlpha), withAlpha);
    return text;
}

struct Counts {
    uint32_t fills = 0;
    uint32_t lines = 0;
};

// Both style arrays; false on a read past the record.
bool ReadStyleArrays(TagReader& r, bool withAlpha, bool morph, Counts& counts,
                     std::vector<std::string>& lines) {
    counts.fills = ReadStyleCount(r);
    for (uint32_t i = 0; i < counts.fills && !r.overrun; i++)
        lines.push_back(ReadFillStyle(r, withAlpha, morph));
    counts.lines = ReadStyleCount(r);
    for (uint32_t i = 0; i < counts.lines && !r.overrun; i++)
        lines.push_back(ReadLineStyle(r, withAlpha, morph));
    return !r.overrun;
}

struct Widths {
    uint32_t fill = 0;
    uint32_t line = 0;
};

// The index widths at a byte boundary; a `bits` line when they are not the
// ones the counts give.
Widths ReadWidths(TagReader& r, const Counts& counts, std::vector<std::string>& lines) {
    r.AlignBits();
    Widths widths;
    widths.fill = r.ReadBits(4);
    widths.line = r.ReadBits(4);
    if (widths.fill != UnsignedBitsFor(counts.fills) || widths.line != UnsignedBitsFor(counts.lines))
        lines.push_back("bits " + std::to_string(widths.fill) + " " + std::to_string(widths.line));
    return widths;
}

// The 4-bit width field is stored less 2, so edges use 2 to 17 bits. In a straight edge the next
// bit announces both deltas; if it is 0, one more bit picks vertical (1) or horizontal (0), and
// the absent delta prints as 0.
std::string ReadEdge(TagReader& r) {
    bool straight = r.ReadBits(1);
    uint32_t bits = r.ReadBits(4) + 2;
    if (!straight) {
        std::string text = "curve";
        for (int i = 0; i < 4; i++) text += " " + std::to_string(r.ReadSignedBits(bits));
        return text;
    }
    int32_t dx = 0;
    int32_t dy = 0;
    if (r.ReadBits(1)) {
        dx = r.ReadSignedBits(bits);
        dy = r.ReadSignedBits(bits);
    } else if (r.ReadBits(1)) {
        dy = r.ReadSignedBits(bits);
    } else {
        dx = r.ReadSignedBits(bits);
    }
    return "line " + std::to_string(dx) + " " + std::to_string(dy);
}

// Shape records up to the end record. `withStyles` allows new style arrays.
bool ReadRecords(TagReader& r, bool withAlpha, bool withStyles, Counts counts, Widths widths,
                 std::vector<std::string>& lines) {
    while (!r.overrun) {
        if (r.ReadBits(1)) {
            lines.push_back(ReadEdge(r));
            continue;
        }
        uint32_t flags = r.ReadBits(5);
        // Six zero bits end the list, but they do not count when reading them ran past the record.
        if (flags == 0) return !r.overrun;
        std::string text;
        if (flags & 0x01) {
            uint32_t bits = r.ReadBits(5);
            int32_t x = r.ReadSignedBits(bits);
            int32_t y = r.ReadSignedBits(bits);
            text += " move " + std::to_string(x) + " " + std::to_string(y);
        }
        if (flags & 0x02) text += " fill0 " + std::to_string(r.ReadBits(widths.fill));
        if (flags & 0x04) text += " fill1 " + std::to_string(r.ReadBits(widths.fill));
        if (flags & 0x08) text += " stroke " + std::to_string(r.ReadBits(widths.line));
        if (flags & NEW_STYLES) text += " newstyles";
        // Nonzero flags set at least one of the five bits and each adds a word, so there is a
        // leading space to cut. The line goes out before new arrays are read, which puts their
        // style lines after "newstyles".
        lines.push_back(text.substr(1));
        if (flags & NEW_STYLES) {
            if (!withStyles) return false;
            if (!ReadStyleArrays(r, withAlpha, false, counts, lines)) return false;
            widths = ReadWidths(r, counts, lines);
        }
    }
    return false;
}

}  // namespace

bool PrintShapeBody(TagReader& reader, bool withAlpha, std::vector<std::string>& lines) {
    Counts counts;
    if (!ReadStyleArrays(reader, withAlpha, false, counts, lines)) return false;
    Widths widths = ReadWidths(reader, counts, lines);
    return ReadRecords(reader, withAlpha, true, counts, widths, lines);
}

bool PrintMorphBody(TagReader& reader, std::vector<std::string>& lines) {
    uint32_t offset = reader.ReadU32();
    // The offset counts from the byte after its own field. The 64-bit sum keeps a large offset
    // from overflowing before it is compared with recordEnd.
    int64_t endShape = int64_t(reader.position) + offset;
    Counts counts;
    if (!ReadStyleArrays(reader, true, true, counts, lines)) return false;
    for (int part = 0; part < 2; part++) {
        if (part == 1) {
            if (endShape > reader.recordEnd) return false;
            reader.position = int32_t(endShape);
        }
        // Collected apart so that a `bits` line also lands, indented, inside the braces.
        std::vector<std::string> inner;
        Widths widths = ReadWidths(reader, counts, inner);
        if (!ReadRecords(reader, true, false, counts, widths, inner)) return false;
        lines.push_back(part == 0 ? "from {" : "to {");
        for (const std::string& line : inner) lines.push_back("  " + line);
        lines.push_back("}");
    }
    return true;
}

}  // namespace qvz
