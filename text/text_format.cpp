// TextFormat setters, copying and comparison.
#include "text/text_format.h"

#include <cstring>

#include "platform/text_device.h"

namespace qvz {

namespace {

// Copies at most room - 1 characters and pads the rest with zeros.
void CopyPadded(char* destination, size_t room, const char* source) {
    // A null source counts as empty. A 40-character string for the 32-byte target keeps 31
    // characters and one zero, the terminator that strcmp in operator== needs.
    size_t length = source ? strnlen(source, room - 1) : 0;
    memcpy(destination, source, length);
    memset(destination + length, 0, room - length);
}

}  // namespace

TextFormat& TextFormat::operator=(const TextFormat& other) {
    if (this != &other) {
        // Must run before CopyFrom, which overwrites the pointer with null and would leak the
        // font. Self-assignment is excluded because it would delete the format's own font.
        ReleaseDeviceFont();
        CopyFrom(other);
    }
    return *this;
}

void TextFormat::CopyFrom(const TextFormat& other) {
    memcpy(fontName, other.fontName, sizeof fontName);
    memcpy(target, other.target, sizeof target);
    size = other.size;
    flags = other.flags;
    color = other.color;
    memcpy(url, other.url, sizeof url);
    ascent = other.ascent;
    descent = other.descent;
    averageWidth = other.averageWidth;
    // Sharing the pointer would make both destructors delete the same font.
    deviceFont = nullptr;
}

void TextFormat::SetFontName(const char* name) {
    CopyPadded(fontName, sizeof fontName, name);
    InvalidateMetrics();
}

void TextFormat::SetUrl(const char* address) {
    CopyPadded(url, sizeof url, address);
    InvalidateMetrics();
}

void TextFormat::SetTarget(const char* window) {
    CopyPadded(target, sizeof target, window);
    InvalidateMetrics();
}

void TextFormat::SetSize(int32_t twips) {
    size = twips;
    InvalidateMetrics();
}

void TextFormat::InvalidateMetrics() {
    flags &= ~FMT_METRICS_VALID;
    ascent = descent = averageWidth = -1;
}

void TextFormat::ReleaseDeviceFont() {
    // Deleting null does nothing, so repeated calls are harmless, as when EndPaint releases the
    // font and the destructor follows.
    delete deviceFont;
    deviceFont = nullptr;
}

bool operator==(const TextFormat& a, const TextFormat& b) {
    // Metrics and their valid flag are left out, so a format still equals a copy taken before
    // EnsureMetrics filled it in.
    return strcmp(a.fontName, b.fontName) == 0 && strcmp(a.url, b.url) == 0 &&
           strcmp(a.target, b.target) == 0 && a.size == b.size && a.color == b.color &&
           (a.flags & ~FMT_METRICS_VALID) == (b.flags & ~FMT_METRICS_VALID);
}

}  // namespace qvz
