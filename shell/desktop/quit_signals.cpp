// The quit signals through g_unix_signal_add, which turns each into a main
// loop source without running any of our code in the handler.
#include "shell/desktop/quit_signals.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <utility>

namespace qvz {

QuitSignals::QuitSignals(std::function<void()> quit)
    : quit_(std::move(quit)), sources_{{this, SIGINT, 0}, {this, SIGTERM, 0}, {this, SIGHUP, 0}} {
    for (Source& source : sources_)
        source.id = g_unix_signal_add(source.signal, &QuitSignals::OnSignal, &source);
}

QuitSignals::~QuitSignals() {
    for (Source& source : sources_)
        if (source.id) g_source_remove(source.id);
    for (const Source& source : sources_) std::signal(source.signal, SIG_DFL);
}

int QuitSignals::OnSignal(void* data) {
    auto* source = static_cast<Source*>(data);
    QuitSignals* owner = source->owner;
    // A second signal while the first one's quit runs changes nothing.
    if (owner->received_ == 0) {
        owner->received_ = source->signal;
        if (owner->quit_) owner->quit_();
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace qvz
