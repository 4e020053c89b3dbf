// The process's peak resident memory, reset before a step and read after
// it, for the tests that show a hostile input costs no memory to speak of.
#pragma once

#include <fstream>
#include <string>

namespace qvz {

// Starts a new peak at the memory resident now.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident memory in kilobytes since the last reset, or -1.
inline long PeakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace qvz
