// Colour lists shared by every palette-format bitmap of the process. Records
// with the same count and the same three colour bytes in every entry are one
// record; each holder owns one reference, and the last release unlinks and
// frees it. Used on the window thread only.
#pragma once

#include <cstdint>

#include "render/color_cube.h"

namespace qvz {

struct PaletteRecord {
    PaletteRecord* next = nullptr;
    int32_t referenceCount = 0;
    uint32_t count = 0;
    uint32_t colors[256] = {};  // blue | green << 8 | red << 16 | flags << 24
    InverseColorCube cube;
    void* platformPalette = nullptr;  // owned by the platform layer, if any
};

// The shared record for `colors` with one more reference, or null when memory
// is exhausted. Counts above 256 are cut to 256.
PaletteRecord* AcquirePaletteRecord(const uint32_t* colors, uint32_t count);
void RetainPaletteRecord(PaletteRecord* record);
// Drops one reference; null is ignored.
void ReleasePaletteRecord(PaletteRecord* record);
// Records currently alive (for tests and statistics).
int32_t PaletteRecordCount();

// The colour list a bitmap of `bits` per pixel gets without a palette of its
// own: black and white (1), 16 greys (4), or the 216-colour cube whose entry
// 36i + 6j + k has blue level i, green level j and red level k of
// 0, 51, ..., 255 (8). Returns the count (0 for other depths).
uint32_t DefaultPaletteColors(int32_t bits, uint32_t* colors);

}  // namespace qvz
