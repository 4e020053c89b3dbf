// A macro layer over the action assembler's text, for sources written by
// hand (the class library): named constants and parameterised macros.
//
//   .macro NAME a b        ; defines NAME with parameters a and b
//   values_load %a %b      ; %a is replaced by the argument, %u by a
//   loop%u:                ;   number unique to each expansion
//   .end
//   @NAME x "y"            ; expands NAME; arguments split at spaces,
//                          ; a quoted argument keeps its spaces
//   values_load $KEY       ; $KEY is replaced by the constant's text
//
// Expansions may use other macros, up to a fixed depth.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qvz {

struct MacroResult {
    std::string text;   // assembler text
    std::string error;  // empty on success; "line N: what"
    bool ok() const { return error.empty(); }
};

MacroResult ExpandMacros(std::string_view source, const std::map<std::string, std::string>& constants);

}  // namespace qvz
