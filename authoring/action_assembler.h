// Assembles action lists from text: one record per line, mnemonics named
// after the opcodes, typed push items, labels for branches, and function
// and scope blocks in braces whose sizes are computed.
//
//   pool_declare auto              ; filled with every p"..." item below
//   values_load "x" p"y" 1.5 7 null undefined reg:1 true pool:0
//   loop: branch_when_true loop
//   function_declare "f" "a" "b" { ... }
//   scope_enter { ... }
//   raw 0x17 / raw 0x85 "01 02" ; any record by opcode and payload bytes
//   bytes "00 01"                  ; bytes as they stand
//
// Nothing is appended: a list ends where its text says `end`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

struct AssemblyResult {
    std::vector<uint8_t> bytes;
    std::string error;  // empty on success; "line N: what"
    bool ok() const { return error.empty(); }
};

AssemblyResult AssembleActions(std::string_view source);

}  // namespace qvz
