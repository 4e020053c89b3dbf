// ADPCM decoding: bit reader, per-code reconstruction and block skipping.
#include "sound/adpcm_decoder.h"

#include <cstring>

namespace qvz {

// Turns a packed stream of ADPCM codes into 16-bit samples, interleaved for stereo. The stream
// opens with a 2-bit code width, read once on first use; after that, each block's first frame
// carries a raw sample and step index per channel, and later frames carry one code per channel.
// Decode sends real output through DecodeFrames and a null output through Skip, which jumps over
// whole blocks by counting bits. Both share the bit buffer, the byte offset and the frame counter,
// whose value modulo the block size tells where the next header lies. Open must run first.
const int32_t ADPCM_STEP_TABLE[ADPCM_STEP_COUNT] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

// Each table has one entry per magnitude, 2^(width - 1) in all. Small magnitudes lower the step
// index and large ones raise it.
const int8_t INDEX_2[2] = {-1, 2};
const int8_t INDEX_3[4] = {-1, -1, 2, 4};
const int8_t INDEX_4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t INDEX_5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

// Bits one block takes per channel at a code width.
int64_t BlockBits(int width) { return 22 + int64_t(ADPCM_BLOCK_FRAMES - 1) * width; }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

const int8_t* AdpcmIndexTable(int width) {
    switch (width) {
        case 2: return INDEX_2;
        case 3: return INDEX_3;
        case 4: return INDEX_4;
        default: return INDEX_5;
    }
}

// The predictor and step index need no reset, because frame 0 starts a block and reloads both. A
// width of 0 marks the stream's width as not yet read.
void AdpcmDecoder::Open(const SoundInfo& info, bool reset) {
    (void)reset;  // every opening starts at the first frame of the data
    info_ = info;
    stereo_ = IsStereo(info.format);
    offset_ = 0;
    width_ = 0;
    frames_ = 0;
    buffer_ = 0;
    bits_ = 0;
}

void AdpcmDecoder::Refill() {
    // Filling stops at 25 to 32 buffered bits, enough for the 16-bit reads below. Bits already
    // consumed fall off the top of buffer_.
    while (bits_ <= 24) {
        uint32_t byte = offset_ < info_.dataLength ? info_.data[offset_] : 0;
        offset_++;
        buffer_ = buffer_ << 8 | byte;
        bits_ += 8;
    }
}

uint32_t AdpcmDecoder::ReadBits(int n) {
    Refill();
    uint32_t value = (buffer_ >> (bits_ - n)) & ((1u << n) - 1);
    bits_ -= n;
    return value;
}

void AdpcmDecoder::DiscardBits(int64_t n) {
    if (n <= 32) {
        while (n > 0) {
            int step = n > 16 ? 16 : int(n);
            ReadBits(step);
            n -= step;
        }
        return;
    }
    // Long skips drop the buffered bits and move the byte offset directly. With 10 bits buffered
    // and n = 100, 90 remain: 11 whole bytes, then 2 bits read normally.
    int64_t rest = n - bits_;
    bits_ = 0;
    buffer_ = 0;
    // Past the data everything reads as zeros; keep the offset bounded.
    int64_t target = offset_ + rest / 8;
    offset_ = target > int64_t(info_.dataLength) + 8 ? int64_t(info_.dataLength) + 8 : target;
    if (rest % 8) ReadBits(int(rest % 8));
}

void AdpcmDecoder::ReadWidth() {
    if (width_ == 0) width_ = int(ReadBits(2)) + 2;
}

// Adds the step, halved once per magnitude bit, for each bit set, plus the last halved step as
// rounding. At width 4 with step 16, code 5 gives 16 + 4 + 2 = 22 and raises the index by 4; code
// 13 has the sign bit set and gives -22.
int32_t AdpcmDecoder::DecodeCode(int channel, uint32_t code) {
    int32_t step = ADPCM_STEP_TABLE[stepIndex_[channel]];
    int32_t diff = 0;
    for (int bit = width_ - 2; bit >= 0; bit--) {
        if (code & (1u << bit)) diff += step;
        step >>= 1;
    }
    diff += step;
    uint32_t magnitude = code & ((1u << (width_ - 1)) - 1);
    int32_t predicted = predicted_[channel];
    predicted = (code & (1u << (width_ - 1))) ? predicted - diff : predicted + diff;
    stepIndex_[channel] = Clamp(stepIndex_[channel] + AdpcmIndexTable(width_)[magnitude], 0, ADPCM_STEP_COUNT - 1);
    predicted_[channel] = Clamp(predicted, -32768, 32767);
    return predicted_[channel];
}

void AdpcmDecoder::DecodeFrames(int16_t* output, int32_t n) {
    int channels = stereo_ ? 2 : 1;
    ReadWidth();
    for (int32_t f = 0; f < n; f++) {
        bool blockStart = frames_ % ADPCM_BLOCK_FRAMES == 0;
        for (int ch = 0; ch < channels; ch++) {
            if (blockStart) {
                predicted_[ch] = int16_t(ReadBits(16));
                // Six bits give 0 to 63, which stays inside the 89-entry step table.
                stepIndex_[ch] = int32_t(ReadBits(6));
                *output++ = int16_t(predicted_[ch]);
            } else {
                *output++ = int16_t(DecodeCode(ch, ReadBits(width_)));
            }
        }
        frames_++;
    }
}

void AdpcmDecoder::Skip(int64_t n) {
    ReadWidth();
    int channels = stereo_ ? 2 : 1;
    // Whole blocks can be jumped only from a block boundary, since the next header restores all
    // decoding state. From the start, skipping 10000 frames jumps 2 blocks (8192 frames) and
    // decodes the other 1808. From mid-block, every frame is decoded.
    if (frames_ % ADPCM_BLOCK_FRAMES == 0) {
        int64_t blocks = n / ADPCM_BLOCK_FRAMES;
        DiscardBits(BlockBits(width_) * blocks * channels);
        frames_ += blocks * ADPCM_BLOCK_FRAMES;
        n -= blocks * ADPCM_BLOCK_FRAMES;
    }
    // The rest is decoded and thrown away.
    alignas(16) int16_t scratch[1024];
    // The scratch array holds 1024 samples, so stereo fits half as many frames.
    int32_t piece = stereo_ ? 512 : 1024;
    while (n > 0) {
        int32_t k = n < piece ? int32_t(n) : piece;
        DecodeFrames(scratch, k);
        n -= k;
    }
}

void AdpcmDecoder::Decode(uint8_t* output, int32_t n) {
    if (n <= 0) return;
    if (!output) {
        Skip(n);
        return;
    }
    // Decode through an aligned piece so the output needs no alignment.
    alignas(16) int16_t piece[1024];
    int32_t perPiece = stereo_ ? 512 : 1024;
    int channels = stereo_ ? 2 : 1;
    while (n > 0) {
        int32_t k = n < perPiece ? n : perPiece;
        DecodeFrames(piece, k);
        size_t bytes = size_t(k) * size_t(channels) * 2;
        std::memcpy(output, piece, bytes);
        output += bytes;
        n -= k;
    }
}

}  // namespace qvz
