// The date class against the C library on the same instants in the same
// iteration (ratio = ours / C library), in a zone with daylight saving:
// a million component reads through the date dispatcher (six parts of
// each instant, and one part of each) against localtime_r once per
// instant, and a million text forms against localtime_r + strftime.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "script/engine.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"

namespace qvz {
namespace {

constexpr int READS = 1000000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Instants between 1970 and 2038 in steps of a few days and odd seconds,
// so that both sides see every hour, weekday and both sides of each
// daylight-saving change.
std::vector<int64_t> Instants(int count) {
    std::vector<int64_t> seconds(static_cast<size_t>(count));
    uint64_t state = 12345;
    for (int64_t& s : seconds) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        s = int64_t((state >> 20) % 2145916800u);
    }
    return seconds;
}

// One moment whose time the benchmark moves, and the call that reads it.
class MomentReader {
public:
    MomentReader() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        InitScriptEngine(engine_, &host_);
        moment_ = NewObject(engine_, -1);
        ScriptValue v;
        SetNumber(v, 0);
        SetMember(moment_, VALUE_MEMBER, v);
        value_ = FindMember(moment_, VALUE_MEMBER);
        call_.engine = &engine_;
        SetObjectRaw(call_.thisValue, moment_);
    }
    ~MomentReader() {
        DestroyValue(call_.thisValue);
        DestroyValue(call_.result);
        Release(moment_);
        ShutdownScriptEngine(engine_);
    }
    void Move(int64_t seconds) { value_->value.number = double(seconds) * 1000; }
    const ScriptValue& Read(uint32_t method) {
        call_.data = method;
        DateNative(call_);
        return call_.result;
    }

private:
    ScriptEngine engine_;
    ClipHost host_;
    ScriptObject* moment_ = nullptr;
    MemberNode* value_ = nullptr;
    NativeCall call_;
};

// The C library's local time of an instant.
tm LocalParts(int64_t seconds) {
    time_t when = time_t(seconds);
    tm local{};
    localtime_r(&when, &local);
    return local;
}

// Runs `ours` and then `peer` on every instant in each iteration and
// reports both in ns per `unit` (`units` of them per instant) and their
// ratio.
template <typename Ours, typename Peer>
void CompareWithTheCLibrary(benchmark::State& state, const std::vector<int64_t>& instants, int units,
                            const std::string& unit, Ours ours, Peer peer) {
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int64_t s : instants) ours(s);
        oursSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        for (int64_t s : instants) peer(LocalParts(s));
        peerSeconds += SecondsSince(start);
    }
    double n = double(state.iterations()) * double(instants.size()) * units;
    state.counters["ns_per_" + unit] = oursSeconds * 1e9 / n;
    state.counters["libc_ns_per_" + unit] = peerSeconds * 1e9 / n;
    state.counters["ratio_vs_libc"] = oursSeconds / peerSeconds;
}

constexpr uint32_t SIX_PARTS[] = {DATE_YEAR, DATE_MONTH, DATE_DAY_OF_MONTH, DATE_HOUR, DATE_MINUTE, DATE_SECOND};

// `parts` of the six parts read from each instant; the C library converts
// each instant once.
void ComponentReads(benchmark::State& state, int parts) {
    MomentReader reader;
    double sum = 0;
    CompareWithTheCLibrary(
        state, Instants(READS / parts), parts, "read",
        [&](int64_t s) {
            reader.Move(s);
            for (int p = 0; p < parts; p++) sum += reader.Read(SIX_PARTS[p]).number;
        },
        [&](const tm& local) {
            const int fields[] = {local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min,
                                  local.tm_sec};
            for (int p = 0; p < parts; p++) sum -= fields[p];
        });
    benchmark::DoNotOptimize(sum);
    if (sum != 0) state.SkipWithError("the parts differ from the C library's");
}

void BM_DateSixPartsOfEachInstant(benchmark::State& state) { ComponentReads(state, 6); }
BENCHMARK(BM_DateSixPartsOfEachInstant)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DateOnePartOfEachInstant(benchmark::State& state) { ComponentReads(state, 1); }
BENCHMARK(BM_DateOnePartOfEachInstant)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DateTextForms(benchmark::State& state) {
    MomentReader reader;
    size_t bytes = 0;
    CompareWithTheCLibrary(
        state, Instants(READS), 1, "text",
        [&](int64_t s) {
            reader.Move(s);
            bytes += size_t(reader.Read(DATE_TEXT).text[0]);
        },
        [&](const tm& local) {
            char text[64];
            std::strftime(text, sizeof text, "%a %b %e %H:%M:%S UTC%z %Y", &local);
            bytes -= size_t(text[0]);
        });
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DateTextForms)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qvz
