// Zero-terminated byte texts in budgeted blocks: the one text copier, and a
// holder that owns one such text. A null text is "no text" and distinct from
// the empty text "".
#pragma once

#include <cstddef>

namespace qvz {

// A copy of `length` bytes of `text` plus a terminator, or null when the
// budget refuses. The caller frees it with FreeBlock (or holds it in OwnedText).
char* NewText(const char* text, size_t length);
// A copy of a zero-terminated text; null for a null text or on exhaustion.
char* NewText(const char* text);

class OwnedText {
public:
    OwnedText() = default;
    // Takes ownership of a text made by NewText.
    explicit OwnedText(char* text) : text_(text) {}
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    OwnedText(OwnedText&& other) noexcept : text_(other.Release()) {}
    OwnedText& operator=(OwnedText&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~OwnedText() { Reset(); }

    // Replaces the text with a copy of `text`; false (text unchanged) when
    // the budget refuses a non-null copy.
    bool Assign(const char* text);
    const char* Get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    char* Release() {
        char* t = text_;
        text_ = nullptr;
        return t;
    }
    void Reset(char* text = nullptr);

private:
    char* text_ = nullptr;
};

}  // namespace qvz
