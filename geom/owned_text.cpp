// The one text copier and the text holder over the budgeted pools.
#include "geom/owned_text.h"

#include <cstring>

#include "geom/pool.h"

namespace qvz {

char* NewText(const char* text, size_t length) {
    // length + 1 would wrap to 0 here, and the block would be too small for the copy.
    if (length == SIZE_MAX) return nullptr;
    auto* copy = static_cast<char*>(AllocBlock(length + 1));
    if (!copy) return nullptr;
    // A null text with length 0 is accepted and gives the empty text "".
    if (length) std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* NewText(const char* text) { return text ? NewText(text, std::strlen(text)) : nullptr; }

bool OwnedText::Assign(const char* text) {
    // Copied before Reset frees the old text, so the argument may point into the text held now.
    char* copy = NewText(text);
    if (text && !copy) return false;
    Reset(copy);
    return true;
}

bool OwnedText::Assign(const char* bytes, size_t length) {
    char* copy = NewText(bytes, length);
    if (!copy) return false;
    Reset(copy);
    // Reset measured up to the first zero byte: for the 3 bytes a, 0, b it stored 1, so the full
    // length is put back.
    length_ = length;
    return true;
}

void OwnedText::Reset(char* text) {
    FreeBlock(text_);
    text_ = text;
    length_ = text ? std::strlen(text) : 0;
}

void OwnedText::Shorten(size_t length) {
    // The block keeps its size; a length at or above the current one changes nothing.
    if (text_ && length < length_) text_[length_ = length] = 0;
}

}  // namespace qvz
