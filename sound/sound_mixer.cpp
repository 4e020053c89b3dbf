// The mixer: channel list, device open and close, the service pass over the
// buffer ring and the mixing of one buffer.
#include "sound/sound_mixer.h"

#include <cstring>

#include "geom/pool.h"
#include "sound/envelope.h"
#include "sound/format_convert.h"

namespace qvz {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Folds only ASCII letters, so other bytes must match exactly. The names are equal when both end
// at the same place; neither pointer may be null, which StopClipSounds checks before calling.
bool SameNameIgnoringCase(const char* a, const char* b) {
    for (;; a++, b++) {
        unsigned char x = uint8_t(*a), y = uint8_t(*b);
        if (x >= 'A' && x <= 'Z') x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = uint8_t(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

int16_t Saturate16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// The sound's own frame size as its decoder writes it.
int DecodedFrameSize(const SoundInfo& info) { return FrameSize(DecodedFormat(info.format)); }

// The ramp that fades a stream's first buffer in over at most 250 ms.
void FadeIn(uint8_t* output, const SoundInfo& info, int32_t length) {
    // A point holds a position, then the left and right levels. The ramp ends inside this buffer
    // even when the buffer is shorter than 11025 units, so later buffers need no fade.
    EnvelopePoint ramp[2];
    ramp[0] = {0, 0, 0};
    ramp[1] = {uint32_t(length < 11025 ? length : 11025), 32768, 32768};
    ApplyEnvelope(DecodedFormat(info.format), output, length, 0, ramp, 2);
}

// Producer calls one buffer may make without getting frames; beyond it the
// buffer's rest is silence (a stream of empty blocks cannot hold the lock).
constexpr int32_t MAX_PRODUCER_CALLS = 256;

}  // namespace

// Only records the settings. The device is opened by the first StartChannel that needs it, and
// `prime` makes that opening queue extra silence.
void SoundMixer::Initialise(AudioSink* audioSink, const Clock* timeSource, uint32_t format) {
    sink = audioSink;
    clock = timeSource;
    outputFormat = format & 0x0F;
    bufferCount = INITIAL_BUFFER_COUNT;
    bufferLength = MIX_BUFFER_LENGTH;
    prime = true;
}

void SoundMixer::Shutdown() {
    if (!sink) return;
    // The order matters: the service must have stopped and the device closed before the buffers
    // they use are freed, and CloseDevice still needs `sink`, so it is cleared last. A second call
    // returns at once.
    StopAllSounds();
    CloseDevice();
    FreeBuffers();
    sink = nullptr;
}

// ---- channel list -------------------------------------------------------

bool SoundMixer::StartChannel(SoundChannel* channel) {
    DestroyDecoder(channel->decoder);
    channel->decoder = MakeDecoder(channel->info.format);
    if (!channel->decoder) return false;
    if (channel->IsStream()) {
        // Counts left from an earlier run would otherwise be added to framesPlayed when the
        // buffers complete.
        std::memset(channel->mixedFrames, 0, sizeof channel->mixedFrames);
        channel->lastCompletionTime.store(Now());
    } else {
        const SoundStartParams& p = channel->params;
        // This mode turns the start into a stop of every channel playing the same sound. False is
        // returned since nothing was linked.
        if (p.startMode & START_STOP) {
            StopSoundInfo(channel->info);
            return false;
        }
        if ((p.startMode & START_NO_RESTART) && IsSoundPlaying(channel->info)) return false;
        int shift = RateShift(channel->info.format);
        // In and out points are in 44.1 kHz units and are shifted down to the sound's own frames:
        // an inPoint of 44100 with a shift of 1 is frame 22050. The end is also limited to the
        // frames the sound has.
        int64_t end = int64_t(p.outPoint >> shift);
        if (end > int64_t(channel->info.sampleCount)) end = channel->info.sampleCount;
        // Positions are 32-bit frame counts.
        if (end > INT32_MAX) end = INT32_MAX;
        int64_t position = int64_t(p.inPoint >> shift);
        // An empty range is refused here. MixEvent relies on this, since each loop must yield at
        // least one frame for it to make progress.
        if (position >= end) return false;
        channel->position = int32_t(position);
        channel->end = int32_t(end);
        channel->envelopeClock = 0;
        channel->decoder->Open(channel->info, true);
        // A null output skips frames, which brings the decoder to the in point.
        channel->decoder->Decode(nullptr, channel->position);
    }
    // Makes MixBuffer seed `previous` from the channel's own first frame instead of one kept from
    // an earlier run.
    channel->previousValid = false;

    Guard guard(lock);
    PurgeChannels();
    channel->next = nullptr;
    channel->mixer = this;
    // This is the list's own reference, given back by PurgeChannels; the caller keeps its own.
    RetainChannel(channel);
    SoundChannel** tail = &channels;
    while (*tail) tail = &(*tail)->next;
    *tail = channel;
    // The channel is linked before the device opens because OpenDevice already mixes the buffers
    // that follow the silent ones.
    if (!deviceOpen.load()) OpenDevice();
    if (!deviceOpen.load()) {
        // Without a device nothing would ever advance the channels, so all are unlinked, this one
        // included.
        StopAllSounds();
        return false;
    }
    return true;
}

void SoundMixer::StopSoundInfo(const SoundInfo& info) {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) {
        if (SameSound(c->info, info)) c->stopped.store(true);
    }
    PurgeChannels();
}

bool SoundMixer::IsSoundPlaying(const SoundInfo& info) {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) {
        if (!c->stopped.load() && SameSound(c->info, info)) return true;
    }
    return false;
}

void SoundMixer::StopClipSounds(const TimelineThread* timeline, const char* name) {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) {
        if (c->startedBy != timeline) continue;
        // A null name stops everything the timeline started. With a name, a channel whose entry
        // has no exported name keeps playing.
        if (name) {
            const char* exported = exportNameOf && c->entry ? exportNameOf(c->entry) : nullptr;
            if (!exported || !SameNameIgnoringCase(exported, name)) continue;
        }
        c->stopped.store(true);
    }
    PurgeChannels();
}

void SoundMixer::StopAllSounds() {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) c->stopped.store(true);
    PurgeChannels();
}

void SoundMixer::PurgeChannels() {
    Guard guard(lock);
    // `link` points at the pointer that leads to the current channel, so unlinking the head needs
    // no special case. After a removal it stays put and the successor is examined next.
    SoundChannel** link = &channels;
    while (SoundChannel* c = *link) {
        if (!c->stopped.load()) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        // The fields are reset before the release, which may destroy the channel. Clearing
        // `stopped` lets a channel that others still hold be started again.
        c->mixer = nullptr;
        c->next = nullptr;
        c->stopped.store(false);
        ReleaseChannel(c);
    }
}

void SoundMixer::ReassignOwner(const TimelineThread* removed, TimelineThread* heir) {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) {
        // A null heir leaves the channel playing without an owner; RefreshTransforms and MixBuffer
        // then skip its transform.
        if (c->owner == removed) c->owner = heir;
        if (c->startedBy == removed) c->startedBy = heir;
    }
}

void SoundMixer::RefreshTransforms(SoundTransformSource& source) {
    Guard guard(lock);
    for (SoundChannel* c = channels; c; c = c->next) {
        if (c->owner) c->transform.Store(source.TransformFor(c->owner));
    }
}

// ---- device ---------------------------------------------------------------

void SoundMixer::BufferDone(void* user, int32_t index) {
    auto* mixer = static_cast<SoundMixer*>(user);
    if (index < 0 || index >= MAX_MIX_BUFFERS) return;
    Header& h = mixer->headers[index];
    // Runs without the lock. The time is stored before the release store of `done`, so a service
    // pass that sees the flag with its acquire load also sees the matching time.
    h.doneTime.store(mixer->Now(), std::memory_order_relaxed);
    h.done.store(true, std::memory_order_release);
}

void SoundMixer::FreeBuffers() {
    for (uint8_t*& b : buffers) {
        FreeBlock(b);
        b = nullptr;
    }
    for (uint8_t*& s : scratch) {
        FreeBlock(s);
        s = nullptr;
    }
    framesPerBuffer = 0;
}

void SoundMixer::AllocateBuffers() {
    int32_t frames = bufferLength >> RateShift(outputFormat);
    if (buffers[0] && frames == framesPerBuffer) return;
    FreeBuffers();
    // Dividing by 44.1 gives milliseconds, and 2890137 is 44.1 times 65536. A length of 4096 gives
    // 92. The shift needs 64 bits, as 32768 units would already overflow 32.
    bufferDuration = int32_t((int64_t(bufferLength) << 16) / 2890137);
    framesPerBuffer = frames;
    bytesPerBuffer = frames * FrameSize(outputFormat);
    for (int32_t i = 0; i < bufferCount; i++) buffers[i] = static_cast<uint8_t*>(AllocBlock(size_t(bytesPerBuffer)));
    // Four bytes for each 44.1 kHz unit, whatever the output format, because channels are decoded
    // and converted in place here.
    scratchSize = bufferLength * 4;
    for (Header& h : headers) {
        h.prepared = false;
        h.done.store(false);
    }
}

bool SoundMixer::OpenDevice() {
    Guard guard(lock);
    if (deviceOpen.load() || !sink) return deviceOpen.load();
    uint32_t caps = sink->Capabilities();
    uint32_t rate = RateIndex(outputFormat);
    uint32_t nibble = outputFormat;
    // Lowers the wanted format to what the device offers. From 44.1 kHz 16-bit stereo, a device
    // with only WAVE_FORMAT_2M16 gets rate index 2, mono, 16-bit. The result stays in
    // outputFormat, which the mixing steps read.
    if (!(caps & WAVE_FORMAT_4M16) && rate > 2) rate = 2;
    if (!(caps & WAVE_FORMAT_2M16) && rate > 1) rate = 1;
    nibble = (nibble & ~SOUND_RATE_MASK) | (rate << 2);
    if (!(caps & WAVE_FORMAT_2S16)) nibble &= ~SOUND_STEREO;
    if (!(caps & WAVE_FORMAT_2M16)) nibble &= ~SOUND_16BIT;
    outputFormat = nibble;

    PcmFormat pcm;
    pcm.rate = SampleRate(outputFormat);
    pcm.channels = ChannelCount(outputFormat);
    pcm.bits = Is16Bit(outputFormat) ? 16 : 8;
    if (!sink->Open(pcm, &SoundMixer::BufferDone, this)) return false;
    // Set before the steps that can fail, because CloseLocked does nothing unless the device
    // counts as open.
    deviceOpen.store(true);
    idleCount = 0;
    AllocateBuffers();
    // Two buffers are the minimum. Any other that could not be allocated is passed over by
    // FillBuffer.
    if (!buffers[0] || !buffers[1]) {
        CloseLocked();
        return false;
    }
    int32_t silentBuffers = prime ? 4 : 2;
    for (int32_t i = 0; i < bufferCount; i++) {
        if (buffers[i]) FillBuffer(i, i < silentBuffers);
    }
    prime = false;
    // Serving twice per buffer duration leaves time to refill a finished buffer while another
    // plays; the period is never below 1.
    int32_t period = bufferDuration / 2 > 0 ? bufferDuration / 2 : 1;
    if (!sink->StartService(period, [](void* user) { static_cast<SoundMixer*>(user)->ServiceBuffers(); }, this)) {
        CloseLocked();
        return false;
    }
    return true;
}

void SoundMixer::CloseDevice() {
    if (!deviceOpen.load() || !sink) return;
    // The service pass takes the lock, so it is stopped before the lock is.
    sink->StopService();
    Guard guard(lock);
    CloseLocked();
}

void SoundMixer::CloseLocked() {
    if (!deviceOpen.load()) return;
    // The caller holds the lock. The flags are cleared after the reset, so a completion reported
    // during it does not linger into the next opening.
    sink->Reset();
    for (Header& h : headers) {
        h.prepared = false;
        h.done.store(false);
    }
    sink->Close();
    deviceOpen.store(false);
}

// ---- service pass ---------------------------------------------------------

void SoundMixer::MoveCompletedCounts(int32_t index) {
    int32_t when = headers[index].doneTime.load(std::memory_order_relaxed);
    for (SoundChannel* c = channels; c; c = c->next) {
        // Frames count as played only once their buffer has completed. Zeroing the entry keeps
        // them from being counted twice.
        c->framesPlayed.fetch_add(c->mixedFrames[index], std::memory_order_relaxed);
        c->mixedFrames[index] = 0;
        c->lastCompletionTime.store(when, std::memory_order_relaxed);
    }
}

void SoundMixer::ServiceBuffers() {
    Guard guard(lock);
    if (!deviceOpen.load()) return;
    int32_t refills = 0;
    // The second pass picks up buffers that completed while the first was mixing.
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < bufferCount; i++) {
            Header& h = headers[i];
            if (h.prepared && !h.done.load(std::memory_order_acquire)) continue;
            FillBuffer(i, false);
            refills++;
        }
    }
    // Nearly all buffers needing a refill in one call means the queue almost ran dry, so the ring
    // grows by one: with 4 buffers, 3 refills are enough. The new buffer stays unprepared and is
    // filled by the next call.
    if (refills >= bufferCount - 1 && bufferCount < MAX_MIX_BUFFERS) {
        int32_t i = bufferCount;
        if (!buffers[i]) buffers[i] = static_cast<uint8_t*>(AllocBlock(size_t(bytesPerBuffer)));
        if (buffers[i]) {
            headers[i].prepared = false;
            headers[i].done.store(false);
            bufferCount++;
        }
    }
    // More idle mixes in a row than there are buffers means that only silence is still queued.
    if (idleCount > bufferCount) {
        // Closing from this pass: the service only asks its own thread to
        // end, and no channel can have been linked since the idle mixes.
        sink->StopService();
        CloseLocked();
    }
}

void SoundMixer::FillBuffer(int32_t index, bool silent) {
    Header& h = headers[index];
    // Must come before mixing, as MixStream resets this buffer's counts.
    if (h.prepared && h.done.load(std::memory_order_acquire)) MoveCompletedCounts(index);
    h.prepared = false;
    h.done.store(false);
    uint8_t* out = buffers[index];
    if (!out) return;
    if (silent) FillSilence(out, framesPerBuffer, outputFormat);
    else MixBuffer(index);
    // Both flags are settled before the write, so a completion that arrives during it is not
    // erased.
    h.prepared = true;
    sink->Write(index, out, uint32_t(bytesPerBuffer));
}

// ---- mixing ----------------------------------------------------------------

uint8_t* SoundMixer::TakeScratch() {
    // Buffers are allocated on first use and kept. The count rises only on success, so the ones in
    // use are always the first scratchCount entries. On null the channel still advances but is not
    // heard.
    if (scratchCount >= MAX_SCRATCH_BUFFERS) return nullptr;
    uint8_t*& s = scratch[scratchCount];
    if (!s) s = static_cast<uint8_t*>(AllocBlock(size_t(scratchSize)));
    if (!s) return nullptr;
    scratchCount++;
    return s;
}

void SoundMixer::MixStream(SoundChannel* c, int32_t index, uint8_t* out, int32_t frames) {
    const int fs = DecodedFrameSize(c->info);
    const uint32_t format = DecodedFormat(c->info.format);
    c->mixedFrames[index] = 0;
    int32_t producerCalls = 0;
    while (frames > 0) {
        int32_t d = frames < c->framesLeft ? frames : c->framesLeft;
        if (d > 0) {
            if (out) {
                if (c->silence) FillSilence(out, d, format);
                else c->decoder->Decode(out, d);
                out += size_t(d) * size_t(fs);
            } else if (!c->silence) {
                c->decoder->Decode(nullptr, d);
            }
            // Silence played while the stream waits for data is left out, so framesPlayed holds
            // still during a stall.
            if (!c->stalled.load(std::memory_order_relaxed)) c->mixedFrames[index] += d;
            c->framesLeft -= d;
            frames -= d;
            continue;
        }
        // With a sampleCount of 0 the silent block below would be empty too and the loop would not
        // advance, so the rest is filled here.
        if (++producerCalls > MAX_PRODUCER_CALLS || c->info.sampleCount == 0) {
            if (out) FillSilence(out, frames, format);
            break;
        }
        c->stalled.store(c->producer(c->producerArgument) == 0, std::memory_order_relaxed);
        if (c->framesLeft > 0) {
            c->silence = false;
            continue;
        }
        c->silence = true;
        // A negative start delay becomes leading silence once: -576 gives 576 silent frames.
        // Otherwise framesLeft stays 0 and the loop asks the producer again.
        if (c->delayPending) {
            c->delayPending = false;
            c->framesLeft = c->startDelay < 0 ? -c->startDelay : 0;
            if (c->startDelay < 0) c->startDelay = 0;
        } else {
            // No frames came, so one block's length of silence is played before the producer is
            // asked again.
            c->framesLeft = int32_t(c->info.sampleCount);
        }
    }
}

void SoundMixer::MixEvent(SoundChannel* c, uint8_t* out, int32_t frames) {
    const int fs = DecodedFrameSize(c->info);
    while (frames > 0) {
        int32_t d = c->end - c->position;
        if (d > frames) d = frames;
        if (d > 0) {
            c->decoder->Decode(out, d);
            if (out) out += size_t(d) * size_t(fs);
            c->position += d;
            frames -= d;
            continue;
        }
        // A loop count of 0 or 1 plays once; n plays n times.
        if (c->params.loopCount > 1) {
            c->params.loopCount--;
            c->position = int32_t(c->params.inPoint >> RateShift(c->info.format));
            c->decoder->Open(c->info, true);
            c->decoder->Decode(nullptr, c->position);
            continue;
        }
        if (out) FillSilence(out, frames, DecodedFormat(c->info.format));
        // Only marks the channel; it stays linked until the next PurgeChannels, and what it wrote
        // to this buffer is still mixed.
        c->stopped.store(true);
        break;
    }
}

void SoundMixer::MixBuffer(int32_t index) {
    scratchCount = 0;
    bool allIdle = true;
    for (SoundChannel* c = channels; c;) {
        if (c->stopped.load()) {
            c = c->next;
            continue;
        }
        allIdle = false;
        uint8_t* out = TakeScratch();
        const int shift = RateShift(c->info.format);
        const int32_t frames = bufferLength >> shift;
        const int fs = DecodedFrameSize(c->info);
        if (c->IsStream()) {
            MixStream(c, index, out, frames);
            if (c->firstBlock) {
                c->firstBlock = false;
                if (out) FadeIn(out, c->info, bufferLength);
            }
        } else {
            MixEvent(c, out, frames);
        }
        if (out) {
            // The last frame is saved before ConvertFormat overwrites the buffer, and becomes
            // `previous` afterwards. It stays in the decoded format, which the next conversion
            // expects.
            uint8_t last[MAX_FRAME_SIZE];
            std::memcpy(last, out + size_t(frames - 1) * size_t(fs), size_t(fs));
            if (!c->previousValid) {
                std::memcpy(c->previous, out, size_t(fs));
                c->previousValid = true;
            }
            ConvertFormat(out, bufferLength, DecodedFormat(c->info.format), outputFormat, c->previous);
            std::memcpy(c->previous, last, size_t(fs));
        }
        if (c->params.envelopeCount > 0) {
            if (out) {
                ApplyEnvelope(outputFormat, out, bufferLength, c->envelopeClock, c->params.envelope,
                              c->params.envelopeCount);
            }
            // Advances even when no scratch buffer was free, so the envelope keeps its place in
            // the sound.
            c->envelopeClock += bufferLength;
        }
        if (out && c->owner) {
            ApplySoundTransform(out, bufferLength >> RateShift(outputFormat), outputFormat, c->transform.Load());
        }
        // Read the successor only now: processing may have stopped channels.
        c = c->next;
    }
    idleCount = allIdle ? idleCount + 1 : 0;
    // The scratch buffers in use are the channels' outputs, in list order.
    SumInto(buffers[index], scratchCount);
    scratchCount = 0;
}

void SoundMixer::SumInto(uint8_t* out, int32_t k) {
    const int64_t samples = int64_t(framesPerBuffer) * ChannelCount(outputFormat);
    if (k == 0) {
        FillSilence(out, framesPerBuffer, outputFormat);
        return;
    }
    if (k == 1) {
        // A single channel is already in the output format and needs no summing or clamping.
        std::memcpy(out, scratch[0], size_t(bytesPerBuffer));
        return;
    }
    if (Is16Bit(outputFormat)) {
        for (int64_t s = 0; s < samples; s++) {
            int32_t sum = 0;
            for (int32_t j = 0; j < k; j++) {
                int16_t v;
                std::memcpy(&v, scratch[j] + s * 2, 2);
                sum += v;
            }
            // Clamping waits for the full sum, so 30000 + 30000 - 30000 stays 30000 instead of
            // being cut on the way.
            int16_t r = Saturate16(sum);
            std::memcpy(out + s * 2, &r, 2);
        }
    } else {
        for (int64_t s = 0; s < samples; s++) {
            int32_t sum = 0;
            for (int32_t j = 0; j < k; j++) sum += scratch[j][s];
            // Each unsigned sample carries a bias of 128 and the result must carry just one: 138
            // and 148 add to 286, less 128 is 158.
            sum -= (k - 1) * 128;
            out[s] = uint8_t(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
        }
    }
}

}  // namespace qvz
