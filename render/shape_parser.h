// ShapeParser: reads shape, morph shape and glyph outline definitions and
// builds a RenderObject for one instance: FillStyles for every fill and line
// style (colour transform applied, translucent colours premultiplied,
// gradients prepared for painting) and edges through the EdgeBuilder, with
// every point mapped by the instance's device matrix. All reads stay inside
// [start, end) of the definition; bits past the end read as zero, which
// decodes as "end of records" and zero counts.
#pragma once

#include <cstdint>

#include "format/tag_reader.h"
#include "geom/types.h"
#include "render/bitmap_source.h"
#include "render/edge_builder.h"
#include "render/fill_style.h"
#include "render/render_pools.h"

namespace qvz {

// Where a definition's bytes are: [start, end) of `data`, after the
// character id and bounds (after both bounds for a morph shape).
struct ShapeDefinition {
    const uint8_t* data = nullptr;
    int32_t start = 0;
    int32_t end = 0;
    int32_t code = 0;  // defining record code
};

constexpr int32_t SHAPE_RECORDS_END = 128;
constexpr uint32_t INSIDE_STYLE_SLOTS = 256;

struct ShapeParser {
    TagReader reader;
    RenderPools* pools = nullptr;
    Matrix matrix;
    ColorTransform colorTransform;
    Fixed ratio = 0;
    Rasterizer* rasterizer = nullptr;
    // Resolves the images of bitmap fills; without it they paint opaque red.
    BitmapSource* bitmaps = nullptr;

    uint32_t styleBase = 0;
    uint32_t fillCount = 0;
    uint32_t lineCount = 0;
    FillStyle** fills = nullptr;
    LineStyle* lines = nullptr;
    uint32_t fillBits = 0;
    uint32_t lineBits = 0;

    bool hasAlpha = false;
    bool morph = false;
    bool glyph = false;
    // The instance clips others: its fills become one mask, lines vanish.
    bool clipLayer = false;
    uint32_t lineIndex = 0;
    uint32_t fill0Index = 0;
    uint32_t fill1Index = 0;
    Point pen;
    Point lastPoint;

    // The object being built; when left null the parser builds into its own
    // and releases it on destruction.
    RenderObject* object = nullptr;

    ShapeParser(RenderPools& renderPools, const ShapeDefinition& definition, const Matrix& deviceMatrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // Glyphs: withStyles false, fills[1] set beforehand (SetGlyphFill).
    void BuildShape(bool withStyles, const Rect* deviceBounds);
    void BuildMorphShape(const Rect* deviceBounds);
    bool ReadFillStyles();
    bool ReadMorphStyles();
    int32_t NextShapeRecord(CurveSegment& segment);
    FillStyle* MakeClipFill();
    void SetGlyphFill(FillStyle* fill);

    // Attaches the painters to a fill read or copied for this parser's
    // device matrix and rasterizer.
    void PrepareStyle(FillStyle& f);

    FillStyle* FillAt(uint32_t index) const;
    const LineStyle* LineAt(uint32_t index) const;

private:
    bool SetupArrays(uint32_t fillSlots, bool allocateFills);
    bool SetupLineArray(uint32_t lineSlots, bool allocate);
    FillStyle* NewFill(uint32_t styleNumber);
    void ReadGradient(FillStyle& f);
    void ReadMorphGradient(FillStyle& f);
    void ReadSolid(FillStyle& f, RenderColor c);
    void ReadBitmap(FillStyle& f, uint32_t type);
    Matrix PixelInverse(const Matrix& style, int shift) const;
    void ApplyClipRule();
    void FreeArrays();
    RenderObject& Target();
    void SelectFills(EdgeBuilder& builder, bool& active) const;

    FillStyle* insideFills_[INSIDE_STYLE_SLOTS] = {};
    LineStyle insideLines_[INSIDE_STYLE_SLOTS] = {};
    FillStyle* clipFill_ = nullptr;
    RenderObject ownObject_;
};

}  // namespace qvz
