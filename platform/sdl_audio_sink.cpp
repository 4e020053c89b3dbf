// The SDL2 sink. SDL converts our PCM format to the device's when needed,
// so every format is reported as supported.
#include "platform/sdl_audio_sink.h"

#include <SDL.h>

#include <chrono>
#include <cstring>

namespace qvz {

// Plays queued PCM buffers through an SDL audio device and runs a periodic callback on a thread of
// its own. Open starts the device, Write appends buffers to a fixed ring, and SDL's thread calls
// Pull, which has Fill copy the ring into the stream and report finished buffers. Write and Reset
// take the device lock because they share the ring with that thread. Destruction stops the service
// thread, then closes the device, and gives up the audio subsystem last.
SdlAudioSink::~SdlAudioSink() {
    StopService();
    Close();
    if (service_.joinable()) service_.join();
    if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t SdlAudioSink::Capabilities() { return WAVE_FORMATS_ALL; }

bool SdlAudioSink::Open(const PcmFormat& format, BufferDoneFn done, void* user) {
    if (device_) return false;
    if (!subsystemStarted_) {
        // Starting audio starts SDL's events, which would take SIGINT and
        // SIGTERM for a quit event nobody reads: the program keeps its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystemStarted_ = true;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = format.rate;
    want.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    format_ = want.format;
    want.channels = uint8_t(format.channels);
    want.samples = 1024;
    want.callback = &SdlAudioSink::Pull;
    want.userdata = this;
    SDL_AudioSpec have;
    done_ = done;
    doneUser_ = user;
    head_ = count_ = 0;
    headOffset_ = 0;
    silence_ = format.bits == 16 ? 0 : 0x80;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// Only the pointer is queued, so the bytes must stay valid until done_ reports the index or Reset
// or Close forgets the entry.
void SdlAudioSink::Write(int32_t index, const uint8_t* bytes, uint32_t length) {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    if (count_ < QUEUE_SIZE) {
        queue_[(head_ + count_) % QUEUE_SIZE] = {index, bytes, length};
        count_++;
    }
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioSink::Reset() {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    head_ = count_ = 0;
    headOffset_ = 0;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioSink::Close() {
    if (!device_) return;
    // Waits for the device thread, so no queued byte is read afterwards.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    head_ = count_ = 0;
    headOffset_ = 0;
}

void SdlAudioSink::Pull(void* self, uint8_t* stream, int length) {
    static_cast<SdlAudioSink*>(self)->Fill(stream, length);
}

void SdlAudioSink::SetVolume(int volume) {
    volume_.store(volume < 0 ? 0 : volume > MAX_VOLUME ? MAX_VOLUME : volume);
}

// SDL converts our format to the device's after the callback, so the
// samples here are still in format_.
void SdlAudioSink::CopyAtVolume(uint8_t* stream, const uint8_t* bytes, uint32_t length) {
    int volume = volume_.load();
    if (volume >= MAX_VOLUME) {
        std::memcpy(stream, bytes, length);
        return;
    }
    std::memset(stream, silence_, length);
    if (volume > 0) SDL_MixAudioFormat(stream, bytes, format_, length, volume);
}

void SdlAudioSink::Fill(uint8_t* stream, int length) {
    while (length > 0) {
        if (count_ == 0) {
            std::memset(stream, silence_, size_t(length));
            return;
        }
        Queued& q = queue_[head_];
        uint32_t held = q.length - headOffset_;
        uint32_t k = held < uint32_t(length) ? held : uint32_t(length);
        CopyAtVolume(stream, q.bytes + headOffset_, k);
        stream += k;
        length -= int(k);
        headOffset_ += k;
        if (headOffset_ >= q.length) {
            int32_t index = q.index;
            head_ = (head_ + 1) % QUEUE_SIZE;
            count_--;
            headOffset_ = 0;
            done_(doneUser_, index);
        }
    }
}

bool SdlAudioSink::StartService(int32_t periodMs, ServiceFn service, void* user) {
    if (service_.joinable()) {
        // A service pass cannot restart its own thread.
        if (service_.get_id() == std::this_thread::get_id()) return false;
        // The previous thread has been asked to end; reap it.
        service_.join();
    }
    stopService_.store(false);
    service_ = std::thread(&SdlAudioSink::ServiceLoop, this, periodMs > 0 ? periodMs : 1, service, user);
    return true;
}

void SdlAudioSink::StopService() {
    stopService_.store(true);
    if (service_.joinable() && service_.get_id() != std::this_thread::get_id()) service_.join();
}

void SdlAudioSink::ServiceLoop(int32_t periodMs, ServiceFn service, void* user) {
    auto next = std::chrono::steady_clock::now();
    while (!stopService_.load()) {
        // Counting from the last deadline, not from the current time, keeps the duration of a pass
        // from adding to the period.
        next += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(next);
        if (stopService_.load()) break;
        service(user);
    }
}

}  // namespace qvz
