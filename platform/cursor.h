// The pointer shape the player asks for, and the small interface a window
// (or a headless run, which only records it) shows it through.
#pragma once

#include <cstdint>

namespace qvz {

enum class PointerShape : uint8_t { ARROW, BUTTON, TEXT, HIDDEN, PAN };

class CursorTarget {
public:
    virtual ~CursorTarget() = default;
    virtual void SetCursor(PointerShape shape) = 0;
};

// Keeps the last shape asked for and how often it changed.
class RecordingCursor : public CursorTarget {
public:
    PointerShape shape = PointerShape::ARROW;
    int32_t changes = 0;
    void SetCursor(PointerShape next) override {
        if (next != shape) changes++;
        shape = next;
    }
};

}  // namespace qvz
