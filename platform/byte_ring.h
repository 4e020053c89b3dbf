// A byte ring in budgeted memory: the send queue of a socket connection.
// Empty when the read and write indices are equal, full when advancing the
// write index would make them equal, so it holds at most capacity - 1
// bytes; a full ring doubles before it takes another byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

class ByteRing {
public:
    static constexpr size_t INITIAL_CAPACITY = 8192;

    ByteRing();
    ~ByteRing();
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    // False when the byte is refused: no buffer, or no memory to grow.
    bool Put(uint8_t byte);
    // The held bytes in order: up to the buffer's end, then from its start.
    struct Pieces {
        const uint8_t* first = nullptr;
        size_t firstLength = 0;
        const uint8_t* second = nullptr;
        size_t secondLength = 0;
    };
    Pieces Held() const;
    size_t Used() const;
    // False (and nothing consumed) when fewer than `count` bytes are held.
    bool Consume(size_t count);
    void Clear() { read_ = write_ = 0; }
    size_t Capacity() const { return capacity_; }

private:
    bool Grow();

    uint8_t* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t read_ = 0;
    size_t write_ = 0;
};

}  // namespace qvz
