// The main loop of the window: tasks and descriptor watches on the GLib
// main context that GTK runs.
#pragma once

#include <map>
#include <memory>

#include "platform/main_loop.h"

namespace qvz {

class GlibMainLoop : public MainLoop {
public:
    GlibMainLoop() = default;
    GlibMainLoop(const GlibMainLoop&) = delete;
    GlibMainLoop& operator=(const GlibMainLoop&) = delete;
    ~GlibMainLoop() override;

    // Thread-safe; tasks run on the main context in posting order.
    void Post(Task task) override;
    uint64_t WatchFd(int fd, short events, WatchCallback callback) override;
    void Unwatch(uint64_t watchId) override;

private:
    struct Watch {
        int fd;
        WatchCallback callback;
    };
    std::map<uint64_t, std::unique_ptr<Watch>> watches_;
};

}  // namespace qvz
