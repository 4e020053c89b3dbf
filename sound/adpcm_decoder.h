// The ADPCM decoder: 2- to 5-bit adaptive differential codes, most
// significant bit first, in blocks of 4096 frames that each reload the
// predicted sample and the step index. Bytes past the sound's data read as
// zeros, so no code width or sample count makes it read outside the data.
#pragma once

#include <cstdint>

#include "sound/sound_decoder.h"

namespace qvz {

constexpr int ADPCM_BLOCK_FRAMES = 4096;
constexpr int ADPCM_STEP_COUNT = 89;

extern const int32_t ADPCM_STEP_TABLE[ADPCM_STEP_COUNT];
// Index adjustment by code width (2..5) and magnitude bits.
const int8_t* AdpcmIndexTable(int width);

class AdpcmDecoder final : public SoundDecoder {
public:
    void Open(const SoundInfo& info, bool reset) override;
    void Decode(uint8_t* output, int32_t n) override;

    // Read by tests and by the benchmark.
    int codeWidth() const { return width_; }
    int64_t frameCounter() const { return frames_; }
    int64_t bitPosition() const { return offset_ * 8 - bits_; }

private:
    void DecodeFrames(int16_t* output, int32_t n);
    void Skip(int64_t n);
    void ReadWidth();
    void Refill();
    uint32_t ReadBits(int n);
    void DiscardBits(int64_t n);
    int32_t DecodeCode(int channel, uint32_t code);

    SoundInfo info_;
    int64_t offset_ = 0;  // next unread byte of the data
    bool stereo_ = false;
    int width_ = 0;
    int32_t predicted_[2] = {0, 0};
    int32_t stepIndex_[2] = {0, 0};
    int64_t frames_ = 0;
    uint32_t buffer_ = 0;
    int bits_ = 0;
};

}  // namespace qvz
