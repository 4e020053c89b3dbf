// Shared fixtures for the sound tests: a mixer on the headless WAV sink with
// the WAV read back, a hand-driven sink that records what it is given, and
// builders for raw sounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wav_audio_sink.h"
#include "sound/sound_channel.h"
#include "sound/sound_mixer.h"

namespace qvz {

// Offset of the first mixed frame after an opening that primes 4 buffers.
constexpr int64_t PRIMED_FRAMES = 4 * 2048;

inline std::vector<int16_t> ReadWavSamples(const std::string& path) {
    std::vector<int16_t> samples;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return samples;
    std::fseek(f, 44, SEEK_SET);
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0) samples.insert(samples.end(), buf, buf + n);
    std::fclose(f);
    return samples;
}

inline uint64_t Fnv1a(const std::vector<int16_t>& samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples) {
        for (int i = 0; i < 2; i++) {
            h ^= uint8_t(uint16_t(s) >> (8 * i));
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct HeadlessMixer {
    std::string path;
    VirtualClock clock;
    WavAudioSink sink;
    SoundMixer mixer;

    explicit HeadlessMixer(const char* name)
        : path(testing::TempDir() + name + ".wav"), sink(path.c_str(), clock) {
        mixer.Initialise(&sink, &clock);
    }

    // Starts an event sound and drops the creator's reference.
    bool Start(const SoundInfo& info, const SoundStartParams& params = SoundStartParams()) {
        SoundChannel* c = NewSoundChannel();
        c->info = info;
        c->params = params;
        bool started = mixer.StartChannel(c);
        ReleaseChannel(c);
        return started;
    }
    void Run(int64_t ms) { sink.AdvanceTo(clock.NowMs() + ms); }
    // Left channel (mono sounds come out on both).
    std::vector<int16_t> Left() {
        sink.Finish();
        std::vector<int16_t> all = ReadWavSamples(path);
        std::vector<int16_t> left(all.size() / 2);
        for (size_t i = 0; i < left.size(); i++) left[i] = all[2 * i];
        return left;
    }
};

// A sink the test drives: it records every written buffer and reports
// completion only when asked.
class ManualSink final : public AudioSink {
public:
    uint32_t caps = WAVE_FORMATS_ALL;
    bool refuseOpen = false;
    PcmFormat opened;
    bool open = false;
    bool serviceRunning = false;
    std::vector<std::vector<uint8_t>> written;  // by index, the last write
    std::vector<int32_t> order;                 // indices in write order

    uint32_t Capabilities() override { return caps; }
    bool Open(const PcmFormat& format, BufferDoneFn fn, void* user) override {
        if (refuseOpen) return false;
        opened = format;
        open = true;
        done = fn;
        doneUser = user;
        return true;
    }
    void Write(int32_t index, const uint8_t* bytes, uint32_t length) override {
        if (written.size() <= size_t(index)) written.resize(size_t(index) + 1);
        written[size_t(index)].assign(bytes, bytes + length);
        order.push_back(index);
    }
    void Reset() override {}
    void Close() override { open = false; }
    bool StartService(int32_t, ServiceFn, void*) override { return serviceRunning = true; }
    void StopService() override { serviceRunning = false; }

    void Complete(int32_t index) { done(doneUser, index); }

    BufferDoneFn done = nullptr;
    void* doneUser = nullptr;
};

// A raw sound over bytes the caller keeps.
inline SoundInfo RawSound(uint32_t formatNibble, const void* bytes, size_t length, uint32_t frames) {
    SoundInfo info;
    info.format = (SOUND_RAW_LE << 4) | formatNibble;
    info.sampleCount = frames;
    info.data = static_cast<const uint8_t*>(bytes);
    info.dataLength = int32_t(length);
    return info;
}

}  // namespace qvz
