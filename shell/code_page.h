// Text between the desktop (UTF-8) and the player's code page: character
// codes are one byte, or lead << 8 | trail for a double-byte character.
// Characters the other side cannot hold are dropped.
#pragma once

#include <string>
#include <vector>

namespace qvz {

constexpr const char* DEFAULT_CODE_PAGE = "WINDOWS-1252";

std::vector<int> Utf8ToCodePage(const std::string& utf8, const char* codePage = DEFAULT_CODE_PAGE);
// The codes as code-page bytes: one byte, or the lead and trail bytes.
std::string CodesToBytes(const std::vector<int>& codes);
// Code-page bytes to UTF-8 for the desktop; bytes the code page does not
// define are dropped.
std::string CodePageToUtf8(const std::string& bytes, const char* codePage = DEFAULT_CODE_PAGE);

}  // namespace qvz
