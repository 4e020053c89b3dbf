// Writes the seed inputs of the bitmaps fuzz target: each a selector block
// (record code, destination format, fill type, matrix) and a record body.
// The fuzz build runs it at build time: make_bitmap_seeds OUT_DIR/bitmaps.
#include <cstdio>
#include <string>

#include "render/bitmap_fixtures.h"

using qvz::test::Append;
using qvz::test::Bytes;

namespace {

// Code index (0 shared tables, 1 lossless, 2 own tables, 3 alpha, 4 lossless
// with alpha), destination format, fill flags, then scale 1/2 on both axes.
Bytes Selector(uint8_t code, uint8_t destination, uint8_t flags) {
    return {code, destination, flags, 128, 0, 128, 0, 0, 0};
}

void Write(const std::string& folder, const char* name, const Bytes& bytes) {
    std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes Lossless(uint8_t format, int count, const Bytes& payload) {
    return qvz::test::LosslessBody(format, 4, 4, count, qvz::test::Compress(payload));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string folder = argv[1];

    Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Bytes indices{0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
    Bytes payload = palette;
    Append(payload, indices);
    Bytes seed = Selector(1, 3, 1);
    Append(seed, Lossless(3, 4, payload));
    Write(folder, "lossless_palette", seed);

    Bytes argb, rgb;
    for (int i = 0; i < 16; ++i) {
        argb.insert(argb.end(), {0x80, uint8_t(i * 8), uint8_t(i * 4), uint8_t(i * 2)});
        uint16_t p = uint16_t(i << 10 | (15 - i) << 5 | i);
        rgb.insert(rgb.end(), {uint8_t(p >> 8), uint8_t(p)});
    }
    seed = Selector(4, 7, 4);
    Append(seed, Lossless(5, 0, argb));
    Write(folder, "lossless_argb", seed);
    seed = Selector(1, 5, 0);
    Append(seed, Lossless(4, 0, rgb));
    Write(folder, "lossless_rgb555", seed);

    Bytes colour;
    for (int i = 0; i < 16 * 8; ++i) colour.insert(colour.end(), {uint8_t(i * 2), uint8_t(255 - i), 40});
    Bytes jpeg = qvz::test::EncodeJpeg(colour, 16, 8, JCS_RGB, 3, 80);
    seed = Selector(2, 4, 5);
    Append(seed, jpeg);
    Write(folder, "jpeg_own_tables", seed);

    seed = Selector(2, 3, 8);
    Append(seed, qvz::test::EncodeJpeg(Bytes(64, 128), 8, 8, JCS_GRAYSCALE, 1));
    Write(folder, "jpeg_gray", seed);

    Bytes tables = qvz::test::EncodeJpegTables(JCS_RGB, 3, 80);
    seed = Selector(0, 6, 2);
    qvz::test::PutU16(seed, uint32_t(tables.size()));
    Append(seed, tables);
    Append(seed, qvz::test::EncodeJpeg(colour, 16, 8, JCS_RGB, 3, 80, true));
    Write(folder, "jpeg_shared_tables", seed);

    Bytes mask;
    for (int i = 0; i < 128; ++i) mask.push_back(uint8_t(i * 2));
    seed = Selector(3, 7, 6);
    qvz::test::PutU32(seed, uint32_t(jpeg.size()));
    Append(seed, jpeg);
    Append(seed, qvz::test::Compress(mask));
    Write(folder, "jpeg_masked", seed);
    return 0;
}
