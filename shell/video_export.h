// A movie run exported to one video file: the run's images, taken on its
// virtual clock one frame interval apart, become the file's pictures at the
// output rate (repeated or dropped so that picture j shows the latest image
// at time j / rate), and every sample frame the run's sound sink plays goes
// into the file's sound, so the two stay in step exactly as the WAV does.
// Also the progress line of a terminal and Ctrl+C ending an export early.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>

#include "platform/wav_audio_sink.h"
#include "render/device_bitmap.h"
#include "shell/headless_options.h"
#include "shell/video_encoder.h"

namespace qvz {

// Output pictures on the virtual clock: picture j has time j / rate and
// shows image k, the latest with k * interval <= j / rate.
class VideoFrameSchedule {
public:
    // `rate` {0, 0} is the images' own rate, 1000 / interval.
    VideoFrameSchedule(int32_t imageIntervalMs, FrameRate rate);
    FrameRate Rate() const { return rate_; }
    // The pictures whose time is before image k + 1's, that is the pictures
    // of images 0..k together.
    int64_t PicturesThrough(int64_t image) const;

private:
    int64_t intervalMs_;
    FrameRate rate_;
};

class VideoExport final : public PlayedSoundTap {
public:
    // Opens `path` for `images` images of `width` x `height` pixels, one
    // every `intervalMs` of the run's clock; false with a one-line reason.
    bool Open(const std::string& path, int32_t width, int32_t height, int32_t intervalMs, FrameRate rate,
              int64_t images, std::string& error);
    const std::string& Description() const { return encoder_->Description(); }
    // The next image of the run (0, 1, ...), as the pictures it covers.
    bool AddImage(const DeviceBitmap& bitmap);
    void Played(const uint8_t* bytes, int64_t frames) override;
    // Completes the file; false (the file removed) on a write error.
    bool Finish();
    const std::string& Error() const { return encoder_->Error(); }
    int64_t PicturesWritten() const { return pictures_; }
    int64_t PicturesPlanned() const { return planned_; }

private:
    std::unique_ptr<VideoEncoder> encoder_;
    std::unique_ptr<VideoFrameSchedule> schedule_;
    int64_t images_ = 0;
    int64_t pictures_ = 0;
    int64_t planned_ = 0;
};

// "frame 120 of 240, 85.3 fps, 0:02 left" at most five times a second and
// at the end: rewritten in place on a terminal, or as whole lines when
// `lines` is set; otherwise silent when `out` is not a terminal.
class ProgressLine {
public:
    ProgressLine(FILE* out, int64_t total, bool lines);
    ~ProgressLine();
    void Update(int64_t done);

private:
    using Clock = std::chrono::steady_clock;
    FILE* out_;
    bool lines_;
    int64_t total_;
    Clock::time_point start_;
    Clock::time_point shown_;
    bool printed_ = false;
};

// While alive, Ctrl+C (SIGINT) only raises a flag, so that the run can
// finish its files at the last whole image; the previous handling comes back
// when it goes.
class InterruptStop {
public:
    InterruptStop();
    ~InterruptStop();
    InterruptStop(const InterruptStop&) = delete;
    InterruptStop& operator=(const InterruptStop&) = delete;
    bool Requested() const;

private:
    struct sigaction previous_ {};
};

}  // namespace qvz
