// The decoded images of bitmap characters and the shared JPEG tables of each
// movie, for the render update. Invariant: an entry is decoded at most once
// (one that does not decode stays empty and is not tried again), its image
// goes when the entry is freed, and a movie's tables go with the movie.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "player/render_update.h"
#include "render/bitmap_image.h"
#include "render/jpeg_decoder.h"

namespace qvz {

struct CharacterEntry;
struct MovieRoot;

class ImageCache : public BitmapResolver {
public:
    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache() override { Clear(); }

    // Decoded on first use, kept until the entry is freed.
    BitmapImage* ImageFor(MovieRoot& movie, uint32_t id) override;
    // The movie's tables for the abbreviated JPEG bitmaps it defines.
    void SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length);
    void JpegTablesFreed(MovieRoot& movie);
    void BitmapFreed(CharacterEntry& entry);
    void Clear();

private:
    std::unordered_map<const CharacterEntry*, BitmapImage*> images_;
    std::unordered_map<const MovieRoot*, JpegDecoder*> jpegDecoders_;
};

}  // namespace qvz
