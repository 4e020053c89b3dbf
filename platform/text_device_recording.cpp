// Recording devices: each call appends a line such as "fill 0 0 10 10 ffffff".
#include "platform/text_device_recording.h"

#include <cstdio>
#include <string>

namespace qvz {

namespace {

// Replaces real text output with a log of what was asked for. A RecordingTextBackend makes the
// devices and a device makes the fonts; both keep a reference to that back end, so it must outlive
// them. Devices append lines to its log for creation, selection, colour, clip and drawing calls,
// while measuring and reading state leave none. The counts of live fonts and devices follow
// constructors and destructors, so a leaked one shows as a count that does not return to zero.
class RecordingFont : public DeviceFont {
public:
    RecordingFont(RecordingTextBackend& owner, const DeviceFontDesc& request)
        : desc(request), backend_(owner) {
        ++backend_.fontsAlive;
    }
    ~RecordingFont() override { --backend_.fontsAlive; }

    DeviceFontDesc desc;

private:
    RecordingTextBackend& backend_;
};

// snprintf cuts a line at 255 characters and terminates it. The values pass through C varargs, so
// strings must be given as char pointers and each value must fit its conversion.
std::string Format(const char* pattern, auto... values) {
    char line[256];
    snprintf(line, sizeof line, pattern, values...);
    return line;
}

class RecordingDevice : public TextDevice {
public:
    RecordingDevice(RecordingTextBackend& backend, const char* kind) : backend_(backend) {
        ++backend_.devicesAlive;
        backend_.log.push_back(Format("open %s", kind));
    }
    ~RecordingDevice() override {
        --backend_.devicesAlive;
        backend_.log.push_back("close");
    }

    int32_t VerticalDpi() const override { return 96; }

    DeviceFont* CreateFont(const DeviceFontDesc& d) override {
        backend_.log.push_back(Format("font %s %d %d %d %d", d.faceName, d.height, d.weight,
                                      int(d.italic), int(d.charSet)));
        return new RecordingFont(backend_, d);
    }
    DeviceFont* SelectFont(DeviceFont* font) override {
        DeviceFont* previous = font_;
        font_ = static_cast<RecordingFont*>(font);
        backend_.log.push_back(Format("select %s", font_ ? font_->desc.faceName : "none"));
        return previous;
    }
    DeviceTextMetrics TextMetrics() override {
        if (!font_) return {};
        int32_t h = font_->desc.height < 0 ? -font_->desc.height : font_->desc.height;
        // Metrics follow from the requested height alone, whatever fonts the machine has: 20 or
        // -20 gives ascent 16, descent 4 and average width 10.
        return {h * 4 / 5, h / 5, h / 2};
    }
    int32_t TextExtent(const uint8_t* bytes, int32_t count) override {
        (void)bytes;
        // Each byte counts as one average width, so 3 bytes at height 20 measure 30 and a
        // double-byte code counts twice. Without a font the result is 0.
        return count * TextMetrics().averageWidth;
    }
    uint32_t TextColor() const override { return color_; }
    uint32_t SetTextColor(uint32_t color) override {
        backend_.log.push_back(Format("color %06x", color));
        uint32_t previous = color_;
        color_ = color;
        return previous;
    }
    void DrawText(int32_t x, int32_t y, const uint8_t* bytes, int32_t count) override {
        std::string text;
        for (int32_t i = 0; i < count; ++i) {
            // Bytes outside printable ASCII become dots, so a line break in the text cannot split
            // a log entry.
            text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
        }
        backend_.log.push_back(Format("text %d %d %s", x, y, text.c_str()));
    }
    void FillRect(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t color) override {
        backend_.log.push_back(Format("fill %d %d %d %d %06x", l, t, r, b, color));
    }
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) override {
        backend_.log.push_back(Format("line %d %d %d %d %06x", x1, y1, x2, y2, color));
    }
    DeviceClip GetClip() const override { return clip_; }
    void SetClip(const DeviceClip& clip) override {
        clip_ = clip;
        backend_.log.push_back(clip.present ? Format("clip %d %d %d %d", clip.rect.xmin,
                                                     clip.rect.ymin, clip.rect.xmax,
                                                     clip.rect.ymax)
                                            : std::string("clip none"));
    }
    void IntersectClip(int32_t l, int32_t t, int32_t r, int32_t b) override {
        backend_.log.push_back(Format("intersect %d %d %d %d", l, t, r, b));
        clip_ = {true, Rect{l, r, t, b}};
    }

private:
    RecordingTextBackend& backend_;
    RecordingFont* font_ = nullptr;
    uint32_t color_ = 0;
    DeviceClip clip_;
};

}  // namespace

TextDevice* RecordingTextBackend::CreateMemoryDevice() {
    // The switch lets a caller meet the null that the interface allows here. CreateDevice does not
    // look at it.
    if (failDevices) return nullptr;
    return new RecordingDevice(*this, "memory");
}

TextDevice* RecordingTextBackend::CreateDevice() { return new RecordingDevice(*this, "given"); }

bool RecordingTextBackend::FamilyExists(const char* family) {
    ++familyQueries;
    return families.count(family) > 0;
}

bool RecordingTextBackend::ResolveGenericFamily(const char* generic, char* family, size_t room) {
    // Counted before the lookup, so queries that find nothing count too.
    ++genericQueries;
    auto found = generics.find(generic);
    if (found == generics.end() || room == 0) return false;
    snprintf(family, room, "%s", found->second.c_str());
    return true;
}

const DeviceFontDesc* RecordedFontDesc(const DeviceFont* font) {
    // Unlike the cast in SelectFont this one is checked, so null or a font of another back end
    // gives null. The description belongs to the font and goes with it.
    auto recording = dynamic_cast<const RecordingFont*>(font);
    return recording ? &recording->desc : nullptr;
}

}  // namespace qvz
