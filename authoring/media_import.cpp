// Media file import for the compiler. PNG pixels are decoded by libpng's
// simplified reader into RGBA, stored as the lossless 32-bit format (one
// alpha-or-pad byte, red, green, blue per pixel) and zlib-compressed. WAV
// files are walked chunk by chunk, every read bounded by the file's size.
#include "authoring/media_import.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/record_codes.h"

namespace qvz {

namespace {

constexpr size_t MAX_MEDIA_BYTES = size_t(64) << 20;
constexpr uint32_t LOSSLESS_32BIT = 5;
constexpr uint32_t SOUND_RAW_LE = 3;
constexpr uint32_t MAX_DIMENSION = 0xFFFF;

uint32_t LittleU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LittleU32(const uint8_t* p) { return LittleU16(p) | LittleU16(p + 2) << 16; }

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value);
    PutU16(out, value >> 16);
}

bool ImportPng(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        error = std::string("bad PNG file: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > MAX_DIMENSION ||
        image.height > MAX_DIMENSION) {
        png_image_free(&image);
        error = "a bitmap is 1 to 65535 pixels wide and high";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("bad PNG file: ") + image.message;
        return false;
    }
    bool translucent = false;
    for (size_t i = 3; i < rgba.size(); i += 4) translucent |= rgba[i] != 255;
    // Stored colour is premultiplied where the bitmap has alpha.
    std::vector<uint8_t> pixels(rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t alpha = rgba[i + 3];
        pixels[i] = translucent ? uint8_t(alpha) : 0xFF;
        for (size_t c = 0; c < 3; c++)
            pixels[i + 1 + c] = translucent ? uint8_t((rgba[i + c] * alpha + 127) / 255) : rgba[i + c];
    }
    uLongf packedSize = compressBound(uLong(pixels.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, pixels.data(), uLong(pixels.size()), 9) != Z_OK) {
        error = "cannot compress the bitmap";
        return false;
    }
    record.code = translucent ? TAG_BITMAP_ZLIB_ALPHA : TAG_BITMAP_ZLIB;
    record.body.clear();
    record.body.push_back(uint8_t(LOSSLESS_32BIT));
    PutU16(record.body, image.width);
    PutU16(record.body, image.height);
    record.body.insert(record.body.end(), packed.begin(), packed.begin() + long(packedSize));
    return true;
}

int RateIndex(uint32_t rate) {
    switch (rate) {
        case 5512: case 5513: return 0;
        case 11025: return 1;
        case 22050: return 2;
        case 44100: return 3;
        default: return -1;
    }
}

}  // namespace

bool ReadMediaFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    uint8_t piece[65536];
    size_t count;
    bytes.clear();
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) {
        bytes.insert(bytes.end(), piece, piece + count);
        if (bytes.size() > MAX_MEDIA_BYTES) break;
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) error = "cannot read " + path;
    else if (bytes.size() > MAX_MEDIA_BYTES) error = path + " is larger than 64 MiB";
    return ok && bytes.size() <= MAX_MEDIA_BYTES;
}

bool ImportBitmap(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error) {
    static const uint8_t PNG_MAGIC[] = {0x89, 'P', 'N', 'G'};
    if (file.size() >= 4 && std::memcmp(file.data(), PNG_MAGIC, 4) == 0)
        return ImportPng(file, record, error);
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF) {
        record.code = TAG_BITMAP_JPEG_OWN_TABLES;
        record.body = file;
        return true;
    }
    error = "a bitmap file is a PNG or a JPEG file";
    return false;
}

bool ImportSound(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error) {
    error = "not a PCM WAV file";
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    const uint8_t* format = nullptr;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    size_t position = 12;
    while (file.size() - position >= 8) {
        const uint8_t* chunk = file.data() + position;
        size_t length = LittleU32(chunk + 4);
        size_t available = file.size() - position - 8;
        if (length > available) length = available;  // a cut file keeps what it holds
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) format = chunk + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataLength = length;
        }
        position += 8 + length + (length & 1);
        if (position > file.size()) break;
    }
    if (!format || !data) return false;
    uint32_t encoding = LittleU16(format);
    uint32_t channels = LittleU16(format + 2);
    uint32_t rate = LittleU32(format + 4);
    uint32_t bits = LittleU16(format + 14);
    int rateIndex = RateIndex(rate);
    if (encoding != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
    if (rateIndex < 0) {
        error = "a sound's rate is 5512, 11025, 22050 or 44100 Hz, not " + std::to_string(rate);
        return false;
    }
    size_t frameSize = size_t(channels) * (bits / 8);
    size_t frames = dataLength / frameSize;
    record.code = TAG_SOUND_DATA;
    record.body.clear();
    record.body.push_back(uint8_t(SOUND_RAW_LE << 4 | uint32_t(rateIndex) << 2 |
                                  uint32_t(bits == 16) << 1 | uint32_t(channels == 2)));
    PutU32(record.body, uint32_t(frames));
    record.body.insert(record.body.end(), data, data + frames * frameSize);
    error.clear();
    return true;
}

}  // namespace qvz
