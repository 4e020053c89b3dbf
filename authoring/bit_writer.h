// Writes the packed field forms the tag readers read: little-endian integers,
// most-significant-bit-first bit fields, rectangles, matrices, colour
// transforms, colours, strings and sound-start parameters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "format/sound_start.h"
#include "geom/types.h"

namespace qvz {

class BitWriter {
public:
    void WriteU8(uint32_t value);
    void WriteU16(uint32_t value);
    void WriteU32(uint32_t value);
    void WriteBytes(const void* bytes, size_t length);
    void WriteBytes(const std::vector<uint8_t>& bytes) { WriteBytes(bytes.data(), bytes.size()); }

    void WriteBits(uint32_t value, uint32_t n);
    void WriteSignedBits(int32_t value, uint32_t n) { WriteBits(uint32_t(value), n); }
    // Pads the byte being filled with zero bits.
    void FlushBits();

    void WriteRect(const Rect& r);
    void WriteMatrix(const Matrix& m);
    void WriteColorTransform(const ColorTransform& ct, bool withAlpha);
    void WriteRGBA(RGBA color, bool withAlpha);
    // The bytes of `text` and a terminating zero.
    void WriteString(std::string_view text);
    void WriteSoundStart(const SoundStartParams& params);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> TakeBytes();
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    uint32_t pending_ = 0;
    uint32_t pendingBits_ = 0;
};

// Bits a signed field needs to hold every one of `values` (at least 1 for a
// non-zero value, 0 when all are 0).
uint32_t SignedBitsFor(std::initializer_list<int32_t> values);

}  // namespace qvz
