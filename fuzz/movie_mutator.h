// A structure-aware mutator for the targets that take whole movies: the
// input is cut into its prefix, header and records, and one mutation works
// on whole records or on one record's body (dropping, duplicating, swapping
// and moving records, mutating inside a body, growing or cutting a body),
// after which every record's length field and the prefix's declared length
// are written again to match. So the loader sees well-formed records with
// strange contents instead of stopping at the first broken record header.
// Inputs that are no movie, and a share of the rest, get libFuzzer's own
// byte mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/movie_root.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace qvz_fuzz {

struct MovieRecord {
    uint32_t code = 0;
    std::vector<uint8_t> body;
};

// A movie cut at its record boundaries; `tail` holds what follows the last
// whole record (a truncated record, bytes past the declared length).
struct MovieParts {
    std::vector<uint8_t> head;  // prefix and header
    std::vector<MovieRecord> records;
    std::vector<uint8_t> tail;
};

inline uint32_t ReadLe(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

// False when the bytes do not start with a movie prefix and header.
inline bool CutMovie(const uint8_t* data, size_t size, MovieParts& parts) {
    if (size < size_t(qvz::MOVIE_PREFIX_LENGTH) + 1 || std::memcmp(data, "QVZ", 3) != 0) return false;
    size_t at = size_t(qvz::MovieHeaderLength(data[qvz::MOVIE_PREFIX_LENGTH]));
    if (at > size) return false;
    parts.head.assign(data, data + at);
    while (size - at >= 2) {
        uint32_t word = ReadLe(data + at, 2);
        size_t body = at + 2;
        size_t length = word & 0x3F;
        if (length == 0x3F) {
            if (size - body < 4) break;
            length = ReadLe(data + body, 4);
            body += 4;
        }
        if (length > size - body) break;
        parts.records.push_back({word >> 6, std::vector<uint8_t>(data + body, data + body + length)});
        at = body + length;
    }
    parts.tail.assign(data + at, data + size);
    return true;
}

// Writes the parts back with every length field (the short form where it
// fits) and the declared length set to match; 0 when they exceed maxSize.
inline size_t JoinMovie(const MovieParts& parts, uint8_t* out, size_t maxSize) {
    std::vector<uint8_t> bytes = parts.head;
    for (const MovieRecord& r : parts.records) {
        size_t length = r.body.size();
        bool shortForm = length < 0x3F;
        uint32_t word = r.code << 6 | (shortForm ? uint32_t(length) : 0x3F);
        bytes.push_back(uint8_t(word));
        bytes.push_back(uint8_t(word >> 8));
        if (!shortForm)
            for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(length >> (8 * i)));
        bytes.insert(bytes.end(), r.body.begin(), r.body.end());
    }
    bytes.insert(bytes.end(), parts.tail.begin(), parts.tail.end());
    if (bytes.size() > maxSize) return 0;
    for (int i = 0; i < 4; i++) bytes[4 + size_t(i)] = uint8_t(bytes.size() >> (8 * i));
    std::memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
}

// Bytes a mutation inside a record's body may add.
constexpr size_t BODY_GROWTH = 64;

// One structural mutation of the records; false when there was none to make.
inline bool MutateRecords(MovieParts& parts, std::minstd_rand& random) {
    std::vector<MovieRecord>& records = parts.records;
    if (records.empty()) return false;
    auto pick = [&](size_t n) { return size_t(random() % n); };
    size_t i = pick(records.size());
    switch (random() % 6) {
    case 0:  // drop
        records.erase(records.begin() + ptrdiff_t(i));
        return true;
    case 1:  // duplicate, the copy right after it or anywhere
        records.insert(records.begin() + ptrdiff_t(random() % 2 ? i + 1 : pick(records.size() + 1)), records[i]);
        return true;
    case 2:  // swap two
        std::swap(records[i], records[pick(records.size())]);
        return true;
    case 3: {  // move one elsewhere
        MovieRecord moved = std::move(records[i]);
        records.erase(records.begin() + ptrdiff_t(i));
        records.insert(records.begin() + ptrdiff_t(pick(records.size() + 1)), std::move(moved));
        return true;
    }
    case 4: {  // grow or cut the body at its end
        std::vector<uint8_t>& body = records[i].body;
        size_t change = 1 + pick(16);
        if (random() % 2 && body.size() >= change) body.resize(body.size() - change);
        else body.resize(body.size() + change, uint8_t(random()));
        return true;
    }
    default: {  // mutate inside the body, the record's length following it
        std::vector<uint8_t>& body = records[i].body;
        size_t size = body.size();
        body.resize(size + BODY_GROWTH);
        body.resize(LLVMFuzzerMutate(body.data(), size, body.size()));
        return true;
    }
    }
}

// The custom mutator of a target whose movie starts after `skip` bytes of
// its own.
inline size_t MutateMovie(uint8_t* data, size_t size, size_t maxSize, unsigned int seed, size_t skip) {
    std::minstd_rand random(seed);
    MovieParts parts;
    if (random() % 4 == 0 || size <= skip || maxSize <= skip || !CutMovie(data + skip, size - skip, parts) ||
        !MutateRecords(parts, random))
        return LLVMFuzzerMutate(data, size, maxSize);
    size_t joined = JoinMovie(parts, data + skip, maxSize - skip);
    return joined ? skip + joined : LLVMFuzzerMutate(data, size, maxSize);
}

}  // namespace qvz_fuzz
