// The image cache: bitmaps decoded on first use (abbreviated JPEGs with
// their movie's shared tables), freed with their entries.
#include "player/image_cache.h"

#include <new>

#include "core/character_dictionary.h"
#include "core/movie_root.h"
#include "geom/pool.h"
#include "render/bitmap_decode.h"

namespace qvz {

// Keeps decoded bitmaps by character entry and shared JPEG decoders by movie, and owns both.
// ImageFor decodes on the first request, using the tables held for the entry's owner if there are
// some. SharedJpegTables therefore has to come before the first request for an image that needs
// them, because a failed decode is kept too. BitmapFreed and JpegTablesFreed drop what belongs to
// one key, and Clear drops everything.
BitmapImage* ImageCache::ImageFor(MovieRoot& movie, uint32_t id) {
    CharacterEntry* entry = movie.dictionary.Find(id);
    if (!entry || entry->kind != KIND_BITMAP) return nullptr;
    auto found = images_.find(entry);
    if (found != images_.end()) return found->second->IsEmpty() ? nullptr : found->second;
    void* memory = AllocBlock(sizeof(BitmapImage));
    // Nothing is stored in this case, so a later request tries again.
    if (!memory) return nullptr;
    auto* image = new (memory) BitmapImage();
    auto tables = entry->owner ? jpegDecoders_.find(entry->owner) : jpegDecoders_.end();
    BitmapDefinitionView definition{entry->definition.start, 0, entry->definition.Length(),
                                    tables == jpegDecoders_.end() ? nullptr : tables->second};
    DecodeBitmap(definition, *image);
    images_[entry] = image;  // an image that does not decode is not tried again
    return image->IsEmpty() ? nullptr : image;
}

void ImageCache::SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length) {
    // The first tables of a movie stay in force; later ones are ignored until JpegTablesFreed or
    // Clear.
    if (jpegDecoders_.count(&movie)) return;
    if (JpegDecoder* decoder = CreateSharedJpegTables(body, length)) jpegDecoders_[&movie] = decoder;
}

void ImageCache::JpegTablesFreed(MovieRoot& movie) {
    auto found = jpegDecoders_.find(&movie);
    if (found == jpegDecoders_.end()) return;
    DestroyJpegDecoder(found->second);
    jpegDecoders_.erase(found);
}

void ImageCache::BitmapFreed(CharacterEntry& entry) {
    auto found = images_.find(&entry);
    if (found == images_.end()) return;
    // The image was built inside a pool block, so its contents are released first and the block
    // after.
    ReleaseBitmapImage(*found->second);
    FreeBlock(found->second);
    images_.erase(found);
}

void ImageCache::Clear() {
    for (auto& [entry, image] : images_) {
        ReleaseBitmapImage(*image);
        FreeBlock(image);
    }
    images_.clear();
    for (auto& [movie, decoder] : jpegDecoders_) DestroyJpegDecoder(decoder);
    jpegDecoders_.clear();
}

}  // namespace qvz
