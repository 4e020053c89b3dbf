// CairoTextDevice: fonts through cairo's font selection, code-page bytes
// decoded and handed to cairo as UTF-8, colours 0xBBGGRR.
#include "shell/print_cairo_text.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/font_codepage.h"

namespace qvz {

namespace {

// Measures and draws text, and draws plain rectangles and lines, on a cairo context it borrows.
// CreateFont wraps a cairo face with its size and text encoding, SelectFont makes one current, and
// UseFont puts it on the context before each measurement or text drawing. That repetition matters
// because SetClip brings back the state saved at construction, so a font or colour set on the
// context does not survive it. One saved state stays outstanding from the constructor to the
// destructor.
class CairoFont : public DeviceFont {
public:
    CairoFont(const DeviceFontDesc& desc, double emSize)
        : face(cairo_toy_font_face_create(desc.faceName, desc.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                          desc.weight >= FONT_WEIGHT_BOLD ? CAIRO_FONT_WEIGHT_BOLD
                                                                          : CAIRO_FONT_WEIGHT_NORMAL)),
          size(emSize),
          shiftJis(desc.charSet == FONT_CHARSET_SHIFT_JIS) {}
    ~CairoFont() override { cairo_font_face_destroy(face); }
    CairoFont(const CairoFont&) = delete;
    CairoFont& operator=(const CairoFont&) = delete;

    cairo_font_face_t* face;
    double size;
    bool shiftJis;
};

// The code's size picks the sequence length; the lead byte carries the top bits and each later
// byte six more. U+3042 takes the three-byte branch and gives E3 81 82.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The decoder's output is bounded at one code per input byte, and only the n codes it reports are
// converted. A count of zero or less gives an empty string.
std::string Utf8Of(const uint8_t* bytes, int32_t count, bool shiftJis) {
    std::string text;
    if (count <= 0) return text;
    std::vector<char32_t> codes(static_cast<size_t>(count));
    int32_t n = DecodeCodePage(bytes, count, shiftJis, codes.data(), count);
    for (int32_t i = 0; i < n; i++) AppendUtf8(text, codes[size_t(i)]);
    return text;
}

// Page units an inch, from the context's mapping of 72 device units (a
// PDF surface's inch).
int32_t DpiOf(cairo_t* cr) {
    // With a context scale of 0.12, 72 device units map back to 72 / 0.12 = 600 page units. fabs
    // drops the sign that a flipped y axis would give.
    double x = 0, y = 72;
    cairo_device_to_user_distance(cr, &x, &y);
    return int32_t(std::lround(std::fabs(y)));
}

}  // namespace

CairoTextDevice::CairoTextDevice(cairo_t* cr) : cr_(cr), dpi_(DpiOf(cr)) { cairo_save(cr_); }

CairoTextDevice::~CairoTextDevice() { cairo_restore(cr_); }

DeviceFont* CairoTextDevice::CreateFont(const DeviceFontDesc& desc) {
    double height = std::abs(double(desc.height));
    // A negative height is the em size itself, so -200 gives size 200 at once; only positive
    // heights are corrected below.
    auto* font = new CairoFont(desc, height);
    if (desc.height > 0) {
        // A cell height: the size whose ascent and descent add up to it.
        cairo_save(cr_);
        cairo_set_font_face(cr_, font->face);
        cairo_set_font_size(cr_, 1);
        cairo_font_extents_t extents;
        cairo_font_extents(cr_, &extents);
        cairo_restore(cr_);
        double cell = extents.ascent + extents.descent;
        // With an ascent of 0.95 and a descent of 0.25 at size 1, a height of 240 gives 240 / 1.2
        // = 200. An empty cell keeps the height as the size, which avoids dividing by zero.
        if (cell > 0) font->size = height / cell;
    }
    return font;
}

DeviceFont* CairoTextDevice::SelectFont(DeviceFont* font) {
    DeviceFont* previous = font_;
    font_ = font;
    return previous;
}

bool CairoTextDevice::UseFont() {
    // The cast holds only for fonts made by CreateFont, so no other kind may be selected.
    auto* font = static_cast<CairoFont*>(font_);
    if (!font) return false;
    cairo_set_font_face(cr_, font->face);
    cairo_set_font_size(cr_, font->size);
    return true;
}

DeviceTextMetrics CairoTextDevice::TextMetrics() {
    if (!UseFont()) return {};
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    cairo_text_extents_t x;
    cairo_text_extents(cr_, "x", &x);
    return {int32_t(std::lround(extents.ascent)), int32_t(std::lround(extents.descent)),
            int32_t(std::lround(x.x_advance))};
}

int32_t CairoTextDevice::TextExtent(const uint8_t* bytes, int32_t count) {
    if (!UseFont()) return 0;
    std::string text = Utf8Of(bytes, count, static_cast<CairoFont*>(font_)->shiftJis);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    return int32_t(std::lround(extents.x_advance));
}

uint32_t CairoTextDevice::SetTextColor(uint32_t color) {
    uint32_t previous = color_;
    color_ = color;
    return previous;
}

void CairoTextDevice::SetColor(uint32_t color) {
    cairo_set_source_rgb(cr_, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, ((color >> 16) & 0xFF) / 255.0);
}

void CairoTextDevice::DrawText(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) {
    if (!UseFont()) return;
    std::string text = Utf8Of(bytes, count, static_cast<CairoFont*>(font_)->shiftJis);
    SetColor(color_);
    cairo_new_path(cr_);
    // y is the baseline, not the top of the text: cairo_show_text starts at the current point.
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text.c_str());
}

void CairoTextDevice::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, left, top, double(right) - left, double(bottom) - top);
    SetColor(color);
    cairo_fill(cr_);
}

void CairoTextDevice::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    // A one-unit pen whose square covers the units from (x1, y1) up to
    // (x2, y2), as a pixel line does.
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
    SetColor(color);
    cairo_set_line_width(cr_, 1);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
}

// The clip starts as the page's own (the state saved at construction).
void CairoTextDevice::SetClip(const DeviceClip& clip) {
    // cairo_clip can only narrow the region, so the page's own state is brought back first. Saving
    // again at once leaves a state for the next call and for the destructor to restore.
    cairo_restore(cr_);
    cairo_save(cr_);
    clip_ = clip;
    if (!clip.present) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, clip.rect.xmin, clip.rect.ymin, double(clip.rect.xmax) - clip.rect.xmin,
                    double(clip.rect.ymax) - clip.rect.ymin);
    cairo_clip(cr_);
}

void CairoTextDevice::IntersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The clips are combined as values and applied afresh through SetClip, so clip_ and the
    // context stay in agreement.
    SetClip(IntersectDeviceClip(clip_, left, top, right, bottom));
}

}  // namespace qvz
