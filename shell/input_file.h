// The whole of a file a command line names, read for a tool (qvzc's
// source, qvzdump's movie), with the system's reason when it cannot be.
#pragma once

#include <string>

namespace qvz {

// False with `reason` ("No such file or directory", "Is a directory").
bool ReadInputFile(const std::string& path, std::string& bytes, std::string& reason);

}  // namespace qvz
