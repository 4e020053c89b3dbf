// The per-channel sample decoder interface and the raw decoder. A decoder
// writes exactly the frames it is asked for: what its data does not hold is
// written as silence, so a sample count larger than the data never reads
// past the data.
#pragma once

#include <cstdint>
#include <new>

#include "geom/pool.h"
#include "format/sound_format.h"

namespace qvz {

class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    // Takes the info and its data; `reset` returns to the first sample.
    virtual void Open(const SoundInfo& info, bool reset) = 0;
    // Produces the next n frames into `output` (DecodedFormat of the
    // sound), or skips them when `output` is null.
    virtual void Decode(uint8_t* output, int32_t n) = 0;
};

// Compressions 0 and 3: little-endian samples copied as they stand.
class RawDecoder final : public SoundDecoder {
public:
    void Open(const SoundInfo& info, bool reset) override;
    void Decode(uint8_t* output, int32_t n) override;

private:
    SoundInfo info_;
    int32_t frameSize_ = 1;
    int64_t produced_ = 0;
};

// Makes the decoder for a format's compression from the pools; null when
// the compression has none or memory is exhausted.
SoundDecoder* MakeDecoder(uint32_t format);
void DestroyDecoder(SoundDecoder* decoder);

// Placement of a decoder in an AllocBlock block.
template <typename T>
SoundDecoder* NewPooledDecoder() {
    void* block = AllocBlock(sizeof(T));
    return block ? new (block) T() : nullptr;
}

}  // namespace qvz
