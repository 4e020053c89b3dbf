// The process's text back end, and the clip arithmetic every device shares.
#include "platform/text_device.h"

#include <algorithm>
#include <atomic>

#include "platform/text_device_freetype.h"

namespace qvz {

namespace {

TextBackend* installed = nullptr;
std::atomic<uint32_t> generation{0};

}  // namespace

DeviceClip IntersectDeviceClip(const DeviceClip& clip, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Rect r{left, right, top, bottom};
    if (clip.present) {
        r.xmin = std::max(r.xmin, clip.rect.xmin);
        r.xmax = std::min(r.xmax, clip.rect.xmax);
        r.ymin = std::max(r.ymin, clip.rect.ymin);
        r.ymax = std::min(r.ymax, clip.rect.ymax);
    }
    // Rectangles that miss each other would come out inverted: 0..10 narrowed by 20..30 gives xmin
    // 20 and xmax 10, so xmax becomes 20 and the width 0.
    if (r.xmax < r.xmin) r.xmax = r.xmin;
    if (r.ymax < r.ymin) r.ymax = r.ymin;
    return {true, r};
}

TextBackend& CurrentTextBackend() {
    return installed ? *installed : FreeTypeTextBackend::Instance();
}

// The pointer is borrowed: nothing here deletes it or the one it replaces. The generation goes up
// on each call, even when the same back end is installed again.
TextBackend* InstallTextBackend(TextBackend* backend) {
    TextBackend* previous = installed;
    installed = backend;
    ++generation;
    return previous;
}

uint32_t TextBackendGeneration() { return generation; }

}  // namespace qvz
