// TextPainter: device mode drives a TextDevice, outline mode builds glyph
// outlines, rectangles and strokes into the field's render data.
#include "text/text_painter.h"

#include "geom/color.h"
#include "geom/fixed.h"
#include "geom/matrix.h"
#include "geom/rect.h"

namespace qvz {

namespace {

// Measures and draws a field's text through one of two routes chosen at the outermost BeginPaint:
// a text device with device fonts, or the field's canvas with glyph outlines. SelectFormat sets
// the format that later measuring and drawing use. On the device route colours are transformed and
// passed on directly; on the outline route FindSolidFill first finds or makes a fill in the target
// layer, and strokes also need that layer's builder. The outermost EndPaint restores the device or
// discards the builders, then releases the field's device fonts.
constexpr RGBA OPAQUE_WHITE = 0xFFFFFFFF;
constexpr RGBA OPAQUE_BLACK = 0xFF000000;
// Glyphs closer than this to the field's edge are still drawn in full.
constexpr int32_t GLYPH_BOUNDS_MARGIN = 40;

// Multiplies in 64 bits and then keeps the low 32, so a huge height wraps without signed overflow.
// A height of 240 gives 15360, the same scale static text uses.
Fixed HeightScale(int32_t height) { return Fixed(uint32_t(int64_t(height) * 64)); }

}  // namespace

// Unwinds every level still open. EndPaint touches the field while doing so, so the field must
// still exist if painting has not ended.
TextPainter::~TextPainter() {
    while (EndPaint() > 0) {
    }
}

void TextPainter::BeginPaint(TextDevice* device) {
    // An inner call only adds to the count: its device argument is ignored and the outer mode
    // stays in force.
    if (nesting_++ > 0) return;
    if (field_ && field_->outlines) {
        mode_ = Mode::OUTLINE;
        return;
    }
    mode_ = Mode::DEVICE;
    device_ = device;
    ownsDevice_ = false;
    // Without a caller's device a memory device is made, so text can still be measured. It may be
    // null, which is why the device branches test device_ before using it.
    if (!device_) {
        device_ = CurrentTextBackend().CreateMemoryDevice();
        ownsDevice_ = device_ != nullptr;
    }
    fontSelected_ = false;
    displacedFont_ = nullptr;
    clipSaved_ = false;
    if (device_) savedTextColor_ = device_->TextColor();
}

// Puts back font, clip and text colour before an owned device is deleted, since each step still
// calls it. Clearing the fields afterwards drops the pointers to the device and the displaced
// font.
void TextPainter::RestoreDevice() {
    if (!device_) return;
    if (fontSelected_) device_->SelectFont(displacedFont_);
    if (clipSaved_) device_->SetClip(savedClip_);
    device_->SetTextColor(savedTextColor_);
    if (ownsDevice_) delete device_;
    device_ = nullptr;
    ownsDevice_ = false;
    fontSelected_ = false;
    displacedFont_ = nullptr;
    clipSaved_ = false;
}

// Returns the number of levels still open. Zero also answers a call with nothing open, which is
// what stops the destructor's loop.
int32_t TextPainter::EndPaint() {
    if (nesting_ == 0) return 0;
    if (--nesting_ > 0) return nesting_;
    if (mode_ == Mode::DEVICE) RestoreDevice();
    if (mode_ == Mode::OUTLINE && (textBuilder_ || overlayBuilder_) && field_->canvas) {
        field_->canvas->DiscardBuilders();
    }
    textBuilder_ = overlayBuilder_ = false;
    if (field_) {
        // The device fonts go only after RestoreDevice has selected the displaced font again;
        // released earlier, one could still be selected in the device.
        for (int32_t i = 0; i < field_->runFormatCount; ++i) field_->runFormats[i].ReleaseDeviceFont();
        if (field_->baseFormat) field_->baseFormat->ReleaseDeviceFont();
    }
    hasFormat_ = false;
    mode_ = Mode::NONE;
    return 0;
}

void TextPainter::SelectFormat(TextFormat& format) {
    if (hasFormat_ && format == current_) return;
    hasFormat_ = true;
    // This copy does not carry the device font, so the font is requested below for the caller's
    // format, which keeps it until EndPaint or its own release.
    current_ = format;
    if (mode_ != Mode::DEVICE || !device_) return;
    DeviceFont* font = DeviceFontFor(format);
    if (!font) return;
    DeviceFont* displaced = device_->SelectFont(font);
    // Only the first displaced font belongs to the device's earlier state; later selections
    // displace fonts chosen by this painter.
    if (!fontSelected_) {
        fontSelected_ = true;
        displacedFont_ = displaced;
    }
}

// Fills the cached metrics once, until something clears the valid flag. When it has to measure, it
// leaves `format` selected as the current format.
void TextPainter::EnsureMetrics(TextFormat& format) {
    if (format.flags & FMT_METRICS_VALID) return;
    SelectFormat(format);
    DeviceTextMetrics metrics = FontMetrics();
    format.ascent = metrics.ascent;
    format.descent = metrics.descent;
    format.averageWidth = metrics.averageWidth;
    format.flags |= FMT_METRICS_VALID;
}

bool TextPainter::CurrentFont(FontDefinition* font) const {
    return field_ && field_->fonts && FindFormatFont(*field_->fonts, current_, font);
}

DeviceTextMetrics TextPainter::FontMetrics() {
    if (mode_ == Mode::DEVICE) return device_ ? device_->TextMetrics() : DeviceTextMetrics{};
    FontDefinition font;
    if (!CurrentFont(&font)) return {};
    DeviceTextMetrics metrics;
    metrics.ascent = int32_t(ScaleGlyphValue(FontAscent(font), current_.size));
    metrics.descent = int32_t(ScaleGlyphValue(FontDescent(font), current_.size));
    // The outline route takes half the line height as the average width: ascent 800 and descent
    // 200 give 500. The sum is widened so it cannot overflow.
    metrics.averageWidth = int32_t((int64_t(metrics.ascent) + metrics.descent) / 2);
    return metrics;
}

BlockArray<uint8_t> TextPainter::CellBytes(const CharCodes& cells) const {
    BlockArray<uint8_t> bytes;
    if (cells.count <= 0 || !bytes.Reserve(size_t(cells.count) * 2)) return bytes;
    for (int32_t i = 0; i < cells.count; ++i) {
        uint16_t code = cells[i];
        // A code of 256 or more becomes two bytes, high byte first: 0x82A0 gives 0x82, 0xA0, while
        // 0x41 stays one byte. Hence the reservation of two bytes per cell.
        if (code >= 256) bytes.Push(uint8_t(code >> 8));  // within the reserved room
        bytes.Push(uint8_t(code));
    }
    return bytes;
}

int32_t TextPainter::MeasureChars(const CharCodes& cells) {
    if (mode_ == Mode::DEVICE) {
        if (!device_) return 0;
        BlockArray<uint8_t> bytes = CellBytes(cells);
        if (bytes.Empty()) return 0;
        return device_->TextExtent(bytes.Data(), int32_t(bytes.Count()));
    }
    FontDefinition font;
    if (!CurrentFont(&font)) return 0;
    uint32_t width = 0;
    for (int32_t i = 0; i < cells.count; ++i) {
        uint16_t glyph = GlyphIndex(font, cells[i]);
        // A character without a glyph adds no width, and DrawChars likewise leaves its pen in
        // place, so measured and drawn text agree.
        if (glyph != NO_GLYPH) width += ScaleGlyphAdvance(GlyphAdvance(font, glyph), current_.size);
    }
    return int32_t(width);
}

void TextPainter::DrawChars(int32_t x, int32_t y, const CharCodes& cells, RGBA color) {
    if (mode_ == Mode::DEVICE) {
        if (!device_) return;
        BlockArray<uint8_t> bytes = CellBytes(cells);
        if (bytes.Empty()) return;
        device_->SetTextColor(DeviceColor(color));
        device_->DrawText(x, y, bytes.Data(), int32_t(bytes.Count()));
        return;
    }
    FontDefinition font;
    if (!field_ || !field_->canvas || !CurrentFont(&font)) return;
    Rect bounds = field_->bounds;
    // The margin is applied in field units, before the transform, so it scales with the field's
    // matrix.
    RectInset(bounds, GLYPH_BOUNDS_MARGIN);
    bounds = MatrixTransformRect(field_->matrix, bounds);
    Matrix glyph;
    glyph.a = glyph.d = HeightScale(current_.Height());
    glyph.tx = x;
    glyph.ty = y;
    for (int32_t i = 0; i < cells.count; ++i) {
        uint16_t index = GlyphIndex(font, cells[i]);
        if (index == NO_GLYPH) continue;
        // Looked up again for each glyph, but normally FindFill returns the fill that the first
        // glyph added.
        TextFill fill = FindSolidFill(color, TextLayer::TEXT);
        GlyphOutline outline;
        if (fill && FindGlyphOutline(font, index, &outline)) {
            field_->canvas->BuildGlyph(font, outline, MatrixConcat(glyph, field_->matrix), bounds,
                                       fill);
        }
        uint32_t advance = ScaleGlyphAdvance(GlyphAdvance(font, index), current_.size);
        glyph.tx = int32_t(uint32_t(glyph.tx) + advance);
    }
}

void TextPainter::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, RGBA color) {
    if (mode_ == Mode::DEVICE) {
        if (device_) device_->FillRect(left, top, right, bottom, DeviceColor(color));
        return;
    }
    if (mode_ != Mode::OUTLINE || !field_->canvas) return;
    TextFill fill = FindSolidFill(color, TextLayer::OVERLAY);
    if (fill) {
        field_->canvas->AddRectEdges(TextLayer::OVERLAY, Rect{left, right, top, bottom},
                                     field_->matrix, fill, false);
    }
}

void TextPainter::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RGBA color,
                           bool overlay) {
    if (mode_ == Mode::DEVICE) {
        if (device_) device_->DrawLine(x1, y1, x2, y2, DeviceColor(color));
        return;
    }
    if (mode_ != Mode::OUTLINE || !field_->canvas) return;
    TextLayer layer = overlay ? TextLayer::OVERLAY : TextLayer::TEXT;
    TextFill fill = FindSolidFill(color, layer);
    // A stroke needs both a fill and the layer's builder; lacking either, the line is dropped. The
    // end points are transformed here because StrokeLine takes device points, unlike AddRectEdges,
    // which receives the matrix.
    if (!fill || !EnsureBuilder(layer)) return;
    field_->canvas->StrokeLine(layer, MatrixTransformPoint(field_->matrix, Point{x1, y1}),
                               MatrixTransformPoint(field_->matrix, Point{x2, y2}), fill);
}

void TextPainter::DrawBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (mode_ == Mode::DEVICE) {
        FillRect(left, top, right, bottom, OPAQUE_WHITE);
        DrawLine(left, top, right, top, OPAQUE_BLACK, false);
        DrawLine(left, bottom, right, bottom, OPAQUE_BLACK, false);
        DrawLine(left, top, left, bottom, OPAQUE_BLACK, false);
        DrawLine(right, top, right, bottom, OPAQUE_BLACK, false);
        return;
    }
    if (mode_ != Mode::OUTLINE || !field_->canvas) return;
    Rect box{left, right, top, bottom};
    if (TextFill white = FindSolidFill(OPAQUE_WHITE, TextLayer::OVERLAY)) {
        field_->canvas->AddRectEdges(TextLayer::OVERLAY, box, field_->matrix, white, false);
    }
    // The outline border is stroked in the overlay layer along with its white background, whereas
    // the device route draws four separate lines.
    TextFill black = FindSolidFill(OPAQUE_BLACK, TextLayer::OVERLAY);
    if (black && EnsureBuilder(TextLayer::OVERLAY)) {
        field_->canvas->AddRectEdges(TextLayer::OVERLAY, box, field_->matrix, black, true);
    }
}

void TextPainter::ClipToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (mode_ == Mode::DEVICE) {
        if (!device_) return;
        // Saved on the first clip only. Later calls narrow the region further, and one restore in
        // RestoreDevice undoes them all.
        if (!clipSaved_) {
            savedClip_ = device_->GetClip();
            clipSaved_ = true;
        }
        device_->IntersectClip(left, top, right, bottom);
        return;
    }
    if (mode_ != Mode::OUTLINE || !field_->canvas) return;
    if (TextFill clip = field_->canvas->MakeClipFill()) {
        field_->canvas->AddRectEdges(TextLayer::CLIP, Rect{left, right, top, bottom},
                                     field_->matrix, clip, false);
    }
}

// The mask drops the alpha byte: without a field, 0xFF336699 becomes 0x336699.
uint32_t TextPainter::DeviceColor(RGBA color) const {
    if (!field_) return color & 0xFFFFFF;
    return ColorTransformApplyRGBA(field_->transform, color) & 0xFFFFFF;
}

TextFill TextPainter::FindSolidFill(RGBA color, TextLayer layer) {
    if (!field_ || !field_->canvas) return nullptr;
    OutlineCanvas& canvas = *field_->canvas;
    if (field_->transform.flags) color = ColorTransformApplyRGBA(field_->transform, color);
    // Searches by the transformed colour before premultiplying, the same value AddSolidFill is
    // given below, so equal colours can share one fill.
    if (TextFill found = canvas.FindFill(layer, color)) return found;
    // A clip layer may reuse a fill it already has but never gains a solid one here.
    if (canvas.IsClipLayer()) return nullptr;
    bool transparent = false;
    RenderColor premultiplied = PremultiplyTextColor(RenderColorFromRGBA(color), &transparent);
    return canvas.AddSolidFill(layer, color, premultiplied, transparent);
}

DeviceFont* TextPainter::DeviceFontFor(TextFormat& format) {
    // The qualifier is needed because this member hides the free function of the same name. Only a
    // displayed field passes itself as the height scale.
    return qvz::DeviceFontFor(format, device_, field_ && field_->displayed ? this : nullptr);
}

int32_t TextPainter::ScaleHeight(int32_t twips) const {
    return FixedMul(twips, field_ ? field_->verticalScale : FIXED_ONE);
}

// Makes a layer's builder on first use and remembers it until EndPaint; a failed attempt is tried
// again on the next call. Callers must have checked the canvas.
bool TextPainter::EnsureBuilder(TextLayer layer) {
    bool& made = layer == TextLayer::OVERLAY ? overlayBuilder_ : textBuilder_;
    if (!made) made = field_->canvas->MakeBuilder(layer);
    return made;
}

}  // namespace qvz
