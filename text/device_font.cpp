// Device font selection and the process-wide family answer cache.
#include "text/device_font.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace qvz {

// Turns a text format's font name list into one installed face name and a device font.
// DeviceFontFor asks ChooseFaceName for the face; that first swaps a reserved name through
// SubstituteFontName, then tries the comma-separated pieces in order with FontFamilyExists, and
// ends at a fixed fallback. Family answers and generic resolutions share one process-wide cache,
// which both lookups check against the back end's generation before use. The finished font is kept
// in the format itself.
const char* const DEFAULT_FONT_NAME = "DejaVu Sans";
const char* const SHIFT_JIS_FONT_A = "Noto Sans CJK JP";
const char* const SHIFT_JIS_FONT_B = "IPAGothic";

const GenericFontName GENERIC_FONT_TABLE[GENERIC_FONT_COUNT] = {
    {"@sans", "sans-serif", nullptr},
    {"@serif", "serif", nullptr},
    {"@fixed", "monospace", nullptr},
    {"@jp-sans", "Noto Sans CJK JP", "sans-serif"},
    {"@jp-serif", "Noto Serif CJK JP", nullptr},
    {"@jp-fixed", "Noto Sans Mono CJK JP", nullptr},
};

namespace {

constexpr size_t FAMILY_CACHE_LIMIT = 1024;
constexpr const char* GENERIC_FAMILIES[] = {"sans-serif", "serif", "monospace"};

// Answers and resolutions for the installed back end; dropped when another
// back end is installed.
struct FamilyCache {
    uint32_t generation = 0;
    std::map<std::string, bool> exists;
    std::map<std::string, std::string> generics;

    void Check() {
        // Must run before either map is read: an answer given by an earlier back end says nothing
        // about the fonts of the current one.
        if (generation == TextBackendGeneration()) return;
        generation = TextBackendGeneration();
        exists.clear();
        generics.clear();
    }
};

FamilyCache& Cache() {
    static FamilyCache cache;
    return cache;
}

bool IsGenericFamily(const char* name) {
    for (const char* generic : GENERIC_FAMILIES) {
        if (strcmp(name, generic) == 0) return true;
    }
    return false;
}

// The real family behind a generic name, resolved once; the name itself
// when the back end knows none.
const char* ResolveGeneric(const char* name) {
    // Names outside the generic list come back as the caller's own pointer and never enter the
    // cache.
    if (!IsGenericFamily(name)) return name;
    FamilyCache& cache = Cache();
    cache.Check();
    auto found = cache.generics.find(name);
    if (found == cache.generics.end()) {
        char family[TEXT_FORMAT_NAME_ROOM];
        bool resolved = CurrentTextBackend().ResolveGenericFamily(name, family, sizeof family);
        // A failed resolution is stored too, as the name itself, so the back end is asked once per
        // generation. The returned pointer refers to the map's string and lasts until a generation
        // change clears the map.
        found = cache.generics.emplace(name, resolved ? family : name).first;
    }
    return found->second.c_str();
}

}  // namespace

bool FontFamilyExists(const char* name) {
    FamilyCache& cache = Cache();
    cache.Check();
    auto found = cache.exists.find(name);
    // Negative answers are cached as well, so a missing family costs one back end query.
    if (found != cache.exists.end()) return found->second;
    bool exists = CurrentTextBackend().FamilyExists(name);
    // A full cache is emptied as a whole, which bounds it at 1024 names; later lookups simply ask
    // again.
    if (cache.exists.size() >= FAMILY_CACHE_LIMIT) cache.exists.clear();
    cache.exists.emplace(name, exists);
    return exists;
}

const char* SubstituteFontName(const char* name) {
    for (const GenericFontName& generic : GENERIC_FONT_TABLE) {
        // The whole string must equal a reserved name, since substitution comes before the list is
        // split.
        if (strcmp(name, generic.reserved) != 0) continue;
        const char* system = ResolveGeneric(generic.systemName);
        // For "@jp-sans", a missing "Noto Sans CJK JP" leads to whatever "sans-serif" resolves to.
        if (generic.fallbackName && !FontFamilyExists(system)) {
            return ResolveGeneric(generic.fallbackName);
        }
        return system;
    }
    return name;
}

void ChooseFaceName(const char* fontName, uint32_t flags, char* face) {
    const char* list = SubstituteFontName(fontName);
    for (const char* piece = list;;) {
        const char* comma = strchr(piece, ',');
        size_t length = comma ? size_t(comma - piece) : strlen(piece);
        // Empty pieces are skipped: "A,,B" tries "A" and then "B".
        if (length > 0) {
            // At most 31 bytes are kept, so a piece needs up to 32 bytes of `face` with its
            // terminator.
            size_t kept = length < size_t(FONT_PIECE_LENGTH) ? length : size_t(FONT_PIECE_LENGTH);
            memcpy(face, piece, kept);
            face[kept] = 0;
            if (FontFamilyExists(face)) return;
        }
        if (!comma) break;
        piece = comma + 1;
    }
    const char* fallback = DEFAULT_FONT_NAME;
    if (flags & FMT_SHIFT_JIS) {
        fallback = FontFamilyExists(SHIFT_JIS_FONT_A) ? SHIFT_JIS_FONT_A : SHIFT_JIS_FONT_B;
    }
    snprintf(face, FONT_FACE_ROOM, "%s", fallback);
}

DeviceFont* DeviceFontFor(TextFormat& format, TextDevice* device, const DeviceHeightScale* scale) {
    // The first successful call fixes the height; later calls ignore `device` and `scale` while
    // the font is set. A failed creation leaves null, so the next call tries again.
    if (format.deviceFont) return format.deviceFont;
    // Declared at function scope so that a temporary device lives until CreateFont has used it.
    std::unique_ptr<TextDevice> memory;
    if (!device) {
        memory.reset(CurrentTextBackend().CreateMemoryDevice());
        if (!memory) return nullptr;
        device = memory.get();
    }
    DeviceFontDesc desc;
    ChooseFaceName(format.fontName, format.flags, desc.faceName);
    desc.weight = format.flags & FMT_BOLD ? FONT_WEIGHT_BOLD : FONT_WEIGHT_DEFAULT;
    desc.italic = format.flags & FMT_ITALIC;
    desc.charSet = format.flags & FMT_SHIFT_JIS ? FONT_CHARSET_SHIFT_JIS : FONT_CHARSET_DEFAULT;
    desc.outputPrecision = 3;
    desc.clipPrecision = 2;
    desc.quality = 2;
    // The height is converted once: a displayed field scales its twips to
    // device pixels; otherwise a positive (cell) height goes through the
    // device's resolution.
    if (scale) {
        desc.height = -scale->ScaleHeight(format.Height());
    } else if (format.size > 0) {
        // Size 120 at 96 dpi gives 120 * 96 / 720 = 16 pixels. The product is formed in 64 bits so
        // that it cannot overflow before the division.
        int32_t pixels = int32_t(int64_t(format.size) * device->VerticalDpi() / 720);
        Point top = device->DeviceToLogical(Point{0, 0});
        Point bottom = device->DeviceToLogical(Point{0, pixels});
        // Subtracting the mapped origin cancels any offset of the logical coordinates, and the
        // absolute value below copes with an axis that points upwards.
        int64_t difference = int64_t(bottom.y) - top.y;
        desc.height = -int32_t(difference < 0 ? -difference : difference);
    } else {
        // Zero and negative sizes pass through unscaled.
        desc.height = format.size;
    }
    format.deviceFont = device->CreateFont(desc);
    return format.deviceFont;
}

}  // namespace qvz
