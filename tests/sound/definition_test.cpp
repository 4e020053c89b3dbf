// Sound definitions from record bodies, StartEventSound from records and
// scripts, and a stream channel that never yields frames.
#include <gtest/gtest.h>

#include <vector>

#include "authoring/bit_writer.h"
#include "core/timeline_thread.h"
#include "sound/start_sound.h"
#include "sound_fixtures.h"

namespace qvz {
namespace {

// A body is a two-byte id, a format byte and a four-byte count, low bytes first, then the data.
// The 13-byte raw body therefore leaves 6 data bytes. For MPEG two more bytes come before the
// data: 0x40, 2 gives a delay of 0x240 and leaves 2 of the 11 bytes. The compression is the upper
// half of the format byte, so 0x4E carries 4.
TEST(SoundDefinition, ParsesAndClampsBodies) {
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        bool accepted;
        uint32_t format, count;
        int32_t delay, dataLength;
    } cases[] = {
        {"raw with data", {7, 0, 0x3E, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6}, true, 0x3E, 3, 0, 6},
        {"MPEG reads its start delay", {7, 0, 0x2B, 9, 0, 0, 0, 0x40, 2, 0xFF, 0xF3}, true, 0x2B, 9, 0x240, 2},
        {"count beyond the data keeps the data's length", {7, 0, 0x0E, 0xFF, 0xFF, 0, 0, 1, 2}, true, 0x0E, 0xFFFF, 0, 2},
        {"short record has no data", {7, 0, 0x2B, 1}, true, 0x2B, 1, 0, 0},
        {"compression 4 is refused", {7, 0, 0x4E, 1, 0, 0, 0, 1, 2}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t id = 0;
        SoundInfo info;
        bool ok = ParseSoundDefinition(c.body.data(), int32_t(c.body.size()), &id, &info);
        EXPECT_EQ(ok, c.accepted) << c.name;
        // A refused body has no meaningful id or info to compare.
        if (!ok) continue;
        EXPECT_EQ(id, 7) << c.name;
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(info.sampleCount, c.count) << c.name;
        EXPECT_EQ(info.startDelay, c.delay) << c.name;
        EXPECT_EQ(info.dataLength, c.dataLength) << c.name;
        // The data must end within the body even when the count promises more, as with 0xFFFF
        // samples backed by two bytes.
        EXPECT_LE(info.data + info.dataLength, c.body.data() + c.body.size()) << c.name;
    }
}

// Knows only id 5 and gives its own address as the entry, so the test can tell that the channel
// kept what the lookup returned.
struct OneSound : SoundLookup {
    SoundInfo info;
    bool FindSound(TimelineThread*, uint16_t id, SoundInfo* out, const void** entry) override {
        if (id != 5) return false;
        *out = info;
        *entry = this;
        return true;
    }
};

TEST(StartEventSound, FromRecordsAndScripts) {
    ManualSink sink;
    VirtualClock clock;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    // Three seconds at 44100 samples a second, 132300 in all: 1.5 s falls inside the sound and 4.0
    // s, or 176400, beyond it.
    std::vector<int16_t> samples(44100 * 3, 1);
    OneSound library;
    library.info = RawSound(0x0E, samples.data(), samples.size() * 2, uint32_t(samples.size()));
    TimelineThread clip;

    // From a record: the id, then the start parameters (loops 2).
    BitWriter body;
    body.WriteU16(5);
    SoundStartParams params;
    params.loopCount = 2;
    body.WriteSoundStart(params);
    std::vector<uint8_t> bytes = body.TakeBytes();
    TagReader record;
    record.Attach(bytes.data(), int32_t(bytes.size()));
    // With a record given, the id and parameters are read from it and the script id is passed as
    // -1. The script calls below do the reverse: a null record and a real id.
    ASSERT_TRUE(StartEventSound(mixer, library, &clip, &record, -1, 0, 0));
    ASSERT_NE(mixer.channels, nullptr);
    EXPECT_EQ(mixer.channels->params.loopCount, 2u);
    EXPECT_EQ(mixer.channels->owner, &clip);
    EXPECT_EQ(mixer.channels->entry, &library);

    // From a script: 1.5 s becomes 66150 units; loops below 1 keep the default.
    ASSERT_TRUE(StartEventSound(mixer, library, &clip, nullptr, 5, 1.5, 0));
    // A new channel goes behind the one already playing, so the first stays at the head of the
    // list.
    SoundChannel* second = mixer.channels->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->params.inPoint, 66150u);
    // Playing has to begin at the in point and not at the start of the sound.
    EXPECT_EQ(second->position, 66150);
    EXPECT_EQ(second->params.loopCount, 0u);
    // An offset beyond the sound starts nothing; an unknown id neither.
    EXPECT_FALSE(StartEventSound(mixer, library, &clip, nullptr, 5, 4.0, 1));
    EXPECT_FALSE(StartEventSound(mixer, library, &clip, nullptr, 6, 0, 1));
    mixer.Shutdown();
}

int EmptyFrames(void*) { return 1; }

TEST(StreamChannel, WithoutFramesPerBlockMixesSilenceAndEnds) {
    // A producer that never gives a block, on a stream of zero samples per
    // frame: each buffer must still finish, as silence.
    ManualSink sink;
    VirtualClock clock;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    SoundChannel* c = NewSoundChannel();
    c->info.format = 0x3E;
    // Set before the channel starts, so the mixer has a producer to ask from its first buffer on.
    c->producer = &EmptyFrames;
    ASSERT_TRUE(mixer.StartChannel(c));
    // Hands back four buffers so that ServiceBuffers has something to refill.
    for (int i = 0; i < 4; i++) sink.Complete(i);
    mixer.ServiceBuffers();
    // 8192 bytes are 2048 frames of two 16-bit channels, a whole buffer of zeros.
    EXPECT_EQ(sink.written[0], std::vector<uint8_t>(8192, 0));
    EXPECT_EQ(c->framesPlayed.load(), 0);
    // The order matters: the stopped mark lets the purge take the channel out of the mixer, and
    // only then does the test release the channel it has been reading.
    c->stopped.store(true);
    mixer.PurgeChannels();
    ReleaseChannel(c);
    mixer.Shutdown();
}

}  // namespace
}  // namespace qvz
