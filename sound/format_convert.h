// In-place conversion of a channel's decoded frames to the mixer's output
// format: rate (halving or doubling, one octave at a time), sample width and
// channel count. The buffer must hold the larger of the input and output
// sizes; the mixer's scratch buffers hold one buffer of 16-bit stereo
// frames at 44100 Hz, the largest output there is.
#pragma once

#include <cstdint>

namespace qvz {

// `length` in 44.1 kHz units; `from` and `to` are format nibbles; `previous`
// is the channel's last frame of its previous buffer in the `from` format.
void ConvertFormat(uint8_t* buffer, int32_t length, uint32_t from, uint32_t to, const uint8_t* previous);

// One octave down: (n + 1) / 2 frames. Stereo averages frame pairs, mono
// keeps every other sample.
void HalveRate(uint8_t* buffer, int32_t n, bool stereo, bool wide);
// One octave up, working backwards: output 2i + 1 is input i, output 2i the
// average of inputs i - 1 and i, where input -1 is `previous`.
void DoubleRate(uint8_t* buffer, int32_t n, bool stereo, bool wide, const uint8_t* previous);

}  // namespace qvz
