// The text-loading dispatcher. fetch(url) loads a text into this object;
// post(url[, window]) sends this object's text as a form; postAndFetch(url,
// target) sends it and loads the answer into the target; readValues(text)
// reads a variables text into this object. A target is pinned by its
// request while it waits and hears TEXT_ARRIVED_METHOD when the load ends,
// with undefined on failure; one whose address the permission check
// refuses hears it before the method returns false.
#include "core/movie_root.h"
#include "script/address_helpers.h"
#include "script/engine.h"
#include "script/form_data.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"

namespace qvz {

namespace {

// Request flags: the answer is text for the object (checked), the request
// has a target; 0x02 sends the data as a form body.
constexpr uint16_t REQUEST_FLAG_TEXT = 0x80;
constexpr uint16_t REQUEST_FLAG_TARGET = 0x40;
constexpr uint16_t FLAGS_LOAD = REQUEST_FLAG_TEXT | REQUEST_FLAG_TARGET;
constexpr uint16_t FLAGS_SEND_TO_WINDOW = 0x02;
constexpr uint16_t FLAGS_SEND = REQUEST_FLAG_TARGET | 0x02;
constexpr uint16_t FLAGS_SEND_AND_LOAD = REQUEST_FLAG_TEXT | REQUEST_FLAG_TARGET | 0x02;

const char* LevelZeroUrl(ScriptEngine& engine) {
    TimelineThread* level = engine.Host().LevelClip(0);
    return level && level->root ? level->root->url.Get() : nullptr;
}

void TellRefused(ScriptEngine& engine, ScriptObject* target) {
    size_t base = engine.stack.Count();
    ScriptValue nothing;
    Push(engine, nothing);
    CallFunctionAndRun(engine, target, nullptr, TEXT_ARRIVED_METHOD, 1, false);
    while (engine.stack.Count() > base) Discard(engine);
}

// Queues the request; a target first has LOADED_MEMBER cleared and must
// pass the permission check.
bool Request(NativeCall& call, char* url, char* window, char* data, uint16_t flags, ScriptObject* target) {
    ScriptEngine& engine = *call.engine;
    bool queued = false;
    if (!url) target = nullptr;
    if (target) {
        ScriptValue no;
        SetBoolean(no, 0);
        SetMember(target, LOADED_MEMBER, no);
    }
    if (target && !URLAllowed(url, LevelZeroUrl(engine), true)) {
        TellRefused(engine, target);
    } else if (url) {
        RequestDescription request;
        request.url = url;
        request.window = window;
        request.data = data;
        request.flags = flags;
        request.object = target;
        QueueURLRequest(engine, request);
        queued = true;
    }
    FreeText(url);
    FreeText(window);
    FreeText(data);
    return queued;
}

bool Dispatch(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    Conversions rules = engine.Rules();
    ScriptObject* self = call.thisValue.IsObject() ? call.thisValue.object : nullptr;
    switch (call.data) {
        case LOADER_LOAD:
            if (call.count < 1 || !self) return false;
            return Request(call, ToString(rules, call.arguments[0]), nullptr, nullptr, FLAGS_LOAD, self);
        case LOADER_SEND: {
            if (call.count < 1) return false;
            char* url = ToString(rules, call.arguments[0]);
            char* data = ToString(rules, call.thisValue);
            if (call.count >= 2)
                return Request(call, url, ToString(rules, call.arguments[1]), data, FLAGS_SEND_TO_WINDOW, nullptr);
            return Request(call, url, nullptr, data, FLAGS_SEND, nullptr);
        }
        case LOADER_SEND_AND_LOAD:
            if (call.count < 2 || !call.arguments[1].IsObject()) return false;
            return Request(call, ToString(rules, call.arguments[0]), nullptr, ToString(rules, call.thisValue),
                           FLAGS_SEND_AND_LOAD, call.arguments[1].object);
        case LOADER_READ_VALUES: {
            if (call.count < 1 || !self) return false;
            char* text = ToString(rules, call.arguments[0]);
            if (text) ParseFormData(engine, self, text);
            FreeText(text);
            return text != nullptr;
        }
        default: return false;
    }
}

}  // namespace

void LoaderNative(NativeCall& call) { SetBoolean(call.result, Dispatch(call) ? 1 : 0); }

}  // namespace qvz
