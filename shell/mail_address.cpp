// Filtering the fields of a mail address: the recipients stay as they are,
// the fields after '?' are kept in order when their name is on the list.
#include "shell/mail_address.h"

#include <cctype>

#include "shell/address.h"

namespace qvz {

namespace {

constexpr const char* KEPT_MAIL_FIELDS[] = {"to", "cc", "bcc", "subject", "body"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The field name decoded and in lower case; an invalid escape stays as
// it is, so it matches no kept name.
std::string FieldName(const std::string& field) {
    std::string name;
    for (size_t i = 0; i < field.size() && field[i] != '='; i++) {
        char c = field[i];
        if (c == '%' && i + 2 < field.size() && HexDigit(field[i + 1]) >= 0 && HexDigit(field[i + 2]) >= 0) {
            c = char(HexDigit(field[i + 1]) * 16 + HexDigit(field[i + 2]));
            i += 2;
        }
        name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

bool KeptField(const std::string& field) {
    std::string name = FieldName(field);
    for (const char* kept : KEPT_MAIL_FIELDS)
        if (name == kept) return true;
    return false;
}

}  // namespace

std::string KeepMailFields(const std::string& address) {
    if (!HasPrefix(address, MAIL_PREFIX)) return address;
    size_t query = address.find('?');
    if (query == std::string::npos) return address;
    std::string out = address.substr(0, query);
    char separator = '?';
    size_t start = query + 1;
    while (start <= address.size()) {
        size_t end = address.find('&', start);
        if (end == std::string::npos) end = address.size();
        std::string field = address.substr(start, end - start);
        if (!field.empty() && KeptField(field)) {
            out += separator;
            out += field;
            separator = '&';
        }
        start = end + 1;
    }
    return out;
}

}  // namespace qvz
