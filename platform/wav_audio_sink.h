// Headless audio output: a WAV writer (16-bit stereo 44100 Hz) on a virtual
// clock. Advancing the clock plays queued buffers in order, reports each
// finished one, runs the service pass on its period, and writes silence
// whenever nothing is queued (the device idle or closed), so that WAV time
// equals clock time: sample k of the file is played at k / 44.1 ms. A tap
// hears the same frames as the file, in the same order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/audio_sink.h"
#include "platform/clock.h"

namespace qvz {

// Hears every frame the sink plays; `bytes` is null for silence.
class PlayedSoundTap {
public:
    virtual ~PlayedSoundTap() = default;
    virtual void Played(const uint8_t* bytes, int64_t frames) = 0;
};

class WavAudioSink final : public AudioSink {
public:
    // Writes to `path` (none when null) and to `tap` (when given); check
    // IsWriting().
    WavAudioSink(const char* path, VirtualClock& clock, PlayedSoundTap* tap = nullptr);
    WavAudioSink(const WavAudioSink&) = delete;
    WavAudioSink& operator=(const WavAudioSink&) = delete;
    ~WavAudioSink() override;

    bool IsWriting() const { return file_ != nullptr || !fileWanted_; }

    uint32_t Capabilities() override { return WAVE_FORMATS_ALL; }
    // Accepts only the WAV file's own format.
    bool Open(const PcmFormat& format, BufferDoneFn done, void* user) override;
    void Write(int32_t index, const uint8_t* bytes, uint32_t length) override;
    void Reset() override;
    void Close() override;
    bool StartService(int32_t periodMs, ServiceFn service, void* user) override;
    void StopService() override;

    // Moves the clock forward to `ms` one millisecond at a time.
    void AdvanceTo(int64_t ms);
    // Completes the file's header; false on a write error.
    bool Finish();

    int64_t FramesWritten() const { return framesWritten_; }
    bool IsOpen() const { return open_; }

private:
    struct Queued {
        int32_t index;
        const uint8_t* bytes;
        uint32_t length;
    };
    static constexpr int QUEUE_SIZE = 32;

    void PlayUntil(int64_t frame);
    void WriteFrames(const uint8_t* bytes, int64_t frames);
    bool WriteHeader(uint32_t dataBytes);

    VirtualClock& clock_;
    PlayedSoundTap* tap_;
    bool fileWanted_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    int64_t framesWritten_ = 0;
    bool open_ = false;
    BufferDoneFn done_ = nullptr;
    void* doneUser_ = nullptr;
    Queued queue_[QUEUE_SIZE] = {};
    int32_t head_ = 0;
    int32_t count_ = 0;
    uint32_t headOffset_ = 0;  // bytes of the head buffer already played
    ServiceFn service_ = nullptr;
    void* serviceUser_ = nullptr;
    int32_t period_ = 0;
    int64_t nextService_ = 0;
};

}  // namespace qvz
