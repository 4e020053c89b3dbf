// Bitmap records to images. The record header is framed again from the
// definition's start, and every field and stream is read inside that record:
// JPEG data through a decoder bounded to its bytes, zlib streams with their
// input limited to what the record holds. Sizes claimed by the record are
// checked in 64 bits against the image limits and the bytes that could
// produce them before anything is allocated.
#include "render/bitmap_decode.h"

#include <zlib.h>

#include "format/record_codes.h"
#include "format/tag_reader.h"
#include "render/jpeg_decoder.h"

namespace qvz {

namespace {

constexpr uint32_t ALPHA_PIECE = 2048;

// An inflate stream over the unread rest of a record.
struct Inflater {
    z_stream stream{};
    bool open = false;

    explicit Inflater(const TagReader& reader) {
        stream.next_in = const_cast<Bytef*>(reader.data + reader.position);
        stream.avail_in = uInt(reader.BytesLeft());
        open = inflateInit(&stream) == Z_OK;
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (open) inflateEnd(&stream);
    }

    // Inflates up to `size` bytes into `out`, stopping at the end of the
    // stream or on any error; returns the bytes produced.
    size_t Fill(uint8_t* out, size_t size) {
        if (!open) return 0;
        stream.next_out = out;
        stream.avail_out = uInt(size);
        while (stream.avail_out > 0) {
            if (inflate(&stream, Z_NO_FLUSH) != Z_OK) {
                open = false;
                inflateEnd(&stream);
                break;
            }
        }
        return size - stream.avail_out;
    }
};

uint32_t PremultipliedEntry(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    // Channels above alpha cannot be premultiplied colour; clamp them so that
    // un-premultiplying never exceeds 255.
    if (red > alpha) red = alpha;
    if (green > alpha) green = alpha;
    if (blue > alpha) blue = alpha;
    return PackBGRA(blue, green, red, alpha);
}

// Entries the stream did not reach are read from zeros.
size_t ReadColorTable(Inflater& inflater, BitmapColorTable& table, uint32_t count, bool withAlpha) {
    uint8_t bytes[256 * 4] = {};
    uint32_t entrySize = withAlpha ? 4 : 3;
    size_t produced = inflater.Fill(bytes, size_t(count) * entrySize);
    table.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + i * entrySize;
        table.entries[i] = withAlpha ? PremultipliedEntry(e[0], e[1], e[2], e[3])
                                     : PackBGRA(e[2], e[1], e[0], 255);
    }
    return produced;
}

void SwapRgb555(BitmapImage& image) {
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = image.pixels + size_t(y) * size_t(image.rowStride);
        for (int32_t x = 0; x < image.width; ++x, p += 2) {
            uint8_t high = p[0];
            p[0] = p[1];
            p[1] = high;
        }
    }
}

// Stream order is alpha (or an unused byte), red, green, blue.
void ReorderArgb(BitmapImage& image, bool withAlpha) {
    size_t count = size_t(image.width) * size_t(image.height);
    uint8_t* p = image.pixels;
    for (size_t i = 0; i < count; ++i, p += 4) {
        uint32_t alpha = withAlpha ? p[0] : 255;
        uint32_t packed = PremultipliedEntry(p[1], p[2], p[3], alpha);
        p[0] = uint8_t(packed);
        p[1] = uint8_t(packed >> 8);
        p[2] = uint8_t(packed >> 16);
        p[3] = uint8_t(packed >> 24);
    }
}

bool DecodeLossless(TagReader& reader, bool withAlpha, BitmapImage& image) {
    int32_t format = int32_t(reader.ReadU8());
    int32_t width = int32_t(reader.ReadU16());
    int32_t height = int32_t(reader.ReadU16());
    uint32_t colorCount = format <= IMAGE_INDEX8 ? reader.ReadU8() + 1 : 0;
    if (reader.overrun) return false;
    if (format < IMAGE_INDEX8 || format > IMAGE_BGRA32) return false;
    int32_t stride = ImageRowStride(format, width);
    if (stride == 0 || height <= 0 || height > MAX_IMAGE_SIDE) return false;
    int64_t wanted = int64_t(stride) * height + int64_t(colorCount) * 4;
    if (wanted > (int64_t(reader.BytesLeft()) + 1) * MAX_INFLATE_RATIO) return false;

    Inflater inflater(reader);
    if (!inflater.open) return false;
    if (!CreateBitmapImage(image, format, width, height)) return false;
    size_t produced = 0;
    if (format == IMAGE_INDEX8) produced = ReadColorTable(inflater, *image.colorTable, colorCount, withAlpha);
    produced += inflater.Fill(image.pixels, size_t(stride) * size_t(height));
    // A stream that yields nothing is not image data; a short one leaves zeros.
    if (produced == 0) return false;
    if (format == IMAGE_RGB555) SwapRgb555(image);
    if (format == IMAGE_BGRA32) ReorderArgb(image, withAlpha);
    image.hasAlpha = withAlpha;
    return true;
}

void ApplyAlphaMask(Inflater& inflater, BitmapImage& image) {
    size_t total = size_t(image.width) * size_t(image.height);
    uint8_t* pixel = image.pixels;
    uint8_t piece[ALPHA_PIECE];
    for (size_t done = 0; done < total;) {
        size_t want = total - done < ALPHA_PIECE ? total - done : ALPHA_PIECE;
        size_t got = inflater.Fill(piece, want);
        for (size_t i = 0; i < got; ++i, pixel += 4) {
            uint8_t a = piece[i];
            for (int lane = 0; lane < 3; ++lane)
                if (pixel[lane] > a) pixel[lane] = a;
            pixel[3] = a;
        }
        done += got;
        if (got < want) break;
    }
}

bool DecodeJpegWithAlpha(TagReader& reader, BitmapImage& image) {
    uint32_t declared = reader.ReadU32();
    if (reader.overrun) return false;
    int32_t left = reader.BytesLeft();
    int32_t length = declared < uint32_t(left) ? int32_t(declared) : left;
    JpegDecoder* decoder = CreateJpegDecoder();
    bool decoded = JpegDecodeImage(decoder, reader.data + reader.position, length, image);
    DestroyJpegDecoder(decoder);
    if (!decoded) return false;
    reader.Skip(length);
    Inflater inflater(reader);
    ApplyAlphaMask(inflater, image);
    image.hasAlpha = true;
    return true;
}

bool DecodeJpegOwnTables(TagReader& reader, BitmapImage& image) {
    JpegDecoder* decoder = CreateJpegDecoder();
    bool decoded = JpegDecodeImage(decoder, reader.data + reader.position, reader.BytesLeft(), image);
    DestroyJpegDecoder(decoder);
    return decoded;
}

bool DecodeRecord(TagReader& reader, int32_t code, JpegDecoder* sharedTables, BitmapImage& image) {
    switch (code) {
        case TAG_BITMAP_JPEG_SHARED:
            return sharedTables &&
                   JpegDecodeImage(sharedTables, reader.data + reader.position, reader.BytesLeft(), image);
        case TAG_BITMAP_JPEG_OWN_TABLES: return DecodeJpegOwnTables(reader, image);
        case TAG_BITMAP_JPEG_ALPHA: return DecodeJpegWithAlpha(reader, image);
        case TAG_BITMAP_ZLIB: return DecodeLossless(reader, false, image);
        case TAG_BITMAP_ZLIB_ALPHA: return DecodeLossless(reader, true, image);
        default: return false;
    }
}

}  // namespace

bool DecodeBitmap(const BitmapDefinitionView& definition, BitmapImage& image) {
    if (!image.IsEmpty()) return true;
    ReleaseBitmapImage(image);
    if (!definition.data || definition.recordStart < 0) return false;
    TagReader reader;
    reader.data = definition.data;
    reader.position = definition.recordStart;
    int32_t code = reader.ReadRecordHeader(definition.limit);
    if (code < 0) return false;
    reader.ReadU16();  // character id
    if (reader.overrun) return false;
    ++image.useCount;
    bool decoded = DecodeRecord(reader, code, definition.sharedTables, image);
    --image.useCount;
    if (!decoded) ReleaseBitmapImage(image);
    return !image.IsEmpty();
}

}  // namespace qvz
