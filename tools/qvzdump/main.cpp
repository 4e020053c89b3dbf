// qvzdump MOVIE: prints a movie as qvzc source that compiles back to the
// same bytes.
#include <cstdio>
#include <vector>

#include "tools/qvzdump/dump.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvzdump MOVIE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!qvz::ReadWholeFile(argv[1], bytes)) {
        std::fprintf(stderr, "qvzdump: cannot read %s\n", argv[1]);
        return 1;
    }
    return qvz::DumpMovie(bytes, stdout, stderr);
}
