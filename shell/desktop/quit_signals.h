// SIGINT, SIGTERM and SIGHUP as events of the GLib main loop: the first one
// runs the quit callback there (the window closes, the player and its sound
// stop as on File > Quit), so a terminal's Ctrl+C, `kill` or a closed
// session end the player cleanly, never in the middle of a frame.
#pragma once

#include <functional>

namespace qvz {

class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> quit);
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    // Gives the signals back to their default action.
    ~QuitSignals();

    // The signal that asked to quit, 0 when none came.
    int Received() const { return received_; }

private:
    struct Source {
        QuitSignals* owner;
        int signal;
        unsigned id;
    };
    static int OnSignal(void* source);

    std::function<void()> quit_;
    Source sources_[3];
    int received_ = 0;
};

// The exit status of a program that ended on `signal` after cleaning up,
// as a shell reports one killed by it.
constexpr int SignalExitStatus(int signal) {
    return 128 + signal;
}

}  // namespace qvz
