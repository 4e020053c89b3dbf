// Writes shape definition bodies (styles and shape records) for parser tests.
#pragma once

#include <vector>

#include "authoring/bit_writer.h"
#include "render/shape_parser.h"

namespace qvz::test {

// Builds the bytes of a shape definition in memory so that tests can hand a parser the records
// they choose. Style counts and bodies come first, then the index widths, then change and edge
// records, then End. Each write appends to one BitWriter, so call order is data order, and the
// index widths are kept because later change records depend on them.
struct GradientEntry {
    uint32_t ratio;
    RGBA color;
};

class ShapeWriter {
public:
    explicit ShapeWriter(bool alpha = false) : alpha_(alpha) {}

    // Byte 255 marks the long form, so 255 itself needs it too: 254 takes one byte, while 300
    // becomes 255 followed by 300 in 16 bits.
    void Count(uint32_t n) {
        if (n >= 255) {
            w_.WriteU8(255);
            w_.WriteU16(n);
        } else {
            w_.WriteU8(n);
        }
    }
    void Solid(RGBA c) {
        w_.WriteU8(0);
        w_.WriteRGBA(c, alpha_);
    }
    void Gradient(uint32_t type, const Matrix& m, const std::vector<GradientEntry>& entries) {
        w_.WriteU8(type);
        w_.WriteMatrix(m);
        // A plain byte without Count's long form, so pass at most 255 entries.
        w_.WriteU8(uint32_t(entries.size()));
        for (const GradientEntry& e : entries) {
            w_.WriteU8(e.ratio);
            w_.WriteRGBA(e.color, alpha_);
        }
    }
    void Line(uint32_t width, RGBA c) {
        w_.WriteU16(width);
        w_.WriteRGBA(c, alpha_);
    }
    // Morph styles: both ends.
    void MorphSolid(RGBA c0, RGBA c1) {
        w_.WriteU8(0);
        w_.WriteRGBA(c0, true);
        w_.WriteRGBA(c1, true);
    }
    void MorphBitmap(uint32_t type, uint32_t id, const Matrix& m0, const Matrix& m1) {
        w_.WriteU8(type);
        w_.WriteU16(id);
        w_.WriteMatrix(m0);
        w_.WriteMatrix(m1);
    }
    // Each width goes out in 4 bits, so 15 is the largest. Call this before a Change that selects
    // styles; the widths stay in use until the next call.
    void IndexBits(uint32_t fill, uint32_t line) {
        fillBits_ = fill;
        lineBits_ = line;
        w_.WriteBits(fill, 4);
        w_.WriteBits(line, 4);
    }
    // A style change record; negative values leave that field out.
    void Change(int32_t moveX, int32_t moveY, bool move, int32_t fill0, int32_t fill1, int32_t line,
                bool newStyles = false) {
        // Index 0 counts as present, so a move with only fill1 set gives 1 | 4 = 5. With no flag
        // set the record is six zero bits, the same as End writes.
        uint32_t flags = (move ? 1u : 0u) | (fill0 >= 0 ? 2u : 0u) | (fill1 >= 0 ? 4u : 0u) |
                         (line >= 0 ? 8u : 0u) | (newStyles ? 16u : 0u);
        w_.WriteBits(0, 1);
        w_.WriteBits(flags, 5);
        if (move) {
            uint32_t n = 20;
            w_.WriteBits(n, 5);
            w_.WriteSignedBits(moveX, n);
            w_.WriteSignedBits(moveY, n);
        }
        if (fill0 >= 0) w_.WriteBits(uint32_t(fill0), fillBits_);
        if (fill1 >= 0) w_.WriteBits(uint32_t(fill1), fillBits_);
        if (line >= 0) w_.WriteBits(uint32_t(line), lineBits_);
        if (newStyles) w_.FlushBits();
    }
    void LineTo(int32_t dx, int32_t dy) {
        // The width is stored less 2 in 4 bits, so 17 goes out as 15, the most the field holds.
        // Deltas must lie within -65536 to 65535.
        const uint32_t n = 17;
        w_.WriteBits(1, 1);
        w_.WriteBits(1, 1);
        w_.WriteBits(n - 2, 4);
        if (dx != 0 && dy != 0) {
            w_.WriteBits(1, 1);
            w_.WriteSignedBits(dx, n);
            w_.WriteSignedBits(dy, n);
        } else {
            w_.WriteBits(0, 1);
            // 1 marks a vertical line, so dy follows; LineTo(0, 0) also takes this form.
            w_.WriteBits(dx == 0 ? 1 : 0, 1);
            w_.WriteSignedBits(dx == 0 ? dy : dx, n);
        }
    }
    void CurveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
        const uint32_t n = 17;
        w_.WriteBits(1, 1);
        w_.WriteBits(0, 1);
        w_.WriteBits(n - 2, 4);
        w_.WriteSignedBits(cdx, n);
        w_.WriteSignedBits(cdy, n);
        w_.WriteSignedBits(adx, n);
        w_.WriteSignedBits(ady, n);
    }
    // A closed axis-aligned rectangle from the current pen.
    void Rectangle(int32_t w, int32_t h) {
        LineTo(w, 0);
        LineTo(0, h);
        LineTo(-w, 0);
        LineTo(0, -h);
    }
    void End() {
        w_.WriteBits(0, 6);
        w_.FlushBits();
    }
    void U32(uint32_t v) { w_.WriteU32(v); }
    void Flush() { w_.FlushBits(); }

    const std::vector<uint8_t>& Bytes() const { return w_.Bytes(); }
    size_t Size() const { return w_.Size(); }

private:
    BitWriter w_;
    bool alpha_;
    uint32_t fillBits_ = 0;
    uint32_t lineBits_ = 0;
};

// A negative length means the whole vector; 0 or more is passed on as given, so a test can declare
// another size.
inline ShapeDefinition DefinitionOf(const std::vector<uint8_t>& bytes, int32_t code,
                                    int32_t length = -1) {
    return ShapeDefinition{bytes.data(), 0, length < 0 ? int32_t(bytes.size()) : length, code};
}

// Device matrix from twips to pixels times the anti-aliasing factor.
inline Matrix TwipsToDevice(int32_t aa) {
    Matrix m;
    // With aa of 4, 100 twips are 5 pixels and become 20 device units.
    m.a = m.d = (FIXED_ONE * aa) / 20;
    return m;
}

}  // namespace qvz::test
