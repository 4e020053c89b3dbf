// Builders for bitmap records in tests: long-header records, zlib streams,
// and small JPEGs encoded in memory (full, tables-only and abbreviated).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace qvz::test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A record with the 6-byte header, character id 1, then `body`.
inline Bytes BitmapRecord(int32_t code, const Bytes& body, uint16_t id = 1) {
    Bytes r;
    PutU16(r, uint32_t(code) << 6 | 0x3F);
    PutU32(r, uint32_t(body.size() + 2));
    PutU16(r, id);
    Append(r, body);
    return r;
}

inline Bytes Compress(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}

// Lossless body: format, width, height, [count - 1], zlib(payload).
inline Bytes LosslessBody(uint8_t format, uint16_t width, uint16_t height, int colorCount,
                          const Bytes& zlibData) {
    Bytes b{format};
    PutU16(b, width);
    PutU16(b, height);
    if (colorCount > 0) b.push_back(uint8_t(colorCount - 1));
    Append(b, zlibData);
    return b;
}

// Encodes `pixels` (components per pixel as `space` needs) with the JPEG
// library into memory; `abbreviated` leaves the tables out of the stream,
// `progressive` writes it in several scans.
inline Bytes EncodeJpeg(const Bytes& pixels, int width, int height, J_COLOR_SPACE space,
                        int components, int quality = 95, bool abbreviated = false,
                        bool progressive = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    if (abbreviated) jpeg_suppress_tables(&info, TRUE);
    jpeg_start_compress(&info, abbreviated ? FALSE : TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width) *
                                                                size_t(components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

// The tables-only stream matching EncodeJpeg's abbreviated images.
inline Bytes EncodeJpegTables(J_COLOR_SPACE space, int components, int quality = 95) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_write_tables(&info);
    jpeg_destroy_compress(&info);
    Bytes result(out, out + size);
    std::free(out);
    return result;
}

// A width x height RGB image of one colour.
inline Bytes FlatRgb(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Bytes p;
    for (int i = 0; i < width * height; ++i) {
        p.push_back(r);
        p.push_back(g);
        p.push_back(b);
    }
    return p;
}

}  // namespace qvz::test
