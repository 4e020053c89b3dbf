// Movie file assembly for the compiler, the examples and the test fixtures.
#include "authoring/movie_writer.h"

#include "format/record_codes.h"

namespace qvz {

// Builds a movie by appending framed records to one buffer and counting the frame ends among them.
// Finishing writes a header in front of a copy of that buffer and leaves the writer unchanged,
// while taking the records hands over the bare stream for use as a clip body.
void MovieWriter::Record(int32_t code, const std::vector<uint8_t>& body, bool forceLong) {
    // The short header keeps the length in six bits, where 63 marks the long form, so 62 bytes is
    // the longest short body.
    bool useLong = forceLong || body.size() >= 0x3F || RecordNeedsLongHeader(code);
    uint32_t word = uint32_t(code) << 6;
    if (useLong) {
        records_.WriteU16(word | 0x3F);
        records_.WriteU32(uint32_t(body.size()));
    } else {
        records_.WriteU16(word | uint32_t(body.size()));
    }
    records_.WriteBytes(body);
    if (code == TAG_FRAME_END) frames_++;
}

void MovieWriter::FrameEnd() { Record(TAG_FRAME_END, std::vector<uint8_t>()); }

void MovieWriter::TimelineEnd() { Record(TAG_TIMELINE_END, std::vector<uint8_t>()); }

std::vector<uint8_t> MovieWriter::TakeRecords() { return records_.TakeBytes(); }

std::vector<uint8_t> MovieWriter::Finish(int64_t declaredLength) const {
    BitWriter file;
    file.WriteBytes("QVZ", 3);
    file.WriteU8(header_.version);
    file.WriteU32(0);  // patched below
    file.WriteRect(header_.frameRect);
    file.WriteU16(header_.rateWord);
    file.WriteU16(uint32_t(header_.frameCount >= 0 ? header_.frameCount : frames_));
    file.WriteBytes(records_.Bytes());
    std::vector<uint8_t> bytes = file.TakeBytes();
    uint32_t length = uint32_t(declaredLength >= 0 ? declaredLength : int64_t(bytes.size()));
    // The length field starts after the three signature bytes and the version byte, low byte
    // first.
    for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(length >> (8 * i));
    return bytes;
}

}  // namespace qvz
