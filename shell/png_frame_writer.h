// Writes the images of a headless run as PNG files on a thread of its own,
// so that encoding one image overlaps rendering the next. Invariants: files
// are written in the order queued; at most QUEUED_IMAGES copies wait at a
// time (Queue blocks until one is free); after a write fails nothing more
// is written, and the failure is reported by the next Queue or by Finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "render/device_bitmap.h"

namespace qvz {

class PngFrameWriter {
public:
    static constexpr size_t QUEUED_IMAGES = 2;

    PngFrameWriter();
    // Writes what is still queued, then stops the thread.
    ~PngFrameWriter();
    PngFrameWriter(const PngFrameWriter&) = delete;
    PngFrameWriter& operator=(const PngFrameWriter&) = delete;

    // Copies the 32-bit bitmap to be written to `path`. False when a write
    // has failed (FailedPath names it) or no copy could be made and writing
    // it at once failed too.
    bool Queue(const DeviceBitmap& bitmap, const std::string& path);
    // Waits until every queued image is written; false when one failed.
    bool Finish();
    const std::string& FailedPath() const { return failedPath_; }

private:
    struct Slot {
        DeviceBitmap image;
        std::string path;
    };

    void Serve();
    bool CopyInto(Slot& slot, const DeviceBitmap& bitmap);

    Slot slots_[QUEUED_IMAGES];
    // Slots in queue order: [first_, first_ + waiting_) modulo the ring; the
    // front one stays taken while the thread writes it.
    size_t first_ = 0;
    size_t waiting_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::string failedPath_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace qvz
