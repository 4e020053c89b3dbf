// Reads a PNG file as 8-bit RGB for the tests that compare rendered images.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvz {

inline bool ReadRgb(const std::string& path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    pixels.assign(PNG_IMAGE_SIZE(image), 0);
    width = image.width;
    height = image.height;
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

}  // namespace qvz
