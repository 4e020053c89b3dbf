// make_sound_example SOUNDTRACK.mp3 OUT.qvz: writes the sound example movie,
// a button that plays a short chime when pressed over a streamed MPEG
// soundtrack. The stream's block for movie frame k holds the MPEG frames
// that start before the end of frame k; the decoder's output runs on across
// blocks, so every block says one frame's samples and a start offset of 0.
#include <cmath>
#include <cstdio>
#include <vector>

#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "sound/mp3_frame_header.h"
#include "format/sound_format.h"

namespace {

constexpr int FRAME_RATE = 15;
constexpr int SAMPLE_RATE = 22050;
constexpr int SAMPLES_PER_FRAME = SAMPLE_RATE / FRAME_RATE;  // 1470
constexpr uint16_t SHAPE_ID = 1;
constexpr uint16_t CHIME_ID = 2;
constexpr uint16_t BUTTON_ID = 3;
// Soundtrack: MPEG-2 Layer III at 22050 Hz, stereo; chime: raw 16-bit mono 22050 Hz.
constexpr uint32_t SOUNDTRACK_FORMAT = (qvz::SOUND_MP3 << 4) | 0x0B;
constexpr uint32_t CHIME_FORMAT = (qvz::SOUND_RAW_LE << 4) | 0x0A;

std::vector<uint8_t> ReadAll(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

struct Mp3Frame {
    size_t offset, length;
    int32_t samples;
};

std::vector<Mp3Frame> SplitFrames(const std::vector<uint8_t>& mp3) {
    std::vector<Mp3Frame> frames;
    size_t at = 0;
    while (at + 4 <= mp3.size()) {
        uint32_t word = uint32_t(mp3[at]) << 24 | uint32_t(mp3[at + 1]) << 16 | uint32_t(mp3[at + 2]) << 8 | mp3[at + 3];
        qvz::Mp3FrameHeader h;
        qvz::ParseMp3FrameHeader(word, &h);
        size_t length = size_t(h.frameBits / 8);
        if (!h.valid || h.sampleRate != SAMPLE_RATE || at + length > mp3.size()) break;
        frames.push_back({at, length, qvz::Mp3FrameSamples(h)});
        at += length;
    }
    return frames;
}

// An 80 x 40 pixel rectangle filled with one colour.
void WriteShape(qvz::MovieWriter& movie) {
    qvz::BitWriter s;
    s.WriteU16(SHAPE_ID);
    s.WriteRect({0, 80 * 20, 0, 40 * 20});
    s.WriteU8(1);  // one fill style: solid
    s.WriteU8(0);
    s.WriteU8(0xE0);
    s.WriteU8(0x70);
    s.WriteU8(0x20);
    s.WriteU8(0);  // no line styles
    s.WriteBits(1, 4);
    s.WriteBits(0, 4);
    s.WriteBits(0, 1);  // style change: move to (0, 0), fill 0 = 1
    s.WriteBits(0x01 | 0x02, 5);
    s.WriteBits(1, 5);
    s.WriteSignedBits(0, 1);
    s.WriteSignedBits(0, 1);
    s.WriteBits(1, 1);
    const int32_t edges[4][2] = {{1600, 0}, {0, 800}, {-1600, 0}, {0, -800}};
    for (const auto& e : edges) {
        s.WriteBits(1, 1);  // edge
        s.WriteBits(1, 1);  // straight
        s.WriteBits(12 - 2, 4);
        s.WriteBits(0, 1);  // horizontal or vertical
        bool vertical = e[0] == 0;
        s.WriteBits(vertical ? 1 : 0, 1);
        s.WriteSignedBits(vertical ? e[1] : e[0], 12);
    }
    s.WriteBits(0, 1);
    s.WriteBits(0, 5);
    s.FlushBits();
    movie.Record(qvz::TAG_SHAPE_FORM1, s);
}

// A quarter second of 880 Hz with a quick decay.
void WriteChime(qvz::MovieWriter& movie) {
    const int32_t frames = SAMPLE_RATE / 4;
    qvz::BitWriter s;
    s.WriteU16(CHIME_ID);
    s.WriteU8(CHIME_FORMAT);
    s.WriteU32(uint32_t(frames));
    for (int32_t i = 0; i < frames; i++) {
        double t = double(i) / SAMPLE_RATE;
        double v = 20000.0 * std::exp(-t * 12.0) * std::sin(2 * M_PI * 880.0 * t);
        s.WriteU16(uint16_t(int16_t(std::lround(v))));
    }
    movie.Record(qvz::TAG_SOUND_DATA, s);
}

void WriteButton(qvz::MovieWriter& movie) {
    qvz::BitWriter b;
    b.WriteU16(BUTTON_ID);
    b.WriteU8(0);   // a push button
    b.WriteU16(0);  // no actions
    b.WriteU8(0x0F);  // shown up, over and down, and the hit area
    b.WriteU16(SHAPE_ID);
    b.WriteU16(1);
    b.WriteMatrix(qvz::Matrix());
    b.WriteColorTransform(qvz::ColorTransform(), true);
    b.WriteU8(0);
    movie.Record(qvz::TAG_BUTTON_FORM2, b);

    qvz::BitWriter sounds;
    sounds.WriteU16(BUTTON_ID);
    sounds.WriteU16(0);
    sounds.WriteU16(0);
    sounds.WriteU16(CHIME_ID);  // slot 2: pressing
    sounds.WriteSoundStart(qvz::SoundStartParams());
    sounds.WriteU16(0);
    movie.Record(qvz::TAG_BUTTON_SOUNDS, sounds);

    qvz::BitWriter place;
    place.WriteU8(0x02 | 0x04);
    place.WriteU16(1);
    place.WriteU16(BUTTON_ID);
    qvz::Matrix at;
    at.tx = 120 * 20;
    at.ty = 100 * 20;
    place.WriteMatrix(at);
    movie.Record(qvz::TAG_PLACE_FLAGGED, place);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sound_example SOUNDTRACK.mp3 OUT.qvz\n");
        return 2;
    }
    std::vector<uint8_t> mp3 = ReadAll(argv[1]);
    std::vector<Mp3Frame> frames = SplitFrames(mp3);
    if (frames.empty()) {
        std::fprintf(stderr, "make_sound_example: %s holds no 22050 Hz MPEG audio\n", argv[1]);
        return 1;
    }
    int64_t total = 0;
    for (const Mp3Frame& f : frames) total += f.samples;
    int32_t movieFrames = int32_t(total / SAMPLES_PER_FRAME);

    qvz::MovieHeader header;
    header.frameRect = {0, 320 * 20, 0, 240 * 20};
    header.rateWord = FRAME_RATE << 8;
    qvz::MovieWriter movie(header);
    qvz::BitWriter background;
    background.WriteRGBA(qvz::PackRGBA(0x10, 0x20, 0x30, 0xFF), false);
    movie.Record(qvz::TAG_BACKGROUND_COLOUR, background);
    WriteShape(movie);
    WriteChime(movie);
    WriteButton(movie);

    qvz::BitWriter head;
    head.WriteU8(SOUNDTRACK_FORMAT & 0x0F);
    head.WriteU8(SOUNDTRACK_FORMAT);
    head.WriteU16(SAMPLES_PER_FRAME);
    head.WriteU16(0);
    movie.Record(qvz::TAG_STREAM_HEADER_FORM2, head);

    size_t next = 0;
    int64_t startOfNext = 0;
    for (int32_t k = 0; k < movieFrames; k++) {
        int64_t end = int64_t(k + 1) * SAMPLES_PER_FRAME;
        qvz::BitWriter block;
        block.WriteU16(SAMPLES_PER_FRAME);
        block.WriteU16(0);
        bool any = false;
        while (next < frames.size() && startOfNext < end) {
            block.WriteBytes(mp3.data() + frames[next].offset, frames[next].length);
            startOfNext += frames[next].samples;
            next++;
            any = true;
        }
        if (any) movie.Record(qvz::TAG_STREAM_CHUNK, block);
        movie.FrameEnd();
    }
    movie.TimelineEnd();

    std::vector<uint8_t> bytes = movie.Finish();
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        std::fprintf(stderr, "make_sound_example: cannot write %s\n", argv[2]);
        if (out) std::fclose(out);
        return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
