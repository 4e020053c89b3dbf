// Sound definition parsing and format silence.
#include "format/sound_format.h"

#include <cstring>

#include "format/tag_reader.h"

namespace qvz {

void FillSilence(uint8_t* out, int64_t frames, uint32_t format) {
    if (frames <= 0) return;
    size_t bytes = size_t(frames) * size_t(FrameSize(format));
    std::memset(out, Is16Bit(format) ? 0 : 0x80, bytes);
}

bool ParseSoundDefinition(const uint8_t* body, int32_t length, uint16_t* id, SoundInfo* info) {
    TagReader reader;
    reader.Attach(body, length < 0 ? 0 : length);
    *id = uint16_t(reader.ReadU16());
    SoundInfo parsed;
    parsed.format = reader.ReadU8();
    parsed.sampleCount = reader.ReadU32();
    if (Compression(parsed.format) > SOUND_RAW_LE) return false;
    if (Compression(parsed.format) == SOUND_MP3) parsed.startDelay = int32_t(reader.ReadU16());
    // A record too short for its own fields holds no data at all.
    parsed.data = body + (reader.position < reader.recordEnd ? reader.position : reader.recordEnd);
    parsed.dataLength = reader.BytesLeft();
    *info = parsed;
    return true;
}

}  // namespace qvz
