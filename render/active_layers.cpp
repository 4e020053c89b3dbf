// The layer index of the active fill list and its bit sets. Growing keeps
// what is set and zeroes what is new, so the index stays consistent.
#include "render/active_layers.h"

namespace qvz {

namespace {

uint64_t BitsBelow(uint32_t bit) { return (uint64_t(1) << bit) - 1; }
uint64_t BitsAbove(uint32_t bit) { return bit == 63 ? 0 : ~uint64_t(0) << (bit + 1); }
int32_t Highest(uint64_t word) { return 63 - __builtin_clzll(word); }

}  // namespace

bool LayerBits::Resize(size_t count) {
    size_t words = (count + 63) >> 6;
    return words_.Resize(words) && summary_.Resize((words + 63) >> 6);
}

void LayerBits::Free() {
    words_.Free();
    summary_.Free();
}

int32_t LayerBits::HighestBelow(uint32_t i) const {
    uint32_t w = i >> 6;
    uint64_t word = words_[w] & BitsBelow(i & 63);
    if (word) return int32_t(w << 6) + Highest(word);
    // The highest non-empty word below w, from the summary.
    uint32_t s = w >> 6;
    uint64_t below = summary_[s] & BitsBelow(w & 63);
    while (!below) {
        if (s == 0) return -1;
        below = summary_[--s];
    }
    uint32_t found = (s << 6) + uint32_t(Highest(below));
    return int32_t(found << 6) + Highest(words_[found]);
}

bool LayerBits::AnyAbove(uint32_t i) const {
    uint32_t w = i >> 6;
    if (words_[w] & BitsAbove(i & 63)) return true;
    uint32_t s = w >> 6;
    if (summary_[s] & BitsAbove(w & 63)) return true;
    for (size_t k = s + 1; k < summary_.Count(); ++k) {
        if (summary_[k]) return true;
    }
    return false;
}

bool ActiveLayers::Reserve(uint32_t count) {
    if (count == 0) count = 1;
    if (count <= count_) return true;
    if (!entries_.Resize(count) || !active_.Resize(count) || !hiding_.Resize(count)) {
        Free();
        return false;
    }
    count_ = count;
    return true;
}

void ActiveLayers::Free() {
    entries_.Free();
    active_.Free();
    hiding_.Free();
    count_ = 0;
}

void ActiveLayers::Empty(uint32_t layer) {
    entries_[layer] = Entry{nullptr, 0};
    active_.Clear(layer);
    hiding_.Clear(layer);
}

}  // namespace qvz
