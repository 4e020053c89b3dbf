// MPEG audio frame headers, parsed from the four big-endian bytes that start
// a frame: enough to know a frame's length and its samples, so that the
// decoder can skip whole frames without decoding them.
#pragma once

#include <cstdint>

namespace qvz {

struct Mp3FrameHeader {
    bool valid = false;
    int32_t version = 0;  // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int32_t layer = 0;    // 1, 2 or 3
    int32_t bitrate = 0;  // kbit/s
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t padding = 0;
    int32_t frameBits = 0;  // the whole frame, header included
};

// Fills `header` from a 32-bit big-endian header word; `valid` is false for
// a word that is not a frame header the decoder can skip (free-format and
// reserved values included).
void ParseMp3FrameHeader(uint32_t word, Mp3FrameHeader* header);
// Samples per channel in the frame; 0 for an invalid header.
int32_t Mp3FrameSamples(const Mp3FrameHeader& header);

}  // namespace qvz
