// Fuzz target: arbitrary bytes as field markup, read token by token with
// every attribute looked up, then decoded in place as plain text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/markup_names.h"
#include "text/markup_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qvz::MarkupTokenizer tokenizer;
    if (!tokenizer.SetInput(text.c_str())) return 0;
    qvz::MarkupToken token;
    while (tokenizer.NextToken(token) == qvz::MARKUP_TOKEN_READ) {
        for (const qvz::MarkupAttribute* a = token.attributes; a; a = a->next) {
            qvz::FindAttribute(token, a->name.CStr());
        }
        qvz::FindMarkupTag(token.text.CStr());
    }
    qvz::DecodeEntities(text.data());
    return 0;
}
