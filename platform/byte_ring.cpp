// The send ring: growth copies the held bytes to the start of a buffer of
// twice the capacity, so the held order never changes.
#include "platform/byte_ring.h"

#include <cstring>

#include "geom/pool.h"

namespace qvz {

// Bytes enter one at a time through Put and leave in runs: a caller reads the stretches Held
// points to, then Consume moves the read index past them. Those pointers lead straight into the
// buffer, so a Put that grows the ring ends their use. If the first allocation fails, capacity_
// stays 0 and Put refuses every byte.
ByteRing::ByteRing() : buffer_(static_cast<uint8_t*>(AllocBlock(INITIAL_CAPACITY))) {
    if (buffer_) capacity_ = INITIAL_CAPACITY;
}

ByteRing::~ByteRing() { FreeBlock(buffer_); }

size_t ByteRing::Used() const { return write_ >= read_ ? write_ - read_ : capacity_ - read_ + write_; }

ByteRing::Pieces ByteRing::Held() const {
    Pieces pieces;
    if (!buffer_ || read_ == write_) return pieces;
    pieces.first = buffer_ + read_;
    if (write_ > read_) {
        pieces.firstLength = write_ - read_;
    } else {
        pieces.firstLength = capacity_ - read_;
        if (write_ > 0) {
            pieces.second = buffer_;
            pieces.secondLength = write_;
        }
    }
    return pieces;
}

bool ByteRing::Grow() {
    auto* grown = static_cast<uint8_t*>(AllocBlock(capacity_ * 2));
    if (!grown) return false;
    Pieces held = Held();
    std::memcpy(grown, held.first, held.firstLength);
    if (held.secondLength) std::memcpy(grown + held.firstLength, held.second, held.secondLength);
    FreeBlock(buffer_);
    buffer_ = grown;
    read_ = 0;
    write_ = held.firstLength + held.secondLength;
    capacity_ *= 2;
    return true;
}

bool ByteRing::Put(uint8_t byte) {
    if (!buffer_) return false;
    // With capacity 8192, read_ 0 and write_ 8191, the next index would be 0, so the ring grows
    // while holding 8191 bytes.
    if ((write_ + 1) % capacity_ == read_ && !Grow()) return false;
    buffer_[write_] = byte;
    write_ = (write_ + 1) % capacity_;
    return true;
}

bool ByteRing::Consume(size_t count) {
    if (count > Used()) return false;
    // Without a buffer, Consume(0) still gets here, and a modulo by 0 must be avoided.
    read_ = (read_ + count) % (capacity_ ? capacity_ : 1);
    return true;
}

}  // namespace qvz
