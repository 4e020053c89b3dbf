// Posted tasks are idle sources of one priority, which the main context
// dispatches in the order they were attached; none is ever dropped.
#include "shell/desktop/glib_main_loop.h"

#include <glib-unix.h>
#include <glib.h>

namespace qvz {

namespace {

gboolean RunTask(gpointer data) {
    (*static_cast<Task*>(data))();
    return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GlibMainLoop::~GlibMainLoop() {
    for (auto& [id, watch] : watches_) g_source_remove(guint(id));
}

void GlibMainLoop::Post(Task task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new Task(std::move(task)), DeleteTask);
}

uint64_t GlibMainLoop::WatchFd(int fd, short events, WatchCallback callback) {
    auto watch = std::make_unique<Watch>(Watch{fd, std::move(callback)});
    auto ready = [](gint readyFd, GIOCondition condition, gpointer data) -> gboolean {
        static_cast<Watch*>(data)->callback(readyFd, short(condition));
        return G_SOURCE_CONTINUE;
    };
    // poll() and GIOCondition share their bit values on this platform.
    guint id = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, GIOCondition(events), ready, watch.get(), nullptr);
    watches_[id] = std::move(watch);
    return id;
}

void GlibMainLoop::Unwatch(uint64_t watchId) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) return;
    g_source_remove(guint(watchId));
    watches_.erase(it);
}

}  // namespace qvz
