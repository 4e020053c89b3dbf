// Per-clip volume and left/right balance: a volume and a 2 x 2 matrix, all
// in percent. Products are taken in 64 bits and results saturate, so no
// script-set percentage overflows.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvz {

struct SoundTransform {
    int32_t volume = 100;
    int32_t leftFromLeft = 100;
    int32_t leftFromRight = 0;
    int32_t rightFromLeft = 0;
    int32_t rightFromRight = 100;
};

bool IsIdentity(const SoundTransform& t);
// c = a applied after b: volumes multiply, matrices multiply, both / 100.
SoundTransform CombineSoundTransforms(const SoundTransform& a, const SoundTransform& b);
// Only 16-bit stereo output is transformed; other formats are left alone.
void ApplySoundTransform(uint8_t* buffer, int32_t frames, uint32_t format, const SoundTransform& t);

// A transform written by the player's thread and read by the mixer's: each
// term is atomic on its own (a reader may see a half-updated transform,
// never a torn term).
struct SharedSoundTransform {
    std::atomic<int32_t> volume{100};
    std::atomic<int32_t> leftFromLeft{100};
    std::atomic<int32_t> leftFromRight{0};
    std::atomic<int32_t> rightFromLeft{0};
    std::atomic<int32_t> rightFromRight{100};

    SoundTransform Load() const;
    void Store(const SoundTransform& t);
};

}  // namespace qvz
