// FreeType devices: font creation through fontconfig matches, a glyph cache
// keyed by face, pixel size, synthesis and character, and coverage blending
// into premultiplied 32-bit pixels inside the device's clip.
#include "platform/text_device_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/font_codepage.h"
#include "platform/font_config.h"

namespace qvz {

namespace {

constexpr int32_t DEFAULT_PIXEL_HEIGHT = 16;
constexpr size_t GLYPH_CACHE_LIMIT = 8192;
constexpr size_t MATCH_CACHE_LIMIT = 256;
// Faces are not evicted, because fonts keep pointers to them; past this count a new face is
// refused while the loaded ones still work.
constexpr size_t FACE_LIMIT = 64;
// Longer lines cannot matter to any bitmap we draw into.
constexpr int64_t MAX_LINE_STEPS = 1 << 20;

// num / den rounded half away from zero; den > 0.
int64_t RoundDivide(int64_t num, int64_t den) {
    // Half the divisor is added to the magnitude before the truncating division: 5 / 2 gives 3 and
    // -5 / 2 gives -3, so lines round alike on both sides of zero.
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

// One rendered character: advance moves the pen, left and top place the bitmap relative to the pen
// and baseline, and coverage holds width * rows bytes, top row first with no padding.
struct CachedGlyph {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> coverage;
};

struct LoadedFace {
    FT_Face face = nullptr;
    // A small number unique to the face, used in glyph keys in place of its path.
    uint32_t slot = 0;
    uint32_t pixelSize = 0;  // the size last set on the face
};

struct FontCaches {
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<std::pair<std::string, int32_t>, LoadedFace> faces;
    std::map<std::string, FontFile> matches;
    std::unordered_map<uint64_t, CachedGlyph> glyphs;
    uint64_t glyphsRendered = 0;

    ~FontCaches() {
        // Faces go before the library: FT_Done_FreeType destroys the faces still open, so
        // releasing them afterwards would free them twice.
        for (auto& entry : faces) FT_Done_Face(entry.second.face);
        if (library) FT_Done_FreeType(library);
    }

    FT_Library Library() {
        // Initialisation is tried once; after a failure each later call returns null without
        // trying again.
        if (!library && !libraryFailed) libraryFailed = FT_Init_FreeType(&library) != 0;
        return library;
    }
};

FontCaches& Caches() {
    static FontCaches caches;
    return caches;
}

LoadedFace* FaceFor(const FontFile& file) {
    FontCaches& caches = Caches();
    auto key = std::make_pair(file.path, file.index);
    auto found = caches.faces.find(key);
    if (found != caches.faces.end()) return &found->second;
    FT_Library library = caches.Library();
    if (!library || caches.faces.size() >= FACE_LIMIT) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The slot is the count before insertion, which stays unique because faces are not removed.
    // Map nodes do not move, so the returned pointer holds while more faces are added.
    LoadedFace loaded{face, uint32_t(caches.faces.size()), 0};
    return &caches.faces.emplace(key, loaded).first->second;
}

bool MatchFont(const char* family, bool bold, bool italic, FontFile* file) {
    FontCaches& caches = Caches();
    // Two style characters precede the family, so bold upright "Arial" becomes "b-Arial" and no
    // two requests share a key.
    std::string key = std::string(bold ? "b" : "-") + (italic ? "i" : "-") + family;
    auto found = caches.matches.find(key);
    if (found != caches.matches.end()) {
        *file = found->second;
        return true;
    }
    // Only successful matches are cached; a family that fails is looked up again each time.
    if (!FontConfigMatch(family, bold, italic, file)) return false;
    if (caches.matches.size() >= MATCH_CACHE_LIMIT) caches.matches.clear();
    caches.matches.emplace(key, *file);
    return true;
}

// FreeType positions are in 1/64 pixel; adding 32 rounds to the nearest: 100 is about 1.56 pixels
// and gives (100 + 32) >> 6 = 2.
int32_t RoundPixels(FT_Pos value26_6) { return int32_t((value26_6 + 32) >> 6); }

// A font borrows its face from the cache, so deleting the font leaves the face loaded for others.
// Several fonts of different sizes can share one face.
class FreeTypeFont : public DeviceFont {
public:
    LoadedFace* face = nullptr;
    uint32_t pixelSize = DEFAULT_PIXEL_HEIGHT;
    bool emboldenGlyphs = false;
    bool slantGlyphs = false;
    bool shiftJis = false;
    DeviceTextMetrics metrics;

    // The size belongs to the shared face, so it must be set again whenever another font has
    // changed it. A new face records 0, which matches no requested size because PixelSizeFor gives
    // at least 1.
    bool SetSize() {
        if (face->pixelSize == pixelSize) return true;
        if (FT_Set_Pixel_Sizes(face->face, 0, pixelSize) != 0) return false;
        face->pixelSize = pixelSize;
        return true;
    }

    // Rendered glyphs are found by character, which saves the character
    // map lookup on every hit.
    uint64_t GlyphKey(char32_t code) const {
        // The fields do not overlap: the code fills the low 32 bits, the style flags take bits 32
        // and 33, the size (at most 1024) starts at bit 36 and the slot (below 64) at bit 50.
        // Raising either limit means checking these shifts.
        return uint64_t(face->slot) << 50 | uint64_t(pixelSize) << 36 |
               uint64_t(emboldenGlyphs) << 33 | uint64_t(slantGlyphs) << 32 | code;
    }

    // Returns null when the glyph cannot be loaded or rendered, and does not cache the failure.
    // The pointer lasts only until the glyph cache is cleared, which a later miss can do, so use
    // it before asking for another glyph.
    const CachedGlyph* Glyph(char32_t code) {
        FontCaches& caches = Caches();
        uint64_t key = GlyphKey(code);
        auto found = caches.glyphs.find(key);
        if (found != caches.glyphs.end()) return &found->second;
        uint32_t index = FT_Get_Char_Index(face->face, code);
        if (!SetSize() || FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT) != 0) return nullptr;
        FT_GlyphSlot slot = face->face->glyph;
        // Synthesis works on the loaded outline, so it has to come before rendering; the advance
        // is read afterwards to include the change emboldening makes to it.
        if (emboldenGlyphs) FT_GlyphSlot_Embolden(slot);
        if (slantGlyphs) FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
        CachedGlyph glyph;
        glyph.advance = RoundPixels(slot->advance.x);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int32_t(slot->bitmap.width);
        glyph.rows = int32_t(slot->bitmap.rows);
        glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
        for (int32_t row = 0; row < glyph.rows; ++row) {
            // A negative pitch means the bottom row is stored first. With 3 rows and pitch -4, row
            // 0 is read from offset 8, so the copy always runs top to bottom.
            const uint8_t* source = slot->bitmap.pitch >= 0
                                        ? slot->bitmap.buffer + row * slot->bitmap.pitch
                                        : slot->bitmap.buffer + (glyph.rows - 1 - row) * -slot->bitmap.pitch;
            std::copy(source, source + glyph.width, glyph.coverage.begin() + row * glyph.width);
        }
        if (caches.glyphs.size() >= GLYPH_CACHE_LIMIT) caches.glyphs.clear();
        ++caches.glyphsRendered;
        return &caches.glyphs.emplace(key, std::move(glyph)).first->second;
    }

    // If the size cannot be set, the metrics stay zero. FreeType's descender is negative below the
    // baseline, hence the sign change to a positive descent.
    void ComputeMetrics() {
        if (!SetSize()) return;
        const FT_Size_Metrics& m = face->face->size->metrics;
        metrics.ascent = RoundPixels(m.ascender);
        metrics.descent = RoundPixels(-m.descender);
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_OS2));
        uint32_t unitsPerEm = face->face->units_per_EM ? face->face->units_per_EM : 1;
        // The OS/2 average is in font units, scaled and rounded: 1100 units at 16 pixels with 2048
        // units per em gives (17600 + 1024) / 2048 = 9. Fonts without it use the advance of 'x'.
        if (os2 && os2->xAvgCharWidth > 0) {
            metrics.averageWidth =
                int32_t((int64_t(os2->xAvgCharWidth) * pixelSize + unitsPerEm / 2) / unitsPerEm);
        } else {
            const CachedGlyph* x = Glyph('x');
            metrics.averageWidth = x ? x->advance : 0;
        }
    }
};

// The pixel size for a request: the character height for a negative
// height, the cell height (ascent + descent) for a positive one.
uint32_t PixelSizeFor(FT_Face face, int32_t height) {
    int64_t size = DEFAULT_PIXEL_HEIGHT;
    if (height < 0) {
        // Widened before negating, since the lowest int32_t has no positive counterpart.
        size = -int64_t(height);
    } else if (height > 0) {
        // The descender is negative, so subtracting it adds the depth. With 1000 units per em,
        // ascender 900 and descender -300, a cell of 24 gives 24 * 1000 / 1200 = 20 pixels.
        int64_t cell = int64_t(face->ascender) - face->descender;
        size = cell > 0 ? int64_t(height) * face->units_per_EM / cell : height;
    }
    return uint32_t(std::clamp<int64_t>(size, 1, MAX_DEVICE_FONT_PIXELS));
}

// Adding 127 rounds to nearest. Coverage 0 returns the destination and 255 the source exactly;
// source 200 over 100 at coverage 51 gives (10200 + 20400 + 127) / 255 = 120.
uint32_t BlendChannel(uint32_t source, uint32_t destination, uint32_t coverage) {
    return (source * coverage + destination * (255 - coverage) + 127) / 255;
}

// The colour has red in the low byte and the pixel has it in bits 16 to 23, so the channels cross
// over. Blending alpha towards 255 by the same coverage keeps the pixel premultiplied: full red at
// 128 over a transparent pixel gives 0x80800000.
uint32_t BlendPixel(uint32_t pixel, uint32_t color, uint32_t coverage) {
    uint32_t red = BlendChannel(color & 0xFF, (pixel >> 16) & 0xFF, coverage);
    uint32_t green = BlendChannel((color >> 8) & 0xFF, (pixel >> 8) & 0xFF, coverage);
    uint32_t blue = BlendChannel((color >> 16) & 0xFF, pixel & 0xFF, coverage);
    uint32_t alpha = BlendChannel(255, pixel >> 24, coverage);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

class FreeTypeDevice : public TextDevice {
public:
    explicit FreeTypeDevice(const PixelTarget& target) : target_(target) {}

    int32_t VerticalDpi() const override { return 96; }

    DeviceFont* CreateFont(const DeviceFontDesc& desc) override {
        FontFile file;
        bool bold = desc.weight >= FONT_WEIGHT_BOLD;
        if (!MatchFont(desc.faceName, bold, desc.italic, &file)) return nullptr;
        LoadedFace* face = FaceFor(file);
        if (!face) return nullptr;
        FreeTypeFont* font = new FreeTypeFont;
        font->face = face;
        font->pixelSize = PixelSizeFor(face->face, desc.height);
        // A style is synthesised only when it was asked for and the matched file lacks it, so a
        // real bold face is not thickened twice.
        font->emboldenGlyphs = bold && !file.bold;
        font->slantGlyphs = desc.italic && !file.italic;
        font->shiftJis = desc.charSet == FONT_CHARSET_SHIFT_JIS;
        // Must come last: it uses the face and size, and its fallback renders 'x' with the style
        // flags, which are part of the glyph key.
        font->ComputeMetrics();
        return font;
    }

    DeviceFont* SelectFont(DeviceFont* font) override {
        DeviceFont* previous = font_;
        // The cast is unchecked, so the font must have been made by this back end. The device does
        // not own it: a font must be deselected before it is deleted.
        font_ = static_cast<FreeTypeFont*>(font);
        return previous;
    }

    DeviceTextMetrics TextMetrics() override { return font_ ? font_->metrics : DeviceTextMetrics{}; }

    int32_t TextExtent(const uint8_t* bytes, int32_t count) override {
        int32_t width = 0;
        ForEachGlyph(bytes, count, [&](const CachedGlyph& glyph) { width += glyph.advance; });
        return width;
    }

    uint32_t TextColor() const override { return textColor_; }
    uint32_t SetTextColor(uint32_t color) override { return std::exchange(textColor_, color); }

    void DrawText(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) override {
        // A measuring device has no pixels, so there is no need to decode or render anything.
        if (!target_.pixels) return;
        int32_t pen = x;
        ForEachGlyph(bytes, count, [&](const CachedGlyph& glyph) {
            // The top is measured upwards from the baseline: with y = 20 and top = 12 the first
            // bitmap row lands on row 8.
            BlitGlyph(glyph, pen + glyph.left, y - glyph.top);
            pen += glyph.advance;
        });
    }

    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) override {
        Rect area = Visible(left, top, right, bottom);
        // Swaps red and blue and makes the pixel opaque: 0x102030 becomes 0xFF302010. The fill
        // replaces pixels instead of blending.
        uint32_t pixel = 0xFF000000 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
        for (int32_t row = area.ymin; row < area.ymax; ++row) {
            uint32_t* line = target_.pixels + int64_t(row) * target_.stride;
            std::fill(line + area.xmin, line + area.xmax, pixel);
        }
    }

    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) override {
        int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
        // One step per pixel along the longer axis, so the end point is left out and a zero-length
        // line draws nothing. From (0, 0) to (4, 2) it draws (0, 0), (1, 1), (2, 1) and (3, 2).
        int64_t steps = std::min(std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy), MAX_LINE_STEPS);
        for (int64_t i = 0; i < steps; ++i) {
            PutPixel(x1 + RoundDivide(dx * i, steps), y1 + RoundDivide(dy * i, steps), color, 255);
        }
    }

    DeviceClip GetClip() const override { return clip_; }
    void SetClip(const DeviceClip& clip) override { clip_ = clip; }
    void IntersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        clip_ = IntersectDeviceClip(clip_, left, top, right, bottom);
    }

private:
    template <typename Visit>
    void ForEachGlyph(const uint8_t* bytes, int32_t count, Visit visit) {
        if (!font_ || count <= 0) return;
        // Room for one character per byte; double-byte codes need less, and n is the number
        // actually decoded. Characters without a glyph are skipped and add no width, in measuring
        // and drawing alike.
        std::vector<char32_t> codes(static_cast<size_t>(count));
        int32_t n = DecodeCodePage(bytes, count, font_->shiftJis, codes.data(), count);
        for (int32_t i = 0; i < n; ++i) {
            const CachedGlyph* glyph = font_->Glyph(codes[size_t(i)]);
            if (glyph) visit(*glyph);
        }
    }

    // The part of [left, right) × [top, bottom) inside the target and clip.
    Rect Visible(int64_t left, int64_t top, int64_t right, int64_t bottom) const {
        int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
        int64_t x1 = std::min<int64_t>(right, target_.width);
        int64_t y1 = std::min<int64_t>(bottom, target_.height);
        if (clip_.present) {
            x0 = std::max<int64_t>(x0, clip_.rect.xmin);
            y0 = std::max<int64_t>(y0, clip_.rect.ymin);
            x1 = std::min<int64_t>(x1, clip_.rect.xmax);
            y1 = std::min<int64_t>(y1, clip_.rect.ymax);
        }
        // The empty rectangle also covers a device without pixels, so the callers' loops do not
        // run and the null pointer is not used. Otherwise the bounds lie within the target, and
        // the casts lose nothing.
        if (!target_.pixels || x1 <= x0 || y1 <= y0) return Rect{0, 0, 0, 0};
        return Rect{int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1)};
    }

    void PutPixel(int64_t x, int64_t y, uint32_t color, uint32_t coverage) {
        Rect inside = Visible(x, y, x + 1, y + 1);
        if (inside.xmax == inside.xmin) return;
        uint32_t& pixel = target_.pixels[int64_t(y) * target_.stride + x];
        pixel = BlendPixel(pixel, color, coverage);
    }

    void BlitGlyph(const CachedGlyph& glyph, int64_t x, int64_t y) {
        Rect area = Visible(x, y, x + glyph.width, y + glyph.rows);
        for (int32_t row = area.ymin; row < area.ymax; ++row) {
            // Offsets are taken from the unclipped origin, so a glyph cut off at the top starts
            // partway in: with y = -3, target row 0 reads coverage row 3.
            const uint8_t* coverage = glyph.coverage.data() + (row - y) * glyph.width;
            uint32_t* line = target_.pixels + int64_t(row) * target_.stride;
            for (int32_t col = area.xmin; col < area.xmax; ++col) {
                uint32_t c = coverage[col - x];
                if (c) line[col] = BlendPixel(line[col], textColor_, c);
            }
        }
    }

    PixelTarget target_;
    FreeTypeFont* font_ = nullptr;
    uint32_t textColor_ = 0;
    DeviceClip clip_;
};

}  // namespace

FreeTypeTextBackend& FreeTypeTextBackend::Instance() {
    static FreeTypeTextBackend backend;
    return backend;
}

// The empty target has null pixels: text can be measured, while drawing calls change nothing. The
// caller owns the returned device.
TextDevice* FreeTypeTextBackend::CreateMemoryDevice() { return new FreeTypeDevice(PixelTarget{}); }

TextDevice* FreeTypeTextBackend::CreateBitmapDevice(const PixelTarget& target) {
    return new FreeTypeDevice(target);
}

bool FreeTypeTextBackend::FamilyExists(const char* family) { return FontConfigFamilyExists(family); }

bool FreeTypeTextBackend::ResolveGenericFamily(const char* generic, char* family, size_t room) {
    FontFile file;
    if (room == 0 || !FontConfigMatch(generic, false, false, &file) || file.family.empty()) return false;
    // A name longer than the buffer is cut to room - 1 bytes and still terminated; on the failure
    // path above, the buffer is left untouched.
    snprintf(family, room, "%s", file.family.c_str());
    return true;
}

FreeTypeCacheStats FreeTypeTextBackend::CacheStats() const {
    const FontCaches& caches = Caches();
    return {uint32_t(caches.faces.size()), uint32_t(caches.matches.size()),
            uint32_t(caches.glyphs.size()), caches.glyphsRendered};
}

// Fonts stay usable, since they hold faces and not glyphs; the count of rendered glyphs is not
// reset.
void FreeTypeTextBackend::DropGlyphCache() { Caches().glyphs.clear(); }

}  // namespace qvz
