// Mail addresses handed to the browser: only the recipients, the subject
// and the body travel with them, since other fields (an attachment among
// them) can make a mail client read local files.
#pragma once

#include <string>

namespace qvz {

constexpr const char* MAIL_PREFIX = "mailto:";

// `address` with every field but to, cc, bcc, subject and body dropped
// (field names compared ignoring case, after decoding their %XX escapes);
// any other address is returned as it is.
std::string KeepMailFields(const std::string& address);

}  // namespace qvz
