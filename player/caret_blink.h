// The blink of the focused field's caret: shown and hidden in turn every
// PERIOD_MS while the window drives it, and shown at once for a whole
// period when the caret moves or the text focus changes. Invariant: a blink
// nothing drives (a headless run) keeps the caret shown, so its frames do
// not depend on time.
#pragma once

#include <cstdint>

namespace qvz {

class CaretBlink {
public:
    static constexpr int64_t PERIOD_MS = 400;

    bool Shown() const { return shown_; }
    // Typing, a click or a new text focus: the caret shows now.
    void Restart(int64_t nowMs) {
        shown_ = true;
        dueMs_ = nowMs + PERIOD_MS;
    }
    // The window's clock moved on: true when the caret changed phase. The
    // first call starts the period; a late call toggles once and counts the
    // next period from now.
    bool Advance(int64_t nowMs) {
        if (dueMs_ == NOT_STARTED) Restart(nowMs);
        if (nowMs < dueMs_) return false;
        shown_ = !shown_;
        dueMs_ = nowMs + PERIOD_MS;
        return true;
    }

private:
    static constexpr int64_t NOT_STARTED = INT64_MIN;
    bool shown_ = true;
    int64_t dueMs_ = NOT_STARTED;
};

}  // namespace qvz
