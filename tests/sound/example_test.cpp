// The sound example played headless: its soundtrack streams in step with
// the picture and the button's chime is mixed over it when pressed. The
// WAV is measured against the library decoding the soundtrack alone: its
// length, where the soundtrack starts, the chime's onset and level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "core/movie_root.h"
#include "format/record_codes.h"
#include "sound/start_sound.h"
#include "sound/stream_lock.h"
#include "sound/stream_sound.h"
#include "sound_fixtures.h"
#include "tests/sound/library_decoder.h"

namespace qvz {
namespace {

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// Plays the root timeline's sound records: sound definitions, the button's
// sound slots, the stream; a press of the button starts slot 2.
struct ExamplePlayer : SoundLookup {
    std::vector<uint8_t> bytes;
    SoundMixer& mixer;
    StreamSound stream;
    TagReader reader;
    std::map<uint16_t, SoundInfo> sounds;
    int32_t pressSlot = -1;  // body offset of slot 2's id
    int32_t currentFrame = -1;
    bool ended = false;

    ExamplePlayer(std::vector<uint8_t> movie, SoundMixer& m) : bytes(std::move(movie)), mixer(m) {
        reader.data = bytes.data();
        reader.position = MovieHeaderLength(bytes[8]);
        stream.data = bytes.data();
        stream.Publish(int32_t(bytes.size()), ALL_FRAMES_LOADED, true);
        stream.frameInterval.store(66);
    }
    ~ExamplePlayer() { StopStreamSound(stream, mixer, true); }

    bool FindSound(TimelineThread*, uint16_t id, SoundInfo* info, const void** entry) override {
        auto it = sounds.find(id);
        if (it == sounds.end()) return false;
        *info = it->second;
        *entry = nullptr;
        return true;
    }

    void Advance() {
        if (ended) return;
        int32_t frame = currentFrame + 1;
        while (!ended) {
            int32_t code = reader.ReadRecordHeader(int32_t(bytes.size()));
            if (code < 0) return;
            int32_t start = reader.recordStart;
            if (code == TAG_SOUND_DATA) {
                uint16_t id;
                SoundInfo info;
                if (ParseSoundDefinition(bytes.data() + reader.position, reader.BytesLeft(), &id, &info)) sounds[id] = info;
            } else if (code == TAG_BUTTON_SOUNDS) {
                TagReader slots = reader;
                slots.ReadU16();
                for (int slot = 0; slot < 2; slot++) {
                    if (slots.ReadU16() != 0) slots.ReadSoundStart(nullptr);
                }
                pressSlot = slots.position;
            } else if (code == TAG_STREAM_HEADER_FORM2) {
                ReadStreamHeader(stream, reader);
            } else if (code == TAG_STREAM_CHUNK && !stream.streamChannel) {
                StartStream(stream, mixer, frame, start, true);
            }
            reader.position = reader.recordEnd;
            if (code == TAG_TIMELINE_END) {
                ended = true;
                StopStreamSound(stream, mixer, true);
                return;
            }
            if (code == TAG_FRAME_END) break;
        }
        currentFrame = frame;
    }

    bool Press() {
        TagReader slot;
        slot.Attach(bytes.data() + pressSlot, int32_t(bytes.size()) - pressSlot);
        return StartEventSound(mixer, *this, nullptr, &slot, -1, 0, 0);
    }
};

TEST(SoundExample, PlaysHeadlessWithTheChimeOverTheSoundtrack) {
    std::vector<uint8_t> movie = ReadFile("examples/sound/sound_example.qvz");
    std::vector<int16_t> soundtrack = test::DecodeWithLibrary(ReadFile("examples/sound/soundtrack.mp3"));
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(soundtrack.empty());

    HeadlessMixer h("example");
    ExamplePlayer player(movie, h.mixer);
    int64_t next = 0;
    int64_t pressedAt = -1;
    for (int64_t t = 0; t <= 11000; t += 6) {
        if (t > 0) h.Run(6);
        StreamTickView view{&player.stream, player.currentFrame};
        StreamLock lock = ChooseStreamLock(&view, 1, h.mixer, true, t, next);
        if (lock.frames == 0) continue;
        next = t + 66;
        for (int32_t i = 0; i < lock.frames; i++) player.Advance();
        if (pressedAt < 0 && player.currentFrame >= 30) {
            ASSERT_TRUE(player.Press());
            pressedAt = t;
        }
    }
    EXPECT_TRUE(player.ended);
    EXPECT_EQ(player.currentFrame, 149);

    h.sink.Finish();
    std::vector<int16_t> wav = ReadWavSamples(h.path);
    // WAV time is movie time.
    ASSERT_EQ(wav.size(), size_t(2 * (h.clock.NowMs() * 441 / 10)));

    // The soundtrack begins after the primed buffers and, past the fade-in
    // buffer, is the library's decoding at twice the rate.
    auto heardTrack = [&](size_t i, int ch) { return wav[2 * size_t(PRIMED_FRAMES + 2 * i + 1) + size_t(ch)]; };
    for (size_t i = 0; i < 8; i++) EXPECT_EQ(wav[2 * size_t(PRIMED_FRAMES) - 1 - i], 0);
    // The chime starts at the first buffer mixed after the press.
    size_t onset = 0;
    for (size_t i = 1024; i < 150 * 1470; i++) {
        if (heardTrack(i, 0) != soundtrack[2 * i]) {
            onset = i;
            break;
        }
    }
    ASSERT_GT(onset, 0u);
    int64_t onsetFrame = PRIMED_FRAMES + 2 * int64_t(onset) + 1;
    int64_t pressFrame = pressedAt * 441 / 10;
    // Buffers are contiguous from the opening at time 0, so the chime starts
    // on a buffer boundary (its first sample, sin 0, is silent).
    EXPECT_LE(onsetFrame % 2048, 4);
    EXPECT_GE(onsetFrame - pressFrame, 2048);
    EXPECT_LE(onsetFrame - pressFrame, 5 * 2048);

    int64_t chimeEnd = int64_t(onset) + 22050 / 4;
    double trackSquares = 0, chimePeak = 0;
    int32_t worst = 0;
    for (size_t i = 1024; i < 150 * 1470; i++) {
        for (int ch = 0; ch < 2; ch++) {
            int32_t d = heardTrack(i, ch) - soundtrack[2 * i + size_t(ch)];
            if (int64_t(i) >= int64_t(onset) && int64_t(i) < chimeEnd) {
                chimePeak = std::max(chimePeak, std::fabs(double(d)));
            } else {
                worst = std::max(worst, std::abs(d));
                trackSquares += double(heardTrack(i, ch)) * heardTrack(i, ch);
            }
        }
    }
    EXPECT_EQ(worst, 0);  // outside the chime the soundtrack is exact
    double rms = std::sqrt(trackSquares / (2.0 * (150 * 1470 - 1024 - 22050 / 4)));
    std::printf("soundtrack RMS %.1f (%.1f dBFS), chime peak %.0f (%.1f dBFS), onset %.1f ms after the press\n",
                rms, 20 * std::log10(rms / 32768), chimePeak, 20 * std::log10(chimePeak / 32768),
                double(onsetFrame - pressFrame) / 44.1);
    EXPECT_GT(rms, 3000);
    EXPECT_NEAR(chimePeak, 20000, 2000);
    // After the last frame the WAV is silence.
    EXPECT_EQ(wav[wav.size() - 2], 0);
}

}  // namespace
}  // namespace qvz
