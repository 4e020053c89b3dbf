// The writing side of the field readers, used by the compiler, the examples
// and the test fixtures.
#include "authoring/bit_writer.h"

#include <algorithm>

namespace qvz {

// Starts on a byte boundary, padding an unfinished bit field first. The integer and string writers
// reach the buffer through here or WriteBytes and so share that alignment. Bits above the low
// eight are dropped, which lets WriteU16 pass its value unmasked.
void BitWriter::WriteU8(uint32_t value) {
    FlushBits();
    bytes_.push_back(uint8_t(value));
}

void BitWriter::WriteU16(uint32_t value) {
    WriteU8(value);
    WriteU8(value >> 8);
}

void BitWriter::WriteU32(uint32_t value) {
    WriteU16(value);
    WriteU16(value >> 16);
}

// The source must not lie inside this writer's own buffer, because the insertion may move it.
void BitWriter::WriteBytes(const void* bytes, size_t length) {
    FlushBits();
    auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

// Takes the low n bits, highest first; n may be 0, which writes nothing, and must not exceed 32.
// Writing 5 in 3 bits and then flushing gives 10100000, or 0xA0.
void BitWriter::WriteBits(uint32_t value, uint32_t n) {
    for (uint32_t i = n; i-- > 0;) {
        pending_ = pending_ << 1 | ((value >> i) & 1);
        if (++pendingBits_ == 8) {
            bytes_.push_back(uint8_t(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
}

// Does nothing on a byte boundary, so callers can flush freely. Bytes() and Size() leave out
// pending bits, so a bit field must be flushed before they are used.
void BitWriter::FlushBits() {
    if (pendingBits_ == 0) return;
    bytes_.push_back(uint8_t(pending_ << (8 - pendingBits_)));
    pending_ = 0;
    pendingBits_ = 0;
}

uint32_t SignedBitsFor(std::initializer_list<int32_t> values) {
    uint32_t bits = 0;
    for (int32_t v : values) {
        if (v == 0) continue;
        // For negatives the complement gives -v - 1, which matches two's complement range and
        // cannot overflow: -4 becomes 3 and needs 3 bits, while +4 needs 4.
        uint32_t magnitude = v < 0 ? ~uint32_t(v) : uint32_t(v);
        uint32_t need = 1;
        while (magnitude) {
            need++;
            magnitude >>= 1;
        }
        bits = std::max(bits, need);
    }
    return bits;
}

// All four coordinates share one width, whose 5-bit field limits them to 31 signed bits. For 0,
// 11000, 0, 8000 the width is 15, so 65 bits are padded to 9 bytes.
void BitWriter::WriteRect(const Rect& r) {
    FlushBits();
    uint32_t n = SignedBitsFor({r.xmin, r.xmax, r.ymin, r.ymax});
    WriteBits(n, 5);
    WriteSignedBits(r.xmin, n);
    WriteSignedBits(r.xmax, n);
    WriteSignedBits(r.ymin, n);
    WriteSignedBits(r.ymax, n);
    FlushBits();
}

// Scale and rotation are left out when they are the identity, but the translation width is always
// written. An identity matrix is therefore 7 zero bits, padded to one byte.
void BitWriter::WriteMatrix(const Matrix& m) {
    FlushBits();
    bool hasScale = m.a != FIXED_ONE || m.d != FIXED_ONE;
    WriteBits(hasScale, 1);
    if (hasScale) {
        uint32_t n = SignedBitsFor({m.a, m.d});
        WriteBits(n, 5);
        WriteSignedBits(m.a, n);
        WriteSignedBits(m.d, n);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    WriteBits(hasRotate, 1);
    if (hasRotate) {
        uint32_t n = SignedBitsFor({m.b, m.c});
        WriteBits(n, 5);
        WriteSignedBits(m.b, n);
        WriteSignedBits(m.c, n);
    }
    uint32_t n = SignedBitsFor({m.tx, m.ty});
    WriteBits(n, 5);
    WriteSignedBits(m.tx, n);
    WriteSignedBits(m.ty, n);
    FlushBits();
}

void BitWriter::WriteColorTransform(const ColorTransform& ct, bool withAlpha) {
    FlushBits();
    bool hasAdd = ct.flags & CXFORM_HAS_ADD;
    bool hasMultiply = ct.flags & CXFORM_HAS_MULTIPLY;
    // An alpha term that will not be written must not widen the shared field, so it counts as 0
    // here.
    int32_t alphaMul = withAlpha ? ct.alphaMul : 0;
    int32_t alphaAdd = withAlpha ? ct.alphaAdd : 0;
    uint32_t n = 0;
    if (hasMultiply) n = std::max(n, SignedBitsFor({ct.redMul, ct.greenMul, ct.blueMul, alphaMul}));
    if (hasAdd) n = std::max(n, SignedBitsFor({ct.redAdd, ct.greenAdd, ct.blueAdd, alphaAdd}));
    // The add flag goes before the multiply flag, yet the multiply terms go before the add terms.
    // The 4-bit width field allows terms of up to 15 bits.
    WriteBits(hasAdd, 1);
    WriteBits(hasMultiply, 1);
    WriteBits(n, 4);
    if (hasMultiply) {
        WriteSignedBits(ct.redMul, n);
        WriteSignedBits(ct.greenMul, n);
        WriteSignedBits(ct.blueMul, n);
        if (withAlpha) WriteSignedBits(ct.alphaMul, n);
    }
    if (hasAdd) {
        WriteSignedBits(ct.redAdd, n);
        WriteSignedBits(ct.greenAdd, n);
        WriteSignedBits(ct.blueAdd, n);
        if (withAlpha) WriteSignedBits(ct.alphaAdd, n);
    }
    FlushBits();
}

void BitWriter::WriteRGBA(RGBA color, bool withAlpha) {
    WriteU8(RedOf(color));
    WriteU8(GreenOf(color));
    WriteU8(BlueOf(color));
    if (withAlpha) WriteU8(AlphaOf(color));
}

// A zero byte within the text is written too and would look like the terminator.
void BitWriter::WriteString(std::string_view text) {
    WriteBytes(text.data(), text.size());
    WriteU8(0);
}

// Each optional field is written only when it differs from a default-constructed value, and its
// flag bit says so. The fields follow in the order of their bits, and the envelope count has to
// fit one byte.
void BitWriter::WriteSoundStart(const SoundStartParams& params) {
    const SoundStartParams defaults;
    uint32_t flags = params.startMode << 4;
    if (params.inPoint != defaults.inPoint) flags |= 0x01;
    if (params.outPoint != defaults.outPoint) flags |= 0x02;
    if (params.loopCount != defaults.loopCount) flags |= 0x04;
    if (params.envelopeCount > 0) flags |= 0x08;
    WriteU8(flags);
    if (flags & 0x01) WriteU32(params.inPoint);
    if (flags & 0x02) WriteU32(params.outPoint);
    if (flags & 0x04) WriteU16(params.loopCount);
    if (flags & 0x08) {
        WriteU8(uint32_t(params.envelopeCount));
        for (int i = 0; i < params.envelopeCount; i++) {
            WriteU32(params.envelope[i].position);
            WriteU16(params.envelope[i].leftLevel);
            WriteU16(params.envelope[i].rightLevel);
        }
    }
}

// Flushing first keeps the last partial byte. The swap leaves the writer empty and ready for
// reuse.
std::vector<uint8_t> BitWriter::TakeBytes() {
    FlushBits();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
}

}  // namespace qvz
