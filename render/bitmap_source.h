// Where the shape parser gets the decoded image of a bitmap fill: a resolver
// of bitmap character ids in the movie that defined the shape.
#pragma once

#include <cstdint>

namespace qvz {

struct BitmapImage;

class BitmapSource {
public:
    virtual ~BitmapSource() = default;
    // The decoded image of bitmap character `id`, or null when the id is not
    // a bitmap or does not decode.
    virtual BitmapImage* ImageFor(uint32_t id) = 0;
};

}  // namespace qvz
