// The drawing context of an edit text field: one set of operations that
// measures and draws characters, fills, lines, the border and clips, either
// with device fonts on a text device or with the movie's glyph outlines
// through the field's render data. Only the outermost BeginPaint/EndPaint
// pair sets up and tears down, and the outermost EndPaint puts the device
// back as it found it and deletes every device font made for the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geom/block_array.h"
#include "geom/types.h"
#include "platform/text_device.h"
#include "text/device_font.h"
#include "text/font_catalog.h"
#include "text/static_text.h"
#include "text/text_format.h"

namespace qvz {

// The character codes of an array of cells, read in place.
struct CharCodes {
    const uint8_t* first = nullptr;
    size_t stride = sizeof(uint16_t);
    int32_t count = 0;

    uint16_t operator[](int32_t i) const {
        uint16_t code;
        memcpy(&code, first + size_t(i) * stride, sizeof code);
        return code;
    }
    static CharCodes Of(const uint16_t* codes, int32_t count) {
        return {reinterpret_cast<const uint8_t*>(codes), sizeof(uint16_t), count};
    }
    template <typename Cell>
    static CharCodes Of(const Cell* cells, int32_t count, uint16_t Cell::*code) {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(cells);
        size_t offset = cells ? size_t(reinterpret_cast<const uint8_t*>(&(cells->*code)) - base) : 0;
        return {base + offset, sizeof(Cell), count};
    }
};

// The edge and fill lists an outline-mode field draws into.
enum class TextLayer { TEXT, OVERLAY, CLIP };

// The field's render data in outline mode: its render object (text layer),
// overlay lists and clip lists. The defaults draw nothing.
class OutlineCanvas {
public:
    virtual ~OutlineCanvas() = default;
    virtual bool IsClipLayer() const { return false; }
    // The fill of `layer` whose colour (before premultiplying) is `color`.
    virtual TextFill FindFill(TextLayer layer, RGBA color) {
        (void)layer, (void)color;
        return nullptr;
    }
    // A solid fill linked first into `layer`'s list with id 1 + the largest
    // id there, or null when the pool is exhausted.
    virtual TextFill AddSolidFill(TextLayer layer, RGBA color, const RenderColor& premultiplied,
                                  bool transparent) {
        (void)layer, (void)color, (void)premultiplied, (void)transparent;
        return nullptr;
    }
    virtual TextFill MakeClipFill() { return nullptr; }
    virtual void BuildGlyph(const FontDefinition& font, const GlyphOutline& outline,
                            const Matrix& device, const Rect& bounds, TextFill fill) {
        (void)font, (void)outline, (void)device, (void)bounds, (void)fill;
    }
    // A rectangle in field units: filled, or stroked with the layer's
    // builder (one unit wide).
    virtual void AddRectEdges(TextLayer layer, const Rect& rect, const Matrix& matrix,
                              TextFill fill, bool stroked) {
        (void)layer, (void)rect, (void)matrix, (void)fill, (void)stroked;
    }
    // Makes the stroke builder of a layer; false when it cannot be made.
    virtual bool MakeBuilder(TextLayer layer) { (void)layer; return false; }
    // A one-unit stroke between two device points with the layer's builder.
    virtual void StrokeLine(TextLayer layer, Point from, Point to, TextFill fill) {
        (void)layer, (void)from, (void)to, (void)fill;
    }
    virtual void DiscardBuilders() {}
};

// What the painter reads from its field.
struct PainterField {
    bool outlines = false;
    bool displayed = false;  // the field has a render object
    Matrix matrix;           // field units to device units
    ColorTransform transform;
    Rect bounds;             // the field character's bounds
    Fixed verticalScale = FIXED_ONE;  // field lengths to device pixels
    const FontCatalog* fonts = nullptr;  // the movie of the field's character
    OutlineCanvas* canvas = nullptr;
    TextFormat* runFormats = nullptr;
    int32_t runFormatCount = 0;
    TextFormat* baseFormat = nullptr;
};

class TextPainter : private DeviceHeightScale {
public:
    enum class Mode { NONE, DEVICE, OUTLINE };

    explicit TextPainter(PainterField* field) : field_(field) {}
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;
    ~TextPainter();

    void BeginPaint(TextDevice* device);
    int32_t EndPaint();
    Mode CurrentMode() const { return mode_; }

    void SelectFormat(TextFormat& format);
    void EnsureMetrics(TextFormat& format);
    DeviceTextMetrics FontMetrics();

    int32_t MeasureChars(const CharCodes& cells);
    void DrawChars(int32_t x, int32_t y, const CharCodes& cells, RGBA color);

    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, RGBA color);
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RGBA color, bool overlay);
    void DrawBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void ClipToRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    uint32_t DeviceColor(RGBA color) const;
    TextFill FindSolidFill(RGBA color, TextLayer layer);
    DeviceFont* DeviceFontFor(TextFormat& format);

private:
    int32_t ScaleHeight(int32_t twips) const override;
    bool CurrentFont(FontDefinition* font) const;
    bool EnsureBuilder(TextLayer layer);
    // Code-page bytes of the cells; none when there are no cells or the
    // budget refuses them.
    BlockArray<uint8_t> CellBytes(const CharCodes& cells) const;
    void RestoreDevice();

    PainterField* field_;
    Mode mode_ = Mode::NONE;
    TextDevice* device_ = nullptr;
    bool ownsDevice_ = false;
    bool fontSelected_ = false;
    DeviceFont* displacedFont_ = nullptr;
    uint32_t savedTextColor_ = 0;
    bool clipSaved_ = false;
    DeviceClip savedClip_;
    bool textBuilder_ = false;
    bool overlayBuilder_ = false;
    bool hasFormat_ = false;
    TextFormat current_;
    int32_t nesting_ = 0;
};

}  // namespace qvz
