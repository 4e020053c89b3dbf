// PNG output through libpng. libpng reports errors by longjmp, so the only
// state live across setjmp is kept in volatile or heap storage, and no C++
// object with a destructor is created after it.
#include "render/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "geom/block_array.h"

namespace qvz {

namespace {

bool WriteRows(png_structp png, png_infop info, const DeviceBitmap& bitmap, bool withAlpha,
               uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(bitmap.width), png_uint_32(bitmap.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Written for speed: the fastest deflate level and one fixed filter
    // (each row minus the pixel to its left), in place of the adaptive
    // filter choice and the default level.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    int32_t channels = withAlpha ? 4 : 3;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* src = RowAt(bitmap, y);
        for (int32_t x = 0; x < bitmap.width; ++x) {
            row[x * channels] = src[4 * x + 2];
            row[x * channels + 1] = src[4 * x + 1];
            row[x * channels + 2] = src[4 * x];
            if (withAlpha) row[x * channels + 3] = src[4 * x + 3];
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(const char* path, const DeviceBitmap& bitmap, bool withAlpha) {
    if (!bitmap.bits || bitmap.bitsPerPixel != 32) return false;
    BlockArray<uint8_t> row;
    if (!row.Resize(size_t(bitmap.width) * 4)) return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info) {
        png_init_io(png, file);
        ok = WriteRows(png, info, bitmap, withAlpha, row.Data());
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace qvz
