// Record framing and field readers: the framing edge cases, bit reads of
// every width, the packed structures, and every reader on data truncated at
// every byte (no read outside the buffer, zeros and the overrun flag past it).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "authoring/bit_writer.h"
#include "format/record_codes.h"
#include "format/tag_reader.h"
#include "geom/pool.h"

namespace qvz {
namespace {

// Attach receives just a pointer and a length, so the vector has to outlive the reader. The tests
// therefore keep their bytes in a named variable or a case table and do not pass a temporary.
TagReader ReaderOver(const std::vector<uint8_t>& bytes) {
    TagReader reader;
    reader.Attach(bytes.data(), int32_t(bytes.size()));
    return reader;
}

// One header and the reader state it should leave. Rows that expect -1 carry 0 in expectedEnd as a
// filler, because the end is compared on success alone.
struct FramingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expectedCode;
    int32_t expectedPosition;  // after the call
    int32_t expectedEnd;       // recordEnd on success
};

TEST(TagReaderFraming, RecordHeaders) {
    // The first two bytes are a little-endian word with the code in its upper ten bits and the
    // length in its lower six. {0x43, 0x00} is 0x0043, which gives code 1 and length 3, so the
    // body runs from 2 to 5. A length field of 0x3F announces the long form, where four more bytes
    // hold the length: {0x7F, 0x00, 2, 0, 0, 0} is code 1 with its body at 6 and its end at 8.
    // {0xC0, 0xFF} is 0xFFC0, the highest ten-bit code, 1023.
    const FramingCase cases[] = {
        {"one byte is not enough", {0x40}, -1, 0, 0},
        {"short header with empty body", {0x40, 0x00}, 1, 2, 2},
        {"short header with body", {0x43, 0x00, 1, 2, 3}, 1, 2, 5},
        {"short header body not held", {0x43, 0x00, 1, 2}, -1, 0, 0},
        {"long header with 3 of 4 length bytes", {0x3F, 0x00, 0, 0, 0}, -1, 0, 0},
        {"long form code 0 empty body", {0x3F, 0x00, 0, 0, 0, 0}, 0, 6, 6},
        {"long form with body", {0x7F, 0x00, 2, 0, 0, 0, 9, 9}, 1, 6, 8},
        {"huge long length never wraps", {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1}, -1, 0, 0},
        {"largest code", {0xC0, 0xFF}, 1023, 2, 2},
    };
    for (const FramingCase& c : cases) {
        TagReader reader;
        // The fields are set by hand here because ReadRecordHeader takes its limit as an argument.
        // With recordEnd at 0 the successful rows also show that the header read is bounded by
        // that argument and not by the end of an earlier record.
        reader.data = c.bytes.data();
        reader.recordEnd = 0;
        int32_t code = reader.ReadRecordHeader(int32_t(c.bytes.size()));
        EXPECT_EQ(code, c.expectedCode) << c.name;
        // The position is compared on failure too: a refused header must leave it at 0, even when
        // the two short-header bytes were readable and only the long length or the body was
        // incomplete.
        EXPECT_EQ(reader.position, c.expectedPosition) << c.name;
        if (code >= 0) {
            EXPECT_EQ(reader.recordEnd, c.expectedEnd) << c.name;
            EXPECT_EQ(reader.recordCode, code) << c.name;
            EXPECT_EQ(reader.recordStart, 0) << c.name;
        }
    }
}

// 0x41 0x00 announces code 1 with a one-byte body, so the record needs three bytes. With a limit
// of 2 it is refused although the third byte is in memory, and the same reader then accepts it
// with a limit of 3. A caller can thus retry after a refusal without resetting anything.
TEST(TagReaderFraming, LimitBelowBufferHidesHeldBytes) {
    std::vector<uint8_t> bytes = {0x41, 0x00, 7};
    TagReader reader;
    reader.data = bytes.data();
    EXPECT_EQ(reader.ReadRecordHeader(2), -1);
    EXPECT_EQ(reader.ReadRecordHeader(3), 1);
}

TEST(TagReaderBits, SignedAndUnsigned) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t width;
        bool isSigned;
        int64_t expected;
    };
    // Bits are taken from the top of each byte. 0x78 is 01111 followed by 000, so its first five
    // bits have a clear sign bit and give 15, while 0xF8 gives 11111, or -1. For 31 signed bits,
    // 0xC0000000 shifted right by one is 0x60000000, and taking off 2^31 leaves -2^29. In the last
    // row the nine bits are 00000001 and 1, which is 3.
    const Case cases[] = {
        {"five one-bits signed is -1", {0xF8}, 5, true, -1},
        {"zero then four one-bits is 15", {0x78}, 5, true, 15},
        {"zero width", {0xFF}, 0, true, 0},
        {"unsigned 3", {0xA0}, 3, false, 5},
        {"32 bits unsigned", {0x80, 0, 0, 1}, 32, false, 0x80000001LL},
        {"32 bits signed", {0xFF, 0xFF, 0xFF, 0xFE}, 32, true, -2},
        {"signed 31 bits negative", {0xC0, 0, 0, 0}, 31, true, -(1LL << 29)},
        {"spanning bytes", {0x01, 0x80}, 9, false, 3},
    };
    for (const Case& c : cases) {
        TagReader reader = ReaderOver(c.bytes);
        // Both results are widened to 64 bits so that one expected column can hold 0x80000001 as a
        // positive number beside the negative values.
        int64_t value = c.isSigned ? int64_t(reader.ReadSignedBits(c.width))
                                   : int64_t(reader.ReadBits(c.width));
        EXPECT_EQ(value, c.expected) << c.name;
        // Several rows use up their last byte, so this also checks that reading exactly to the end
        // is not taken for an overrun.
        EXPECT_FALSE(reader.overrun) << c.name;
    }
}

TEST(TagReaderBits, ReadsContinueAcrossFieldsAndAlign) {
    std::vector<uint8_t> bytes = {0b10110011, 0b01011100, 0xAB};
    TagReader reader = ReaderOver(bytes);
    // The first read takes 101. The second takes the remaining 10011 of the first byte and 01 from
    // the next one, giving 1001101.
    EXPECT_EQ(reader.ReadBits(3), 0b101u);
    EXPECT_EQ(reader.ReadBits(7), 0b1001101u);
    // Ten bits are used by now. Aligning drops the last six bits of the second byte, so the
    // following read starts at 0xAB.
    reader.AlignBits();
    EXPECT_EQ(reader.ReadU8(), 0xABu);
}

TEST(TagReaderFields, LittleEndianAndBytes) {
    std::vector<uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 9, 8, 7};
    TagReader reader = ReaderOver(bytes);
    EXPECT_EQ(reader.ReadU8(), 0x01u);
    EXPECT_EQ(reader.ReadU16(), 0x1234u);
    EXPECT_EQ(reader.ReadU32(), 0x12345678u);
    uint8_t out[8] = {};
    // Seven bytes are consumed before this call, so three of the eight requested are left.
    // ReadBytes reports a short count instead of raising the overrun flag, and at the very end it
    // returns 0, still without the flag. The fixed-width ReadU16 after it is what yields zero and
    // sets overrun.
    EXPECT_EQ(reader.ReadBytes(out, 8), 3);
    EXPECT_EQ(out[2], 7);
    EXPECT_EQ(reader.ReadBytes(out, 8), 0);
    EXPECT_FALSE(reader.overrun);
    EXPECT_EQ(reader.ReadU16(), 0u);
    EXPECT_TRUE(reader.overrun);
}

TEST(TagReaderFields, PackedStructuresRoundTrip) {
    BitWriter writer;
    Rect rect{-20, 11000, 5, 8000};
    Matrix matrix{0x18000, -0x3000, 0x2000, 0x8000, -12345, 678};
    ColorTransform ct;
    // The flags are set by hand to match the terms below, because they decide which groups of
    // terms are written. The whole-object comparison further down covers them as well.
    ct.flags = CXFORM_HAS_ADD | CXFORM_HAS_MULTIPLY;
    ct.redMul = 128, ct.greenMul = -256, ct.blueMul = 512, ct.alphaMul = 64;
    ct.redAdd = -255, ct.greenAdd = 10, ct.blueAdd = 0, ct.alphaAdd = 255;
    writer.WriteRect(rect);
    writer.WriteMatrix(matrix);
    writer.WriteColorTransform(ct, true);
    writer.WriteColorTransform(ct, false);
    std::vector<uint8_t> bytes = writer.TakeBytes();

    // The reads have to follow the order of the writes, since nothing in the bytes marks where one
    // structure ends and the next begins.
    TagReader reader = ReaderOver(bytes);
    Rect r = reader.ReadRect();
    EXPECT_EQ(r.xmin, rect.xmin);
    EXPECT_EQ(r.xmax, rect.xmax);
    EXPECT_EQ(r.ymin, rect.ymin);
    EXPECT_EQ(r.ymax, rect.ymax);
    Matrix m = reader.ReadMatrix();
    EXPECT_EQ(std::memcmp(&m, &matrix, sizeof m), 0);
    ColorTransform withAlpha = reader.ReadColorTransform(true);
    EXPECT_EQ(std::memcmp(&withAlpha, &ct, sizeof ct), 0);
    // The second copy was written without alpha, so its alpha terms come back as the neutral pair,
    // multiply 256 (1.0) and add 0, and not as the 64 and 255 held in ct.
    ColorTransform noAlpha = reader.ReadColorTransform(false);
    EXPECT_EQ(noAlpha.alphaMul, 256);
    EXPECT_EQ(noAlpha.alphaAdd, 0);
    EXPECT_EQ(noAlpha.redMul, 128);
    EXPECT_EQ(noAlpha.redAdd, -255);
    // Nothing may be left over: a reader that took a different number of bits than the writer
    // produced would show up here or in the overrun flag.
    EXPECT_EQ(reader.BytesLeft(), 0);
    EXPECT_FALSE(reader.overrun);
}

TEST(TagReaderFields, SmallestForms) {
    // Both matrix flags clear and a translation width of 0: seven bits.
    std::vector<uint8_t> identity = {0x00, 0xEE};
    // The matrix uses seven of the eight bits in the first byte. The spare bit must be skipped
    // before the byte read below, or 0xEE would come out shifted.
    TagReader reader = ReaderOver(identity);
    Matrix m = reader.ReadMatrix();
    EXPECT_EQ(m.a, FIXED_ONE);
    EXPECT_EQ(m.d, FIXED_ONE);
    // The OR is zero exactly when all four terms are zero, so one check covers them.
    EXPECT_EQ(m.b | m.c | m.tx | m.ty, 0);
    EXPECT_EQ(reader.ReadU8(), 0xEEu);

    // Add flag only, 4-bit terms 1, 2, 3.
    BitWriter writer;
    // The fields are written bit by bit so that the layout is checked without relying on
    // WriteColorTransform: two flag bits with add first, a four-bit term width, then the red,
    // green and blue terms. The multipliers were not stored and must read as 256.
    writer.WriteBits(0b10, 2);
    writer.WriteBits(4, 4);
    writer.WriteBits(1, 4), writer.WriteBits(2, 4), writer.WriteBits(3, 4);
    std::vector<uint8_t> addOnly = writer.TakeBytes();
    reader = ReaderOver(addOnly);
    ColorTransform ct = reader.ReadColorTransform(false);
    EXPECT_EQ(ct.flags, 2u);
    EXPECT_EQ(ct.redMul, 256);
    EXPECT_EQ(ct.greenMul, 256);
    EXPECT_EQ(ct.blueMul, 256);
    EXPECT_EQ(ct.redAdd, 1);
    EXPECT_EQ(ct.greenAdd, 2);
    EXPECT_EQ(ct.blueAdd, 3);
}

TEST(TagReaderFields, Colours) {
    std::vector<uint8_t> bytes = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x40};
    TagReader reader = ReaderOver(bytes);
    // Without alpha the read takes three bytes and fills in 255. Had it taken four, the second
    // colour would start at 0x20 and the checks below would fail.
    RGBA rgb = reader.ReadRGBA(false);
    EXPECT_EQ(RedOf(rgb), 0x10u);
    EXPECT_EQ(GreenOf(rgb), 0x20u);
    EXPECT_EQ(BlueOf(rgb), 0x30u);
    EXPECT_EQ(AlphaOf(rgb), 255u);
    RenderColor c = reader.ReadRenderColor(true);
    EXPECT_EQ(c.red, 0x10);
    EXPECT_EQ(c.green, 0x20);
    EXPECT_EQ(c.blue, 0x30);
    EXPECT_EQ(c.alpha, 0x40);
}

TEST(TagReaderFields, StringsStopAtTheRecordEnd) {
    std::vector<uint8_t> bytes = {'a', 'b', 0, 'c', 'd'};
    TagReader reader = ReaderOver(bytes);
    EXPECT_STREQ(reader.ReadString(), "ab");
    EXPECT_EQ(reader.position, 3);
    EXPECT_FALSE(reader.overrun);
    // "cd" has no terminator before the end: empty, overrun, position at the end.
    EXPECT_STREQ(reader.ReadString(), "");
    EXPECT_TRUE(reader.overrun);
    EXPECT_EQ(reader.position, 5);

    // A new reader replaces the old one because the failed read left the overrun flag set and the
    // position at the end.
    reader = ReaderOver(bytes);
    // The copy is a block owned by the caller, who hands it back with FreeBlock.
    char* copy = reader.ReadStringCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "ab");
    FreeBlock(copy);
}

TEST(TagReaderFields, SoundStartReadAndSkip) {
    SoundStartParams written;
    written.startMode = START_NO_RESTART;
    written.inPoint = 1000;
    written.loopCount = 3;
    written.envelopeCount = 2;
    written.envelope[0] = {0, 0, 0};
    written.envelope[1] = {44100, 32768, 16384};
    BitWriter writer;
    // outPoint is left unset in the parameters being written, and the checks below expect it to
    // read back as 0x7FFFFFFF.
    writer.WriteSoundStart(written);
    // This marker byte follows the structure directly, so reading it back proves that the
    // structure was consumed to its exact length.
    writer.WriteU8(0x5A);
    std::vector<uint8_t> bytes = writer.TakeBytes();

    TagReader reader = ReaderOver(bytes);
    SoundStartParams read;
    reader.ReadSoundStart(&read);
    EXPECT_EQ(read.startMode, START_NO_RESTART);
    EXPECT_EQ(read.inPoint, 1000u);
    EXPECT_EQ(read.outPoint, 0x7FFFFFFFu);
    EXPECT_EQ(read.loopCount, 3u);
    ASSERT_EQ(read.envelopeCount, 2);
    EXPECT_EQ(read.envelope[1].position, 44100u);
    EXPECT_EQ(read.envelope[1].rightLevel, 16384);
    EXPECT_EQ(reader.ReadU8(), 0x5Au);

    reader = ReaderOver(bytes);
    // A null target means skip: the fields are parsed but not stored. The same number of bytes
    // must be consumed, or the marker would not come next.
    reader.ReadSoundStart(nullptr);
    EXPECT_EQ(reader.ReadU8(), 0x5Au);
}

TEST(TagReaderFields, EnvelopeKeepsEightPointsAndSkipsTheRest) {
    BitWriter writer;
    // Of the optional fields this flags byte selects the envelope alone, so the point count comes
    // straight after it. Each point then takes eight bytes: a 32-bit position and two 16-bit
    // levels.
    writer.WriteU8(0x08);
    writer.WriteU8(12);
    for (uint32_t i = 0; i < 12; i++) {
        writer.WriteU32(i * 100);
        writer.WriteU16(i);
        writer.WriteU16(i);
    }
    writer.WriteU8(0x77);
    std::vector<uint8_t> bytes = writer.TakeBytes();
    TagReader reader = ReaderOver(bytes);
    SoundStartParams params;
    reader.ReadSoundStart(&params);
    // Twelve points are in the data and eight fit the array. The last four, 32 bytes, still have
    // to be read past so that 0x77 is the next byte.
    EXPECT_EQ(params.envelopeCount, MAX_ENVELOPE_POINTS);
    EXPECT_EQ(params.envelope[7].position, 700u);
    EXPECT_EQ(reader.ReadU8(), 0x77u);
    EXPECT_FALSE(reader.overrun);
}

// Every reader, given every truncation of a body long enough for it, stays
// inside the held bytes (ASan checks the heap copy) and reports the overrun.
TEST(TagReaderFields, EveryReaderOnEveryTruncation) {
    BitWriter writer;
    writer.WriteRect({-30000, 30000, -30000, 30000});
    writer.WriteMatrix({0x7FFFFFFF, -5, 7, -0x7FFFFFFF, 100000, -100000});
    ColorTransform ct;
    ct.flags = 3;
    ct.redMul = -32768;
    writer.WriteColorTransform(ct, true);
    writer.WriteString("name");
    SoundStartParams params;
    params.inPoint = params.outPoint = 5;
    params.loopCount = 2;
    params.envelopeCount = 1;
    writer.WriteSoundStart(params);
    writer.WriteU32(0xDEADBEEF);
    std::vector<uint8_t> full = writer.TakeBytes();

    using Read = std::function<void(TagReader&)>;
    const std::pair<const char*, Read> readers[] = {
        {"u8", [](TagReader& r) { r.ReadU8(); }},
        {"u16", [](TagReader& r) { r.ReadU16(); }},
        {"u32", [](TagReader& r) { r.ReadU32(); }},
        {"bits32", [](TagReader& r) { r.ReadBits(32); }},
        {"rect", [](TagReader& r) { r.ReadRect(); }},
        {"matrix", [](TagReader& r) { r.ReadMatrix(); }},
        {"cxform", [](TagReader& r) { r.ReadColorTransform(true); }},
        {"rgba", [](TagReader& r) { r.ReadRGBA(true); }},
        {"render colour", [](TagReader& r) { r.ReadRenderColor(true); }},
        {"string", [](TagReader& r) { r.ReadString(); }},
        {"sound start", [](TagReader& r) { r.ReadSoundStart(nullptr); }},
        {"bytes", [](TagReader& r) { uint8_t b[64]; r.ReadBytes(b, 64); }},
        {"skip 3", [](TagReader& r) { r.Skip(3); }},
    };
    // The range includes 0, where nothing is held at all, and the full size, where the overrun
    // appears once repeated reads have used up the body.
    for (size_t cut = 0; cut <= full.size(); cut++) {
        std::vector<uint8_t> held(full.begin(), full.begin() + long(cut));
        // Spare capacity would let a read just past the held bytes go unnoticed, so the block is
        // trimmed to its contents.
        held.shrink_to_fit();
        for (const auto& [name, read] : readers) {
            TagReader reader;
            reader.Attach(held.data(), int32_t(held.size()));
            // Repeating the read moves it over the whole body, including places where the bytes
            // were meant for another structure. The body is far shorter than 1000 bytes, so even
            // the one-byte reader reaches the end before the cap. The cap is there for ReadBytes,
            // which returns short counts and never sets the flag, and is therefore exempt from the
            // overrun check below.
            for (int i = 0; i < 1000 && !reader.overrun; i++) read(reader);
            EXPECT_LE(reader.position, int32_t(cut)) << name << " cut " << cut;
            EXPECT_TRUE(reader.overrun || std::string(name) == "bytes") << name << " cut " << cut;
        }
    }
}

TEST(RecordCodes, NamesBothWays) {
    EXPECT_STREQ(RecordCodeName(TAG_FRAME_END), "FRAME_END");
    EXPECT_STREQ(RecordCodeName(TAG_IMPORT_NAMES), "IMPORT_NAMES");
    EXPECT_EQ(RecordCodeName(16), nullptr);
    EXPECT_EQ(RecordCodeFromName("PLACE_FLAGGED"), TAG_PLACE_FLAGGED);
    // An unknown name gives -1, which cannot be confused with a code, as codes start at 0. An
    // unknown number gives a null name.
    EXPECT_EQ(RecordCodeFromName("NOPE"), -1);
    EXPECT_TRUE(RecordNeedsLongHeader(TAG_BITMAP_ZLIB));
    EXPECT_FALSE(RecordNeedsLongHeader(TAG_SHAPE_FORM1));
}

}  // namespace
}  // namespace qvz
