// The `actions HEX` line of a movie source for an assembled action list (an
// `end` is added), shared by the tests that play scripted movies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "authoring/action_assembler.h"

namespace qvz {

inline std::string Actions(const std::string& source) {
    AssemblyResult a = AssembleActions(source + "\nend\n");
    EXPECT_TRUE(a.ok()) << a.error;
    std::string line = "actions ";
    char hex[3];
    for (uint8_t b : a.bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        line += hex;
    }
    return line + "\n";
}

}  // namespace qvz
