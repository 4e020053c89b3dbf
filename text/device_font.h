// Choosing the platform font for a text format: reserved generic names,
// comma-separated name lists, Shift-JIS fallbacks and the height in device
// units. Family answers and generic resolutions are cached for the process,
// since every paint pass makes its device fonts anew.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text_device.h"
#include "text/text_format.h"

namespace qvz {

// The longest font name piece a list may give.
constexpr int32_t FONT_PIECE_LENGTH = 31;

extern const char* const DEFAULT_FONT_NAME;
extern const char* const SHIFT_JIS_FONT_A;
extern const char* const SHIFT_JIS_FONT_B;

// A reserved name a movie uses for a kind of system font, and the family it
// stands for. A system name that is a generic family ("sans-serif") is
// resolved to a real family through the back end once.
struct GenericFontName {
    const char* reserved;
    const char* systemName;
    const char* fallbackName;  // used when systemName does not exist, or null
};
constexpr int32_t GENERIC_FONT_COUNT = 6;
extern const GenericFontName GENERIC_FONT_TABLE[GENERIC_FONT_COUNT];

// `name` itself, or the family its reserved name stands for.
const char* SubstituteFontName(const char* name);
bool FontFamilyExists(const char* name);

// The face name DeviceFontFor chooses for a format's font name list and
// flags, copied into `face` (FONT_FACE_ROOM bytes).
void ChooseFaceName(const char* fontName, uint32_t flags, char* face);

// Scaling of field lengths (twips) to device pixels, vertically.
class DeviceHeightScale {
public:
    virtual ~DeviceHeightScale() = default;
    virtual int32_t ScaleHeight(int32_t twips) const = 0;
};

// The device font of `format`, made on first use and kept in its
// `deviceFont`. `device` may be null (a memory device is used); `scale` is
// null when the field is not displayed.
DeviceFont* DeviceFontFor(TextFormat& format, TextDevice* device, const DeviceHeightScale* scale);

}  // namespace qvz
