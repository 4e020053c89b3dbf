// Arbitrary text as form data, escaped text and addresses: form data is
// read into an object and written back, and the text is checked and cut to
// its domain as an address asked for by a network movie.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/address_helpers.h"
#include "script/clip_host.h"
#include "script/engine.h"
#include "script/form_data.h"
#include "script/object.h"
#include "script/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvz;
    static ScriptEngine engine;
    static ClipHost host;
    static bool ready = InitScriptEngine(engine, &host);
    if (!ready) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);

    ScriptObject* object = NewObject(engine, -1);
    ParseFormData(engine, object, text.c_str());
    FreeText(FormEncode(engine, object));
    Release(object);
    FreeText(URLUnescapeText(text.c_str()));
    FreeText(URLEscapeText(text.c_str(), true));

    URLAllowed(text.c_str(), "http://www.example.com/movies/main.qvz", true);
    FreeText(DomainOf(text.c_str(), false));
    SameDomain(text.c_str(), "http://www.example.com/");
    return 0;
}
