// Allocation and release of decoded bitmap images. Sizes are computed in
// 64 bits from sides already checked against MAX_IMAGE_SIDE, and drawn from
// the budgeted allocator.
#include "render/bitmap_image.h"

#include <cstring>
#include <new>

#include "geom/pool.h"

namespace qvz {

// Storage for decoded images is sized, allocated and freed here. CreateBitmapImage empties the
// image first, takes the row size from ImageRowStride, which also rejects bad widths and formats,
// and fills in the fields only after its allocations succeed. A failure therefore leaves an empty
// image, never a partial one.
const uint8_t EXPAND_5_TO_8[32] = {
    0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,  90,  99,  107, 115, 123,
    132, 140, 148, 156, 165, 173, 181, 189, 198, 206, 214, 222, 231, 239, 247, 255,
};

int32_t ImageRowStride(int32_t format, int32_t width) {
    if (width <= 0 || width > MAX_IMAGE_SIDE) return 0;
    switch (format) {
        // Widths round up to whole 4-byte groups: 33 one-bit pixels need 64 / 32 * 4 = 8 bytes.
        case IMAGE_INDEX1: return (width + 31) / 32 * 4;
        case IMAGE_INDEX2: return (width + 15) / 16 * 4;
        case IMAGE_INDEX4: return (width + 7) / 8 * 4;
        case IMAGE_INDEX8: return (width + 3) / 4 * 4;
        case IMAGE_RGB555: return (2 * width + 3) / 4 * 4;
        case IMAGE_BGRA32: return 4 * width;
        default: return 0;
    }
}

void ReleaseBitmapImage(BitmapImage& image) {
    FreeBlock(image.pixels);
    FreeBlock(image.colorTable);
    // Cleared pointers make the image read as empty and let it be released again without a double
    // free.
    image.pixels = nullptr;
    image.colorTable = nullptr;
    image.width = 0;
    image.height = 0;
    image.rowStride = 0;
    image.hasAlpha = false;
}

bool CreateBitmapImage(BitmapImage& image, int32_t format, int32_t width, int32_t height, bool zeroFill) {
    // The old pixels are gone even if the new size is then refused.
    ReleaseBitmapImage(image);
    int32_t stride = ImageRowStride(format, width);
    if (stride == 0 || height <= 0 || height > MAX_IMAGE_SIDE) return false;
    size_t bytes = size_t(stride) * size_t(height);
    auto* pixels = static_cast<uint8_t*>(AllocBlock(bytes));
    if (!pixels) return false;
    if (zeroFill) std::memset(pixels, 0, bytes);
    // This relies on the palette formats having the lowest ImageFormat values.
    if (format <= IMAGE_INDEX8) {
        void* table = AllocBlock(sizeof(BitmapColorTable));
        if (!table) {
            FreeBlock(pixels);
            return false;
        }
        image.colorTable = new (table) BitmapColorTable();
    }
    image.pixels = pixels;
    image.format = format;
    image.width = width;
    image.height = height;
    image.rowStride = stride;
    return true;
}

}  // namespace qvz
