// The headless PNG writer thread: a ring of image copies between the frame
// loop, which fills them, and the thread, which encodes them in order.
#include "shell/png_frame_writer.h"

#include <cstring>
#include <system_error>

#include "render/png_writer.h"

namespace qvz {

PngFrameWriter::PngFrameWriter() {
    try {
        thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
        // Without the thread every image is written as it is queued.
    }
}

PngFrameWriter::~PngFrameWriter() {
    Finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PngFrameWriter::CopyInto(Slot& slot, const DeviceBitmap& bitmap) {
    DeviceBitmap& copy = slot.image;
    if (!copy.bits || copy.width != bitmap.width || copy.height != bitmap.height ||
        copy.bottomUp != bitmap.bottomUp || copy.stride != bitmap.stride) {
        if (!CreateDeviceBitmap(copy, FORMAT_32, bitmap.width, bitmap.height, bitmap.bottomUp))
            return false;
        if (copy.stride != bitmap.stride) return false;
    }
    std::memcpy(copy.bits, bitmap.bits, size_t(bitmap.stride) * size_t(bitmap.height));
    return true;
}

bool PngFrameWriter::Queue(const DeviceBitmap& bitmap, const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (failed_) return false;
    auto failNow = [&] {
        failed_ = true;
        failedPath_ = path;
        return false;
    };
    if (bitmap.format != FORMAT_32 || !bitmap.bits) return failNow();
    if (!thread_.joinable()) {
        lock.unlock();
        if (WritePng(path.c_str(), bitmap)) return true;
        lock.lock();
        return failNow();
    }
    changed_.wait(lock, [this] { return waiting_ < QUEUED_IMAGES || failed_; });
    if (failed_) return false;
    Slot& slot = slots_[(first_ + waiting_) % QUEUED_IMAGES];
    // The slot is free, so the thread does not touch it while it is filled.
    lock.unlock();
    bool copied = CopyInto(slot, bitmap);
    lock.lock();
    if (!copied) {
        // No room for a copy: everything before it is written first, then it.
        changed_.wait(lock, [this] { return waiting_ == 0 || failed_; });
        if (failed_) return false;
        lock.unlock();
        if (WritePng(path.c_str(), bitmap)) return true;
        lock.lock();
        return failNow();
    }
    slot.path = path;
    ++waiting_;
    changed_.notify_all();
    return true;
}

bool PngFrameWriter::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ == 0 || failed_; });
    return !failed_;
}

void PngFrameWriter::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || waiting_ > 0; });
        if (waiting_ == 0) return;  // stopping, with nothing left
        Slot& slot = slots_[first_];
        bool skip = failed_;
        lock.unlock();
        bool ok = skip || WritePng(slot.path.c_str(), slot.image);
        lock.lock();
        if (!ok) {
            failed_ = true;
            failedPath_ = slot.path;
        }
        first_ = (first_ + 1) % QUEUED_IMAGES;
        --waiting_;
        changed_.notify_all();
    }
}

}  // namespace qvz
