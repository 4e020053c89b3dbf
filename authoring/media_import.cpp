// Media file import for the compiler. PNG pixels are decoded by libpng's
// simplified reader into RGBA, stored as the lossless 32-bit format (one
// alpha-or-pad byte, red, green, blue per pixel) and zlib-compressed. WAV
// files are walked chunk by chunk and MP3 files frame header by frame header,
// every read bounded by the file's size.
#include "authoring/media_import.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "format/record_codes.h"

namespace qvz {

namespace {

// Turns the bytes of a media file into the body of a bitmap or sound definition, leaving the
// character id to the caller. The file's first bytes choose the importer: PNG pixels are decoded,
// rearranged and compressed again, JPEG files are copied whole, WAV files yield their sample data,
// and other sound input is tried as MP3 frames. An importer reports failure by returning false
// with a message. The reader that loads a file caps its size, and the importers work on that
// buffer in memory.
constexpr size_t MAX_MEDIA_BYTES = size_t(64) << 20;
constexpr uint32_t LOSSLESS_32BIT = 5;
constexpr uint32_t SOUND_MP3 = 2;
constexpr uint32_t SOUND_RAW_LE = 3;
constexpr uint32_t SOUND_16BIT = 0x02;
// Width and height are written as 16-bit fields, so a larger image could not be described.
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
    // libpng's simplified interface expects a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        error = std::string("bad PNG file: ") + image.message;
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > MAX_DIMENSION ||
        image.height > MAX_DIMENSION) {
        // After a successful begin the image holds decoder state. A failing libpng call releases
        // it by itself, but this early return has to do so explicitly.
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
    // One pixel that is not fully opaque decides the record type for the whole bitmap, so this
    // must be settled before the first pixel is converted.
    for (size_t i = 3; i < rgba.size(); i += 4) translucent |= rgba[i] != 255;
    // Stored colour is premultiplied where the bitmap has alpha.
    std::vector<uint8_t> pixels(rgba.size());
    // Moves alpha from the last byte of a pixel to the first. Adding 127 before dividing by 255
    // rounds to nearest: red 200 at alpha 128 gives (25600 + 127) / 255 = 100. Opaque bitmaps keep
    // their colours and get 0xFF as padding.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint32_t alpha = rgba[i + 3];
        pixels[i] = translucent ? uint8_t(alpha) : 0xFF;
        for (size_t c = 0; c < 3; c++)
            pixels[i + 1 + c] = translucent ? uint8_t((rgba[i + c] * alpha + 127) / 255) : rgba[i + c];
    }
    // The bound is the worst case for the buffer; compress2 replaces it with the real size, and
    // that many bytes are copied into the body below.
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

// The index goes into a two-bit field of the sound's format byte. Half of 11025 is 5512.5, so both
// roundings are accepted; other rates give -1.
int RateIndex(uint32_t rate) {
    switch (rate) {
        case 5512: case 5513: return 0;
        case 11025: return 1;
        case 22050: return 2;
        case 44100: return 3;
        default: return -1;
    }
}

// One MPEG audio Layer III frame header.
struct Mp3Frame {
    uint32_t rate = 0;
    uint32_t samples = 0;  // per channel
    uint32_t length = 0;   // bytes, header included
    bool stereo = false;
};

// Needs four readable bytes at p. Fills the frame and returns true for a Layer III header with a
// usable rate and bitrate, which also means that the frame length is above zero and the caller's
// walk moves forward.
bool ParseMp3Header(const uint8_t* p, Mp3Frame& frame) {
    static const uint32_t BITRATES_V1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const uint32_t BITRATES_V2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const uint32_t RATES_V1[4] = {44100, 48000, 32000, 0};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    uint32_t version = (p[1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5, 1: reserved
    uint32_t layer = (p[1] >> 1) & 3;    // 1: Layer III
    uint32_t bitrateIndex = p[2] >> 4;
    uint32_t rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) return false;
    bool mpeg1 = version == 3;
    uint32_t bitrate = (mpeg1 ? BITRATES_V1 : BITRATES_V2)[bitrateIndex] * 1000;
    // The first and last table entries are zero: they stand for a free and an invalid bitrate,
    // from which no frame length can be computed.
    if (bitrate == 0) return false;
    // MPEG 2 halves the MPEG 1 rate and MPEG 2.5 quarters it: 44100 becomes 22050 or 11025.
    frame.rate = RATES_V1[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    frame.samples = mpeg1 ? 1152 : 576;
    // Samples over 8 times bitrate over rate, rounded down, plus the padding bit. MPEG 1 at 128
    // kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418 when padded.
    frame.length = frame.samples / 8 * bitrate / frame.rate + ((p[2] >> 1) & 1);
    frame.stereo = (p[3] >> 6) != 3;
    return true;
}

// The size of an ID3v2 tag at the start of the file (0 when there is none).
size_t Id3Length(const std::vector<uint8_t>& file) {
    if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0) return 0;
    // The size is held in four bytes of seven bits each and leaves out the ten-byte header: 0, 0,
    // 2, 1 means 257, so 267 bytes are skipped. Capping it at the file size keeps the subtraction
    // in the frame loop from wrapping.
    size_t length = 10 + (size_t(file[6] & 0x7F) << 21 | size_t(file[7] & 0x7F) << 14 |
                          size_t(file[8] & 0x7F) << 7 | size_t(file[9] & 0x7F));
    return length < file.size() ? length : file.size();
}

bool ImportMp3(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error) {
    size_t position = Id3Length(file);
    size_t start = position;
    uint64_t samples = 0;
    Mp3Frame first;
    bool any = false;
    // Stops at the first bytes that are not a whole Layer III frame, which leaves trailing tags
    // outside the copied range.
    while (file.size() - position >= 4) {
        Mp3Frame frame;
        if (!ParseMp3Header(file.data() + position, frame)) break;
        if (frame.length > file.size() - position) break;  // a cut last frame is dropped
        // One format byte describes the whole sound, so the frames must agree with the first one.
        if (any && (frame.rate != first.rate || frame.stereo != first.stereo)) {
            error = "the MP3 frames change their rate or channels";
            return false;
        }
        if (!any) first = frame;
        any = true;
        samples += frame.samples;
        position += frame.length;
    }
    int rateIndex = any ? RateIndex(first.rate) : -1;
    // Index 0, the 5512 Hz rate, is refused here along with unknown rates, and the total must fit
    // the 32-bit sample count.
    if (!any || rateIndex < 1 || samples > 0xFFFFFFFF) {
        error = any ? "an MP3 sound's rate is 11025, 22050 or 44100 Hz, not " + std::to_string(first.rate)
                    : "not an MP3 file";
        return false;
    }
    record.code = TAG_SOUND_DATA;
    record.body.clear();
    // Codec in the high four bits, then rate index, sample size and channels: stereo at 44100 Hz
    // gives 32 + 12 + 2 + 1 = 47.
    record.body.push_back(uint8_t(SOUND_MP3 << 4 | uint32_t(rateIndex) << 2 | SOUND_16BIT |
                                  uint32_t(first.stereo)));
    PutU32(record.body, uint32_t(samples));
    PutU16(record.body, 0);  // start delay
    record.body.insert(record.body.end(), file.begin() + long(start), file.begin() + long(position));
    return true;
}

}  // namespace

// Replaces the contents of bytes. An empty file is read successfully and left for the importers to
// refuse.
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
        // Leaves the loop at the first piece beyond the cap, so at most one extra piece is held in
        // memory.
        if (bytes.size() > MAX_MEDIA_BYTES) break;
    }
    // The stream's error state has to be taken before the stream is closed.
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
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0)
        return ImportMp3(file, record, error);
    // Set in advance as the message for the plain returns below; the rate check replaces it and
    // success clears it.
    error = "not a PCM WAV file";
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    // Both pointers look into the file's buffer, which stays unchanged while they are in use.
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
        // Chunks are padded to an even length. The padding byte may lie past the end of the file,
        // so the check below must come before the loop subtracts the position again.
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
    // Drops an incomplete last frame: 10 bytes of 16-bit stereo make two 4-byte frames, and 8
    // bytes are copied.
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
