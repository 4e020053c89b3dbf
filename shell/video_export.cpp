// The export of a run's images and sound to a video file, its progress line
// and its Ctrl+C stop. Picture times are compared as exact fractions: the
// options bound the rate's terms to 10^6 and a run to 10^7 images of at most
// 256000 ms, so every product below fits in 64 bits.
#include "shell/video_export.h"

#include <unistd.h>

namespace qvz {

VideoFrameSchedule::VideoFrameSchedule(int32_t imageIntervalMs, FrameRate rate)
    : intervalMs_(imageIntervalMs > 0 ? imageIntervalMs : 1), rate_(rate) {
    if (rate_.numerator <= 0 || rate_.denominator <= 0) rate_ = {1000, int32_t(intervalMs_)};
}

int64_t VideoFrameSchedule::PicturesThrough(int64_t image) const {
    // Pictures j >= 0 with j * den * 1000 < (image + 1) * interval * num.
    int64_t step = int64_t(rate_.denominator) * 1000;
    int64_t end = (image + 1) * intervalMs_ * rate_.numerator;
    return (end + step - 1) / step;
}

bool VideoExport::Open(const std::string& path, int32_t width, int32_t height, int32_t intervalMs,
                       FrameRate rate, int64_t images, std::string& error) {
    schedule_ = std::make_unique<VideoFrameSchedule>(intervalMs, rate);
    VideoSettings settings;
    settings.path = path;
    settings.width = width;
    settings.height = height;
    settings.rate = schedule_->Rate();
    encoder_ = VideoEncoder::Open(settings, error);
    planned_ = images > 0 ? schedule_->PicturesThrough(images - 1) : 0;
    return encoder_ != nullptr;
}

bool VideoExport::AddImage(const DeviceBitmap& bitmap) {
    int64_t through = schedule_->PicturesThrough(images_++);
    for (; pictures_ < through; pictures_++)
        if (!encoder_->AddPicture(bitmap)) return false;
    return true;
}

void VideoExport::Played(const uint8_t* bytes, int64_t frames) {
    // A failure stays in the encoder and is reported by the next image.
    if (encoder_) encoder_->AddSound(bytes, frames);
}

bool VideoExport::Finish() { return encoder_->Finish(); }

// ====== Progress line ======

ProgressLine::ProgressLine(FILE* out, int64_t total, bool lines)
    : out_(out && (lines || isatty(fileno(out))) ? out : nullptr), lines_(lines), total_(total),
      start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
    if (printed_ && !lines_) std::fputc('\n', out_);
}

void ProgressLine::Update(int64_t done) {
    if (!out_) return;
    Clock::time_point now = Clock::now();
    if (printed_ && done < total_ && now - shown_ < std::chrono::milliseconds(200)) return;
    shown_ = now;
    printed_ = true;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? double(done) / seconds : 0;
    int64_t left = rate > 0 ? int64_t(double(total_ - done) / rate + 0.5) : 0;
    std::fprintf(out_, "%sframe %lld of %lld, %.1f fps, %lld:%02lld left%s", lines_ ? "" : "\r",
                 static_cast<long long>(done), static_cast<long long>(total_), rate,
                 static_cast<long long>(left / 60), static_cast<long long>(left % 60), lines_ ? "\n" : "  ");
    std::fflush(out_);
}

// ====== Ctrl+C ======

namespace {

volatile sig_atomic_t interruptRequested = 0;

void OnInterrupt(int) { interruptRequested = 1; }

}  // namespace

InterruptStop::InterruptStop() {
    interruptRequested = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
}

InterruptStop::~InterruptStop() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptStop::Requested() const { return interruptRequested != 0; }

}  // namespace qvz
