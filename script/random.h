// The program's one random generator: a 32-bit feedback shift register,
// seeded from the millisecond clock on first use, whose state is mixed into
// a 31-bit result.
#pragma once

#include <cstdint>

namespace qvz {

// Feedback mask of the shift register.
inline constexpr uint32_t RANDOM_TAP_MASK = 0x80000057u;
// Turns a 31-bit result into a number in 0 .. 1.
inline constexpr double RANDOM_SCALE = 1.0 / 2147483648.0;

// 0 .. 2^31-1; the first call seeds the generator from `clockMs`.
int32_t Random31(uint32_t clockMs);
// 0 for n <= 0 without touching the generator; else Random31 mod n.
int32_t RandomBelow(int32_t n, uint32_t clockMs);
// Sets the state (0: seed from the clock at the next call).
void SeedRandom(uint32_t state);

}  // namespace qvz
