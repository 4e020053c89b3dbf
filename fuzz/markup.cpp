// Fuzz target: arbitrary bytes as field markup, read token by token with
// every attribute looked up, decoded in place as plain text, and set into
// a word-wrapped markup field (device mode on a recording back end) whose
// markup is generated and set again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_device_recording.h"
#include "text/edit_text.h"
#include "text/markup_names.h"
#include "text/markup_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qvz::RecordingTextBackend backend;
    static bool installed = (qvz::InstallTextBackend(&backend), true);
    (void)installed;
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
    qvz::EditFieldRecord record;
    record.flags = qvz::EDIT_HTML | qvz::EDIT_WORD_WRAP | qvz::EDIT_MULTILINE | qvz::EDIT_HAS_FONT;
    record.fontHeight = 240;
    qvz::EditText field(qvz::Rect{0, 2000, 0, 1000}, record, nullptr);
    field.SetFieldText(text.c_str());
    qvz::OwnedText markup = field.GetFieldText();
    field.SetFieldText("");
    field.SetFieldText(markup.CStr());
    qvz::DecodeEntities(text.data());
    backend.log.clear();
    return 0;
}
