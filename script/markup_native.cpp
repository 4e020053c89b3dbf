// The markup dispatcher: split(text, into) stores one token object per
// token read in `into`, numbered "0", "1", … in the order of the text, and
// gives the final status (0 for a text that ended normally). The tokenizer
// is the player's, reached through the clip host; every token object is in
// `into` before the next token is read, so an error keeps what came first.
// Objects that cannot be made end the reading as out of memory.
#include "script/clip_host.h"
#include "script/engine.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"
#include "script/text_helpers.h"

namespace qvz {

namespace {

// Status of a text that ended normally.
constexpr int32_t MARKUP_STATUS_END = -1;

// Sets the member; false only when it could not be made (a read-only
// member the script set up stays as it was).
bool Store(ScriptObject* object, const char* name, const ScriptValue& value) {
    return SetMember(object, name, value) || !*name || FindMember(object, name);
}

// Builds the token objects in the record as the tokenizer reads them; the
// attributes object of the latest token receives its attributes.
class TokenObjects : public MarkupTokenSink {
public:
    TokenObjects(ScriptEngine& engine, ScriptObject* record) : engine_(engine), record_(record) {}
    ~TokenObjects() override { DestroyValue(attributes_); }
    TokenObjects(const TokenObjects&) = delete;
    TokenObjects& operator=(const TokenObjects&) = delete;

    bool Token(int32_t kind, const char* text, bool empty) override {
        DestroyValue(attributes_);
        char number[34];
        FormatInteger(index_++, 10, number);
        ScriptValue token;
        if (!NewObjectValue(engine_, -1, token)) return false;
        bool filled = Store(record_, number, token) && Fill(token.object, kind, text, empty);
        DestroyValue(token);
        return filled;
    }

    bool Attribute(const char* name, const char* value) override {
        ScriptValue v;
        SetString(v, value);
        bool stored = v.tag == VALUE_STRING && Store(attributes_.object, name, v);
        DestroyValue(v);
        return stored;
    }

private:
    bool Fill(ScriptObject* token, int32_t kind, const char* text, bool empty) {
        ScriptValue v;
        SetNumber(v, kind);
        bool stored = Store(token, KIND_MEMBER, v);
        SetBoolean(v, empty ? 1 : 0);
        stored = stored && Store(token, EMPTY_MEMBER, v);
        SetString(v, text);
        stored = stored && v.tag == VALUE_STRING && Store(token, VALUE_MEMBER, v);
        DestroyValue(v);
        return stored && NewObjectValue(engine_, -1, attributes_) &&
               Store(token, ATTRIBUTES_MEMBER, attributes_);
    }

    ScriptEngine& engine_;
    ScriptObject* record_;
    int32_t index_ = 0;
    ScriptValue attributes_;
};

}  // namespace

void MarkupNative(NativeCall& call) {
    if (call.data != MARKUP_SPLIT || call.count != 2 || !call.arguments[1].IsObject()) return;
    ScriptEngine& engine = *call.engine;
    char* text = ToString(engine.Rules(), call.arguments[0]);
    if (!text) return;
    TokenObjects tokens(engine, call.arguments[1].object);
    int32_t status = engine.Host().TokenizeMarkup(text, tokens);
    SetNumber(call.result, status == MARKUP_STATUS_END ? 0 : status);
}

}  // namespace qvz
