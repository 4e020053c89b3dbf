// FreeType outline decomposition into straight and quadratic shape edges;
// cubic pieces are split in two and each half drawn as one quadratic.
// Points are rounded to whole glyph units before deltas are taken, so the
// pen never drifts from the outline.
#include "platform/font_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

#include "platform/font_codepage.h"

namespace qvz {

namespace {

// Turns font glyphs into bit-packed shape records on a 1024-unit em. For each distinct code,
// ExportFontOutlines finds the glyph, and FreeType walks its outline, calling the move, line and
// curve callbacks with an OutlineWriter as user data. The writer scales each point, encodes it
// relative to its pen and moves the pen, so the callbacks must run in outline order. An oversized
// edge is only flagged while writing continues, and the export then reports failure.
constexpr int32_t UNITS_PER_EM = 1024;

// Packs fields most significant bit first, with no alignment between them: writing 1 and then 0 in
// four bits each gives the byte 0x10. Only the low n bits of a value are kept, which is how
// negative numbers are stored in two's complement. Finish pads the last byte with zero bits and
// gives the buffer away, so it comes last.
class RecordBits {
public:
    void Write(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) {
            pending_ = uint8_t(pending_ << 1 | ((value >> i) & 1));
            if (++count_ == 8) Flush();
        }
    }
    std::vector<uint8_t> Finish() {
        if (count_) {
            pending_ = uint8_t(pending_ << (8 - count_));
            Flush();
        }
        return std::move(bytes_);
    }

private:
    void Flush() {
        bytes_.push_back(pending_);
        pending_ = 0;
        count_ = 0;
    }
    std::vector<uint8_t> bytes_;
    uint8_t pending_ = 0;
    uint32_t count_ = 0;
};

// Bits for a signed field holding every value (at least 2).
uint32_t BitsFor(std::initializer_list<int32_t> values) {
    uint32_t bits = 2;
    for (int32_t v : values) {
        // A negative v is measured as -(v + 1), because two's complement reaches one further below
        // zero: -256 and 255 both need 9 bits, 256 needs 10. This form also cannot overflow for
        // the smallest integer.
        uint32_t magnitude = uint32_t(v < 0 ? -(v + 1) : v);
        uint32_t n = 1;
        while (magnitude >> (n - 1)) ++n;
        bits = std::max(bits, n);
    }
    return bits;
}

struct OutlineWriter {
    RecordBits bits;
    FT_Long unitsPerEm = 1;
    int32_t penX = 0, penY = 0;
    bool first = true;
    bool tooLarge = false;

    // The product is taken in 64 bits before dividing, and the division truncates towards zero.
    // With 2048 units per em, x = 1001 becomes 500 and y = 1001 becomes -500, since font outlines
    // have y upward.
    int32_t X(FT_Pos x) const { return int32_t((int64_t(x) * UNITS_PER_EM) / unitsPerEm); }
    int32_t Y(FT_Pos y) const { return int32_t(-(int64_t(y) * UNITS_PER_EM) / unitsPerEm); }

    // A move stores the absolute position, unlike the edges, which store deltas from the pen. The
    // one-bit fill value of the first move depends on the fill index width of 1 that GlyphRecords
    // writes ahead of it.
    void Move(int32_t x, int32_t y) {
        uint32_t n = BitsFor({x, y});
        bits.Write(0, 1);
        bits.Write(first ? 0x05 : 0x01, 5);  // move; the first also sets fill 1
        bits.Write(n, 5);
        bits.Write(uint32_t(x), n);
        bits.Write(uint32_t(y), n);
        if (first) bits.Write(1, 1);
        first = false;
        penX = x;
        penY = y;
    }
    void Line(int32_t x, int32_t y) {
        int32_t dx = x - penX, dy = y - penY;
        // Distinct font points can land on the same glyph unit; such an edge is dropped, and the
        // pen is already in place.
        if (dx == 0 && dy == 0) return;
        uint32_t n = BitsFor({dx, dy});
        // The width is stored as n - 2 in four bits, so 17 is the largest that fits.
        if (n > 17) tooLarge = true;
        bits.Write(1, 1);
        bits.Write(1, 1);
        bits.Write(n - 2, 4);
        bits.Write(1, 1);
        bits.Write(uint32_t(dx), n);
        bits.Write(uint32_t(dy), n);
        penX = x;
        penY = y;
    }
    // The control point is stored relative to the pen and the end point relative to the control
    // point. From pen (0, 0), control (10, 20) and end (30, 20) give the deltas 10, 20, 20, 0 and
    // a width of 6 bits.
    void Curve(int32_t cx, int32_t cy, int32_t x, int32_t y) {
        int32_t cdx = cx - penX, cdy = cy - penY, adx = x - cx, ady = y - cy;
        uint32_t n = BitsFor({cdx, cdy, adx, ady});
        if (n > 17) tooLarge = true;
        bits.Write(1, 1);
        bits.Write(0, 1);
        bits.Write(n - 2, 4);
        bits.Write(uint32_t(cdx), n);
        bits.Write(uint32_t(cdy), n);
        bits.Write(uint32_t(adx), n);
        bits.Write(uint32_t(ady), n);
        penX = x;
        penY = y;
    }
};

OutlineWriter& Of(void* user) { return *static_cast<OutlineWriter*>(user); }

int MoveTo(const FT_Vector* to, void* user) {
    OutlineWriter& w = Of(user);
    w.Move(w.X(to->x), w.Y(to->y));
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    OutlineWriter& w = Of(user);
    w.Line(w.X(to->x), w.Y(to->y));
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineWriter& w = Of(user);
    w.Curve(w.X(control->x), w.Y(control->y), w.X(to->x), w.Y(to->y));
    return 0;
}
// Each half of the cubic becomes the quadratic through its end points whose
// control point is where the half's end tangents meet, approximated by
// (3 (c1 + c2) - (p0 + p3)) / 4 of the half.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineWriter& w = Of(user);
    // The start point is the pen, read here because the first Curve below moves it.
    double p0x = w.penX, p0y = w.penY;
    double ax = w.X(c1->x), ay = w.Y(c1->y), bx = w.X(c2->x), by = w.Y(c2->y);
    double p3x = w.X(to->x), p3y = w.Y(to->y);
    // Repeated midpoints split the cubic at its middle. For x values 0, 40, 80, 120 the halves
    // meet at 60, and the two control points come out at 30 and 90.
    double m01x = (p0x + ax) / 2, m01y = (p0y + ay) / 2, m12x = (ax + bx) / 2, m12y = (ay + by) / 2;
    double m23x = (bx + p3x) / 2, m23y = (by + p3y) / 2;
    double l2x = (m01x + m12x) / 2, l2y = (m01y + m12y) / 2, r1x = (m12x + m23x) / 2, r1y = (m12y + m23y) / 2;
    double midX = (l2x + r1x) / 2, midY = (l2y + r1y) / 2;
    auto control = [](double s, double c1v, double c2v, double e) { return (3 * (c1v + c2v) - (s + e)) / 4; };
    w.Curve(int32_t(control(p0x, m01x, l2x, midX)), int32_t(control(p0y, m01y, l2y, midY)),
            int32_t(midX), int32_t(midY));
    w.Curve(int32_t(control(midX, r1x, m23x, p3x)), int32_t(control(midY, r1y, m23y, p3y)),
            int32_t(p3x), int32_t(p3y));
    return 0;
}

// The Unicode character of one code-page code, or 0.
char32_t UnicodeOf(uint16_t code, bool shiftJis) {
    // A double-byte code goes high byte first, so 0x82A0 is decoded as 0x82, 0xA0. Under a
    // single-byte code page such a code yields two characters, and the result is 0.
    uint8_t bytes[2];
    int32_t length = 0;
    if (code >= 256) bytes[length++] = uint8_t(code >> 8);
    bytes[length++] = uint8_t(code);
    char32_t out[2] = {};
    return DecodeCodePage(bytes, length, shiftJis, out, 2) == 1 ? out[0] : 0;
}

std::vector<uint8_t> GlyphRecords(FT_Face face, uint32_t index, bool* ok) {
    OutlineWriter writer;
    writer.unitsPerEm = face->units_per_EM ? face->units_per_EM : 1;
    writer.bits.Write(1, 4);  // fill index bits
    writer.bits.Write(0, 4);  // line index bits
    // Unscaled loading keeps the points in font units, which X and Y expect. A glyph that fails to
    // load or is not an outline leaves just the header and the end record.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &writer);
    }
    *ok = !writer.tooLarge;
    writer.bits.Write(0, 6);  // end of records
    return writer.bits.Finish();
}

}  // namespace

bool ExportFontOutlines(const char* fontPath, const uint16_t* codes, int32_t count, bool shiftJis,
                        OutlineFontData* out) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, fontPath, 0, &face) == 0 && FT_IS_SCALABLE(face);
    if (ok) {
        int64_t upem = face->units_per_EM ? face->units_per_EM : 1;
        out->ascent = uint16_t(int64_t(face->ascender) * UNITS_PER_EM / upem);
        // FreeType gives the descender as negative below the baseline, so it is negated: -512 in a
        // 2048-unit em becomes 256.
        out->descent = uint16_t(-int64_t(face->descender) * UNITS_PER_EM / upem);
        std::vector<uint16_t> sorted(codes, codes + std::max(count, 0));
        // Sorting comes first because unique removes only neighbouring duplicates: 66, 65, 66
        // becomes 65, 66.
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        out->glyphs.clear();
        for (uint16_t code : sorted) {
            OutlineGlyph glyph;
            glyph.code = code;
            uint32_t index = FT_Get_Char_Index(face, UnicodeOf(code, shiftJis));
            bool fits = true;
            glyph.records = GlyphRecords(face, index, &fits);
            // One oversized glyph makes the whole export return false, though the remaining glyphs
            // are still written to the output.
            ok = ok && fits;
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
                glyph.advance = uint16_t(int64_t(face->glyph->metrics.horiAdvance) * UNITS_PER_EM / upem);
            }
            out->glyphs.push_back(std::move(glyph));
        }
    }
    // The face goes before the library, which would otherwise destroy it first and leave this
    // pointer dangling.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace qvz
