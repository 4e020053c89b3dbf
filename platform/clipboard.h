// The clipboard's plain text as fields exchange it: code-page bytes, never
// Unicode. The desktop's implementation converts at the system boundary;
// MemoryClipboard serves headless runs and tests. Texts are copied in and
// out, so no caller holds on to the clipboard's own storage.
#pragma once

#include <cstddef>

#include "geom/owned_text.h"

namespace qvz {

class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // A copy of the clipboard's text; false when it holds none (or cannot
    // be reached), leaving `text` as it was.
    virtual bool ReadText(OwnedText* text) = 0;
    // Replaces the clipboard's contents with `length` bytes of text.
    virtual void WriteText(const char* bytes, size_t length) = 0;
    virtual bool HasText() = 0;
};

// A clipboard that lives in the process: what was written is read back.
class MemoryClipboard final : public TextClipboard {
public:
    bool ReadText(OwnedText* text) override {
        return text_ && text->Assign(text_.CStr(), text_.Length());
    }
    void WriteText(const char* bytes, size_t length) override { text_.Assign(bytes, length); }
    bool HasText() override { return bool(text_); }

private:
    OwnedText text_;
};

}  // namespace qvz
