// Shape definitions to render objects. Style numbers are base + i for the
// i-th fill and base + fillCount + i for the i-th line style, the base
// growing with every new style array, so ids never repeat in a definition.
#include "render/shape_parser.h"

#include <algorithm>

#include "geom/color.h"
#include "geom/fixed.h"
#include "geom/matrix.h"
#include "render/bitmap_image.h"
#include "render/curve_segment.h"
#include "render/fill_painter.h"
#include "render/rasterizer.h"

namespace qvz {

namespace {

// The type byte is tested bit by bit, gradient first: 0x12 reads a gradient, 0x41 a bitmap, and a
// type with neither bit, such as 0x00, a solid colour.
constexpr uint32_t STYLE_GRADIENT = 0x10;
constexpr uint32_t STYLE_BITMAP = 0x40;
constexpr RenderColor OPAQUE_RED{0, 0, 255, 255};

bool IsMorphCode(int32_t code) { return code == 46; }
bool HasAlphaCode(int32_t code) { return code == 32 || code == 46; }

// Scales the channels by (alpha + 1) / 256 and sets the transparent flag to match. With alpha 127,
// k is 128 and red 200 becomes 100; with alpha 0, k is 1 and channels up to 255 drop to 0. Alpha
// itself stays, so a second call on a translucent fill would darken it again.
void Premultiply(FillStyle& f) {
    RenderColor& c = f.color;
    if (c.alpha >= 255) {
        f.transparent = 0;
        return;
    }
    uint32_t k = c.alpha + 1u;
    c.red = uint16_t((k * c.red) >> 8);
    c.green = uint16_t((k * c.green) >> 8);
    c.blue = uint16_t((k * c.blue) >> 8);
    f.transparent = 1;
}

// A left shift that wraps, as the fixed-point matrix terms do.
uint32_t WrapShift(int32_t v, int shift) { return uint32_t(v) << shift; }

Point Lerp(Point a, Point b, Fixed t) { return Point{LerpInt32(a.x, b.x, t), LerpInt32(a.y, b.y, t)}; }

// True when a side lies beyond 32000 either way: xmax 32000 is still near, 32001 is far. Null or
// empty bounds count as near.
bool FarBounds(const Rect* r) {
    return r && !r->IsEmpty() &&
           (r->xmin < -32000 || r->xmax > 32000 || r->ymin < -32000 || r->ymax > 32000);
}

}  // namespace

ShapeParser::ShapeParser(RenderPools& renderPools, const ShapeDefinition& definition,
                         const Matrix& deviceMatrix)
    : pools(&renderPools), matrix(deviceMatrix), rasterizer(renderPools.rasterizer) {
    reader.data = definition.data;
    // A negative start is moved to 0, and an end before the start gives an empty record: start 20
    // with end 10 leaves recordEnd at 20.
    reader.position = std::max(definition.start, 0);
    reader.recordStart = reader.position;
    reader.recordEnd = std::max(definition.end, reader.position);
    reader.recordCode = definition.code;
    hasAlpha = HasAlphaCode(definition.code);
    morph = IsMorphCode(definition.code);
    fills = insideFills_;
    lines = insideLines_;
}

// Releases just the object the parser made for itself; what was built into a caller's object stays
// there. The pools must outlive the parser, because the release hands memory back to them.
ShapeParser::~ShapeParser() {
    FreeArrays();
    ReleaseRenderObject(*pools, ownObject_);
}

// Must give the same answer throughout a build: fills made before `object` is set land in
// ownObject_ and go away with the parser.
RenderObject& ShapeParser::Target() { return object ? *object : ownObject_; }

// Frees the pointer and line arrays but not the fills they name, which belong to the render
// object's list. Pointing back at the inside arrays makes a second call harmless.
void ShapeParser::FreeArrays() {
    if (fills != insideFills_) FreeBlock(fills);
    if (lines != insideLines_) FreeBlock(lines);
    fills = insideFills_;
    lines = insideLines_;
}

// Index 0 means no fill. Indices come from a bit field that can hold more than there are styles (3
// bits reach 7 even with 4 fills), so larger ones also give null.
FillStyle* ShapeParser::FillAt(uint32_t index) const {
    return index >= 1 && index <= fillCount ? fills[index] : nullptr;
}

// The result points into the line array and goes stale once SetupLineArray replaces that array, so
// callers use it at once and do not keep it across records.
const LineStyle* ShapeParser::LineAt(uint32_t index) const {
    return index >= 1 && index <= lineCount ? &lines[index] : nullptr;
}

// Stands in for a style array when BuildShape runs without styles: slot 1 holds the fill, and null
// sets the count to 0 so that index 1 selects nothing.
void ShapeParser::SetGlyphFill(FillStyle* fill) {
    fills[1] = fill;
    fillCount = fill ? 1 : 0;
}

FillStyle* ShapeParser::NewFill(uint32_t styleNumber) {
    auto* f = static_cast<FillStyle*>(PoolAlloc(pools->fillPool));
    if (!f) return nullptr;
    *f = FillStyle{};
    f->owner = rasterizer;
    f->id = styleNumber;
    // Linking the fill into the object right away means that a later failure in parsing still
    // leaves it where ReleaseRenderObject finds it.
    RenderObject& o = Target();
    f->next = o.fills;
    o.fills = f;
    return f;
}

FillStyle* ShapeParser::MakeClipFill() {
    FillStyle* f = NewFill(0);
    if (!f) return nullptr;
    f->kind = FillKind::ClipMask;
    f->transparent = 1;
    if (rasterizer) PrepareFill(*f);
    return f;
}

// Slot 0 is unused because indices start at 1, hence the extra element. Without `allocate` the
// count is at most 254, which the inside array must be able to hold. On failure `fills` already
// points at the inside array, not at the freed block.
bool ShapeParser::SetupArrays(uint32_t fillSlots, bool allocate) {
    if (fills != insideFills_) FreeBlock(fills);
    fills = insideFills_;
    if (allocate) {
        auto* a = static_cast<FillStyle**>(AllocBlock(sizeof(FillStyle*) * (size_t(fillSlots) + 1)));
        if (!a) return false;
        fills = a;
    }
    return true;
}

bool ShapeParser::SetupLineArray(uint32_t lineSlots, bool allocate) {
    if (lines != insideLines_) FreeBlock(lines);
    lines = insideLines_;
    if (allocate) {
        auto* a = static_cast<LineStyle*>(AllocBlock(sizeof(LineStyle) * (size_t(lineSlots) + 1)));
        if (!a) return false;
        lines = a;
    }
    return true;
}

// The inverse of the style matrix followed by the device matrix scaled to
// pixels, with `shift` fractional bits on both sides of the mapping.
Matrix ShapeParser::PixelInverse(const Matrix& style, int shift) const {
    Matrix s = matrix;
    // The device matrix maps to sub-pixels, so at aa 4 a quarter scale is appended and a
    // translation of 400 sub-pixels becomes 100 pixels.
    if (rasterizer->aa > 1) {
        Fixed scale = FIXED_ONE / rasterizer->aa;
        s = MatrixConcat(s, MatrixScale(scale, scale));
    }
    Matrix g = style;
    // Only the translations are shifted, in both matrices alike: with shift 8, a tx of 3 becomes
    // 768. The linear terms are the same at any precision.
    g.tx = int32_t(WrapShift(g.tx, shift));
    g.ty = int32_t(WrapShift(g.ty, shift));
    s.tx = int32_t(WrapShift(s.tx, shift));
    s.ty = int32_t(WrapShift(s.ty, shift));
    return MatrixInvert(MatrixConcat(g, s));
}

// Needs the fill's kind and matrix to be final, so it runs last for a style. The null check also
// covers PixelInverse, which reads the rasterizer's aa unchecked.
void ShapeParser::PrepareStyle(FillStyle& f) {
    if (!rasterizer) return;
    if (f.kind == FillKind::Gradient) f.gradient.inverse = PixelInverse(f.gradient.matrix, 8);
    if (f.kind == FillKind::Bitmap) f.bitmap.inverse = PixelInverse(f.bitmap.matrix, 16);
    PrepareFill(f);
}

void ShapeParser::ReadBitmap(FillStyle& f, uint32_t type) {
    // Id and matrices are read before the image is looked up, so the reader stands at the next
    // style even when there is no image.
    uint32_t id = reader.ReadU16();
    f.bitmap.matrix = reader.ReadMatrix();
    // A morph's bitmap keeps its start matrix at every ratio.
    if (morph) reader.ReadMatrix();
    f.color = OPAQUE_RED;
    BitmapImage* image = bitmaps ? bitmaps->ImageFor(id) : nullptr;
    if (!image) return;  // stays a solid fill of opaque red
    f.kind = FillKind::Bitmap;
    f.fillType = uint16_t(type);
    f.bitmap.image = image;
    f.bitmap.colorTransform = colorTransform;
    // An opaque image still counts as transparent when the colour transform can lower its alpha,
    // as with alphaMul 128 or a negative alphaAdd.
    f.transparent = image->hasAlpha ||
                    (colorTransform.flags && (colorTransform.alphaMul < 256 || colorTransform.alphaAdd < 0));
}

// Takes a colour the caller has already read. The colour transform comes before Premultiply, which
// needs the final alpha both to scale the channels and to set the transparent flag.
void ShapeParser::ReadSolid(FillStyle& f, RenderColor c) {
    f.kind = FillKind::Solid;
    f.color = c;
    if (colorTransform.flags) ColorTransformApplyRender(colorTransform, &f.color, 1);
    Premultiply(f);
}

void ShapeParser::ReadGradient(FillStyle& f) {
    f.gradient.matrix = reader.ReadMatrix();
    uint32_t n = reader.ReadU8();
    // Up to 255 entries may be given; the style keeps the first eight.
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t position = reader.ReadU8();
        RGBA color = reader.ReadRGBA(hasAlpha);
        // Entries past the kept ones are still read, then dropped; with 12 entries the last four
        // must be consumed or the next style would start in the middle of this one.
        if (k < GRADIENT_SLOTS) {
            f.gradient.ratios[k] = uint8_t(position);
            f.gradient.colors[k] = color;
        }
    }
    f.gradient.count = uint8_t(std::min<uint32_t>(n, GRADIENT_SLOTS));
}

void ShapeParser::ReadMorphGradient(FillStyle& f) {
    Matrix m0 = reader.ReadMatrix();
    Matrix m1 = reader.ReadMatrix();
    f.gradient.matrix = MatrixLerp(m0, m1, ratio);
    uint32_t n = reader.ReadU8();
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t r0 = reader.ReadU8();
        RGBA c0 = reader.ReadRGBA(true);
        uint32_t r1 = reader.ReadU8();
        RGBA c1 = reader.ReadRGBA(true);
        if (k < GRADIENT_SLOTS) {
            // The signed difference lets a position move either way: at ratio one half, 100 to 200
            // and 200 to 100 both give 150.
            f.gradient.ratios[k] = uint8_t(int32_t(r0) + FixedMul(ratio, int32_t(r1) - int32_t(r0)));
            f.gradient.colors[k] = RGBALerp(c0, c1, ratio);
            // One translucent end is enough to mark the fill, even at a ratio where the mixed
            // colour comes out opaque.
            if (AlphaOf(c0) < 255 || AlphaOf(c1) < 255) f.transparent = 1;
        }
    }
    f.gradient.count = uint8_t(std::min<uint32_t>(n, GRADIENT_SLOTS));
}

// Replaces both style arrays and then reads the index widths that NextShapeRecord uses. False
// means memory ran out; the fills made so far stay in the object, and callers stop building.
bool ShapeParser::ReadFillStyles() {
    reader.AlignBits();
    uint32_t count = reader.ReadU8();
    // A count byte of 255 is a marker for a 16-bit count that follows, and just this form gets an
    // allocated array.
    bool extended = count == 255;
    if (extended) count = reader.ReadU16();
    // Cleared before the arrays are replaced, so that after a failure no index can reach a slot
    // that was never filled.
    fillCount = 0;
    lineCount = 0;
    if (!SetupArrays(count, extended)) return false;
    // Past the record's end every read is zero and no edge can follow, so
    // a count larger than the bytes hold stops at the end instead of
    // preparing up to 65535 styles nothing uses.
    for (uint32_t i = 1; i <= count && !reader.overrun; ++i) {
        FillStyle* f = NewFill(styleBase + i);
        if (!f) return false;
        fills[i] = f;
        // Raised only after the slot is stored, so FillAt never returns an unset entry when the
        // loop stops early.
        fillCount = i;
        uint32_t type = reader.ReadU8();
        if (type & STYLE_GRADIENT) {
            f->kind = FillKind::Gradient;
            f->fillType = uint16_t(type);
            f->color = OPAQUE_RED;
            if (morph) ReadMorphGradient(*f); else ReadGradient(*f);
            if (f->gradient.count == 0) {
                // No entries: one transparent entry.
                f->gradient.count = 1;
                f->gradient.ratios[0] = 0;
                f->gradient.colors[0] = 0;
            }
            // Looks at the colours before the colour transform, so a transform that makes them
            // opaque leaves the flag set.
            for (uint32_t k = 0; k < f->gradient.count; ++k) {
                if (AlphaOf(f->gradient.colors[k]) < 255) f->transparent = 1;
            }
            if (colorTransform.flags) {
                ColorTransformApplyTable(colorTransform, f->gradient.colors, f->gradient.count);
                if (colorTransform.alphaMul < 256 || colorTransform.alphaAdd < 0) f->transparent = 1;
            }
        } else if (type & STYLE_BITMAP) {
            ReadBitmap(*f, type);
        } else if (morph) {
            RenderColor c0 = reader.ReadRenderColor(true);
            RenderColor c1 = reader.ReadRenderColor(true);
            ReadSolid(*f, RenderColorLerp(c0, c1, ratio));
        } else {
            ReadSolid(*f, reader.ReadRenderColor(hasAlpha));
        }
        PrepareStyle(*f);
    }

    count = reader.ReadU8();
    extended = count == 255;
    if (extended) count = reader.ReadU16();
    if (!SetupLineArray(count, extended)) return false;
    for (uint32_t i = 1; i <= count && !reader.overrun; ++i) {
        FillStyle* f = NewFill(styleBase + fillCount + i);
        if (!f) return false;
        int32_t width;
        RenderColor color;
        if (morph) {
            int32_t w0 = int32_t(reader.ReadU16());
            int32_t w1 = int32_t(reader.ReadU16());
            RenderColor c0 = reader.ReadRenderColor(true);
            RenderColor c1 = reader.ReadRenderColor(true);
            // Widths are mixed before the matrix scales them: 20 to 60 at one half gives 40, and
            // the cast keeps the result within 16 bits.
            width = uint16_t(w0 + FixedMul(ratio, w1 - w0));
            color = RenderColorLerp(c0, c1, ratio);
        } else {
            width = int32_t(reader.ReadU16());
            color = reader.ReadRenderColor(hasAlpha);
        }
        lines[i] = LineStyle{f, MatrixScaleWidth(matrix, width)};
        lineCount = i;
        ReadSolid(*f, color);
        PrepareStyle(*f);
    }
    reader.AlignBits();
    // The widths are 0 to 15 bits and hold until the next style array: 3 fill bits allow indices 0
    // to 7.
    fillBits = reader.ReadBits(4);
    lineBits = reader.ReadBits(4);
    return true;
}

bool ShapeParser::ReadMorphStyles() {
    morph = true;
    return ReadFillStyles();
}

// For a clip layer, all fill indices lead to one shared mask fill and lines lose their fill, so no
// stroke is begun. It must follow each ReadFillStyles, which refills the slots. The parsed fills
// stay in the object's list and are released with it. If the mask fill cannot be made, the slots
// become null and no fill edges are added.
void ShapeParser::ApplyClipRule() {
    if (!clipLayer) return;
    if (!clipFill_) clipFill_ = MakeClipFill();
    for (uint32_t i = 1; i <= fillCount; ++i) fills[i] = clipFill_;
    for (uint32_t i = 1; i <= lineCount; ++i) lines[i].fill = nullptr;
}

// Returns 0 for an edge, with `segment` set, the nonzero flags of a style change, or
// SHAPE_RECORDS_END. `pen` stays in shape units and `lastPoint` is its transformed position:
// deltas add up before the matrix, so rounding does not build up, and a segment starts exactly
// where the last one ended.
int32_t ShapeParser::NextShapeRecord(CurveSegment& segment) {
    if (reader.ReadBits(1)) {
        bool straight = reader.ReadBits(1) != 0;
        // Four bits plus 2 give delta widths of 2 to 17 bits.
        uint32_t n = reader.ReadBits(4) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            if (reader.ReadBits(1)) {
                dx = reader.ReadSignedBits(n);
                dy = reader.ReadSignedBits(n);
            } else if (reader.ReadBits(1)) {
                dy = reader.ReadSignedBits(n);
            } else {
                dx = reader.ReadSignedBits(n);
            }
            pen = Point{WrapAdd(pen.x, dx), WrapAdd(pen.y, dy)};
            Point p = MatrixTransformPoint(matrix, pen);
            segment = MakeLine(lastPoint, p);
            lastPoint = p;
            return 0;
        }
        int32_t cdx = reader.ReadSignedBits(n);
        int32_t cdy = reader.ReadSignedBits(n);
        int32_t adx = reader.ReadSignedBits(n);
        int32_t ady = reader.ReadSignedBits(n);
        Point control{WrapAdd(pen.x, cdx), WrapAdd(pen.y, cdy)};
        // The end point is relative to the control point, not the pen: from x 100, deltas 10 and 5
        // put the control at 110 and the pen at 115.
        pen = Point{WrapAdd(control.x, adx), WrapAdd(control.y, ady)};
        Point p = MatrixTransformPoint(matrix, pen);
        segment = MakeCurve(lastPoint, MatrixTransformPoint(matrix, control), p);
        lastPoint = p;
        return 0;
    }
    int32_t flags = int32_t(reader.ReadBits(5));
    if (flags == 0) return SHAPE_RECORDS_END;
    if (flags & 0x01) {
        uint32_t n = reader.ReadBits(5);
        // A move sets the pen outright, where edges add to it.
        pen.x = reader.ReadSignedBits(n);
        pen.y = reader.ReadSignedBits(n);
        lastPoint = MatrixTransformPoint(matrix, pen);
    }
    // These indices are read with the current widths, before a new style array in the same record
    // changes them, yet callers look them up afterwards and so in the new arrays.
    if (flags & 0x02) fill0Index = reader.ReadBits(fillBits);
    if (flags & 0x04) fill1Index = reader.ReadBits(fillBits);
    if (flags & 0x08) lineIndex = reader.ReadBits(lineBits);
    if (flags & 0x10) {
        // Morph shapes and glyphs have no style arrays to replace.
        if (morph || glyph) return SHAPE_RECORDS_END;
        // Must come before ReadFillStyles, which clears the counts. From base 0, 3 fills and 2
        // lines use ids 1 to 5, and the next array starts at 6.
        styleBase += fillCount + lineCount;
        if (!ReadFillStyles()) return SHAPE_RECORDS_END;
        ApplyClipRule();
    }
    return flags;
}

// A lone fill is moved to fill0, so fill0 alone tells whether edges are wanted. With indices 0 and
// 3, fill 3 becomes fill0 and the rule is toggle, or winding for a glyph.
void ShapeParser::SelectFills(EdgeBuilder& builder, bool& active) const {
    FillStyle* f0 = FillAt(fill0Index);
    FillStyle* f1 = FillAt(fill1Index);
    // A morph edge with the same fill on both sides keeps it on one side and is then treated as
    // one-sided.
    if (morph && f0 == f1) f1 = nullptr;
    if (!f0 && f1) {
        f0 = f1;
        f1 = nullptr;
    }
    builder.fill0 = f0;
    builder.fill1 = f1;
    builder.rule = f1 ? EDGE_TWO_SIDED : glyph ? EDGE_WINDING : EDGE_TOGGLE;
    active = f0 != nullptr;
}

void ShapeParser::BuildShape(bool withStyles, const Rect* deviceBounds) {
    RenderObject& o = Target();
    // One whole pixel, counted in sub-pixels: 4 at aa 4.
    int32_t minWidth = rasterizer ? rasterizer->aa : 1;
    EdgeBuilder fillEdges(*pools, &o.edges, minWidth);
    EdgeBuilder strokes(*pools, &o.edges, minWidth);
    fillEdges.largeCoordinates = strokes.largeCoordinates = FarBounds(deviceBounds);
    if (withStyles) {
        if (!ReadFillStyles()) return;
        ApplyClipRule();
    } else {
        reader.AlignBits();
        fillBits = reader.ReadBits(4);
        lineBits = reader.ReadBits(4);
    }
    fill0Index = fill1Index = lineIndex = 0;
    bool fillsActive = false;
    bool strokeOpen = false;
    CurveSegment segment;
    for (;;) {
        int32_t flags = NextShapeRecord(segment);
        if (flags == SHAPE_RECORDS_END) break;
        if (flags == 0) {
            // One segment can go to both builders, as a fill border and as part of a stroke; they
            // share the object's edge list but keep separate fill settings.
            if (fillsActive) AddFillEdge(fillEdges, segment);
            if (strokeOpen) AddStrokeSegment(strokes, segment);
            continue;
        }
        if (flags & 0x06) SelectFills(fillEdges, fillsActive);
        // A move ends the stroke even if the line style stays, and the same style then begins a
        // new one at the new position.
        if (flags & 0x09) {
            if (strokeOpen) EndStroke(strokes);
            const LineStyle* line = LineAt(lineIndex);
            strokeOpen = line && line->fill;
            if (strokeOpen) BeginStroke(strokes, line->width, line->fill);
        }
    }
    if (strokeOpen) EndStroke(strokes);
}

void ShapeParser::BuildMorphShape(const Rect* deviceBounds) {
    morph = true;
    hasAlpha = true;
    RenderObject& o = Target();
    int32_t minWidth = rasterizer ? rasterizer->aa : 1;
    EdgeBuilder fillEdges(*pools, &o.edges, minWidth);
    EdgeBuilder strokes(*pools, &o.edges, minWidth);
    fillEdges.largeCoordinates = strokes.largeCoordinates = FarBounds(deviceBounds);

    uint32_t offset = reader.ReadU32();
    // The end shape starts `offset` bytes after the offset field, never
    // beyond the definition's end.
    int64_t endStart = std::min<int64_t>(int64_t(reader.position) + offset, reader.recordEnd);
    ShapeDefinition endDefinition{reader.data, int32_t(endStart), reader.recordEnd, 46};
    // This parser supplies only edges. Its styles are never read, but its index widths are needed
    // to step over the index fields in its style changes. Code 46 makes it a morph, so a new style
    // array ends its records.
    ShapeParser endShape(*pools, endDefinition, matrix);
    endShape.fillBits = endShape.reader.ReadBits(4);
    endShape.lineBits = endShape.reader.ReadBits(4);

    if (!ReadMorphStyles()) return;
    ApplyClipRule();
    fill0Index = fill1Index = lineIndex = 0;
    bool fillsActive = false;
    bool strokeOpen = false;
    CurveSegment segment, endSegment;
    for (;;) {
        int32_t flags = NextShapeRecord(segment);
        if (flags == SHAPE_RECORDS_END) break;
        if (flags == 0) {
            int32_t endFlags = endShape.NextShapeRecord(endSegment);
            // The start shape leads. One style change or move in the end shape is skipped to reach
            // its matching edge; a second in a row counts as having no edge.
            if (endFlags != 0 && endFlags != SHAPE_RECORDS_END) endFlags = endShape.NextShapeRecord(endSegment);
            // An end shape that runs out of edges leaves the start edge as it is.
            if (endFlags != 0) endSegment = segment;
            // Points are mixed after the matrix, in device space: x 100 and 300 at ratio one
            // quarter give 150. A line paired with a curve is handled as a curve, so both control
            // points count.
            CurveSegment mixed{Lerp(segment.start, endSegment.start, ratio),
                               Lerp(segment.control, endSegment.control, ratio),
                               Lerp(segment.end, endSegment.end, ratio),
                               segment.straight && endSegment.straight};
            if (fillsActive) AddFillEdge(fillEdges, mixed);
            if (strokeOpen) AddStrokeSegment(strokes, mixed);
            continue;
        }
        if (flags & 0x06) SelectFills(fillEdges, fillsActive);
        if (flags & 0x09) {
            if (strokeOpen) EndStroke(strokes);
            const LineStyle* line = LineAt(lineIndex);
            // A mixed width can reach zero, as 0 to 40 does at ratio 0, and then no stroke is
            // drawn.
            strokeOpen = line && line->fill && line->width > 0;
            if (strokeOpen) BeginStroke(strokes, line->width, line->fill);
        }
    }
    if (strokeOpen) EndStroke(strokes);
}

}  // namespace qvz
