// Zero-terminated byte texts in budgeted blocks: the one text copier, and a
// holder that owns one such text and keeps its length. A null text is "no
// text" and distinct from the empty text ""; its length is 0.
#pragma once

#include <cstddef>

namespace qvz {

// A copy of `length` bytes of `text` plus a terminator, or null when the
// budget refuses. The caller frees it with FreeBlock (or holds it in OwnedText).
char* NewText(const char* text, size_t length);
// A copy of a zero-terminated text; null for a null text or on exhaustion.
char* NewText(const char* text);

// Invariant: length_ is the number of bytes before the terminator (0 for null).
class OwnedText {
public:
    OwnedText() = default;
    // Takes ownership of a text made by NewText.
    explicit OwnedText(char* text) { Reset(text); }
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    OwnedText(OwnedText&& other) noexcept : length_(other.length_) { text_ = other.Release(); }
    OwnedText& operator=(OwnedText&& other) noexcept {
        if (this != &other) {
            size_t length = other.length_;
            Reset(other.Release());
            length_ = length;
        }
        return *this;
    }
    ~OwnedText() { Reset(); }

    // Replaces the text with a copy of `text`; false (text unchanged) when
    // the budget refuses a non-null copy.
    bool Assign(const char* text);
    // Replaces the text with a copy of `length` bytes (which may hold zeros);
    // false (text unchanged) when the budget refuses.
    bool Assign(const char* bytes, size_t length);
    const char* Get() const { return text_; }
    // The text, or "" for no text.
    const char* CStr() const { return text_ ? text_ : ""; }
    char* Data() { return text_; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    explicit operator bool() const { return text_ != nullptr; }
    char* Release() {
        char* t = text_;
        text_ = nullptr;
        length_ = 0;
        return t;
    }
    void Reset(char* text = nullptr);
    // Cuts the text to `length` bytes when that is shorter (rewriting in place).
    void Shorten(size_t length);

private:
    char* text_ = nullptr;
    size_t length_ = 0;
};

}  // namespace qvz
