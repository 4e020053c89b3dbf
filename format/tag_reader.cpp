// Record framing and field readers over a byte stream. Positions are offsets
// from `data`; arithmetic on them is done in 64 bits so that a huge declared
// body length can never wrap past the bytes held.
#include "format/tag_reader.h"

#include <cstring>

#include "geom/owned_text.h"

namespace qvz {

// Walks a byte block in two layers: ReadRecordHeader frames one record by setting position and
// recordEnd, and the field readers then consume its body. Attach skips the framing and makes the
// whole block the body. Single bytes, wider numbers and bits come through FetchByte, which stops
// at recordEnd, while ReadBytes, Skip and ReadString bound themselves with BytesLeft. Bit readers
// keep the unread rest of a byte in bitBuffer, and byte readers leave it there, so AlignBits has
// to come before a bit field that follows byte fields.
void TagReader::Attach(const uint8_t* bytes, int32_t length) {
    data = bytes;
    position = 0;
    AlignBits();
    recordStart = 0;
    recordEnd = length > 0 ? length : 0;
    recordCode = 0;
    overrun = false;
}

// The header word holds the body length in its low six bits and the code above them: bytes 0x43
// 0x00 give length 3 and code 1, so from position 10 the body starts at 12 and recordEnd becomes
// 15.
int32_t TagReader::ReadRecordHeader(int32_t limit) {
    recordStart = position;
    int64_t held = int64_t(limit) - position;
    if (position < 0 || held < 2) return -1;
    uint32_t word = uint32_t(data[position]) | uint32_t(data[position + 1]) << 8;
    int64_t body = position + 2;
    uint32_t length = word & 0x3F;
    // A length of 63 marks the long header, so a body of 63 bytes or more needs the four-byte
    // length.
    if (length == 0x3F) {
        if (limit - body < 4) return -1;
        const uint8_t* p = data + body;
        length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        body += 4;
    }
    int64_t end = body + int64_t(length);
    if (end > limit) return -1;
    position = int32_t(body);
    recordEnd = int32_t(end);
    recordCode = int32_t(word >> 6);
    AlignBits();
    overrun = false;
    return recordCode;
}

uint32_t TagReader::FetchByte() {
    if (position >= 0 && position < recordEnd) return data[position++];
    overrun = true;
    return 0;
}

uint32_t TagReader::ReadU8() { return FetchByte(); }

uint32_t TagReader::ReadU16() {
    // Fetched in its own statement because C++ does not fix which operand of | is evaluated first,
    // and the low byte must be taken first.
    uint32_t lo = FetchByte();
    return lo | FetchByte() << 8;
}

uint32_t TagReader::ReadU32() {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= FetchByte() << shift;
    return value;
}

int32_t TagReader::ReadBytes(void* destination, int32_t maximum) {
    int32_t count = BytesLeft();
    if (maximum < count) count = maximum;
    if (count <= 0) return 0;
    std::memcpy(destination, data + position, size_t(count));
    position += count;
    return count;
}

void TagReader::Skip(int32_t count) {
    int32_t left = BytesLeft();
    if (count > left) {
        overrun = true;
        count = left;
    }
    if (count > 0) position += count;
}

// Gathers bits from the top down. ReadBits(10) on an aligned 0xAB 0xCD takes all of 0xAB as 0x2AC,
// then the top two bits of 0xCD, giving 0x2AF with six bits (0x0D) kept.
uint32_t TagReader::ReadBits(uint32_t n) {
    if (n > 32) n = 32;
    // With no bits buffered, a 32-bit read first shifts by 32, which is undefined on a 32-bit
    // type.
    uint64_t result = 0;
    while (n > bitsLeft) {
        n -= bitsLeft;
        result |= uint64_t(bitBuffer) << n;
        bitBuffer = FetchByte();
        bitsLeft = 8;
    }
    result |= bitBuffer >> (bitsLeft - n);
    bitsLeft -= n;
    // Clears the bits just handed out; left in place they would be merged into the next result.
    bitBuffer &= (1u << bitsLeft) - 1;
    return uint32_t(result);
}

int32_t TagReader::ReadSignedBits(uint32_t n) {
    if (n == 0) return 0;
    if (n > 32) n = 32;
    uint32_t value = ReadBits(n);
    // Copies the sign bit upward: five bits 11110 are 30, and setting the bits above them gives
    // -2. A full 32-bit value is left out, as a shift by 32 is undefined.
    if (n < 32 && (value >> (n - 1)) & 1) value |= ~uint32_t(0) << n;
    return int32_t(value);
}

Rect TagReader::ReadRect() {
    AlignBits();
    uint32_t n = ReadBits(5);
    Rect r;
    r.xmin = ReadSignedBits(n);
    r.xmax = ReadSignedBits(n);
    r.ymin = ReadSignedBits(n);
    r.ymax = ReadSignedBits(n);
    return r;
}

Matrix TagReader::ReadMatrix() {
    AlignBits();
    Matrix m;
    if (ReadBits(1)) {
        uint32_t n = ReadBits(5);
        m.a = ReadSignedBits(n);
        m.d = ReadSignedBits(n);
    }
    if (ReadBits(1)) {
        uint32_t n = ReadBits(5);
        m.b = ReadSignedBits(n);
        m.c = ReadSignedBits(n);
    }
    uint32_t n = ReadBits(5);
    m.tx = ReadSignedBits(n);
    m.ty = ReadSignedBits(n);
    return m;
}

ColorTransform TagReader::ReadColorTransform(bool withAlpha) {
    AlignBits();
    ColorTransform ct;
    uint32_t hasAdd = ReadBits(1);
    uint32_t hasMultiply = ReadBits(1);
    ct.flags = hasAdd << 1 | hasMultiply;
    uint32_t n = ReadBits(4);
    if (hasMultiply) {
        ct.redMul = int16_t(ReadSignedBits(n));
        ct.greenMul = int16_t(ReadSignedBits(n));
        ct.blueMul = int16_t(ReadSignedBits(n));
        if (withAlpha) ct.alphaMul = int16_t(ReadSignedBits(n));
    }
    if (hasAdd) {
        ct.redAdd = int16_t(ReadSignedBits(n));
        ct.greenAdd = int16_t(ReadSignedBits(n));
        ct.blueAdd = int16_t(ReadSignedBits(n));
        if (withAlpha) ct.alphaAdd = int16_t(ReadSignedBits(n));
    }
    return ct;
}

RGBA TagReader::ReadRGBA(bool withAlpha) {
    uint32_t red = ReadU8();
    uint32_t green = ReadU8();
    uint32_t blue = ReadU8();
    uint32_t alpha = withAlpha ? ReadU8() : 255;
    return PackRGBA(red, green, blue, alpha);
}

RenderColor TagReader::ReadRenderColor(bool withAlpha) {
    RenderColor c;
    c.red = uint16_t(ReadU8());
    c.green = uint16_t(ReadU8());
    c.blue = uint16_t(ReadU8());
    c.alpha = uint16_t(withAlpha ? ReadU8() : 255);
    return c;
}

const char* TagReader::ReadString() {
    int32_t left = BytesLeft();
    const uint8_t* start = data + position;
    const void* zero = left > 0 ? std::memchr(start, 0, size_t(left)) : nullptr;
    if (!zero) {
        overrun = true;
        if (left > 0) position = recordEnd;
        return "";
    }
    position += int32_t(static_cast<const uint8_t*>(zero) - start) + 1;
    return reinterpret_cast<const char*>(start);
}

char* TagReader::ReadStringCopy() { return NewText(ReadString()); }

void TagReader::ReadSoundStart(SoundStartParams* target) {
    SoundStartParams skipped;
    SoundStartParams& out = target ? *target : skipped;
    uint32_t flags = ReadU8();
    // Fields whose flag is clear keep what the target held, so a caller wanting the defaults
    // passes a fresh SoundStartParams.
    out.startMode = flags >> 4;
    if (flags & 0x01) out.inPoint = ReadU32();
    if (flags & 0x02) out.outPoint = ReadU32();
    if (flags & 0x04) out.loopCount = ReadU16();
    if (flags & 0x08) {
        uint32_t count = ReadU8();
        out.envelopeCount = 0;
        for (uint32_t i = 0; i < count; i++) {
            EnvelopePoint point;
            point.position = ReadU32();
            point.leftLevel = uint16_t(ReadU16());
            point.rightLevel = uint16_t(ReadU16());
            // A surplus point is still read, so a count of 10 keeps 8 points and consumes all 80
            // bytes.
            if (out.envelopeCount < MAX_ENVELOPE_POINTS) out.envelope[out.envelopeCount++] = point;
        }
    }
}

}  // namespace qvz
