// The attributes of a run of text. Copies carry everything but the device
// font, which belongs to the format it was made for; setting the name, url,
// target or size invalidates the cached metrics.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

class DeviceFont;

constexpr uint32_t FMT_BOLD = 0x01;
constexpr uint32_t FMT_ITALIC = 0x02;
constexpr uint32_t FMT_UNDERLINE = 0x08;
constexpr uint32_t FMT_SHIFT_JIS = 0x40;
constexpr uint32_t FMT_METRICS_VALID = 0x4000;

constexpr int32_t TEXT_FORMAT_NAME_ROOM = 128;
constexpr int32_t TEXT_FORMAT_TARGET_ROOM = 32;
constexpr int32_t TEXT_FORMAT_URL_ROOM = 128;

struct TextFormat {
    char fontName[TEXT_FORMAT_NAME_ROOM] = {};
    char target[TEXT_FORMAT_TARGET_ROOM] = {};
    int32_t size = -1;  // negated height in twips
    uint32_t flags = 0;
    RGBA color = 0xFF000000;
    char url[TEXT_FORMAT_URL_ROOM] = {};
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t averageWidth = -1;
    DeviceFont* deviceFont = nullptr;

    TextFormat() = default;
    TextFormat(const TextFormat& other) { CopyFrom(other); }
    TextFormat& operator=(const TextFormat& other);
    ~TextFormat() { ReleaseDeviceFont(); }

    void SetFontName(const char* name);
    void SetUrl(const char* address);
    void SetTarget(const char* window);
    void SetSize(int32_t twips);
    void InvalidateMetrics();
    void ReleaseDeviceFont();

    // Height in twips.
    int32_t Height() const { return size < 0 ? -size : size; }

private:
    void CopyFrom(const TextFormat& other);
};

bool operator==(const TextFormat& a, const TextFormat& b);

}  // namespace qvz
