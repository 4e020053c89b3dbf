// Rate, width and channel conversion of decoded frames. 16-bit averages
// divide toward zero; unsigned 8-bit averages shift.
#include "sound/format_convert.h"

#include <cstring>

#include "format/sound_format.h"

namespace qvz {

namespace {

// Converts decoded frames in place between rates, sample widths and channel counts. ConvertFormat
// runs the steps in a fixed order: rate first, one octave at a time and still in the source's
// width and channels, then width, then channel count. Steps that shrink the data walk forwards and
// steps that grow it walk backwards, so no sample is overwritten before it has been read. Samples
// pass through memcpy, so the byte buffer needs no 16-bit alignment.
int16_t Load16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(uint8_t* p, int32_t v) {
    int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
}

// Average of one sample of two frames.
template <bool WIDE>
void AverageSample(uint8_t* out, const uint8_t* a, const uint8_t* b) {
    if constexpr (WIDE) {
        // The sum is taken in 32 bits, as two samples of 32767 add up to 65534. Samples -3 and -4
        // average to -3.
        Store16(out, (int32_t(Load16(a)) + Load16(b)) / 2);
    } else {
        *out = uint8_t((uint32_t(*a) + *b) >> 1);
    }
}

template <bool WIDE>
void HalveRateAs(uint8_t* buffer, int32_t n, bool stereo) {
    constexpr int SAMPLE = WIDE ? 2 : 1;
    int channels = stereo ? 2 : 1;
    int frame = SAMPLE * channels;
    // Rounds up so that an odd last frame still gives output: five frames become three, the last
    // made from frame 4 alone.
    int32_t outFrames = (n + 1) / 2;
    for (int32_t i = 0; i < outFrames; i++) {
        const uint8_t* a = buffer + size_t(2 * i) * size_t(frame);
        uint8_t* out = buffer + size_t(i) * size_t(frame);
        if (!stereo) {
            std::memmove(out, a, SAMPLE);
            continue;
        }
        // An odd last frame has no partner and is kept.
        const uint8_t* b = 2 * i + 1 < n ? a + frame : a;
        // Both averages are finished before `out` is written, because at i = 0 it is the same
        // memory as `a`.
        uint8_t left[SAMPLE];
        uint8_t right[SAMPLE];
        AverageSample<WIDE>(left, a, b);
        AverageSample<WIDE>(right, a + SAMPLE, b + SAMPLE);
        std::memcpy(out, left, SAMPLE);
        std::memcpy(out + SAMPLE, right, SAMPLE);
    }
}

template <bool WIDE>
void DoubleRateAs(uint8_t* buffer, int32_t n, bool stereo, const uint8_t* previous) {
    constexpr int SAMPLE = WIDE ? 2 : 1;
    int channels = stereo ? 2 : 1;
    int frame = SAMPLE * channels;
    for (int32_t i = n - 1; i >= 0; i--) {
        // Both inputs are copied out first, as at i = 0 the output covers input frame 0. With 10
        // and 20 after a previous 0, the result is 5, 10, 15, 20.
        uint8_t current[MAX_FRAME_SIZE];
        uint8_t before[MAX_FRAME_SIZE];
        std::memcpy(current, buffer + size_t(i) * size_t(frame), size_t(frame));
        std::memcpy(before, i > 0 ? buffer + size_t(i - 1) * size_t(frame) : previous, size_t(frame));
        uint8_t* out = buffer + size_t(2 * i) * size_t(frame);
        for (int ch = 0; ch < channels; ch++) {
            AverageSample<WIDE>(out + ch * SAMPLE, before + ch * SAMPLE, current + ch * SAMPLE);
        }
        std::memcpy(out + frame, current, size_t(frame));
    }
}

void Widen(uint8_t* buffer, int64_t samples) {
    // Moves the unsigned midpoint to zero and scales up: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    for (int64_t i = samples - 1; i >= 0; i--) Store16(buffer + 2 * i, (int32_t(buffer[i]) - 128) * 256);
}

void Narrow(uint8_t* buffer, int64_t samples) {
    // Keeps the high byte and restores the unsigned midpoint: -32768 gives 0, 0 gives 128 and
    // 32767 gives 255.
    for (int64_t i = 0; i < samples; i++) buffer[i] = uint8_t((Load16(buffer + 2 * i) >> 8) + 128);
}

void MonoToStereo(uint8_t* buffer, int64_t frames, int sample) {
    for (int64_t i = frames - 1; i >= 0; i--) {
        // The sample is held in `s` because frame 0 is written over its own source.
        uint8_t s[2];
        std::memcpy(s, buffer + i * sample, size_t(sample));
        std::memcpy(buffer + 2 * i * sample, s, size_t(sample));
        std::memcpy(buffer + (2 * i + 1) * sample, s, size_t(sample));
    }
}

void StereoToMono(uint8_t* buffer, int64_t frames, bool wide) {
    for (int64_t i = 0; i < frames; i++) {
        if (wide) {
            Store16(buffer + 2 * i, (int32_t(Load16(buffer + 4 * i)) + Load16(buffer + 4 * i + 2)) / 2);
        } else {
            buffer[i] = uint8_t((uint32_t(buffer[2 * i]) + buffer[2 * i + 1]) >> 1);
        }
    }
}

}  // namespace

void HalveRate(uint8_t* buffer, int32_t n, bool stereo, bool wide) {
    if (wide) HalveRateAs<true>(buffer, n, stereo);
    else HalveRateAs<false>(buffer, n, stereo);
}

void DoubleRate(uint8_t* buffer, int32_t n, bool stereo, bool wide, const uint8_t* previous) {
    if (wide) DoubleRateAs<true>(buffer, n, stereo, previous);
    else DoubleRateAs<false>(buffer, n, stereo, previous);
}

void ConvertFormat(uint8_t* buffer, int32_t length, uint32_t from, uint32_t to, const uint8_t* previous) {
    from &= 0x0F;
    to &= 0x0F;
    if (from == to || length <= 0) return;
    bool stereo = IsStereo(from);
    bool wide = Is16Bit(from);
    int32_t n = length >> RateShift(from);
    int shift = RateShift(from);
    // The previous frame's own neighbour at the new rate is itself.
    uint8_t carried[MAX_FRAME_SIZE];
    std::memcpy(carried, previous, size_t(FrameSize(from)));
    // At most one of the two loops runs. A source shift of 2 going to 0 doubles twice, so 256
    // frames become 512 and then 1024.
    while (shift < RateShift(to)) {
        HalveRate(buffer, n, stereo, wide);
        n = (n + 1) / 2;
        shift++;
    }
    while (shift > RateShift(to)) {
        DoubleRate(buffer, n, stereo, wide, carried);
        n *= 2;
        shift--;
    }
    int64_t samples = int64_t(n) * (stereo ? 2 : 1);
    if (wide != Is16Bit(to)) {
        if (wide) Narrow(buffer, samples);
        else Widen(buffer, samples);
        wide = Is16Bit(to);
    }
    if (stereo != IsStereo(to)) {
        if (stereo) StereoToMono(buffer, n, wide);
        else MonoToStereo(buffer, n, wide ? 2 : 1);
    }
}

}  // namespace qvz
