// Writes a 32-bit DeviceBitmap as an 8-bit RGB (or RGBA) PNG file.
#pragma once

#include "render/device_bitmap.h"

namespace qvz {

// False when the bitmap is not 32-bit, the file can't be written or libpng
// reports an error (the partial file is removed).
bool WritePng(const char* path, const DeviceBitmap& bitmap, bool withAlpha = false);

}  // namespace qvz
