// The process's text back end.
#include "platform/text_device.h"

#include <atomic>

#include "platform/text_device_freetype.h"

namespace qvz {

namespace {

// Holds the process's installed text back end, falls back to the shared FreeType one while the
// pointer is null, and counts installs for callers that cache.
TextBackend* installed = nullptr;
std::atomic<uint32_t> generation{0};

}  // namespace

TextBackend& CurrentTextBackend() {
    return installed ? *installed : FreeTypeTextBackend::Instance();
}

TextBackend* InstallTextBackend(TextBackend* backend) {
    TextBackend* previous = installed;
    installed = backend;
    ++generation;
    return previous;
}

uint32_t TextBackendGeneration() { return generation; }

}  // namespace qvz
