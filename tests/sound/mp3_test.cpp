// MPEG audio: frame headers, the adapter against the library decoding the
// same file alone, whole-frame skipping, block offsets in a stream, and
// streams of MPEG blocks timed exactly in the headless WAV.
#include <gtest/gtest.h>


#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "sound/mp3_decoder.h"
#include "sound/mp3_frame_header.h"
#include "sound/stream_sound.h"
#include "sound_fixtures.h"
#include "tests/sound/library_decoder.h"

namespace qvz {
namespace {

constexpr uint32_t MP3_22K_STEREO = (SOUND_MP3 << 4) | 0x0B;

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& Tone() {
    static const std::vector<uint8_t> bytes = ReadFile("tests/sound/data/tone_stereo_22k.mp3");
    return bytes;
}


// Frames of the file by their headers: (offset, length in bytes).
std::vector<std::pair<size_t, size_t>> SplitFrames(const std::vector<uint8_t>& mp3) {
    std::vector<std::pair<size_t, size_t>> frames;
    size_t at = 0;
    while (at + 4 <= mp3.size()) {
        uint32_t word = uint32_t(mp3[at]) << 24 | uint32_t(mp3[at + 1]) << 16 | uint32_t(mp3[at + 2]) << 8 | mp3[at + 3];
        Mp3FrameHeader h;
        ParseMp3FrameHeader(word, &h);
        if (!h.valid) break;
        frames.emplace_back(at, size_t(h.frameBits / 8));
        at += size_t(h.frameBits / 8);
    }
    return frames;
}

int32_t MaxDifference(const int16_t* a, const int16_t* b, size_t n) {
    int32_t worst = 0;
    for (size_t i = 0; i < n; i++) worst = std::max(worst, std::abs(int32_t(a[i]) - b[i]));
    return worst;
}

TEST(Mp3FrameHeader, ParsesLengthsAndSamples) {
    struct Case {
        const char* name;
        uint32_t word;
        bool valid;
        int32_t version, bitrate, rate, bytes, samples;
    } cases[] = {
        {"MPEG-2 32 kbit/s 22050 Hz", 0xFFF34064, true, 2, 32, 22050, 104, 576},
        {"MPEG-2 padded", 0xFFF34264, true, 2, 32, 22050, 105, 576},
        {"MPEG-1 128 kbit/s 44100 Hz", 0xFFFB9064, true, 1, 128, 44100, 417, 1152},
        {"MPEG-2.5 8 kbit/s 11025 Hz", 0xFFE31064, true, 25, 8, 11025, 52, 576},
        {"no sync", 0xFFA34064, false, 0, 0, 0, 0, 0},
        {"reserved version", 0xFFEB4064, false, 0, 0, 0, 0, 0},
        {"reserved rate", 0xFFF34C64, false, 2, 0, 0, 0, 0},
        {"free format", 0xFFF30064, false, 2, 0, 22050, 0, 0},
    };
    for (const Case& c : cases) {
        Mp3FrameHeader h;
        ParseMp3FrameHeader(c.word, &h);
        EXPECT_EQ(h.valid, c.valid) << c.name;
        EXPECT_EQ(Mp3FrameSamples(h), c.samples) << c.name;
        if (!c.valid) continue;
        EXPECT_EQ(h.version, c.version) << c.name;
        EXPECT_EQ(h.bitrate, c.bitrate) << c.name;
        EXPECT_EQ(h.sampleRate, c.rate) << c.name;
        EXPECT_EQ(h.frameBits, c.bytes * 8) << c.name;
    }
}

SoundInfo ToneInfo() {
    SoundInfo info;
    info.format = MP3_22K_STEREO;
    info.data = Tone().data();
    info.dataLength = int32_t(Tone().size());
    info.sampleCount = 44100;
    return info;
}

TEST(Mp3Decoder, MatchesTheLibraryAloneAndPadsWithSilence) {
    ASSERT_FALSE(Tone().empty());
    std::vector<int16_t> reference = test::DecodeWithLibrary(Tone());
    ASSERT_GT(reference.size(), 2u * 44000);
    Mp3Decoder d;
    ASSERT_TRUE(d.HasHandle());
    d.Open(ToneInfo(), true);
    size_t frames = reference.size() / 2;
    std::vector<int16_t> ours(2 * (frames + 1000), 1);
    // Odd pieces, so that reads end inside library frames.
    for (size_t at = 0; at < frames + 1000; at += 777) {
        int32_t n = int32_t(std::min<size_t>(777, frames + 1000 - at));
        d.Decode(reinterpret_cast<uint8_t*>(ours.data() + 2 * at), n);
    }
    EXPECT_EQ(MaxDifference(ours.data(), reference.data(), reference.size()), 0);
    for (size_t i = reference.size(); i < ours.size(); i++) ASSERT_EQ(ours[i], 0) << i;
}

TEST(Mp3Decoder, SkipsWholeFramesWithoutDecodingThem) {
    std::vector<int16_t> reference = test::DecodeWithLibrary(Tone());
    Mp3Decoder d;
    d.Open(ToneInfo(), true);
    d.Decode(nullptr, 10000);
    // 17 whole frames of 576 (104 bytes each, none padded here) lie before
    // the frame holding frame 10000; then one piece was fed.
    std::vector<std::pair<size_t, size_t>> frames = SplitFrames(Tone());
    EXPECT_EQ(size_t(d.consumed()), frames[17].first + MP3_FEED_PIECE);
    std::vector<int16_t> ours(2 * 3000);
    d.Decode(reinterpret_cast<uint8_t*>(ours.data()), 3000);
    // The frames after the jump lack the bit reservoir and the overlap of
    // the frames skipped; three frames on, the output is the library's to
    // within the synthesis filter's rounding, and in time.
    size_t settled = 2 * (576 - 10000 % 576 + 3 * 576);
    EXPECT_LE(MaxDifference(ours.data() + settled, reference.data() + 20000 + settled, ours.size() - settled), 2);
}

TEST(Mp3Decoder, BrokenDataIsSilentButKeepsTime) {
    std::vector<uint8_t> junk(3000);
    for (size_t i = 0; i < junk.size(); i++) junk[i] = uint8_t(i * 131 + 7);
    SoundInfo info;
    info.format = MP3_22K_STEREO;
    info.data = junk.data();
    info.dataLength = int32_t(junk.size());
    Mp3Decoder d;
    d.Open(info, true);
    std::vector<int16_t> out(2 * 4000, 99);
    d.Decode(reinterpret_cast<uint8_t*>(out.data()), 4000);
    for (int16_t s : out) ASSERT_LE(std::abs(int32_t(s)), 32767);
    EXPECT_EQ(out.back(), 0);
}

// A stream of MPEG blocks: block k holds the frames that start before the
// end of movie frame k and its sample count is the samples per frame. The
// decoder's output runs on across blocks, so the start offsets are 0: they
// only matter where playback jumps in (after a resynchronisation).
std::vector<uint8_t> Mp3StreamMovie(const std::vector<uint8_t>& mp3, int32_t spf, int32_t movieFrames) {
    std::vector<std::pair<size_t, size_t>> frames = SplitFrames(mp3);
    MovieWriter w;
    BitWriter head;
    head.WriteU8(DEFAULT_PLAYBACK_FORMAT);
    head.WriteU8(MP3_22K_STEREO);
    head.WriteU16(uint32_t(spf));
    head.WriteU16(0);
    w.Record(TAG_STREAM_HEADER_FORM2, head);
    size_t next = 0;
    for (int32_t f = 0; f < movieFrames; f++) {
        int64_t begin = int64_t(f) * spf;
        int64_t end = begin + spf;
        BitWriter block;
        block.WriteU16(uint32_t(spf));
        block.WriteU16(0);
        bool any = false;
        while (next < frames.size() && int64_t(next) * 576 < end) {
            block.WriteBytes(mp3.data() + frames[next].first, frames[next].second);
            next++;
            any = true;
        }
        if (any || f == 0) w.Record(TAG_STREAM_CHUNK, block);
        w.FrameEnd();
    }
    w.TimelineEnd();
    return w.TakeRecords();
}

TEST(Mp3Stream, BlocksPlayTheFileInTimeAndLevel) {
    std::vector<int16_t> reference = test::DecodeWithLibrary(Tone());
    std::vector<uint8_t> movie = Mp3StreamMovie(Tone(), 1470, 28);
    HeadlessMixer h("mp3stream");
    StreamSound stream;
    stream.data = movie.data();
    stream.Publish(int32_t(movie.size()), 16000, true);
    TagReader reader;
    reader.data = movie.data();
    ASSERT_EQ(reader.ReadRecordHeader(int32_t(movie.size())), TAG_STREAM_HEADER_FORM2);
    ReadStreamHeader(stream, reader);
    EXPECT_EQ(stream.streamInfo.startDelay, 0);
    ASSERT_TRUE(StartStream(stream, h.mixer, 0, reader.recordEnd, true));
    h.Run(2500);
    EXPECT_TRUE(stream.streamEnded.load());
    EXPECT_EQ(StreamFrame(stream.streamChannel, h.mixer), 28);
    std::vector<int16_t> left = h.Left();
    // 22050 Hz doubled: output frame 2i + 1 is sound frame i. The first
    // buffer fades in; from the second on the file is heard as decoded.
    int32_t worst = 0;
    for (size_t i = 1024; i < 28 * 1470; i++) {
        worst = std::max(worst, std::abs(int32_t(left[size_t(PRIMED_FRAMES) + 2 * i + 1]) - reference[2 * i]));
    }
    EXPECT_LE(worst, 0);
    StopStreamSound(stream, h.mixer, false);
}

TEST(Mp3Stream, StartOffsetAppliesOnlyAfterResync) {
    // One block: 1152 samples with start offset 576.
    std::vector<std::pair<size_t, size_t>> frames = SplitFrames(Tone());
    MovieWriter w;
    BitWriter block;
    block.WriteU16(1152);
    block.WriteU16(576);
    for (int i = 0; i < 4; i++) block.WriteBytes(Tone().data() + frames[size_t(i)].first, frames[size_t(i)].second);
    w.Record(TAG_STREAM_CHUNK, block);
    w.FrameEnd();
    BitWriter tiny;  // a block shorter than its own fields
    tiny.WriteU8(5);
    w.Record(TAG_STREAM_CHUNK, tiny);
    w.FrameEnd();
    w.TimelineEnd();
    std::vector<uint8_t> movie = w.TakeRecords();

    for (bool resync : {true, false}) {
        StreamSound stream;
        stream.data = movie.data();
        stream.Publish(int32_t(movie.size()), 16000, true);
        stream.streamInfo.format = MP3_22K_STEREO;
        stream.streamInfo.sampleCount = 1152;
        stream.streamResync.store(resync);
        SoundChannel* c = NewSoundChannel();
        c->info = stream.streamInfo;
        c->decoder = MakeDecoder(c->info.format);
        stream.streamChannel = c;
        ASSERT_EQ(ProduceStreamBlock(&stream), 1);
        EXPECT_EQ(c->framesLeft, resync ? 576 : 1152) << resync;
        EXPECT_EQ(c->startDelay, 576);
        EXPECT_FALSE(stream.streamResync.load());
        ASSERT_EQ(ProduceStreamBlock(&stream), 1);
        EXPECT_EQ(c->info.dataLength, 0);
        EXPECT_EQ(c->framesLeft, 5);
        stream.streamChannel = nullptr;
        ReleaseChannel(c);
    }
}

}  // namespace
}  // namespace qvz
