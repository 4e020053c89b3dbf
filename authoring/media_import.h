// Definition bodies made from media files: bitmaps from PNG (lossless, zlib)
// or JPEG (the file's own tables), sounds from PCM WAV (raw little-endian
// samples) or MP3 (compressed frames). Each returns the record body after the character id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvz {

struct MediaRecord {
    int32_t code = 0;
    std::vector<uint8_t> body;  // after the 16-bit character id
};

// A PNG becomes a 32-bit lossless bitmap (with alpha, premultiplied, when
// any pixel is translucent); a JPEG is carried as it stands.
bool ImportBitmap(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error);

// PCM WAV, 8 or 16 bits, mono or stereo, at 5512, 11025, 22050 or 44100 Hz;
// or MPEG audio Layer III at 11025, 22050 or 44100 Hz, carried frame by
// frame (tags dropped) with a start delay of 0.
bool ImportSound(const std::vector<uint8_t>& file, MediaRecord& record, std::string& error);

// Reads a whole media file; refuses files above a size cap.
bool ReadMediaFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace qvz
