// The FreeType and fontconfig text back end: fonts resolved by family and
// style, glyphs rendered with hinting and drawn into a 32-bit pixel buffer.
// Measuring and drawing use the same whole-pixel hinted advances and no
// kerning, so positions computed from widths land on the drawn glyphs.
// Faces, matches and rendered glyphs are cached for the process; the back
// end is used from the player's thread only.
#pragma once

#include <cstdint>

#include "platform/text_device.h"

namespace qvz {

// Premultiplied pixels 0xAARRGGBB; stride in pixels.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// The largest character height drawn, in pixels; taller requests are
// clamped to it.
constexpr int32_t MAX_DEVICE_FONT_PIXELS = 1024;

struct FreeTypeCacheStats {
    uint32_t faces = 0;
    uint32_t matches = 0;
    uint32_t glyphs = 0;
    uint64_t glyphsRendered = 0;  // cache misses since start
};

class FreeTypeTextBackend : public TextBackend {
public:
    static FreeTypeTextBackend& Instance();

    TextDevice* CreateMemoryDevice() override;
    // A device that draws into `target`, which must outlive it.
    TextDevice* CreateBitmapDevice(const PixelTarget& target);
    bool FamilyExists(const char* family) override;
    bool ResolveGenericFamily(const char* generic, char* family, size_t room) override;

    FreeTypeCacheStats CacheStats() const;
    // Drops rendered glyphs (faces and matches stay); for cold measurements.
    void DropGlyphCache();

private:
    FreeTypeTextBackend() = default;
};

}  // namespace qvz
