// Sound-start parameters carried by start-sound records and button sound
// slots: start mode, loops, in and out points and a volume envelope.
#pragma once

#include <cstdint>

namespace qvz {

constexpr int MAX_ENVELOPE_POINTS = 8;
constexpr uint32_t START_NO_RESTART = 0x01;
constexpr uint32_t START_STOP = 0x02;

struct EnvelopePoint {
    uint32_t position = 0;  // 44.1 kHz units since the start
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

struct SoundStartParams {
    uint32_t startMode = 0;
    uint32_t loopCount = 0;
    uint32_t inPoint = 0;
    uint32_t outPoint = 0x7FFFFFFF;
    int envelopeCount = 0;
    EnvelopePoint envelope[MAX_ENVELOPE_POINTS];
};

}  // namespace qvz
