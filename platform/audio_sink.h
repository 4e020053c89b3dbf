// The audio output the mixer writes to: a device that plays queued buffers
// of one PCM format in order and reports each finished buffer, plus the
// periodic service callback that keeps its queue full. Real output and the
// headless WAV writer both implement it.
#pragma once

#include <cstdint>

namespace qvz {

// Device capabilities the mixer adapts its output format to.
constexpr uint32_t WAVE_FORMAT_2M16 = 0x01;  // 22.05 kHz mono 16-bit
constexpr uint32_t WAVE_FORMAT_2S16 = 0x02;  // 22.05 kHz stereo 16-bit
constexpr uint32_t WAVE_FORMAT_4M16 = 0x04;  // 44.1 kHz mono 16-bit
constexpr uint32_t WAVE_FORMATS_ALL = 0x07;

struct PcmFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    int32_t BlockAlign() const { return channels * bits / 8; }
    int32_t BytesPerSecond() const { return BlockAlign() * rate; }
};

// Called on the device's own thread once a written buffer has played. It
// must only record the fact: no locks, no player state.
using BufferDoneFn = void (*)(void* user, int32_t index);
// The periodic service pass.
using ServiceFn = void (*)(void* user);

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual uint32_t Capabilities() = 0;
    virtual bool Open(const PcmFormat& format, BufferDoneFn done, void* user) = 0;
    // Queues a buffer; the bytes stay the caller's and must stay unchanged
    // until `done` reports the index (or Reset drops it).
    virtual void Write(int32_t index, const uint8_t* bytes, uint32_t length) = 0;
    // Drops every queued buffer without reporting it; afterwards no queued
    // byte is read again.
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // Runs `service` every `periodMs` until StopService. StopService may be
    // called from inside `service`: the pass then only asks its thread to
    // end and returns, the thread is reaped by the next Start or by the
    // destructor.
    virtual bool StartService(int32_t periodMs, ServiceFn service, void* user) = 0;
    virtual void StopService() = 0;
};

}  // namespace qvz
