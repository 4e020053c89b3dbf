// ActiveLayers: an index over the rasterizer's active fill list by layer.
// The list is ordered by fill id, highest first; a fill's layer (its id's
// high 16 bits, clamped to the layers the index holds) is monotone in the
// id, so each layer's active fills sit together in the list. For each layer
// the index keeps its highest active fill and how many of its active fills
// hide what lies below (opaque and unclipped), and two-level bit sets mark
// the layers that have any: an insertion finds its place and whether a fill
// above hides it without walking the other layers' fills. Invariant: a
// layer's bits are set exactly when its top is non-null or its hiding count
// is non-zero, and between scanlines every layer is empty.
#pragma once

#include <cstdint>

#include "geom/block_array.h"
#include "render/fill_style.h"

namespace qvz {

// A set of indices with the nearest member below or above a given index
// found through a summary word per 4096 indices.
class LayerBits {
public:
    bool Resize(size_t count);
    void Free();
    void Set(uint32_t i) {
        words_[i >> 6] |= uint64_t(1) << (i & 63);
        summary_[i >> 12] |= uint64_t(1) << ((i >> 6) & 63);
    }
    void Clear(uint32_t i) {
        uint64_t& word = words_[i >> 6];
        word &= ~(uint64_t(1) << (i & 63));
        if (word == 0) summary_[i >> 12] &= ~(uint64_t(1) << ((i >> 6) & 63));
    }
    // The greatest member below i, or -1.
    int32_t HighestBelow(uint32_t i) const;
    bool AnyAbove(uint32_t i) const;

private:
    BlockArray<uint64_t> words_;
    BlockArray<uint64_t> summary_;
};

class ActiveLayers {
public:
    // Room for `count` layers (at least one); layers gained start empty.
    // False when the budget refuses: the index is then not to be used.
    bool Reserve(uint32_t count);
    void Free();

    uint32_t LayerOf(const FillStyle* fill) const {
        uint32_t layer = fill->id >> 16;
        return layer < count_ ? layer : count_ - 1;
    }
    FillStyle* Top(uint32_t layer) const { return entries_[layer].top; }
    void SetTop(uint32_t layer, FillStyle* top) {
        entries_[layer].top = top;
        if (top) {
            active_.Set(layer);
        } else {
            active_.Clear(layer);
        }
    }
    void AddHiding(uint32_t layer) {
        if (entries_[layer].hiding++ == 0) hiding_.Set(layer);
    }
    void RemoveHiding(uint32_t layer) {
        if (--entries_[layer].hiding == 0) hiding_.Clear(layer);
    }
    // Forgets the layer's fills (they leave the list all at once).
    void Empty(uint32_t layer);

    // The highest layer below `layer` with an active fill, or -1.
    int32_t ActiveBelow(uint32_t layer) const { return active_.HighestBelow(layer); }
    // Whether a layer above `layer` has an active fill that hides.
    bool HidingAbove(uint32_t layer) const { return hiding_.AnyAbove(layer); }

private:
    struct Entry {
        FillStyle* top;
        int32_t hiding;
    };
    BlockArray<Entry> entries_;
    LayerBits active_;
    LayerBits hiding_;
    uint32_t count_ = 0;
};

}  // namespace qvz
