// The sound format byte and the SoundInfo that every decoder reads. A format
// byte holds the compression in its high nibble and the stereo, 16-bit and
// rate-index bits in its low nibble; all positions are counted in 44.1 kHz
// units, n of which are n >> RateShift samples at a format's own rate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

constexpr uint32_t SOUND_STEREO = 0x01;
constexpr uint32_t SOUND_16BIT = 0x02;
constexpr uint32_t SOUND_RATE_MASK = 0x0C;

constexpr uint32_t SOUND_RAW = 0;
constexpr uint32_t SOUND_ADPCM = 1;
constexpr uint32_t SOUND_MP3 = 2;
constexpr uint32_t SOUND_RAW_LE = 3;

// Largest frame: 16-bit stereo.
constexpr int MAX_FRAME_SIZE = 4;

constexpr uint32_t Compression(uint32_t format) { return (format >> 4) & 0x0F; }
constexpr uint32_t RateIndex(uint32_t format) { return (format & SOUND_RATE_MASK) >> 2; }
constexpr int RateShift(uint32_t format) { return 3 - int(RateIndex(format)); }
constexpr bool IsStereo(uint32_t format) { return (format & SOUND_STEREO) != 0; }
constexpr bool Is16Bit(uint32_t format) { return (format & SOUND_16BIT) != 0; }
constexpr int FrameSize(uint32_t format) { return (Is16Bit(format) ? 2 : 1) * (IsStereo(format) ? 2 : 1); }
constexpr int ChannelCount(uint32_t format) { return IsStereo(format) ? 2 : 1; }
// Sample rates by rate index; index 0 is one eighth of 44100.
constexpr int SampleRate(uint32_t format) { return 44100 >> RateShift(format); }

// The format of what a channel's decoder writes: the sound's own low nibble,
// except that the ADPCM and MPEG decoders always write 16-bit samples.
constexpr uint32_t DecodedFormat(uint32_t format) {
    uint32_t nibble = format & 0x0F;
    uint32_t compression = Compression(format);
    if (compression == SOUND_ADPCM || compression == SOUND_MP3) nibble |= SOUND_16BIT;
    return nibble;
}

// Writes `frames` frames of the silence of `format` (0x80 for 8-bit, 0 for 16-bit).
void FillSilence(uint8_t* out, int64_t frames, uint32_t format);

struct SoundInfo {
    uint32_t format = 0;
    // Frames in the sound, or samples per movie frame for a stream.
    uint32_t sampleCount = 0;
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;  // never negative
    // Frames the MPEG decoder skips when it opens (a stream's blocks may
    // carry negative offsets, which the mixer turns into leading silence).
    int32_t startDelay = 0;
};

// Two infos name the same sound when they share the same bytes.
inline bool SameSound(const SoundInfo& a, const SoundInfo& b) {
    return a.data == b.data && a.dataLength == b.dataLength && a.format == b.format;
}

// Reads a sound definition body (after the record header): id, format,
// sample count, the start delay for MPEG audio, and the data to the end.
// False when the compression is not one the player decodes.
bool ParseSoundDefinition(const uint8_t* body, int32_t length, uint16_t* id, SoundInfo* info);

}  // namespace qvz
