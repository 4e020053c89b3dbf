// Builds a movie file: the header and a stream of records in either framing.
// Clip bodies are built with a second writer whose records are taken as a
// plain record stream (TakeRecords).
#pragma once

#include <cstdint>
#include <vector>

#include "authoring/bit_writer.h"
#include "geom/types.h"

namespace qvz {

struct MovieHeader {
    uint32_t version = 6;
    Rect frameRect{0, 550 * 20, 0, 400 * 20};
    uint32_t rateWord = 12 << 8;  // frames per second in 8.8
    // Written as given; negative means "count the FRAME_END records".
    int32_t frameCount = -1;
};

class MovieWriter {
public:
    explicit MovieWriter(const MovieHeader& header = MovieHeader()) : header_(header) {}

    // Appends one record; the long header is used when the body needs it,
    // when the code requires it, or when `forceLong` is set.
    void Record(int32_t code, const std::vector<uint8_t>& body, bool forceLong = false);
    void Record(int32_t code, BitWriter& body, bool forceLong = false) {
        Record(code, body.TakeBytes(), forceLong);
    }
    void FrameEnd();
    void TimelineEnd();

    int32_t FramesWritten() const { return frames_; }
    // The records alone, as a clip body holds them.
    std::vector<uint8_t> TakeRecords();
    // The whole file; the declared length is the true length unless
    // `declaredLength` is given.
    std::vector<uint8_t> Finish(int64_t declaredLength = -1) const;

private:
    MovieHeader header_;
    BitWriter records_;
    int32_t frames_ = 0;
};

}  // namespace qvz
