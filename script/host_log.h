// Writes every host command a movie sends as one line: the command name,
// a tab, the argument, a newline. Headless runs use it for --host-log.
#pragma once

#include <cstdio>

#include "script/engine.h"

namespace qvz {

class HostLogWriter : public HostCommandSink {
public:
    // The file stays the caller's; each line is flushed as it is written.
    explicit HostLogWriter(FILE* file) : file_(file) {}
    void HostCommand(const char* name, const char* argument) override;

private:
    FILE* file_;
};

}  // namespace qvz
