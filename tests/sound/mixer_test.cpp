// The mixer on the headless WAV sink: event sounds sample-exact in the WAV,
// start parameters, saturation, the channel limit, idle close and reopening,
// device format adaptation and the stop operations.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/movie_root.h"
#include "format/sound_format.h"
#include "sound_fixtures.h"

namespace qvz {
namespace {

// These tests check the mixer from its output. Most use HeadlessMixer: Start hands over a sound,
// Run advances a virtual clock, and Left finishes the WAV and reads it back, so Left comes after
// the last Run. The others drive a ManualSink, where a buffer completes only when the test says
// so, and look at the mixer's and channels' own fields. Frame positions count from PRIMED_FRAMES,
// the silence queued when the device first opens.
constexpr uint32_t MONO16_44K = 0x0E;
constexpr uint32_t MONO16_22K = 0x0A;
constexpr uint32_t MONO8_22K = 0x08;

// With base 1 each sample names its own position and 0 can only mean silence. Values must stay
// within 16 bits, so base + n - 1 may not exceed 32767.
std::vector<int16_t> Ramp(int32_t n, int32_t base) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) v[size_t(i)] = int16_t(base + i);
    return v;
}

// The result points into s without copying it, so the vector must outlive the playing sound.
SoundInfo Mono16(const std::vector<int16_t>& s, uint32_t nibble = MONO16_44K) {
    return RawSound(nibble, s.data(), s.size() * 2, uint32_t(s.size()));
}

TEST(Mixer, EventSoundPlaysAfterPrimedSilence) {
    HeadlessMixer h("event");
    std::vector<int16_t> sound = Ramp(3000, 1);
    ASSERT_TRUE(h.Start(Mono16(sound)));
    h.Run(400);
    std::vector<int16_t> left = h.Left();
    // 400 ms at 44.1 kHz is 17640 frames; the WAV's length follows the clock, not the sound.
    ASSERT_EQ(left.size(), size_t(400 * 441 / 10));
    for (int64_t i = 0; i < PRIMED_FRAMES; i++) ASSERT_EQ(left[size_t(i)], 0) << i;
    for (int32_t k = 0; k < 3000; k++) ASSERT_EQ(left[size_t(PRIMED_FRAMES + k)], k + 1) << k;
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 3000)], 0);
}

TEST(Mixer, InPointsOutPointsAndLoops) {
    // 1000 frames at 22050 Hz: positions are 44.1 kHz units, halved.
    std::vector<int16_t> sound = Ramp(1000, 1);
    // Traced for the last case: 100 to 300 is 200 units, or 100 frames at 22050 Hz, and three
    // loops make 300. The in-point skips 50 frames, so the first value heard is 51.
    struct Case {
        const char* name;
        uint32_t in, out, loops;
        int32_t first;   // first sample heard (at the sound's rate)
        int32_t frames;  // frames of the sound heard in all
    } cases[] = {
        {"out-point beyond the data ends at the data", 0, 2000, 0, 1, 1000},
        {"in-point skips half units", 400, 0x7FFFFFFF, 0, 201, 800},
        {"out-point cuts", 0, 1000, 0, 1, 500},
        {"loop count 1 plays once", 0, 200, 1, 1, 100},
        {"loop count 3 plays three times from the in-point", 100, 300, 3, 51, 300},
    };
    for (const Case& c : cases) {
        HeadlessMixer h("points");
        SoundStartParams p;
        p.inPoint = c.in;
        p.outPoint = c.out;
        p.loopCount = c.loops;
        ASSERT_TRUE(h.Start(Mono16(sound, MONO16_22K), p)) << c.name;
        // 300 ms gives 13230 frames. The longest case ends at 8192 + 2000, so the counting loop
        // below meets silence before the end of the vector.
        h.Run(300);
        std::vector<int16_t> left = h.Left();
        // Output frame 2i + 1 is input frame i; the sound's end is silence.
        EXPECT_EQ(left[size_t(PRIMED_FRAMES + 1)], c.first) << c.name;
        int32_t heard = 0;
        while (left[size_t(PRIMED_FRAMES + 2 * heard + 1)] != 0) heard++;
        EXPECT_EQ(heard, c.frames) << c.name;
    }
}

TEST(Mixer, StartRulesRefuseEmptyRangesAndRestarts) {
    HeadlessMixer h("rules");
    std::vector<int16_t> sound = Ramp(100, 1);
    SoundInfo info = Mono16(sound);
    SoundStartParams empty;
    // The sound has 100 frames at 44.1 kHz, so an in-point of 100 leaves nothing to play.
    empty.inPoint = 100;
    EXPECT_FALSE(h.Start(info, empty));
    empty.inPoint = 50;
    empty.outPoint = 50;
    EXPECT_FALSE(h.Start(info, empty));
    // Positions beyond 32-bit frame counts start nothing (and do not wrap).
    SoundInfo endless = info;
    // The huge count keeps the in-point inside the declared sound, so the refusal comes from the
    // size of the positions. Read as a signed 32-bit number, 0xFFFFFFF0 would be -16.
    endless.sampleCount = 0xFFFFFFFF;
    SoundStartParams far;
    far.inPoint = 0xFFFFFFF0;
    far.outPoint = 0xFFFFFFFF;
    EXPECT_FALSE(h.Start(endless, far));

    ASSERT_TRUE(h.Start(info));
    EXPECT_TRUE(h.mixer.IsSoundPlaying(info));
    SoundStartParams noRestart;
    noRestart.startMode = START_NO_RESTART;
    EXPECT_FALSE(h.Start(info, noRestart));
    // A stop request returns false because it starts nothing, yet it still ends the playing sound
    // and leaves the channel list empty.
    SoundStartParams stop;
    stop.startMode = START_STOP;
    EXPECT_FALSE(h.Start(info, stop));
    EXPECT_FALSE(h.mixer.IsSoundPlaying(info));
    EXPECT_EQ(h.mixer.channels, nullptr);
}

TEST(Mixer, SixteenBitSumsSaturate) {
    HeadlessMixer h("saturate");
    std::vector<int16_t> up(100, 30000), down(100, -30000);
    ASSERT_TRUE(h.Start(Mono16(up)));
    ASSERT_TRUE(h.Start(Mono16(up)));
    // Lets the first pair be mixed to its end; mixed together, the two pairs would cancel to 0
    // instead of reaching both limits.
    h.Run(200);
    ASSERT_TRUE(h.Start(Mono16(down)));
    ASSERT_TRUE(h.Start(Mono16(down)));
    h.Run(400);
    std::vector<int16_t> left = h.Left();
    EXPECT_EQ(left[size_t(PRIMED_FRAMES)], 32767);
    // The later pair lands in the first buffer mixed after their start.
    auto it = std::find(left.begin() + PRIMED_FRAMES + 100, left.end(), int16_t(-32768));
    ASSERT_NE(it, left.end());
    // A channel begins at the first frame of a buffer, and buffers are 2048 frames, so the
    // position is a multiple of 2048.
    EXPECT_EQ((it - left.begin()) % 2048, 0);
}

TEST(Mixer, NinthChannelAdvancesUnheard) {
    HeadlessMixer h("ninth");
    // Exactly one buffer long, so the eight channels fill buffer 1 and have nothing left for
    // buffer 2.
    std::vector<int16_t> one(2048, 1000);
    std::vector<int16_t> ramp = Ramp(8192, 1);
    for (int i = 0; i < 8; i++) ASSERT_TRUE(h.Start(Mono16(one)));
    ASSERT_TRUE(h.Start(Mono16(ramp)));
    h.Run(400);
    std::vector<int16_t> left = h.Left();
    // Eight times 1000; if the ninth channel were heard too, this frame would be 8001.
    EXPECT_EQ(left[size_t(PRIMED_FRAMES)], 8000);
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 2047)], 8000);
    // Buffer 2 still has the eight ended channels in the way (they stop
    // while mixing it); from buffer 3 on the ninth is heard where it is.
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 2048)], 0);
    // Ramp frame 4096 holds 4097, which shows that the ninth channel kept its place through two
    // unheard buffers.
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 4096)], 4097);
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 8191)], 8192);
}

TEST(Mixer, EightBitConversionAcrossBuffers) {
    // 22050 Hz mono 8-bit into 44.1 kHz stereo 16-bit: the average at a
    // buffer boundary uses the previous buffer's last sample.
    std::vector<uint8_t> sound(3000);
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats, and
    // neighbouring samples always differ.
    for (size_t i = 0; i < sound.size(); i++) sound[i] = uint8_t((i * 37) % 256);
    HeadlessMixer h("eight");
    ASSERT_TRUE(h.Start(RawSound(MONO8_22K, sound.data(), sound.size(), 3000)));
    h.Run(400);
    std::vector<int16_t> left = h.Left();
    auto wide = [](int s) { return int16_t((s - 128) * 256); };
    for (int32_t i = 1; i < 3000; i++) {
        ASSERT_EQ(left[size_t(PRIMED_FRAMES + 2 * i + 1)], wide(sound[size_t(i)])) << i;
        // For i = 1 the samples are 0 and 37: the average is 18, and (18 - 128) * 256 = -28160.
        ASSERT_EQ(left[size_t(PRIMED_FRAMES + 2 * i)], wide((sound[size_t(i - 1)] + sound[size_t(i)]) >> 1)) << i;
    }
    // The first sample has no predecessor and comes out unaveraged: 0 becomes -32768. Averaging it
    // with the midpoint 128 would give -16384.
    EXPECT_EQ(left[size_t(PRIMED_FRAMES)], wide(sound[0]));
}

TEST(Mixer, DataShorterThanItsCountPlaysSilenceForTheRest) {
    std::vector<int16_t> sound = Ramp(100, 1);
    SoundInfo info = Mono16(sound);
    // Only the count grows; dataLength still covers 100 samples.
    info.sampleCount = 5000;
    HeadlessMixer h("short");
    ASSERT_TRUE(h.Start(info));
    // By now two buffers are mixed, 4096 of the 5000 declared frames, so the channel must still be
    // running.
    h.Run(150);
    // The channel lasts its declared count.
    EXPECT_NE(h.mixer.channels, nullptr);
    EXPECT_FALSE(h.mixer.channels->stopped.load());
    // The WAV needs these 50 ms as well: 150 ms is only 6615 frames, which is less than the primed
    // silence.
    h.Run(50);
    std::vector<int16_t> left = h.Left();
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 99)], 100);
    EXPECT_EQ(left[size_t(PRIMED_FRAMES + 100)], 0);
}

TEST(Mixer, ClosesWhenIdleAndReopensWithTwoSilentBuffers) {
    HeadlessMixer h("idle");
    std::vector<int16_t> sound = Ramp(100, 1);
    ASSERT_TRUE(h.Start(Mono16(sound)));
    // Mixed (and ended) at 69 ms; idle buffers follow each 46.4 ms, and the
    // fifth (more than the ring's four) is mixed at 299 ms and closes.
    h.Run(298);
    EXPECT_TRUE(h.mixer.deviceOpen.load());
    h.Run(1);
    EXPECT_FALSE(h.mixer.deviceOpen.load());
    // Brings the clock to exactly 1000 ms, from which the reopening position below is computed.
    h.Run(701);
    EXPECT_EQ(h.mixer.bufferCount, 4);
    ASSERT_TRUE(h.Start(Mono16(sound)));
    h.Run(300);
    std::vector<int16_t> left = h.Left();
    int64_t reopened = 1000 * 441 / 10;
    // The time the device was closed also takes up frames in the WAV, so positions still match the
    // clock.
    for (int64_t i = PRIMED_FRAMES + 100; i < reopened + 4096; i++) ASSERT_EQ(left[size_t(i)], 0) << i;
    EXPECT_EQ(left[size_t(reopened + 4096)], 1);
    EXPECT_EQ(left[size_t(reopened + 4096 + 99)], 100);
}

TEST(Mixer, DeviceFormatFollowsCapabilities) {
    struct Case {
        const char* name;
        uint32_t caps;
        // As the rows show, the low bit is stereo, the next is 16-bit and the upper two pick the
        // rate: 0x0B is 22050 Hz, 16-bit, stereo.
        uint32_t format;
        PcmFormat pcm;
    } cases[] = {
        {"everything", WAVE_FORMATS_ALL, 0x0F, {44100, 2, 16}},
        {"no 44.1 kHz 16-bit", WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16, 0x0B, {22050, 2, 16}},
        {"no 16-bit at all", 0, 0x04, {11025, 1, 8}},
        {"22.05 kHz mono only", WAVE_FORMAT_2M16, 0x0A, {22050, 1, 16}},
    };
    std::vector<int16_t> sound(10, 5);
    for (const Case& c : cases) {
        ManualSink sink;
        sink.caps = c.caps;
        VirtualClock clock;
        SoundMixer mixer;
        mixer.Initialise(&sink, &clock);
        SoundChannel* ch = NewSoundChannel();
        ch->info = Mono16(sound);
        EXPECT_TRUE(mixer.StartChannel(ch)) << c.name;
        // StartChannel takes its own reference, so the creator can drop this one at once.
        ReleaseChannel(ch);
        EXPECT_EQ(mixer.outputFormat, c.format) << c.name;
        EXPECT_EQ(sink.opened.rate, c.pcm.rate) << c.name;
        EXPECT_EQ(sink.opened.channels, c.pcm.channels) << c.name;
        EXPECT_EQ(sink.opened.bits, c.pcm.bits) << c.name;
        // 2048 frames at 44.1 kHz last 46.4 ms, cut to 46. Lower rates use shorter buffers, so the
        // duration is the same in each case.
        EXPECT_EQ(mixer.bufferDuration, 46);
        // Opening writes all four buffers in index order before any completion is reported.
        EXPECT_EQ(sink.order, (std::vector<int32_t>{0, 1, 2, 3})) << c.name;
        mixer.Shutdown();
    }
}

TEST(Mixer, EightBitSumsClampAndRingGrowsWhenLate) {
    ManualSink sink;
    sink.caps = 0;  // 11025 Hz mono 8-bit output, the sounds' own format
    VirtualClock clock;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    std::vector<uint8_t> loud(20000, 200);
    for (int i = 0; i < 2; i++) {
        SoundChannel* ch = NewSoundChannel();
        ch->info = RawSound(0x04, loud.data(), loud.size(), 20000);
        ASSERT_TRUE(mixer.StartChannel(ch));
        ReleaseChannel(ch);
    }
    EXPECT_EQ(sink.written[0], std::vector<uint8_t>(512, 0x80));  // primed silence
    // Every buffer finished at once: the service was late, so the ring grows.
    for (int i = 0; i < 4; i++) sink.Complete(i);
    mixer.ServiceBuffers();
    // The sum is 272, which is clamped to 255 instead of wrapping to 16.
    EXPECT_EQ(sink.written[0], std::vector<uint8_t>(512, 255));  // 200 + 200 - 128
    EXPECT_EQ(mixer.bufferCount, 5);
    mixer.ServiceBuffers();  // the new buffer is filled on the next pass
    ASSERT_EQ(sink.written.size(), 5u);
    mixer.Shutdown();
    EXPECT_EQ(mixer.channels, nullptr);
}

TEST(Mixer, RefusedDeviceStopsEverything) {
    ManualSink sink;
    sink.refuseOpen = true;
    VirtualClock clock;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    std::vector<int16_t> sound(10, 5);
    SoundChannel* ch = NewSoundChannel();
    ch->info = Mono16(sound);
    EXPECT_FALSE(mixer.StartChannel(ch));
    EXPECT_EQ(mixer.channels, nullptr);
    // A failed start leaves no mixer reference behind, so the caller still owns the channel and
    // must release it.
    EXPECT_EQ(ch->references.load(), 1);
    ReleaseChannel(ch);
    sink.refuseOpen = false;
}

TEST(Mixer, StopsByTimelineAndExportNameAndReassignsOwners) {
    ManualSink sink;
    VirtualClock clock;
    SoundMixer mixer;
    mixer.Initialise(&sink, &clock);
    static const char* names[2] = {"Drum", "bell"};
    // The entry is the address of an element of names, hence the extra dereference; names is
    // static so that these addresses stay valid.
    mixer.exportNameOf = [](const void* entry) { return *static_cast<const char* const*>(entry); };
    MovieRoot movie;
    movie.root = &movie;
    TimelineThread clip;
    clip.root = &movie;
    std::vector<int16_t> sound(50000, 5);
    // The creator's references are kept until the end so that channels can still be inspected
    // after the mixer lets go of them.
    SoundChannel* started[3];
    for (int i = 0; i < 3; i++) {
        SoundChannel* ch = NewSoundChannel();
        ch->info = Mono16(sound);
        // Channels 0 and 1 belong to the clip as Drum and bell, and channel 2 to the movie as
        // Drum. Stopping the clip's Drum must therefore match both timeline and name.
        ch->startedBy = i == 2 ? static_cast<TimelineThread*>(&movie) : &clip;
        ch->owner = ch->startedBy;
        ch->entry = &names[i % 2];
        ASSERT_TRUE(mixer.StartChannel(ch));
        started[i] = ch;
    }
    // The name differs in case from the exported Drum, so the match must ignore case.
    mixer.StopClipSounds(&clip, "DRUM");
    EXPECT_EQ(started[0]->mixer, nullptr);
    EXPECT_EQ(started[1]->mixer, &mixer);
    mixer.ReassignOwner(&clip, &movie);
    EXPECT_EQ(started[1]->owner, &movie);
    EXPECT_EQ(started[1]->startedBy, &movie);
    mixer.ReassignOwner(&movie, nullptr);
    EXPECT_EQ(started[2]->owner, nullptr);
    // Nothing is left that the removed clip started.
    mixer.StopClipSounds(&clip, nullptr);
    EXPECT_EQ(started[1]->mixer, &mixer);
    mixer.StopAllSounds();
    EXPECT_EQ(mixer.channels, nullptr);
    for (SoundChannel* ch : started) {
        // A count of 1 shows that the mixer gave back its reference on each way of stopping; the
        // release below drops the last one.
        EXPECT_EQ(ch->references.load(), 1);
        ReleaseChannel(ch);
    }
    mixer.Shutdown();
}

}  // namespace
}  // namespace qvz
