// make_example OUT: writes the small demo movie that examples/ ships until
// movies are compiled from source: a background colour, a few labelled
// frames and an end record.
#include <cstdio>

#include "authoring/movie_writer.h"
#include "core/record_codes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example OUT\n");
        return 2;
    }
    qvz::MovieHeader header;
    header.frameRect = {0, 320 * 20, 0, 240 * 20};
    header.rateWord = 12 << 8;
    qvz::MovieWriter movie(header);

    qvz::BitWriter background;
    background.WriteRGBA(qvz::PackRGBA(0x20, 0x40, 0x80, 0xFF), false);
    movie.Record(qvz::TAG_BACKGROUND_COLOUR, background);
    const char* labels[] = {"start", "middle", "end"};
    for (const char* label : labels) {
        qvz::BitWriter name;
        name.WriteString(label);
        movie.Record(qvz::TAG_FRAME_NAME, name);
        movie.FrameEnd();
    }
    movie.TimelineEnd();

    std::vector<uint8_t> bytes = movie.Finish();
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "make_example: cannot write %s\n", argv[1]);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
