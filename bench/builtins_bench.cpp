// The built-in functions and the class library: number text both ways per
// second (mixed numbers, and integers alone), and library scripts (building
// a text from number texts, sorting a list with a script comparison,
// method calls on lists and texts), each against Lua 5.4 doing the same
// work in the same run; and the memory a 10^6-element list and 10^6
// distinct member names take, as peak resident memory beside Lua's.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "authoring/action_assembler.h"
#include "bench/lua_peer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/object.h"
#include "script/value.h"
#include "tests/peak_memory.h"

namespace {

using namespace qvz;
using qvz_bench::RunLua;

// Runs scripts in a real engine without a player, by giving it a minimal host with one level and a
// hidden global clip. Each library script is assembled from text, run in a fresh engine after the
// class script has finished, checked through the root's variables and compared with Lua timed in
// the same iteration. The number cases call the conversion functions directly and need no engine.
// Teardown has a fixed order: results are read, the host drops its variables, then the engine
// shuts down.
struct Clip : TimelineThread {
    ScriptObject* vars = nullptr;
};

// A level-0 root and the hidden global clip that loads the class movie.
class LibraryHost : public ClipHost {
public:
    Clip root, global;
    // QueueActions is handed addresses inside this movie's buffer, so the movie is a member to
    // keep those bytes in place after LoadGlobalClip returns.
    std::unique_ptr<MovieRoot> classMovie;
    ScriptEngine& engine;

    // Both variable objects are created here, before InitScriptEngine is called with this host, so
    // the engine can ask for them from the start.
    explicit LibraryHost(ScriptEngine& e) : engine(e) {
        root.vars = NewClipVariables(engine, &root);
        global.vars = NewClipVariables(engine, &global);
    }
    // Must be called before ShutdownScriptEngine, while the engine that the variables were created
    // with is still running. The pointers are cleared so that nothing deleted stays reachable
    // through the clips.
    void Drop() {
        DeleteClipVariables(root.vars);
        DeleteClipVariables(global.vars);
        root.vars = global.vars = nullptr;
    }
    TimelineThread* RootClip() override { return &root; }
    TimelineThread* LevelClip(int32_t level) override { return level == 0 ? &root : nullptr; }
    // Only the root has a level; the global clip also gets -1.
    int32_t LevelOf(TimelineThread* t) override { return t == &root ? 0 : -1; }
    // The cast holds because this host hands out no threads other than its two Clip members.
    ScriptObject* VariablesOf(TimelineThread* t) override { return static_cast<Clip*>(t)->vars; }
    // Reports the variables of both clips as starting points, so objects held only by the global
    // clip are visited too.
    void VisitRoots(ObjectVisitor visit, void* arg) override {
        visit(root.vars, arg);
        visit(global.vars, arg);
    }
    TimelineThread* GlobalClip() override { return &global; }
    bool LoadGlobalClip(const uint8_t* bytes, size_t length) override {
        classMovie = std::make_unique<MovieRoot>();
        classMovie->PushBytes(bytes, length);
        TagReader r;
        r.data = classMovie->buffer;
        r.position = classMovie->startPosition;
        // Walks the first frame only: it stops at the first frame end, or when no further header
        // can be read before the limit.
        while (r.ReadRecordHeader(classMovie->limit) >= 0 && r.recordCode != TAG_FRAME_END) {
            if (r.recordCode == TAG_FRAME_ACTIONS)
                QueueActions(engine, classMovie->buffer + r.position, uint32_t(r.recordEnd - r.position), &global);
            // Jumps to the end of the record whether or not it was used; otherwise the next header
            // would be read out of this record's body.
            r.position = r.recordEnd;
        }
        return true;
    }
};

// What one run of a script took: seconds, and the growth of the peak
// resident memory in kilobytes.
struct RunCost {
    double seconds = 0;
    long kilobytes = 0;
};

// Runs assembled frame actions once (after the class script) and returns
// what that took; `check` receives the root's variables.
template <typename Check>
RunCost MeasureLibraryScript(const std::string& source, Check check) {
    AssemblyResult a = AssembleActions(source + "\nend\n");
    if (!a.ok()) {
        std::fprintf(stderr, "%s\n", a.error.c_str());
        std::abort();
    }
    ScriptEngine engine;
    LibraryHost host(engine);
    InitScriptEngine(engine, &host);
    engine.scriptsEnabled = true;
    RunActions(engine, false);  // the class script
    QueueActions(engine, a.bytes.data(), uint32_t(a.bytes.size()), &host.root);
    RunCost cost;
    ResetPeakResident();
    long before = PeakResidentKilobytes();
    auto start = std::chrono::steady_clock::now();
    RunActions(engine, false);
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.kilobytes = PeakResidentKilobytes() - before;
    check(engine, host.root.vars);
    host.Drop();
    ShutdownScriptEngine(engine);
    return cost;
}

template <typename Check>
double RunLibraryScript(const std::string& source, Check check) {
    return MeasureLibraryScript(source, check).seconds;
}

// The growth of the peak resident memory while Lua runs `source`, in kilobytes.
long LuaKilobytes(const char* source) {
    ResetPeakResident();
    long before = PeakResidentKilobytes();
    RunLua(source);
    return PeakResidentKilobytes() - before;
}

// What `measure` returns (kilobytes), run in a child process whose freed
// heap went back to the system first, so that neither side finds pages an
// earlier case left resident; -1 when the child failed.
template <typename Measure>
long InFreshProcess(Measure measure) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        malloc_trim(0);
        long kilobytes = measure();
        ssize_t written = write(pipeEnds[1], &kilobytes, sizeof kilobytes);
        _exit(written == sizeof kilobytes ? 0 : 1);
    }
    close(pipeEnds[1]);
    long kilobytes = -1;
    if (child < 0 || read(pipeEnds[0], &kilobytes, sizeof kilobytes) != sizeof kilobytes) kilobytes = -1;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return kilobytes;
}

// What every player pays at start: inflating the class movie and running
// its frame actions, which build the classes.
void ClassLibraryStartUp(benchmark::State& state) {
    // The whole life of an engine, teardown included, lies inside the timed loop.
    for (auto _ : state) {
        ScriptEngine engine;
        LibraryHost host(engine);
        InitScriptEngine(engine, &host);
        engine.scriptsEnabled = true;
        RunActions(engine, false);
        benchmark::DoNotOptimize(engine.global->first);
        host.Drop();
        ShutdownScriptEngine(engine);
    }
}
BENCHMARK(ClassLibraryStartUp)->Unit(benchmark::kMicrosecond);

std::vector<double> SampleNumbers() {
    std::vector<double> numbers;
    uint32_t x = 12345;
    // 4096 is a power of two, so the callers can wrap their index with & 4095.
    for (int i = 0; i < 4096; i++) {
        x = x * 1103515245u + 12345u;
        double d = double(x >> 8) / 1000.0;
        // Cycles through four kinds: thousandths up to 16777.215, integers up to 1048575,
        // fractions between 0 and 1, and negative numbers down to about -1.7e16.
        numbers.push_back(i % 4 == 0 ? d : i % 4 == 1 ? double(x >> 12) : i % 4 == 2 ? 1.0 / (d + 1) : -d * 1e12);
    }
    return numbers;
}

void NumberToTextRate(benchmark::State& state) {
    std::vector<double> numbers = SampleNumbers();
    size_t n = 0;
    for (auto _ : state) {
        // The text belongs to the caller, so each pass includes releasing it with FreeText as well
        // as the conversion.
        char* t = NumberToText(numbers[n++ & 4095]);
        benchmark::DoNotOptimize(t);
        FreeText(t);
    }
    state.counters["per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NumberToTextRate);

// List positions and counters: integers, which take the short path.
void IntegerToTextRate(benchmark::State& state) {
    uint32_t n = 0;
    for (auto _ : state) {
        // Cycles through 0 to 99999, so texts of one to five digits occur, mostly five.
        char* t = NumberToText(double(n++ % 100000));
        benchmark::DoNotOptimize(t);
        FreeText(t);
    }
    state.counters["per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(IntegerToTextRate);

void TextToNumberRate(benchmark::State& state) {
    std::vector<std::string> texts;
    // Texts are made before the loop, so only parsing is timed. Each is copied into a std::string
    // before the original is freed.
    for (double d : SampleNumbers()) {
        char* t = NumberToText(d);
        texts.emplace_back(t);
        FreeText(t);
    }
    size_t n = 0;
    for (auto _ : state) {
        double d = 0;
        benchmark::DoNotOptimize(ParseNumber(texts[n++ & 4095].c_str(), true, d));
        benchmark::DoNotOptimize(d);
    }
    state.counters["per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(TextToNumberRate);

// Used only for the rate. The script's literal 20000 and Lua's inclusive bound 19999 state the
// same count and must change with it.
constexpr int PIECES = 20000;

// s = ""; for i < 20000: s = s + (i).asText(16) + ";"
const std::string BUILD_SCRIPT = std::string() +
    "values_load \"s\" \"\"\nvar_write\nvalues_load \"i\" 0\nvar_write\n"
    "top:\n"
    "values_load \"s\" \"s\"\nvar_read\n"
    "values_load 16 1 \"i\"\nvar_read\nvalues_load \"" + TO_TEXT_METHOD + "\"\nmethod_invoke\n"
    "text_join\nvalues_load \";\"\ntext_join\nvar_write\n"
    "values_load \"i\" \"i\"\nvar_read\nnum_step_up\nvar_write\n"
    "values_load \"i\"\nvar_read\nvalues_load 20000\nnum_below\nbranch_when_true top\n";

// The time of `script` (`count` pieces of work, counted as `rate` per
// second) beside Lua running `lua` in the same run.
template <typename Check>
void CompareTime(benchmark::State& state, const std::string& script, Check check, const char* lua, const char* rate,
                 double count) {
    for (auto _ : state) {
        double ours = RunLibraryScript(script, check);
        double theirs = RunLua(lua);
        state.counters[rate] = count / ours;
        state.counters["lua_ratio"] = ours / theirs;
        state.SetIterationTime(ours);
    }
}

void StringBuilding(benchmark::State& state) {
    auto check = [](ScriptEngine&, ScriptObject* vars) {
        MemberNode* s = FindMember(vars, "s");
        if (!s || s->value.tag != VALUE_STRING || std::strncmp(s->value.text, "0;1;2;", 6) != 0) std::abort();
    };
    CompareTime(state, BUILD_SCRIPT, check,
                "local s = '' for i = 0, 19999 do s = s .. string.format('%x', i) .. ';' end", "pieces_per_s", PIECES);
}
BENCHMARK(StringBuilding)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same count stands as a literal in the script and in the Lua source; the check below also
// walks this many elements, so all of them must agree.
constexpr int SORTED = 5000;

// 5000 numbers from a linear congruential sequence, sorted by a script
// comparison function.
const std::string SORT_SCRIPT = std::string() +
    "function_declare \"byNumber\" \"p\" \"q\" {\n"
    " values_load \"p\"\n var_read\n values_load \"q\"\n var_read\n num_difference\n function_exit\n}\n"
    "values_load \"a\" 0 \"" + ARRAY_CLASS + "\"\nconstruct_by_name\nvar_write\n"
    "values_load \"x\" 1\nvar_write\nvalues_load \"i\" 0\nvar_write\n"
    "top:\n"
    "values_load \"x\" \"x\"\nvar_read\nvalues_load 69069\nnum_product\nvalues_load 1\nnum_sum\n"
    "values_load 4294967296\nnum_remainder\nvar_write\n"
    "values_load \"a\"\nvar_read\nvalues_load \"i\"\nvar_read\nvalues_load \"x\"\nvar_read\nmember_write\n"
    "values_load \"i\" \"i\"\nvar_read\nnum_step_up\nvar_write\n"
    "values_load \"i\"\nvar_read\nvalues_load 5000\nnum_below\nbranch_when_true top\n"
    "values_load \"byNumber\"\nvar_read\nvalues_load 1 \"a\"\nvar_read\nvalues_load \"" + LIST_ORDER_METHOD +
    "\"\nmethod_invoke\nvalues_load \"sorted\"\ntop_exchange\nvar_write\n";

void ListSorting(benchmark::State& state) {
    auto check = [](ScriptEngine& engine, ScriptObject* vars) {
        MemberNode* a = FindMember(vars, "a");
        if (!a || a->value.tag != VALUE_OBJECT) std::abort();
        double last = -1;
        for (int i = 0; i < SORTED; i++) {
            ScriptValue v;
            if (!GetMember(engine, a->value.object, std::to_string(i).c_str(), v)) std::abort();
            if (v.number < last) std::abort();
            last = v.number;
            DestroyValue(v);
        }
    };
    CompareTime(state, SORT_SCRIPT, check,
                "local a, x = {}, 1 for i = 1, 5000 do x = (x * 69069 + 1) % 4294967296 a[i] = x end "
                "table.sort(a, function(p, q) return p - q < 0 end)",
                "elements_per_s", SORTED);
}
BENCHMARK(ListSorting)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int CALLS = 20000;

// For i < 20000: the list gets i (add), its length is read, and the text
// gives one letter and one code; four library method calls an iteration.
const std::string METHOD_SCRIPT = std::string() +
    "values_load \"a\" 0 \"" + ARRAY_CLASS + "\"\nconstruct_by_name\nvar_write\n"
    "values_load \"t\" \"method calls on library objects\"\nvar_write\n"
    "values_load \"n\" 0\nvar_write\nvalues_load \"i\" 0\nvar_write\n"
    "top:\n"
    "values_load \"i\"\nvar_read\nvalues_load 1 \"a\"\nvar_read\nvalues_load \"" + LIST_ADD_METHOD +
    "\"\nmethod_invoke\n"
    "values_load \"a\"\nvar_read\nvalues_load \"" + LENGTH_MEMBER + "\"\nmember_read\nnum_sum\n"
    "values_load \"i\"\nvar_read\nvalues_load 31\nnum_remainder\nvalues_load 1 \"t\"\nvar_read\n"
    "values_load \"" + TEXT_CODE_METHOD + "\"\nmethod_invoke\nnum_sum\n"
    "values_load 3 1 \"t\"\nvar_read\nvalues_load \"" + TEXT_LETTER_METHOD + "\"\nmethod_invoke\n"
    "text_size\nnum_sum\n"
    "values_load \"n\"\nvar_read\nnum_sum\nvalues_load \"n\"\ntop_exchange\nvar_write\n"
    "values_load \"i\" \"i\"\nvar_read\nnum_step_up\nvar_write\n"
    "values_load \"i\"\nvar_read\nvalues_load 20000\nnum_below\nbranch_when_true top\n";

void MethodCalls(benchmark::State& state) {
    auto check = [](ScriptEngine&, ScriptObject* vars) {
        MemberNode* n = FindMember(vars, "n");
        if (!n || n->value.tag != VALUE_NUMBER || n->value.number <= 0) std::abort();
    };
    CompareTime(state, METHOD_SCRIPT, check,
                "local a, t, n = {}, 'method calls on library objects', 0 "
                "for i = 0, 19999 do "
                "table.insert(a, i) local k = i % 31 "
                "n = n + i + #a + t:byte(k + 1) + #t:sub(4, 4) end",
                "calls_per_s", 4.0 * CALLS);
}
BENCHMARK(MethodCalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int MANY = 1000000;

// a = new List; for i < 10^6: a[i] = i.
const std::string BIG_LIST_SCRIPT = std::string() +
    "values_load \"a\" 0 \"" + ARRAY_CLASS + "\"\nconstruct_by_name\nvar_write\n"
    "values_load 0\nregister_save 0\n"
    "top:\n"
    "values_load \"a\"\nvar_read\nvalues_load reg:0 reg:0\nmember_write\n"
    "values_load reg:0\nnum_step_up\nregister_save 0\nvalues_load 1000000\nnum_below\nbranch_when_true top\n";

// o = new Record; for i < 10^6: o["k" + i] = i.
const std::string MANY_NAMES_SCRIPT = std::string() +
    "values_load \"o\" 0 \"" + OBJECT_CLASS + "\"\nconstruct_by_name\nvar_write\n"
    "values_load 0\nregister_save 0\n"
    "top:\n"
    "values_load \"o\"\nvar_read\nvalues_load \"k\" reg:0\ntext_join\nvalues_load reg:0\nmember_write\n"
    "values_load reg:0\nnum_step_up\nregister_save 0\nvalues_load 1000000\nnum_below\nbranch_when_true top\n";

// The value `name` of the root holds an object with at least 10^6 members.
void CheckMany(ScriptEngine&, ScriptObject* vars, const char* name) {
    MemberNode* m = FindMember(vars, name);
    if (!m || m->value.tag != VALUE_OBJECT || MemberCount(m->value.object) < uint32_t(MANY)) std::abort();
}

// Peak memory of `script` (whose object in root variable `holder` ends
// with 10^6 members) beside Lua running `lua`, each in a fresh process.
void CompareMemory(benchmark::State& state, const std::string& script, const char* holder, const char* lua) {
    for (auto _ : state) {
        long ours = InFreshProcess([&] {
            return MeasureLibraryScript(script, [&](ScriptEngine& e, ScriptObject* v) { CheckMany(e, v, holder); })
                .kilobytes;
        });
        long theirs = InFreshProcess([&] { return LuaKilobytes(lua); });
        state.counters["peak_kib"] = double(ours);
        state.counters["lua_peak_kib"] = double(theirs);
        state.counters["lua_ratio"] = double(ours) / double(theirs);
    }
}

void ManyElementsMemory(benchmark::State& state) {
    CompareMemory(state, BIG_LIST_SCRIPT, "a", "local a = {} for i = 1, 1000000 do a[i] = i end");
}
BENCHMARK(ManyElementsMemory)->Iterations(1);

void ManyNamesMemory(benchmark::State& state) {
    CompareMemory(state, MANY_NAMES_SCRIPT, "o", "local o = {} for i = 0, 999999 do o['k' .. i] = i end");
}
BENCHMARK(ManyNamesMemory)->Iterations(1);

}  // namespace
