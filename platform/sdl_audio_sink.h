// Audio output through the SDL2 audio subsystem: SDL's device thread pulls
// from the queue of written buffers (silence when the queue is empty) and
// reports each finished buffer; a service thread of our own runs the
// mixer's pass on its period.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/audio_sink.h"

namespace qvz {

class SdlAudioSink final : public AudioSink {
public:
    SdlAudioSink() = default;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;
    ~SdlAudioSink() override;

    uint32_t Capabilities() override;
    bool Open(const PcmFormat& format, BufferDoneFn done, void* user) override;
    void Write(int32_t index, const uint8_t* bytes, uint32_t length) override;
    void Reset() override;
    void Close() override;
    bool StartService(int32_t periodMs, ServiceFn service, void* user) override;
    void StopService() override;
    // The level everything is played at, 0 (silent) to MAX_VOLUME; any thread.
    static constexpr int MAX_VOLUME = 128;
    void SetVolume(int volume);
    int Volume() const { return volume_.load(); }

private:
    struct Queued {
        int32_t index;
        const uint8_t* bytes;
        uint32_t length;
    };
    static constexpr int QUEUE_SIZE = 32;

    static void Pull(void* self, uint8_t* stream, int length);
    void Fill(uint8_t* stream, int length);
    void CopyAtVolume(uint8_t* stream, const uint8_t* bytes, uint32_t length);
    void ServiceLoop(int32_t periodMs, ServiceFn service, void* user);

    uint32_t device_ = 0;
    bool subsystemStarted_ = false;
    uint8_t silence_ = 0;
    uint16_t format_ = 0;
    std::atomic<int> volume_{MAX_VOLUME};
    BufferDoneFn done_ = nullptr;
    void* doneUser_ = nullptr;
    // Guarded by SDL's device lock.
    Queued queue_[QUEUE_SIZE] = {};
    int32_t head_ = 0;
    int32_t count_ = 0;
    uint32_t headOffset_ = 0;

    std::thread service_;
    std::atomic<bool> stopService_{false};
};

}  // namespace qvz
