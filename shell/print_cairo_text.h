// The cairo printer's text device: device-font text, rectangles and lines
// drawn on the page's cairo context in page units, with fonts chosen by
// family, weight and slant. Measuring and drawing use the same cairo font,
// so a field lays out its text with the advances it is printed with. The
// device brackets its drawing in a cairo save and restore, so its clip
// never outlives it.
#pragma once

#include <cairo.h>

#include "platform/text_device.h"

namespace qvz {

class CairoTextDevice : public TextDevice {
public:
    explicit CairoTextDevice(cairo_t* cr);
    ~CairoTextDevice() override;
    CairoTextDevice(const CairoTextDevice&) = delete;
    CairoTextDevice& operator=(const CairoTextDevice&) = delete;

    int32_t VerticalDpi() const override { return dpi_; }
    DeviceFont* CreateFont(const DeviceFontDesc& desc) override;
    DeviceFont* SelectFont(DeviceFont* font) override;
    DeviceTextMetrics TextMetrics() override;
    int32_t TextExtent(const uint8_t* bytes, int32_t count) override;
    uint32_t TextColor() const override { return color_; }
    uint32_t SetTextColor(uint32_t color) override;
    void DrawText(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) override;
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) override;
    DeviceClip GetClip() const override { return clip_; }
    void SetClip(const DeviceClip& clip) override;
    void IntersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) override;

private:
    void SetColor(uint32_t color);
    // Makes the selected font current on the context; false without one.
    bool UseFont();

    cairo_t* cr_;
    int32_t dpi_;
    DeviceFont* font_ = nullptr;
    uint32_t color_ = 0;
    DeviceClip clip_;
};

}  // namespace qvz
