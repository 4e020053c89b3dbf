// Definitions made from media files: WAV into raw sounds, PNG into lossless
// bitmaps (premultiplied when translucent), JPEG carried as it stands.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>

#include "authoring/media_import.h"
#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"
#include "format/record_codes.h"
#include "test_support.h"

namespace qvz {
namespace {

using test::Bytes;
using test::Hex;

// Writes the low 16 bits of v, low byte first. The casts drop higher bits unchecked, which PutU32
// relies on when it passes its whole value for the lower half.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v);
    PutU16(out, v >> 16);
}

// declaredData goes into the data chunk's header whatever the length of samples, so a cut file can
// be built. The RIFF size stays zero and imports of such files are still expected to succeed, so
// the importer has to go by the chunks.
std::vector<uint8_t> Wav(uint32_t encoding, uint32_t channels, uint32_t rate, uint32_t bits,
                         const std::vector<uint8_t>& samples, uint32_t declaredData) {
    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    // The pad byte is not counted in the size of 3. A reader that skipped just three bytes would
    // look for the next chunk one byte early and miss the format chunk.
    file.insert(file.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});  // odd chunk, padded
    file.insert(file.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
    PutU16(file, encoding);
    PutU16(file, channels);
    PutU32(file, rate);
    // Bytes per second, divided by 8 last so that nothing is lost: 22050 * 2 * 16 / 8 = 88200. The
    // field after it is the size of one frame over all channels, 2 * 16 / 8 = 4.
    PutU32(file, rate * channels * bits / 8);
    PutU16(file, channels * bits / 8);
    PutU16(file, bits);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutU32(file, declaredData);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

TEST(MediaImport, WavBecomesRawLittleEndianSound) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* body;  // empty: refused
        const char* error;
    };
    // A body is a format byte, a 32-bit count of sample frames and the samples; the character id
    // is absent because the sound statement gives it. Bits 2 and 3 of the format byte hold the
    // rate index: 0x34 at 11025 Hz, 0x3b at 22050, 0x3f at 44100. The cut case declares 400 bytes
    // but holds six; at four bytes a frame, one frame is kept and two bytes are dropped.
    const Case cases[] = {
        {"16-bit stereo 22050 Hz", Wav(1, 2, 22050, 16, Bytes("01020304 05060708"), 8),
         "3b 02000000 01020304 05060708", ""},
        {"8-bit mono 11025 Hz", Wav(1, 1, 11025, 8, Bytes("80ff00"), 3), "34 03000000 80ff00", ""},
        {"cut data chunk keeps whole frames", Wav(1, 2, 44100, 16, Bytes("01020304 0506"), 400),
         "3f 01000000 01020304", ""},
        {"rate without a rate index", Wav(1, 1, 8000, 8, Bytes("80"), 1), nullptr,
         "a sound's rate is 5512, 11025, 22050 or 44100 Hz, not 8000"},
        {"floating-point samples", Wav(3, 1, 44100, 32, Bytes("00000000"), 4), nullptr,
         "not a PCM WAV file"},
        {"neither WAV nor MP3", Bytes("00112233 44556677 8899aabb"), nullptr, "not an MP3 file"},
    };
    for (const Case& c : cases) {
        MediaRecord record;
        std::string error;
        bool ok = ImportSound(c.file, record, error);
        // A null pointer, not an empty string, marks a refused case; the continue keeps that null
        // away from Bytes below.
        if (!c.body) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error;
        EXPECT_EQ(record.code, TAG_SOUND_DATA);
        EXPECT_EQ(Hex(record.body), Hex(Bytes(c.body))) << c.name;
    }
}

// Frames of MPEG 1 Layer III at 128 kbit/s: 417 bytes at 44100 Hz, 418
// with the padding bit.
std::vector<uint8_t> Mp3(const std::vector<const char*>& headers) {
    std::vector<uint8_t> file = Bytes("494433 0300 00 00000002 abcd");  // 2-byte ID3v2 tag
    for (const char* header : headers) {
        std::vector<uint8_t> frame = Bytes(header);
        // The padding bit is bit 1 of the third header byte: 0x90 gives 417 bytes, 0x92 gives 418.
        // The length does not follow the header's rate, so headers for other rates serve the
        // refused cases.
        frame.resize(417 + ((frame[2] >> 1) & 1), 0x55);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    return file;
}

TEST(MediaImport, Mp3FramesAreCountedAndCarried) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* head;  // format, sample count, delay; null: refused
        size_t dataLength;
        const char* error;
    };
    std::vector<uint8_t> cut = Mp3({"fffb9064", "fffb9064"});
    cut.pop_back();
    // Each frame adds 1152 samples, counted once for stereo too: two frames give 2304, or 00090000
    // in little-endian hex. The padded pair holds 417 + 418 = 835 bytes.
    const Case cases[] = {
        {"two stereo frames, one padded", Mp3({"fffb9064", "fffb9264"}), "2f 00090000 0000", 835, ""},
        {"mono", Mp3({"fffb90c4"}), "2e 80040000 0000", 417, ""},
        {"a cut last frame is dropped", cut, "2f 80040000 0000", 417, ""},
        {"48 kHz has no rate index", Mp3({"fffb9464"}), nullptr, 0,
         "an MP3 sound's rate is 11025, 22050 or 44100 Hz, not 48000"},
        {"rate change", Mp3({"fffb9064", "fff39064"}), nullptr, 0,
         "the MP3 frames change their rate or channels"},
    };
    for (const Case& c : cases) {
        MediaRecord record;
        std::string error;
        bool ok = ImportSound(c.file, record, error);
        if (!c.head) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error;
        std::vector<uint8_t> head = Bytes(c.head);
        EXPECT_EQ(Hex(std::vector<uint8_t>(record.body.begin(), record.body.begin() + 7)), Hex(head))
            << c.name;
        // Fatal on a mismatch, because the next check reads four bytes behind the 7-byte head.
        ASSERT_EQ(record.body.size(), 7 + c.dataLength) << c.name;
        // The tag is a 10-byte header plus its two bytes, so the first frame starts at offset 12
        // of the file.
        EXPECT_EQ(Hex(std::vector<uint8_t>(record.body.begin() + 7, record.body.begin() + 11)),
                  Hex(std::vector<uint8_t>(c.file.begin() + 12, c.file.begin() + 16)))
            << c.name << ": the data starts after the tag";
    }
}

std::vector<uint8_t> Png(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng just reports the size needed; the second call writes into a buffer
    // of that size. A row stride of 0 means tightly packed rows.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr));
    return file;
}

// The pixels of a lossless record body (format, width, height, zlib data).
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& body, size_t length) {
    std::vector<uint8_t> pixels(length);
    uLongf size = uLongf(length);
    // The data starts at offset 5 because these formats have no colour table; one would put a
    // count byte after the height. A length that is too small makes uncompress fail, and one too
    // large shows in the size check.
    EXPECT_EQ(uncompress(pixels.data(), &size, body.data() + 5, uLong(body.size() - 5)), Z_OK);
    EXPECT_EQ(size, length);
    return pixels;
}

TEST(MediaImport, PngBecomesLosslessBitmap) {
    MediaRecord record;
    std::string error;
    // Half-transparent red and opaque blue: red 0xff at alpha 0x80 premultiplies to 0x80, while
    // blue keeps 0xff.
    ASSERT_TRUE(ImportBitmap(Png(Bytes("ff000080 0000ffff"), 2, 1), record, error)) << error;
    EXPECT_EQ(record.code, TAG_BITMAP_ZLIB_ALPHA);
    EXPECT_EQ(Hex(std::vector<uint8_t>(record.body.begin(), record.body.begin() + 5)), "0502000100");
    // Alpha first, then premultiplied red, green, blue.
    EXPECT_EQ(Hex(Inflated(record.body, 8)), "80800000ff0000ff");

    // Png writes an alpha channel here too, so the choice of the record without alpha has to come
    // from the pixel being opaque. The record is reused, so its old body must be replaced, not
    // extended.
    ASSERT_TRUE(ImportBitmap(Png(Bytes("102030ff"), 1, 1), record, error)) << error;
    EXPECT_EQ(record.code, TAG_BITMAP_ZLIB);
    EXPECT_EQ(Hex(Inflated(record.body, 4)), "ff102030");
}

TEST(MediaImport, JpegIsCarriedAndOtherFilesRefused) {
    MediaRecord record;
    std::string error;
    ASSERT_TRUE(ImportBitmap(Bytes("ffd8ffe0 0102"), record, error));
    EXPECT_EQ(record.code, TAG_BITMAP_JPEG_OWN_TABLES);
    EXPECT_EQ(Hex(record.body), "ffd8ffe00102");
    EXPECT_FALSE(ImportBitmap(Bytes("474946383961"), record, error));
    EXPECT_EQ(error, "a bitmap file is a PNG or a JPEG file");
}

TEST(MediaImport, SourceNamesFilesBesideIt) {
    std::string folder = testing::TempDir();
    // The paths below add their own slash, and the error text at the end is compared exactly, so a
    // doubled slash would fail it.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::vector<uint8_t> wav = Wav(1, 1, 5512, 8, Bytes("7f80"), 2);
    FILE* file = std::fopen((folder + "/beep.wav").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(wav.data(), 1, wav.size(), file);
    // Closing flushes the samples to disk before the compiler opens the file.
    std::fclose(file);

    CompileOptions options;
    options.mediaDirectory = folder;
    std::vector<uint8_t> movie;
    SourceError error;
    ASSERT_TRUE(CompileMovieSource("movie\nsound 5 \"beep.wav\"\nframe\n", options, movie, error))
        << error.message;
    std::string text;
    std::string printError;
    ASSERT_TRUE(PrintMovie(movie, PrintOptions(), text, printError));
    EXPECT_NE(text.find("sound 5 format 0x30 samples 2 7f80  ; "), std::string::npos) << text;
    std::vector<uint8_t> again;
    // The listing holds the samples as hex and no file name, so it compiles without a media
    // directory.
    ASSERT_TRUE(CompileMovieSource(text, CompileOptions(), again, error)) << error.message;
    EXPECT_EQ(again, movie);

    EXPECT_FALSE(CompileMovieSource("movie\nframe\nbitmap 1 \"missing.png\"\n", options, movie, error));
    EXPECT_EQ(error.line, 3);
    EXPECT_EQ(error.message, "missing.png: cannot read " + folder + "/missing.png");
}

TEST(MediaImport, CompressedSoundsCarryTheirDelay) {
    std::vector<uint8_t> records;
    SourceError error;
    // The header is 14 << 6 | 11 = 0x038b: two bytes of id, one of format, four of count, two of
    // delay and two of data.
    ASSERT_TRUE(CompileRecordSource("sound 2 format 0x2e samples 1152 delay 9 fffb", CompileOptions(),
                                    records, error))
        << error.message;
    EXPECT_EQ(Hex(records), Hex(Bytes("8b03 0200 2e 80040000 0900 fffb")));
}

}  // namespace
}  // namespace qvz
