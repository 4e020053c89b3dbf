// Sound transform arithmetic.
#include "sound/sound_transform.h"

#include <cstring>

#include "format/sound_format.h"

namespace qvz {

namespace {

// The comparison is made in 64 bits before the cast, so a value beyond the 32-bit range pins to
// the nearest limit and never wraps to the other sign.
int32_t Saturate32(int64_t v) {
    return int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}
int16_t Saturate16(int64_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// One cell of a matrix product, a row of a times a column of b. Both factors are percentages, so
// one division by 100 brings the sum back to percent: 50 * 80 + 0 * 0 gives 40. The division
// truncates toward zero.
int32_t Term(int64_t p, int64_t q, int64_t r, int64_t s) { return Saturate32((p * q + r * s) / 100); }

}  // namespace

bool IsIdentity(const SoundTransform& t) {
    return t.volume == 100 && t.leftFromLeft == 100 && t.leftFromRight == 0 && t.rightFromLeft == 0 &&
           t.rightFromRight == 100;
}

// The order of the arguments matters for the matrix. If a swaps the channels and b halves the left
// one, rightFromLeft becomes 50 and leftFromRight 100: b's halved left comes out on the right.
SoundTransform CombineSoundTransforms(const SoundTransform& a, const SoundTransform& b) {
    SoundTransform c;
    c.volume = Saturate32(int64_t(a.volume) * b.volume / 100);
    c.leftFromLeft = Term(a.leftFromLeft, b.leftFromLeft, a.leftFromRight, b.rightFromLeft);
    c.leftFromRight = Term(a.leftFromLeft, b.leftFromRight, a.leftFromRight, b.rightFromRight);
    c.rightFromLeft = Term(a.rightFromLeft, b.leftFromLeft, a.rightFromRight, b.rightFromLeft);
    c.rightFromRight = Term(a.rightFromLeft, b.leftFromRight, a.rightFromRight, b.rightFromRight);
    return c;
}

void ApplySoundTransform(uint8_t* buffer, int32_t frames, uint32_t format, const SoundTransform& t) {
    // The loop below relies on four bytes per frame, so any other layout has to leave here.
    if (!Is16Bit(format) || !IsStereo(format) || IsIdentity(t)) return;
    // Terms up to 2^31 times samples up to 2^15 times the volume exceed 64
    // bits only far beyond any audible setting; clamp the terms first.
    auto clampTerm = [](int64_t v) { return v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v); };
    // With each term held to a million, the largest product is about 10^6 * 2 * 10^6 * 2^15, or
    // 6.6 * 10^16, which fits in 64 bits.
    int64_t volume = clampTerm(t.volume);
    int64_t ll = clampTerm(t.leftFromLeft), lr = clampTerm(t.leftFromRight);
    int64_t rl = clampTerm(t.rightFromLeft), rr = clampTerm(t.rightFromRight);
    for (int32_t f = 0; f < frames; f++) {
        int16_t s[2];
        std::memcpy(s, buffer + size_t(f) * 4, 4);
        int64_t left = s[0], right = s[1];
        // Volume and matrix term are both percentages, hence 10000. Volume 50 with leftFromLeft
        // 100 turns a left sample of 1000 into 500. Both inputs were copied out first, so the
        // right output still mixes from the original left.
        s[0] = Saturate16(volume * (ll * left + lr * right) / 10000);
        s[1] = Saturate16(volume * (rl * left + rr * right) / 10000);
        std::memcpy(buffer + size_t(f) * 4, s, 4);
    }
}

SoundTransform SharedSoundTransform::Load() const {
    SoundTransform t;
    t.volume = volume.load(std::memory_order_relaxed);
    t.leftFromLeft = leftFromLeft.load(std::memory_order_relaxed);
    t.leftFromRight = leftFromRight.load(std::memory_order_relaxed);
    t.rightFromLeft = rightFromLeft.load(std::memory_order_relaxed);
    t.rightFromRight = rightFromRight.load(std::memory_order_relaxed);
    return t;
}

void SharedSoundTransform::Store(const SoundTransform& t) {
    volume.store(t.volume, std::memory_order_relaxed);
    leftFromLeft.store(t.leftFromLeft, std::memory_order_relaxed);
    leftFromRight.store(t.leftFromRight, std::memory_order_relaxed);
    rightFromLeft.store(t.rightFromLeft, std::memory_order_relaxed);
    rightFromRight.store(t.rightFromRight, std::memory_order_relaxed);
}

}  // namespace qvz
