// Volume envelopes: piecewise-linear left and right levels over a sound's
// 44.1 kHz clock, applied in place to one buffer of frames. Levels are 16.15
// gains (32768 leaves a sample unchanged) kept in 64 bits, and every scaled
// sample saturates to its format's range.
#pragma once

#include <cstdint>

#include "format/sound_start.h"

namespace qvz {

// `length` and `position` in 44.1 kHz units; `format` is a format nibble of
// the buffer's samples. Consumes at most `count` steps past points, so it
// ends for any envelope.
void ApplyEnvelope(uint32_t format, uint8_t* buffer, int32_t length, int64_t position,
                   const EnvelopePoint* points, int count);

}  // namespace qvz
