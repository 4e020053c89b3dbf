// Text from the desktop (UTF-8) to the character codes of the player's code
// page: one byte, or lead << 8 | trail for a double-byte character.
// Characters the code page cannot hold are dropped.
#pragma once

#include <string>
#include <vector>

namespace qvz {

constexpr const char* DEFAULT_CODE_PAGE = "WINDOWS-1252";

std::vector<int> Utf8ToCodePage(const std::string& utf8, const char* codePage = DEFAULT_CODE_PAGE);

}  // namespace qvz
