// Writes the seeds and dictionaries of the fuzz targets from movies, at
// build time (so they follow the formats as they change): each movie whole
// for the player, loader and round-trip targets, its frame actions for the
// actions target, its shapes and sounds behind the selector bytes their
// targets read first, a few addresses and form texts, addresses of local
// loads; and the record codes and opcodes the movie targets' dictionaries
// hold.
// Usage: make_fuzz_seeds OUT_DIR MOVIE...   (OUT_DIR/TARGET/ and OUT_DIR/TARGET.dict)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/movie_root.h"
#include "format/opcodes.h"
#include "format/record_codes.h"
#include "format/tag_reader.h"
#include "geom/fixed.h"
#include "render/device_bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path outRoot;

void Write(const char* target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(outRoot / target);
    std::ofstream out(outRoot / target / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Concat(Bytes head, const uint8_t* from, const uint8_t* to) {
    head.insert(head.end(), from, to);
    return head;
}

// The shapes target's 12 selector bytes: form, anti-aliasing factor, no
// ratio, the scale, no rotation or translation, the 32-bit destination.
// The target's scale is aa/20 (twips to pixels) plus the scale bytes / 2^12;
// `shrink` divides it, so that a whole stage fits the target's 32 pixels.
Bytes ShapeSelector(int32_t code, int aaIndex, int32_t shrink) {
    uint8_t form = code == qvz::TAG_SHAPE_FORM1 ? 0 : code == qvz::TAG_SHAPE_FORM2 ? 1 : 2;
    const int32_t aa = 1 << aaIndex, base = aa * qvz::FIXED_ONE / 20;
    const uint32_t scale = uint32_t((base / shrink - base) * 4096);
    return {uint8_t(form | aaIndex << 2), 0, uint8_t(scale), uint8_t(scale >> 8), uint8_t(scale >> 16),
            uint8_t(scale >> 24), 0, 0, 0, 0, 0, uint8_t(qvz::FORMAT_32 << 2)};
}

// Records of one timeline, clip definitions included.
void WalkRecords(qvz::TagReader reader, int32_t end, const std::string& name, int& count) {
    while (reader.ReadRecordHeader(end) >= 0) {
        const int32_t code = reader.recordCode, bodyEnd = reader.recordEnd;
        const uint8_t* body = reader.data + reader.position;
        const uint8_t* bodyStop = reader.data + bodyEnd;
        const std::string seed = name + "-" + std::to_string(count++);
        switch (code) {
        case qvz::TAG_FRAME_ACTIONS: Write("actions", seed, Bytes(body, bodyStop)); break;
        case qvz::TAG_SHAPE_FORM1:
        case qvz::TAG_SHAPE_FORM2:
        case qvz::TAG_SHAPE_FORM3: {
            reader.ReadU16();  // id
            reader.ReadRect();
            const uint8_t* shape = reader.data + reader.position;
            Write("shapes", seed + "-pixels", Concat(ShapeSelector(code, 0, 1), shape, bodyStop));
            Write("shapes", seed + "-4x4-stage", Concat(ShapeSelector(code, 2, 16), shape, bodyStop));
            break;
        }
        case qvz::TAG_SOUND_DATA: {
            // Every device format, no start parameters (19 zero bytes), then
            // the definition.
            Bytes head(20, 0);
            head[0] = 7;
            Write("sound_decode", seed, Concat(head, body, bodyStop));
            break;
        }
        case qvz::TAG_CLIP_DEFINITION: {
            qvz::TagReader inner = reader;
            inner.position += 4;  // id and frame count
            WalkRecords(inner, bodyEnd, name, count);
            break;
        }
        default: break;
        }
        reader.position = bodyEnd;
    }
}

void SeedsOfMovie(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = path.stem().string();
    for (const char* target : {"player_scripts", "player_input", "source_round_trip"}) Write(target, name, file);
    for (uint8_t piece : {uint8_t(7), uint8_t(255)})
        Write("movie_stream", name + "-" + std::to_string(piece), Concat({piece}, file.data(), file.data() + file.size()));

    qvz::MovieRoot movie;
    movie.PushBytes(file.data(), file.size());
    movie.FinishLoad(true);
    if (!movie.headerParsed) {
        std::fprintf(stderr, "make_fuzz_seeds: %s is not a movie\n", path.c_str());
        return;
    }
    qvz::TagReader reader;
    reader.data = movie.buffer;
    reader.position = movie.startPosition;
    int count = 0;
    WalkRecords(reader, movie.limit, name, count);
}

void WriteAddressSeeds() {
    const char* texts[] = {"name=first%20value&list=a%2Cb&empty=&flag",
                           "http://www.example.com/movies/other.qvz?x=1#top",
                           "https://media.example.com:8443/a/../b.txt", "ftp://files.example.org/pub/",
                           "../../etc/passwd", "host:run\targument", "http://user:secret@example.com/"};
    int i = 0;
    for (const char* text : texts) Write("addresses", "text-" + std::to_string(i++), Bytes(text, text + std::strlen(text)));
}

// Addresses a local movie might load, against the target's folder: a
// sibling, a subfolder, parent steps plain and escaped, links out and in,
// /proc and an absolute file address.
void WriteLocalLoadSeeds() {
    const char* texts[] = {"vars.txt", "sub/inner.txt", "../secret.txt", "sub/up/../secret.txt",
                           "sub/%2E%2E/%2E%2E/secret.txt?x=1", "out", "absolute", "within", "environ",
                           "file:///proc/self/environ", "file:///etc/passwd"};
    int i = 0;
    for (const char* text : texts)
        Write("local_loads", "address-" + std::to_string(i++), Bytes(text, text + std::strlen(text)));
}

std::string Quoted(const Bytes& bytes) {
    std::string s = "\"";
    char hex[5];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        s += hex;
    }
    return s + "\"";
}

// Record headers (short with an empty body, and the long form's marker) and
// the opcodes with their mnemonic, as libFuzzer dictionary lines.
void WriteDictionaries() {
    std::string records = "\"QVZ\"\n", opcodes;
    for (int32_t code = 0; code < 1024; code++) {
        if (!qvz::RecordCodeName(code)) continue;
        const uint32_t word = uint32_t(code) << 6;
        records += Quoted({uint8_t(word), uint8_t(word >> 8)}) + "\n";
        records += Quoted({uint8_t(word | 0x3F), uint8_t(word >> 8)}) + "\n";
    }
    for (int op = 0; op < 256; op++)
        if (qvz::OpcodeMnemonic(uint8_t(op))) opcodes += Quoted({uint8_t(op)}) + "\n";
    for (const char* target : {"movie_stream", "player_scripts", "player_input", "source_round_trip"})
        std::ofstream(outRoot / (std::string(target) + ".dict")) << records << opcodes;
    std::ofstream(outRoot / "actions.dict") << opcodes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR MOVIE...\n");
        return 2;
    }
    outRoot = argv[1];
    fs::create_directories(outRoot);
    for (int i = 2; i < argc; i++) SeedsOfMovie(argv[i]);
    WriteAddressSeeds();
    WriteLocalLoadSeeds();
    WriteDictionaries();
    return 0;
}
