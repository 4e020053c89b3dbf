// Envelope application: find the segment around the position, ramp the
// gains across it, move on to the next segment inside the same buffer.
#include "sound/envelope.h"

#include <cstring>

#include "format/sound_format.h"

namespace qvz {

namespace {

// Gain in fixed point with 15 extra fraction bits below the level, so a ramp too slow to move a
// whole level per frame still advances.
struct Ramp {
    int64_t gain;   // level << 15
    int64_t slope;  // per frame
};

int16_t Saturate16(int64_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
uint8_t Saturate8(int64_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Scales `frames` frames; stereo buffers carry one ramp per channel.
void Scale(uint32_t format, uint8_t* buffer, int64_t frames, Ramp left, Ramp right) {
    int channels = IsStereo(format) ? 2 : 1;
    Ramp ramps[2] = {left, right};
    if (channels == 1) {
        // One channel has to stand for both sides, so it takes the mean of the two ramps.
        ramps[0] = {(left.gain + right.gain) / 2, (left.slope + right.slope) / 2};
    }
    bool wide = Is16Bit(format);
    for (int64_t f = 0; f < frames; f++) {
        for (int ch = 0; ch < channels; ch++) {
            Ramp& r = ramps[ch];
            int64_t level = r.gain >> 15;
            if (wide) {
                uint8_t* p = buffer + (f * channels + ch) * 2;
                int16_t s;
                std::memcpy(&s, p, 2);
                // Level 32768 leaves a sample as it is and 16384 halves it; levels are 16-bit and
                // can go beyond 32768, hence the clamp.
                s = Saturate16((int64_t(s) * level) >> 15);
                std::memcpy(p, &s, 2);
            } else {
                // 8-bit samples are unsigned around 128, so the gain applies to the distance from
                // 128, not to the raw byte.
                uint8_t* p = buffer + f * channels + ch;
                *p = Saturate8((((int64_t(*p) - 128) * level) >> 15) + 128);
            }
            r.gain += r.slope;
        }
    }
}

Ramp Constant(uint16_t level) { return {int64_t(level) << 15, 0}; }

}  // namespace

void ApplyEnvelope(uint32_t format, uint8_t* buffer, int32_t length, int64_t position,
                   const EnvelopePoint* points, int count) {
    if (count <= 0 || length <= 0) return;
    int sh = RateShift(format);
    int frameSize = FrameSize(format);
    // `length` and `position` count in units 2^sh times finer than the buffer's frames.
    int64_t remaining = length >> sh;
    int i = 0;
    while (remaining > 0) {
        while (i < count && position >= int64_t(points[i].position)) i++;
        // No segment surrounds the position here, so the nearest end point's levels hold for the
        // rest of the buffer.
        if (i == 0 || i == count) {
            const EnvelopePoint& p = points[i == 0 ? 0 : count - 1];
            Scale(format, buffer, remaining, Constant(p.leftLevel), Constant(p.rightLevel));
            return;
        }
        const EnvelopePoint& a = points[i - 1];
        const EnvelopePoint& b = points[i];
        int64_t p0 = a.position;
        int64_t p1 = b.position;
        // Rounds down to whole frames: with sh = 2, position 0 and p1 = 6 this gives one frame,
        // then zero from position 4.
        int64_t n = (p1 - position) >> sh;
        if (n > remaining) n = remaining;
        if (n <= 0) {
            // The point lies inside this frame: move to it without
            // consuming a frame, so the next segment starts there.
            position = p1;
            continue;
        }
        int64_t span = (p1 - p0) >> sh;
        // From level 0 to 32768 over 4 frames the slope is 268435456, which is 8192 levels per
        // frame.
        int64_t dL = span > 0 ? ((int64_t(b.leftLevel) - a.leftLevel) * 32768) / span : 0;
        int64_t dR = span > 0 ? ((int64_t(b.rightLevel) - a.rightLevel) * 32768) / span : 0;
        // Frames already past point a, so a segment cut by a buffer's end resumes at the right
        // gain in the next call.
        int64_t into = (position >> sh) - (p0 >> sh);
        Ramp left{int64_t(a.leftLevel) * 32768 + into * dL, dL};
        Ramp right{int64_t(a.rightLevel) * 32768 + into * dR, dR};
        Scale(format, buffer, n, left, right);
        remaining -= n;
        position += n << sh;
        buffer += n * frameSize;
    }
}

}  // namespace qvz
