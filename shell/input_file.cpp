// Reading a named file whole through stdio; a folder opens but fails its
// first read, which gives its reason.
#include "shell/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qvz {

bool ReadInputFile(const std::string& path, std::string& bytes, std::string& reason) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    char piece[65536];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, count);
    bool ok = !std::ferror(file);
    if (!ok) reason = std::strerror(errno);
    std::fclose(file);
    return ok;
}

}  // namespace qvz
