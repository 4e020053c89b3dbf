// The shift-register generator and its mixing step. The mixing is defined
// as signed 32-bit arithmetic with wrap-around and arithmetic shifts; it is
// computed in unsigned arithmetic, which wraps by definition, with the
// shifts made arithmetic by hand.
#include "script/random.h"

namespace qvz {

namespace {

uint32_t randomState = 0;  // 0: not seeded yet
uint32_t randomMask = 0;

uint32_t ShiftRightArithmetic(uint32_t v, int n) {
    uint32_t fill = (v & 0x80000000u) ? ~(0xFFFFFFFFu >> n) : 0;
    return (v >> n) | fill;
}

}  // namespace

void SeedRandom(uint32_t state) {
    randomState = state;
    randomMask = RANDOM_TAP_MASK;
}

int32_t Random31(uint32_t clockMs) {
    if (randomState == 0) {
        // A zero seed would stay zero for ever.
        uint32_t seed = clockMs & 0x7FFFFFFFu;
        SeedRandom(seed ? seed : 1);
    }
    // Nonzero stays nonzero: an odd state takes the mask's top bit.
    randomState = (randomState & 1) ? (randomState >> 1) ^ randomMask : randomState >> 1;
    uint32_t x = randomState * 71u;
    uint32_t a = ((x << 13) ^ x) - ShiftRightArithmetic(x, 21);
    uint32_t b = ((((a * a * 15731u + 789221u) * a) - 771171059u) & 0x7FFFFFFFu) + a;
    uint32_t r = ((b << 13) ^ b) - ShiftRightArithmetic(b, 21);
    return int32_t(r & 0x7FFFFFFFu);
}

int32_t RandomBelow(int32_t n, uint32_t clockMs) { return n <= 0 ? 0 : Random31(clockMs) % n; }

}  // namespace qvz
