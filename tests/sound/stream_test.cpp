// Stream sound on the headless mixer: blocks whose samples encode their
// frame number show the timing in the WAV; the frame tick follows the
// sound, catches up when it leads and falls back to the timer when the
// stream stalls on a movie still loading; queued sound records run on the
// player's side; degenerate heads start nothing.
#include <gtest/gtest.h>

#include <vector>

#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "sound/start_sound.h"
#include "sound/stream_lock.h"
#include "sound/stream_sound.h"
#include "sound_fixtures.h"

namespace qvz {
namespace {

constexpr int32_t SPF = 3675;  // 44100 Hz at 12 frames per second
constexpr int32_t INTERVAL = 83;

int16_t BlockLevel(int32_t frame) { return int16_t(100 * (frame + 1)); }

// A record stream: a head, then per frame one block (or none) and a frame end.
std::vector<uint8_t> StreamMovie(int32_t frames, uint32_t format, int32_t spf, int32_t frameWithoutBlock = -1,
                                 bool withEventSound = false) {
    MovieWriter w;
    BitWriter head;
    head.WriteU8(DEFAULT_PLAYBACK_FORMAT);
    head.WriteU8(format);
    head.WriteU16(uint32_t(spf));
    w.Record(TAG_STREAM_HEADER_FORM2, head);
    for (int32_t f = 0; f < frames; f++) {
        if (withEventSound && f == 2) {
            BitWriter def;
            def.WriteU16(7);
            def.WriteU8(0x3E);
            def.WriteU32(4);
            for (int i = 0; i < 4; i++) def.WriteU16(1);
            w.Record(TAG_SOUND_DATA, def);
            BitWriter play;
            play.WriteU16(7);
            play.WriteSoundStart(SoundStartParams());
            w.Record(TAG_PLAY_SOUND, play);
        }
        if (f != frameWithoutBlock) {
            BitWriter block;
            for (int32_t i = 0; i < spf; i++) {
                if (Is16Bit(format)) block.WriteU16(uint16_t(BlockLevel(f)));
                else block.WriteU8(uint32_t(128 + f + 1));
            }
            w.Record(TAG_STREAM_CHUNK, block);
        }
        w.FrameEnd();
    }
    w.TimelineEnd();
    return w.TakeRecords();
}

// The part of a timeline that stream sound needs: frame records in order,
// a head read, a stream started by the first block while playing.
struct TestTimeline {
    const std::vector<uint8_t>& records;
    SoundMixer& mixer;
    StreamSound stream;
    TagReader reader;
    int32_t limit;
    int32_t currentFrame = -1;
    bool ended = false;

    TestTimeline(const std::vector<uint8_t>& bytes, SoundMixer& m, int32_t held) : records(bytes), mixer(m) {
        reader.data = records.data();
        limit = held;
        stream.data = records.data();
        stream.Publish(held, held == int32_t(records.size()) ? ALL_FRAMES : 0, held == int32_t(records.size()));
        stream.frameInterval.store(INTERVAL);
    }
    ~TestTimeline() { StopStreamSound(stream, mixer, false); }

    static constexpr int32_t ALL_FRAMES = 16000;

    // Advances one frame; false when the frame is not held yet.
    bool Advance() {
        if (ended) return false;
        int32_t start = reader.position;
        int32_t frame = currentFrame + 1;
        for (;;) {
            int32_t code = reader.ReadRecordHeader(limit);
            if (code < 0) {
                reader.position = start;
                return false;
            }
            int32_t recordStart = reader.recordStart;
            if (code == TAG_STREAM_HEADER_FORM1 || code == TAG_STREAM_HEADER_FORM2) ReadStreamHeader(stream, reader);
            if (code == TAG_STREAM_CHUNK && !stream.streamChannel) StartStream(stream, mixer, frame, recordStart, true);
            reader.position = reader.recordEnd;
            if (code == TAG_TIMELINE_END) {
                ended = true;
                return false;
            }
            if (code == TAG_FRAME_END) break;
        }
        currentFrame = frame;
        return true;
    }
};

// The frame tick's use of the stream lock for one timeline.
struct TestTick {
    TestTimeline& timeline;
    int64_t nextFrameTime = 0;
    int32_t lastAdvance = 0;
    bool locked = false;

    void Tick(int64_t now) {
        StreamTickView view{&timeline.stream, timeline.currentFrame};
        StreamLock lock = ChooseStreamLock(&view, 1, timeline.mixer, true, now, nextFrameTime);
        locked = lock.lockIndex == 0;
        lastAdvance = lock.frames;
        if (lock.frames == 0) return;
        nextFrameTime = now + INTERVAL;
        for (int32_t i = 0; i < lock.frames; i++) timeline.Advance();
    }
};

TEST(Stream, BlocksPlayInOrderAndThePictureFollows) {
    std::vector<uint8_t> movie = StreamMovie(30, 0x3E, SPF);
    HeadlessMixer h("stream");
    TestTimeline timeline(movie, h.mixer, int32_t(movie.size()));
    TestTick tick{timeline};
    tick.Tick(0);  // frame 0 starts the stream
    ASSERT_NE(timeline.stream.streamChannel, nullptr);
    EXPECT_EQ(timeline.currentFrame, 0);
    int32_t maxLead = 0;
    for (int64_t t = 8; t <= 3000; t += 8) {
        h.Run(8);
        tick.Tick(t);
        // The sound heard so far, in movie frames, against the picture.
        int64_t heard = (t * 441 / 10 - PRIMED_FRAMES) / SPF;
        if (heard >= 0 && !timeline.ended) {
            int32_t lead = int32_t(heard) - timeline.currentFrame;
            maxLead = std::max(maxLead, lead < 0 ? -lead : lead);
        }
    }
    EXPECT_LE(maxLead, 1);
    EXPECT_TRUE(timeline.ended);
    std::vector<int16_t> left = h.Left();
    // Block f fills frames [f * SPF, (f + 1) * SPF) of the sound; the first
    // buffer fades in.
    for (int32_t f = 1; f < 30; f++) {
        size_t at = size_t(PRIMED_FRAMES + int64_t(f) * SPF);
        ASSERT_EQ(left[at], BlockLevel(f)) << f;
        ASSERT_EQ(left[at + SPF - 1], BlockLevel(f)) << f;
    }
    EXPECT_EQ(left[size_t(PRIMED_FRAMES)], 0);
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 2048)], BlockLevel(0));
}

TEST(Stream, FrameWithoutBlockIsSilenceOfTheFormat) {
    // 8-bit unsigned: the missing block must be 0x80, not a full-scale step.
    std::vector<uint8_t> movie = StreamMovie(6, 0x3C, SPF, 3);
    HeadlessMixer h("silent8");
    TestTimeline timeline(movie, h.mixer, int32_t(movie.size()));
    TestTick tick{timeline};
    tick.Tick(0);
    for (int64_t t = 8; t <= 800; t += 8) {
        h.Run(8);
        tick.Tick(t);
    }
    std::vector<int16_t> left = h.Left();
    size_t gap = size_t(PRIMED_FRAMES + 3 * SPF);
    EXPECT_EQ(left[gap - 1], int16_t(3 * 256));
    for (size_t i = gap; i < gap + SPF; i++) ASSERT_EQ(left[i], 0) << i - gap;
    EXPECT_EQ(left[gap + SPF], int16_t(5 * 256));
}

TEST(Stream, ReportsItsStartFrameAndInterpolates) {
    // 22050 Hz, 1470 samples per frame, started at frame 10.
    std::vector<uint8_t> movie = StreamMovie(3, 0x3A, 1470);
    HeadlessMixer h("start10");
    StreamSound stream;
    stream.data = movie.data();
    stream.Publish(int32_t(movie.size()), 16000, true);
    TagReader reader;
    reader.data = movie.data();
    ASSERT_EQ(reader.ReadRecordHeader(int32_t(movie.size())), TAG_STREAM_HEADER_FORM2);
    ReadStreamHeader(stream, reader);
    ASSERT_TRUE(StartStream(stream, h.mixer, 10, reader.recordEnd, true));
    EXPECT_EQ(StreamFrame(stream.streamChannel, h.mixer), 10);
    // 40 ms after a completion, not stalled: 40 * 44 >> 1 frames more.
    stream.streamChannel->framesPlayed.store(10 * 1470 + 500);
    stream.streamChannel->lastCompletionTime.store(h.mixer.Now());
    h.clock.Set(h.clock.NowMs() + 40);
    EXPECT_EQ(StreamFrame(stream.streamChannel, h.mixer), (14700 + 500 + 880 + 735) / 1470);
    // Interpolation stops at 63 ms.
    h.clock.Set(h.clock.NowMs() + 1000);
    EXPECT_EQ(StreamFrame(stream.streamChannel, h.mixer), (14700 + 500 + 1386 + 735) / 1470);
    StopStreamSound(stream, h.mixer, true);
    EXPECT_EQ(StreamFrame(stream.streamChannel, h.mixer), 0);
    EXPECT_TRUE(stream.streamWaiting.load());
}

TEST(Stream, LeadingStreamAdvancesSeveralFramesInOneTick) {
    std::vector<uint8_t> movie = StreamMovie(10, 0x3E, SPF);
    HeadlessMixer h("lead");
    TestTimeline timeline(movie, h.mixer, int32_t(movie.size()));
    TestTick tick{timeline};
    tick.Tick(0);
    SoundChannel* c = timeline.stream.streamChannel;
    ASSERT_NE(c, nullptr);
    c->framesPlayed.store(int64_t(2) * SPF);
    c->lastCompletionTime.store(h.mixer.Now());
    tick.Tick(1);
    EXPECT_TRUE(tick.locked);
    EXPECT_EQ(tick.lastAdvance, 2);
    EXPECT_EQ(timeline.currentFrame, 2);
    tick.Tick(2);  // the picture is level with the sound: it waits
    EXPECT_EQ(tick.lastAdvance, 0);

    // A second timeline whose picture is ahead of its own sound sits out.
    StreamTickView ahead{&timeline.stream, 5};
    EXPECT_TRUE(HoldsBack(ahead, h.mixer, false));
    EXPECT_FALSE(HoldsBack(ahead, h.mixer, true));
    timeline.stream.streamEnded.store(true);
    EXPECT_FALSE(HoldsBack(ahead, h.mixer, false));
}

TEST(Stream, TruncatedMovieStallsAndTheTickFallsBackToTheTimer) {
    std::vector<uint8_t> movie = StreamMovie(40, 0x3E, SPF);
    // Bytes held up to the end of frame 9, and the movie is still loading.
    TagReader r;
    r.data = movie.data();
    int32_t held = 0;
    for (int32_t frames = 0; frames < 10;) {
        int32_t code = r.ReadRecordHeader(int32_t(movie.size()));
        r.position = r.recordEnd;
        if (code == TAG_FRAME_END) frames++;
        held = r.recordEnd;
    }
    HeadlessMixer h("truncated");
    TestTimeline timeline(movie, h.mixer, held + 3);
    TestTick tick{timeline};
    tick.Tick(0);
    int32_t timerTicks = 0;
    for (int64_t t = 8; t <= 1500; t += 8) {
        h.Run(8);
        tick.Tick(t);
        if (!tick.locked && tick.lastAdvance == 1) timerTicks++;
    }
    SoundChannel* c = timeline.stream.streamChannel;
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->stalled.load());
    EXPECT_TRUE(timeline.stream.streamWaiting.load());
    EXPECT_EQ(StreamFrame(c, h.mixer), 10);  // stalled silence is not counted
    EXPECT_EQ(timeline.currentFrame, 9);
    EXPECT_GE(timerTicks, 1);
    // The timer keeps asking for frames at the frame interval.
    int64_t last = tick.nextFrameTime;
    tick.Tick(last - 1);
    EXPECT_EQ(tick.lastAdvance, 0);
    tick.Tick(last);
    EXPECT_EQ(tick.lastAdvance, 1);
    EXPECT_FALSE(tick.locked);
    std::vector<int16_t> left = h.Left();
    size_t end = size_t(PRIMED_FRAMES + 10 * SPF);
    EXPECT_EQ(left[end - 1], BlockLevel(9));
    EXPECT_EQ(left[end + 100], 0);
}

// Defines and starts the queued sounds on the test's side.
struct RecordingHandler : StreamActionHandler, SoundLookup {
    SoundMixer& mixer;
    SoundInfo defined;
    uint16_t definedId = 0;
    int starts = 0;
    explicit RecordingHandler(SoundMixer& m) : mixer(m) {}
    void StoreSoundDefinition(const uint8_t* data, const StreamAction& a) override {
        ParseSoundDefinition(data + a.bodyStart, a.recordEnd - a.bodyStart, &definedId, &defined);
    }
    void StartSoundRecord(const uint8_t* data, const StreamAction& a) override {
        TagReader reader;
        reader.Attach(data + a.bodyStart, a.recordEnd - a.bodyStart);
        if (StartEventSound(mixer, *this, nullptr, &reader, -1, 0, 0)) starts++;
    }
    bool FindSound(TimelineThread*, uint16_t id, SoundInfo* info, const void** entry) override {
        if (id != definedId || !defined.data) return false;
        *info = defined;
        *entry = nullptr;
        return true;
    }
};

TEST(Stream, LookAheadQueuesSoundRecordsForThePlayersThread) {
    std::vector<uint8_t> movie = StreamMovie(6, 0x3E, SPF, -1, true);
    HeadlessMixer h("actions");
    TestTimeline timeline(movie, h.mixer, int32_t(movie.size()));
    TestTick tick{timeline};
    RecordingHandler handler(h.mixer);
    tick.Tick(0);
    // The producer reads ahead while the buffers are mixed; nothing it
    // passes runs on the mixer's thread.
    h.Run(250);
    EXPECT_GE(timeline.stream.streamFrame.load(), 3);
    EXPECT_EQ(handler.starts, 0);
    EXPECT_EQ(timeline.currentFrame, 0);
    RunStreamActions(timeline.stream, handler);
    EXPECT_EQ(handler.definedId, 7);
    EXPECT_EQ(handler.defined.sampleCount, 4u);
    EXPECT_EQ(handler.starts, 1);
}

TEST(Stream, DegenerateHeadsStartNothing) {
    struct Case {
        const char* name;
        uint32_t format;
        int32_t spf;
        bool playing;
    } cases[] = {
        {"no samples per frame", 0x3E, 0, true},
        {"compression without decoder", 0x4E, 100, true},
        {"not playing", 0x3E, 100, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> movie = StreamMovie(2, c.format, c.spf);
        HeadlessMixer h("degenerate");
        StreamSound stream;
        stream.data = movie.data();
        stream.Publish(int32_t(movie.size()), 16000, true);
        TagReader reader;
        reader.data = movie.data();
        reader.ReadRecordHeader(int32_t(movie.size()));
        ReadStreamHeader(stream, reader);
        EXPECT_FALSE(StartStream(stream, h.mixer, 0, reader.recordEnd, c.playing)) << c.name;
        EXPECT_EQ(stream.streamChannel, nullptr) << c.name;
        EXPECT_EQ(h.mixer.channels, nullptr) << c.name;
    }
}

TEST(Stream, WaitsForBufferedFramesWhileLoading) {
    // At 12 frames per second (83 ms) the wait covers 5000 / 83 = 60 frames.
    std::vector<uint8_t> movie = StreamMovie(3, 0x3E, 10);
    StreamSound stream;
    SoundMixer mixer;
    SoundChannel* channel = NewSoundChannel();
    channel->info.sampleCount = 10;
    stream.streamChannel = channel;
    stream.data = movie.data();
    stream.frameInterval.store(83);
    stream.streamWaiting.store(true);
    stream.Publish(int32_t(movie.size()), 59, false);
    EXPECT_EQ(ProduceStreamBlock(&stream), 0);
    EXPECT_TRUE(stream.streamWaiting.load());
    stream.Publish(int32_t(movie.size()), 60, false);
    EXPECT_EQ(ProduceStreamBlock(&stream), 1);  // the head and frame 0
    EXPECT_FALSE(stream.streamWaiting.load());
    EXPECT_EQ(stream.streamFrame.load(), 1);
    stream.streamChannel = nullptr;
    ReleaseChannel(channel);
}

}  // namespace
}  // namespace qvz
