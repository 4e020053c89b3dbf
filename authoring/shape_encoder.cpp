// Shape and morph-shape encoding. A shape block is read as a small state
// machine: style lines collect into the arrays in force until the first path
// line flushes them (with the index widths); a `newstyles` change starts a
// new collection. Edges and moves are written with minimal field widths.
#include "authoring/shape_encoder.h"

#include <algorithm>

#include "authoring/source_values.h"

namespace qvz {

namespace {

constexpr uint32_t FILL_GRADIENT_BIT = 0x10;
constexpr uint32_t FILL_BITMAP_BIT = 0x40;
constexpr uint32_t TYPE_SOLID = 0x00;
constexpr uint32_t TYPE_LINEAR = 0x10;
constexpr uint32_t TYPE_RADIAL = 0x12;
constexpr uint32_t TYPE_BITMAP = 0x40;
constexpr uint32_t MAX_EDGE_BITS = 17;  // 4-bit field holding bits - 2
constexpr uint32_t MAX_STYLE_COUNT = 0xFFFF;
// Edge deltas run from -65536 to 65535, the range of a 17-bit signed field.
constexpr int64_t EDGE_LIMIT = int64_t(1) << (MAX_EDGE_BITS - 1);

bool IsBlockEnd(const SourceLine& line) {
    return line.tokens.size() == 1 && line.tokens[0].kind == TokenKind::CLOSE;
}

// The byte 255 is an escape for a 16-bit count: 254 is written as FE, 255 as FF FF 00 and 300 as
// FF 2C 01.
void WriteStyleCount(BitWriter& out, uint32_t count) {
    if (count < 255) {
        out.WriteU8(count);
    } else {
        out.WriteU8(255);
        out.WriteU16(count);
    }
}

// Reads "KIND [type 0xNN]" and checks that the type byte has the kind's bits.
uint32_t ReadFillType(TokenCursor& cursor, std::string& kind) {
    kind = cursor.Word("a fill kind (solid, linear, radial, bitmap)");
    uint32_t type = TYPE_SOLID;
    if (kind == "linear") type = TYPE_LINEAR;
    else if (kind == "radial") type = TYPE_RADIAL;
    else if (kind == "bitmap") type = TYPE_BITMAP;
    else if (kind != "solid" && !cursor.Failed())
        cursor.Fail("unknown fill kind '" + kind + "'");
    if (cursor.Accept("type")) {
        type = uint32_t(cursor.Integer("fill type", 0, 255));
        // The gradient bit is tested first, so a type with both bits set counts as a gradient.
        // Linear and radial ask only for that bit, and bitmap accepts variants such as 0x41.
        bool gradient = type & FILL_GRADIENT_BIT;
        bool bitmap = !gradient && (type & FILL_BITMAP_BIT);
        bool matches = kind == "solid" ? !gradient && !bitmap
                       : kind == "bitmap" ? bitmap
                                          : gradient;
        if (!matches) cursor.Fail("fill type does not match the fill kind '" + kind + "'");
    }
    return type;
}

// The count precedes the entries in the output but is known only at the end of the line, so the
// entries are gathered in a writer of their own. In a morph an entry is a start pair and an end
// pair, counted once.
void ReadStops(TokenCursor& cursor, BitWriter& out, bool withAlpha, bool morph) {
    if (!cursor.Accept("stops")) {
        cursor.Fail("expected 'stops' and the gradient entries");
        return;
    }
    std::vector<uint8_t> entries;
    BitWriter stops;
    uint32_t count = 0;
    // A failed read may leave tokens behind, so the loop must also stop on failure.
    while (!cursor.AtEnd() && !cursor.Failed()) {
        for (int side = 0; side < (morph ? 2 : 1); side++) {
            stops.WriteU8(uint32_t(cursor.Integer("gradient ratio", 0, 255)));
            stops.WriteRGBA(cursor.Colour(withAlpha), withAlpha);
        }
        count++;
    }
    if (count > 255) cursor.Fail("a gradient has at most 255 entries");
    out.WriteU8(count);
    out.WriteBytes(stops.Bytes());
}

// After the type byte a solid fill has its colour, a bitmap its id and matrix, and a gradient its
// matrix and stops. A morph doubles colours and matrices, start before end, but has a single
// bitmap id.
void ReadFillStyle(TokenCursor& cursor, BitWriter& out, bool withAlpha, bool morph) {
    std::string kind;
    uint32_t type = ReadFillType(cursor, kind);
    out.WriteU8(type);
    int matrices = morph ? 2 : 1;
    if (kind == "solid") {
        for (int side = 0; side < matrices; side++) out.WriteRGBA(cursor.Colour(withAlpha), withAlpha);
        return;
    }
    if (kind == "bitmap") out.WriteU16(uint32_t(cursor.Integer("bitmap id", 0, 0xFFFF)));
    for (int side = 0; side < matrices; side++) {
        if (!cursor.Accept("matrix")) {
            cursor.Fail("expected 'matrix'");
            return;
        }
        out.WriteMatrix(cursor.ReadMatrixTerms());
    }
    if (kind != "bitmap") ReadStops(cursor, out, withAlpha, morph);
}

// A morph line is written as both widths and then both colours, and the source gives them in that
// same order.
void ReadLineStyle(TokenCursor& cursor, BitWriter& out, bool withAlpha, bool morph) {
    out.WriteU16(uint32_t(cursor.Integer("line width", 0, 0xFFFF)));
    if (morph) out.WriteU16(uint32_t(cursor.Integer("end line width", 0, 0xFFFF)));
    out.WriteRGBA(cursor.Colour(withAlpha), withAlpha);
    if (morph) out.WriteRGBA(cursor.Colour(withAlpha), withAlpha);
}

// The style arrays being collected and the index widths they give.
struct StyleArrays {
    BitWriter fills;
    BitWriter lines;
    uint32_t fillCount = 0;
    uint32_t lineCount = 0;

    void Clear() { *this = StyleArrays(); }
    // Style definition lines; false when the line is not one.
    bool Read(TokenCursor& cursor, const std::string& keyword, bool withAlpha, bool morph) {
        // A keyword that is not a style returns false with no further token consumed, so the
        // caller can still read the line as a path.
        if (keyword == "fillstyle") {
            ReadFillStyle(cursor, fills, withAlpha, morph);
            fillCount++;
        } else if (keyword == "linestyle") {
            ReadLineStyle(cursor, lines, withAlpha, morph);
            lineCount++;
        } else {
            return false;
        }
        if (fillCount > MAX_STYLE_COUNT || lineCount > MAX_STYLE_COUNT)
            cursor.Fail("too many styles in one array");
        return true;
    }
    // The first byte written here also pads whatever path bits came before, so arrays that follow
    // a `newstyles` change start on a byte boundary.
    void Write(BitWriter& out) {
        WriteStyleCount(out, fillCount);
        out.WriteBytes(fills.Bytes());
        WriteStyleCount(out, lineCount);
        out.WriteBytes(lines.Bytes());
    }
};

// Index widths: from the counts, or given by a `bits` line.
struct IndexWidths {
    uint32_t fill = 0;
    uint32_t line = 0;
};

void WriteWidths(BitWriter& out, const IndexWidths& widths) {
    out.WriteBits(widths.fill, 4);
    out.WriteBits(widths.line, 4);
}

IndexWidths ReadBitsLine(TokenCursor& cursor) {
    IndexWidths widths;
    widths.fill = uint32_t(cursor.Integer("fill index width", 0, 15));
    widths.line = uint32_t(cursor.Integer("line index width", 0, 15));
    return widths;
}

// The count itself is passed, not count - 1, which leaves room for an index equal to the count.
IndexWidths WidthsFor(const StyleArrays& styles) {
    return {UnsignedBitsFor(styles.fillCount), UnsignedBitsFor(styles.lineCount)};
}

void WriteEdge(BitWriter& out, bool straight, const int64_t* terms, uint32_t count,
               TokenCursor& cursor) {
    // The width is stored as bits - 2, so 2 is the least that can be written, even for zero
    // deltas.
    uint32_t bits = 2;
    for (uint32_t i = 0; i < count; i++) {
        // Checked in 64 bits, before the narrowing casts and before anything is written for this
        // edge.
        if (terms[i] < -EDGE_LIMIT || terms[i] >= EDGE_LIMIT) {
            cursor.Fail("edge delta is too large for one record; split the edge");
            return;
        }
        bits = std::max(bits, SignedBitsFor({int32_t(terms[i])}));
    }
    out.WriteBits(1, 1);
    out.WriteBits(straight, 1);
    out.WriteBits(bits - 2, 4);
    if (straight) {
        int64_t dx = terms[0];
        int64_t dy = terms[1];
        // Only a diagonal line stores both deltas. A horizontal or vertical one stores a direction
        // bit and one delta, and a line of zero length is written as horizontal.
        bool general = dx != 0 && dy != 0;
        out.WriteBits(general, 1);
        if (general) {
            out.WriteSignedBits(int32_t(dx), bits);
            out.WriteSignedBits(int32_t(dy), bits);
        } else {
            bool vertical = dx == 0 && dy != 0;
            out.WriteBits(vertical, 1);
            out.WriteSignedBits(int32_t(vertical ? dy : dx), bits);
        }
        return;
    }
    for (uint32_t i = 0; i < count; i++) out.WriteSignedBits(int32_t(terms[i]), bits);
}

// Reads a style-change line: any of move, fill0, fill1, stroke, newstyles.
// Returns whether it asked for new styles.
bool WriteStyleChange(BitWriter& out, TokenCursor& cursor, std::string key,
                      const IndexWidths& widths) {
    // Positions from -2^30 to 2^30 - 1 fit in 31 signed bits, the most that the 5-bit width field
    // can announce.
    constexpr int64_t PACKED = int64_t(1) << 30;
    bool move = false, hasFill0 = false, hasFill1 = false, hasLine = false, newStyles = false;
    int64_t x = 0, y = 0, fill0 = 0, fill1 = 0, line = 0;
    // The limit follows from the width in force: 2 bits allow indexes 0 to 3, and a width of 0
    // allows only index 0.
    int64_t maxFill = (int64_t(1) << widths.fill) - 1;
    int64_t maxLine = (int64_t(1) << widths.line) - 1;
    for (bool first = true; first || (!cursor.AtEnd() && !cursor.Failed()); first = false) {
        if (!first) key = cursor.Word("move, fill0, fill1, stroke or newstyles");
        bool* seen = nullptr;
        if (key == "move") {
            seen = &move;
            x = cursor.Integer("x", -PACKED, PACKED - 1);
            y = cursor.Integer("y", -PACKED, PACKED - 1);
        } else if (key == "fill0") {
            seen = &hasFill0;
            fill0 = cursor.Integer("fill0 index", 0, maxFill);
        } else if (key == "fill1") {
            seen = &hasFill1;
            fill1 = cursor.Integer("fill1 index", 0, maxFill);
        } else if (key == "stroke") {
            seen = &hasLine;
            line = cursor.Integer("line style index", 0, maxLine);
        } else if (key == "newstyles") {
            seen = &newStyles;
        } else {
            cursor.Fail("unknown path item '" + key + "'");
            return false;
        }
        if (*seen) cursor.Fail("'" + key + "' given twice");
        *seen = true;
    }
    // Each keyword sets a flag, so the flags are never all zero here; an all-zero record is the
    // end marker. A move with fill1 gives 1 | 4 = 5.
    uint32_t flags = uint32_t(move) | uint32_t(hasFill0) << 1 | uint32_t(hasFill1) << 2 |
                     uint32_t(hasLine) << 3 | uint32_t(newStyles) << 4;
    out.WriteBits(0, 1);
    out.WriteBits(flags, 5);
    if (move) {
        uint32_t bits = SignedBitsFor({int32_t(x), int32_t(y)});
        out.WriteBits(bits, 5);
        out.WriteSignedBits(int32_t(x), bits);
        out.WriteSignedBits(int32_t(y), bits);
    }
    // These indexes use the old widths even when the line also asks for new styles, because the
    // new arrays and widths come after this record.
    if (hasFill0) out.WriteBits(uint32_t(fill0), widths.fill);
    if (hasFill1) out.WriteBits(uint32_t(fill1), widths.fill);
    if (hasLine) out.WriteBits(uint32_t(line), widths.line);
    return newStyles;
}

bool IsPathKeyword(const std::string& word) {
    return word == "move" || word == "fill0" || word == "fill1" || word == "stroke" ||
           word == "newstyles";
}

// One path line (edge or style change). Returns whether it opened new styles.
bool WritePathLine(BitWriter& out, TokenCursor& cursor, const std::string& keyword,
                   const IndexWidths& widths) {
    // Wider than an edge can hold, so that a delta somewhat too large reaches WriteEdge and gets
    // its advice to split the edge.
    constexpr int64_t WIDE = int64_t(1) << 32;
    if (keyword == "line" || keyword == "curve") {
        bool straight = keyword == "line";
        int64_t terms[4] = {};
        uint32_t count = straight ? 2 : 4;
        for (uint32_t i = 0; i < count; i++) terms[i] = cursor.Integer("delta", -WIDE, WIDE);
        if (!cursor.Failed()) WriteEdge(out, straight, terms, count, cursor);
        return false;
    }
    if (IsPathKeyword(keyword)) return WriteStyleChange(out, cursor, keyword, widths);
    cursor.Fail("unknown shape line '" + keyword + "'");
    return false;
}

// Reads "}"-terminated path lines into `out`; the index widths are written
// first. With `styles`, style lines may open the block and follow a
// `newstyles` change (shape forms); otherwise (morph) only paths are taken.
void CompilePaths(const std::vector<SourceLine>& lines, size_t& index, bool withAlpha,
                  StyleArrays* styles, IndexWidths widths, BitWriter& out, SourceError& error) {
    // True while style lines are still welcome. It starts true for shapes, goes false at the first
    // path line and true again after `newstyles`; for morph paths it stays false, which turns
    // flush into a no-op.
    bool collecting = styles != nullptr;
    bool widthsGiven = false;
    auto flush = [&]() {
        if (!collecting) return;
        styles->Write(out);
        // A `bits` line overrides the computed widths for one collection only; the flag is reset
        // below, so the next arrays compute theirs again.
        if (!widthsGiven) widths = WidthsFor(*styles);
        collecting = false;
        widthsGiven = false;
        WriteWidths(out, widths);
    };
    // For shapes flush writes the widths, so they count as handled from the start. Morph paths
    // have no arrays and write them before their first path line.
    bool widthsWritten = styles != nullptr;
    while (!error.Set()) {
        if (index >= lines.size()) {
            error.line = lines.empty() ? 0 : lines.back().number;
            error.message = "missing '}' at the end of the shape";
            return;
        }
        const SourceLine& line = lines[index++];
        if (IsBlockEnd(line)) break;
        TokenCursor cursor(line, error);
        std::string keyword = cursor.Word("a shape line");
        if (keyword == "bits") {
            // Once the widths are in the output, later indexes must keep to them. A `bits` line is
            // accepted again after `newstyles`, because a new set of widths is then due.
            if (!collecting && widthsWritten) {
                cursor.Fail("'bits' must come before the first path line");
                return;
            }
            widths = ReadBitsLine(cursor);
            widthsGiven = true;
        } else if (collecting && styles->Read(cursor, keyword, withAlpha, false)) {
        } else {
            // The arrays and widths must come before the first path bit, and the line below limits
            // its indexes by the widths set here.
            flush();
            if (!widthsWritten) {
                WriteWidths(out, widths);
                widthsWritten = true;
            }
            if (WritePathLine(out, cursor, keyword, widths) && !cursor.Failed()) {
                if (!styles) {
                    cursor.Fail("a morph shape cannot change its styles");
                    return;
                }
                // New styles replace the old ones, so later indexes refer only to the arrays
                // collected from here on.
                styles->Clear();
                collecting = true;
            }
        }
        cursor.ExpectEnd();
    }
    if (error.Set()) return;
    // Covers a block with no path lines and one that ends right after `newstyles`: the arrays,
    // even if empty, and their widths are still written.
    flush();
    if (!widthsWritten) WriteWidths(out, widths);
    out.WriteBits(0, 6);  // the end record
    // CompileMorphBlock measures and copies the result through Size() and Bytes(), which leave out
    // unflushed bits.
    out.FlushBits();
}

}  // namespace

// The default widths passed here are replaced when the first arrays are flushed, either by a
// `bits` line or by the style counts.
void CompileShapeBlock(const std::vector<SourceLine>& lines, size_t& index, bool withAlpha,
                       BitWriter& out, SourceError& error) {
    StyleArrays styles;
    CompilePaths(lines, index, withAlpha, &styles, IndexWidths(), out, error);
}

// Collects the styles, then compiles the two path blocks into separate writers, since the length
// written in front of everything depends on the first. `out` receives nothing unless the whole
// block succeeds.
void CompileMorphBlock(const std::vector<SourceLine>& lines, size_t& index, BitWriter& out,
                       SourceError& error) {
    StyleArrays styles;
    BitWriter from;
    BitWriter to;
    bool haveFrom = false;
    bool haveTo = false;
    while (!error.Set()) {
        if (index >= lines.size()) {
            error.line = lines.empty() ? 0 : lines.back().number;
            error.message = "missing '}' at the end of the morph shape";
            return;
        }
        const SourceLine& line = lines[index++];
        if (IsBlockEnd(line)) break;
        TokenCursor cursor(line, error);
        std::string keyword = cursor.Word("a morph shape line");
        if (keyword == "from" || keyword == "to") {
            bool& seen = keyword == "from" ? haveFrom : haveTo;
            // A `to` block that comes first is caught later, either here when `from` follows or by
            // the check after the loop.
            if (seen || (keyword == "from" && haveTo)) {
                cursor.Fail("a morph shape has one 'from' block, then one 'to' block");
                return;
            }
            seen = true;
            cursor.ExpectOpen();
            cursor.ExpectEnd();
            if (error.Set()) return;
            // Both blocks get widths from the same counts, so their indexes refer to the same
            // arrays.
            CompilePaths(lines, index, true, nullptr, WidthsFor(styles),
                         keyword == "from" ? from : to, error);
            continue;
        }
        // The style list closes with the `from` block, because that block's index widths were
        // already taken from its counts.
        if (haveFrom || !styles.Read(cursor, keyword, true, true)) {
            cursor.Fail(haveFrom ? "expected 'to {'" : "expected a style line or 'from {'");
            return;
        }
        cursor.ExpectEnd();
    }
    if (error.Set()) return;
    if (!haveFrom || !haveTo) {
        // `index` has just passed the closing brace, so the error points at that line.
        error.line = lines[index - 1].number;
        error.message = "a morph shape needs a 'from' and a 'to' block";
        return;
    }
    BitWriter arrays;
    styles.Write(arrays);
    // The offset counts from the end of this field to the start of the `to` paths: 20 bytes of
    // arrays and 30 of `from` give 50.
    out.WriteU32(uint32_t(arrays.Size() + from.Size()));
    out.WriteBytes(arrays.Bytes());
    out.WriteBytes(from.Bytes());
    out.WriteBytes(to.Bytes());
}

}  // namespace qvz
