// Loads the movie through the player's own loader, so the dump shows what
// the player sees, then walks the records of the root timeline.
#include "tools/qvzdump/dump.h"

#include <cinttypes>

#include "core/movie_root.h"
#include "core/record_codes.h"

namespace qvz {

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t piece[65536];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0)
        bytes.insert(bytes.end(), piece, piece + count);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

static void DumpHeader(const MovieRoot& movie, size_t fileLength, FILE* out) {
    std::fprintf(out, "movie version %" PRIu32 "\n", movie.version);
    std::fprintf(out, "declared length %" PRId32 " (file %zu)\n", movie.declaredLength, fileLength);
    const Rect& r = movie.frameRect;
    std::fprintf(out, "frame rect %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 "\n", r.xmin,
                 r.xmax, r.ymin, r.ymax);
    std::fprintf(out, "frame rate %u.%02u (%" PRId32 " ms)\n", unsigned(movie.frameRate >> 16),
                 unsigned(((movie.frameRate & 0xFFFF) * 100) >> 16), movie.frameInterval);
    std::fprintf(out, "frame count %" PRId32 "\n", movie.frameCount);
}

static void DumpRecords(const MovieRoot& movie, FILE* out) {
    TagReader reader;
    reader.data = movie.buffer;
    reader.position = movie.startPosition;
    int32_t frame = 0;
    while (reader.ReadRecordHeader(movie.limit) >= 0) {
        const char* name = RecordCodeName(reader.recordCode);
        std::fprintf(out, "%8" PRId32 "  %-22s code %3" PRId32 "  length %" PRId32 "\n",
                     reader.recordStart, name ? name : "UNKNOWN", reader.recordCode,
                     reader.recordEnd - reader.position);
        if (reader.recordCode == TAG_FRAME_END) std::fprintf(out, "-- end of frame %" PRId32 "\n", frame++);
        reader.position = reader.recordEnd;
    }
    if (reader.position < movie.limit)
        std::fprintf(out, "%8" PRId32 "  incomplete record (%" PRId32 " bytes left)\n",
                     reader.position, movie.limit - reader.position);
}

int DumpMovie(const std::vector<uint8_t>& bytes, FILE* out, FILE* errors) {
    MovieRoot movie;
    movie.PushBytes(bytes.data(), bytes.size());
    if (movie.loadStatus != LOAD_OK || !movie.headerParsed) {
        std::fprintf(errors, "qvzdump: not a movie\n");
        return 1;
    }
    DumpHeader(movie, bytes.size(), out);
    DumpRecords(movie, out);
    return 0;
}

}  // namespace qvz
