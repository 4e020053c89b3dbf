// The host-command log: one line a command, written as the bytes stand.
#include "script/host_log.h"

#include <cstring>

namespace qvz {

void HostLogWriter::HostCommand(const char* name, const char* argument) {
    if (!file_) return;
    std::fwrite(name, 1, std::strlen(name), file_);
    std::fputc('\t', file_);
    std::fwrite(argument, 1, std::strlen(argument), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace qvz
