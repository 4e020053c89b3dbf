// Form text throughput on 1 MB: ParseFormData reading name=value pairs
// into an object, the decoding alone, and FormEncode writing the pairs
// back, each beside libcurl escaping or unescaping the same bytes in the
// same run (the peer ratio).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "script/clip_host.h"
#include "script/engine.h"
#include "script/form_data.h"
#include "script/object.h"
#include "script/value.h"

namespace {

using namespace qvz;

// The text stops growing at the first whole pair that reaches this size, so it ends up longer by
// less than one pair.
constexpr size_t FORM_BYTES = 1 << 20;

// Pairs with escapes, pluses and plain runs, as variables files hold them.
std::string FormText() {
    // Pair 3 reads item3=Some+text+%26+more%2C+number+21&. The index keeps the names distinct, and
    // the text ends with an ampersand.
    std::string text;
    for (int i = 0; text.size() < FORM_BYTES; i++) {
        char pair[96];
        // The doubled %% writes a single percent sign. Even with the widest int values a pair
        // stays well under the 96 bytes of the buffer.
        std::snprintf(pair, sizeof pair, "item%d=Some+text+%%26+more%%2C+number+%d&", i, i * 7);
        text += pair;
    }
    return text;
}

// Runs the work exactly once and returns wall time, so setup and cleanup count only if the caller
// puts them inside the lambda.
template <typename F>
double Seconds(F&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Creating and cleaning up the handle stay outside the timer, while freeing the result is inside
// it. Escaping works on the text as it stands, so %26 becomes %2526; unescaping leaves each plus
// as it is.
double CurlSeconds(const std::string& text, bool escape) {
    CURL* curl = curl_easy_init();
    double seconds = Seconds([&] {
        int length = 0;
        char* out = escape ? curl_easy_escape(curl, text.data(), int(text.size()))
                           : curl_easy_unescape(curl, text.data(), int(text.size()), &length);
        benchmark::DoNotOptimize(out);
        curl_free(out);
    });
    curl_easy_cleanup(curl);
    return seconds;
}

// The destructor body runs before either member is destroyed, so the engine shuts down while its
// host still exists. Objects made with the engine must be released before this goes out of scope.
struct Engine {
    ScriptEngine engine;
    ClipHost host;
    Engine() {
        InitScriptEngine(engine, &host);
        engine.scriptsEnabled = true;
    }
    ~Engine() { ShutdownScriptEngine(engine); }
};

void ParseForm(benchmark::State& state) {
    std::string text = FormText();
    Engine e;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // A fresh object each round keeps members from an earlier parse out of the timing;
        // creating and releasing it are not timed.
        ScriptObject* object = NewObject(e.engine, -1);
        double seconds = Seconds([&] { ParseFormData(e.engine, object, text.c_str()); });
        Release(object);
        state.SetIterationTime(seconds);
        ours += seconds;
        peer += CurlSeconds(text, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["curl_unescape_ratio"] = ours / peer;
}
// Manual time takes only what SetIterationTime receives, so the curl run inside the loop stays out
// of the reported throughput.
BENCHMARK(ParseForm)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Decoding alone, to tell it from the members that ParseFormData stores.
void UnescapeText(benchmark::State& state) {
    std::string text = FormText();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // Freeing the result is timed here because CurlSeconds also times curl_free.
        double seconds = Seconds([&] { FreeText(URLUnescapeText(text.c_str())); });
        state.SetIterationTime(seconds);
        ours += seconds;
        peer += CurlSeconds(text, false);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["curl_unescape_ratio"] = ours / peer;
}
BENCHMARK(UnescapeText)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void EncodeForm(benchmark::State& state) {
    std::string text = FormText();
    Engine e;
    ScriptObject* object = NewObject(e.engine, -1);
    // The object is filled once, before the loop, so each round encodes the same members.
    ParseFormData(e.engine, object, text.c_str());
    size_t produced = 0;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        char* encoded = nullptr;
        double seconds = Seconds([&] { encoded = FormEncode(e.engine, object); });
        // Throughput here counts the bytes written, taken from the last round, where the other two
        // benchmarks count the bytes read. A null result counts as zero.
        produced = encoded ? std::char_traits<char>::length(encoded) : 0;
        FreeText(encoded);
        state.SetIterationTime(seconds);
        ours += seconds;
        peer += CurlSeconds(text, true);
    }
    Release(object);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(produced));
    state.counters["curl_escape_ratio"] = ours / peer;
}
BENCHMARK(EncodeForm)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
