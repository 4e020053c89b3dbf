// Frame header fields and frame lengths for the three MPEG audio layers.
#include "sound/mp3_frame_header.h"

namespace qvz {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 (free format) and
// 15 are not skippable.
const int16_t BITRATES[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};

// These are the MPEG-1 rates. The parser shifts them right by one for MPEG-2 and by two for
// MPEG-2.5, so 44100 becomes 22050 or 11025.
const int32_t RATES[3] = {44100, 48000, 32000};

}  // namespace

void ParseMp3FrameHeader(uint32_t word, Mp3FrameHeader* header) {
    Mp3FrameHeader h;
    uint32_t versionBits = (word >> 19) & 3;
    uint32_t layerBits = (word >> 17) & 3;
    uint32_t bitrateIndex = (word >> 12) & 15;
    uint32_t rateIndex = (word >> 10) & 3;
    // These tests also guard the table lookups below: layer bits of 0 would give layer 4, and rate
    // index 3 lies past the end of RATES.
    if ((word >> 21) != 0x7FF || versionBits == 1 || layerBits == 0 || rateIndex == 3) {
        *header = h;
        return;
    }
    h.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    // The layer bits count downwards: 3 is layer 1 and 1 is layer 3.
    h.layer = 4 - int32_t(layerBits);
    h.bitrate = BITRATES[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex];
    h.sampleRate = RATES[rateIndex] >> (h.version == 1 ? 0 : (h.version == 2 ? 1 : 2));
    h.padding = int32_t((word >> 9) & 1);
    h.channels = ((word >> 6) & 3) == 3 ? 1 : 2;
    // Bitrate indexes 0 and 15 both land here. The fields parsed so far are handed back, but
    // `valid` stays false, so the sample count is 0 and the decoder stops skipping.
    if (h.bitrate == 0) {
        *header = h;
        return;
    }
    int64_t bytes;
    if (h.layer == 1) {
        bytes = (int64_t(12000) * h.bitrate / h.sampleRate + h.padding) * 4;
    } else {
        // Layer III of MPEG-2 and 2.5 has half the samples, so half the bytes.
        int64_t factor = (h.layer == 3 && h.version != 1) ? 72000 : 144000;
        // For MPEG-1 layer III at 128 kbit/s and 44100 Hz, 18432000 / 44100 truncates to 417
        // bytes, or 418 with padding.
        bytes = factor * h.bitrate / h.sampleRate + h.padding;
    }
    h.frameBits = int32_t(bytes * 8);
    h.valid = true;
    *header = h;
}

int32_t Mp3FrameSamples(const Mp3FrameHeader& header) {
    if (!header.valid) return 0;
    if (header.layer == 1) return 384;
    if (header.layer == 2) return 1152;
    return header.version == 1 ? 1152 : 576;
}

}  // namespace qvz
