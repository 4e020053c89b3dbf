// The text device: what the text painter needs from the platform to measure
// and draw device-font text, fill rectangles, draw lines and clip. Text comes
// as code-page bytes (a double-byte code as two bytes); each back end
// converts them for its font engine. Coordinates are device pixels and text
// is drawn transparently with y on the baseline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/types.h"

namespace qvz {

constexpr int32_t FONT_WEIGHT_DEFAULT = 0;
constexpr int32_t FONT_WEIGHT_BOLD = 700;
constexpr uint8_t FONT_CHARSET_DEFAULT = 0;
constexpr uint8_t FONT_CHARSET_SHIFT_JIS = 128;
constexpr int32_t FONT_FACE_ROOM = 32;  // 31 characters and a terminator

// A request for a platform font. A negative height is the character height
// in pixels; a positive one the cell height (ascent + descent).
struct DeviceFontDesc {
    int32_t height = 0;
    int32_t weight = FONT_WEIGHT_DEFAULT;
    bool italic = false;
    uint8_t charSet = FONT_CHARSET_DEFAULT;
    uint8_t outputPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    char faceName[FONT_FACE_ROOM] = {};
};

// A platform font; owned by whoever created it.
class DeviceFont {
public:
    virtual ~DeviceFont() = default;
};

struct DeviceTextMetrics {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t averageWidth = 0;
};

// The clip of a device: none, or one rectangle (left, top, right, bottom in
// xmin, ymin, xmax, ymax).
struct DeviceClip {
    bool present = false;
    Rect rect;
};

// `clip` narrowed to the rectangle (left, top, right, bottom); an empty
// intersection is a clip of no area.
DeviceClip IntersectDeviceClip(const DeviceClip& clip, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Colours are 0xBBGGRR (red in the low byte), always opaque.
class TextDevice {
public:
    virtual ~TextDevice() = default;
    virtual int32_t VerticalDpi() const = 0;
    // Logical units equal device pixels on every back end we have.
    virtual Point DeviceToLogical(Point p) const { return p; }

    virtual DeviceFont* CreateFont(const DeviceFontDesc& desc) = 0;
    // Selects `font` (null selects none) and returns the one it displaced,
    // which may be null.
    virtual DeviceFont* SelectFont(DeviceFont* font) = 0;
    virtual DeviceTextMetrics TextMetrics() = 0;
    virtual int32_t TextExtent(const uint8_t* bytes, int32_t count) = 0;
    virtual uint32_t TextColor() const = 0;
    virtual uint32_t SetTextColor(uint32_t color) = 0;
    virtual void DrawText(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) = 0;

    virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          uint32_t color) = 0;
    // A solid one-pixel line from (x1, y1) up to, not including, (x2, y2).
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) = 0;

    virtual DeviceClip GetClip() const = 0;
    virtual void SetClip(const DeviceClip& clip) = 0;
    virtual void IntersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
};

// Makes devices and answers questions about font families. One back end
// serves the process; tests install a recording one.
class TextBackend {
public:
    virtual ~TextBackend() = default;
    // A device with no pixels of its own (for measuring), or null.
    virtual TextDevice* CreateMemoryDevice() = 0;
    // True when the platform has a family of exactly this name.
    virtual bool FamilyExists(const char* family) = 0;
    // The real family that a generic name (such as "sans-serif") stands for,
    // copied into `family` (`room` bytes); false when there is none.
    virtual bool ResolveGenericFamily(const char* generic, char* family, size_t room) = 0;
};

// The process's back end; the FreeType one unless another is installed.
TextBackend& CurrentTextBackend();
// Installs `backend` (null restores the default) and returns the previous
// one. Family answers cached by callers must be dropped on a change.
TextBackend* InstallTextBackend(TextBackend* backend);
// Counts installs, so caches can tell a change of back end.
uint32_t TextBackendGeneration();

}  // namespace qvz
