// Feeds arbitrary bytes, in pieces whose sizes come from the input itself,
// to the movie loader, then walks every record it holds reading fields of
// every kind, and feeds the same bytes to a text download.
#include <cstddef>
#include <cstdint>

#include "core/movie_root.h"

namespace {

void WalkRecords(const qvz::MovieRoot& movie) {
    if (!movie.headerParsed) return;
    qvz::TagReader reader;
    reader.data = movie.buffer;
    reader.position = movie.startPosition;
    qvz::SoundStartParams params;
    uint8_t sink[16];
    while (reader.ReadRecordHeader(movie.limit) >= 0) {
        switch (reader.recordCode % 8) {
            case 0: reader.ReadRect(); break;
            case 1: reader.ReadMatrix(); break;
            case 2: reader.ReadColorTransform(true); break;
            case 3: reader.ReadString(); break;
            case 4: reader.ReadSoundStart(&params); break;
            case 5: reader.ReadBits(reader.ReadU8() % 33); break;
            case 6: reader.ReadBytes(sink, sizeof sink); break;
            default: reader.ReadRGBA(true), reader.ReadU32(); break;
        }
        reader.position = reader.recordEnd;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t piece = size_t(data[0]) + 1;
    data++, size--;

    qvz::MovieRoot movie;
    for (size_t at = 0; at < size; at += piece) {
        size_t length = size - at < piece ? size - at : piece;
        movie.PushBytes(data + at, length);
        movie.CheckFirstFrame();
    }
    WalkRecords(movie);
    movie.FinishLoad(true);

    qvz::LoadTarget target;
    target.kind = qvz::LoadTarget::Kind::LEVEL;
    qvz::MovieRoot* text = qvz::MovieRoot::CreateTextDownload(nullptr, target);
    if (!text) return 0;
    for (size_t at = 0; at < size; at += piece)
        text->PushBytes(data + at, size - at < piece ? size - at : piece);
    text->FinishLoad(size % 2 == 0);
    return 0;
}
