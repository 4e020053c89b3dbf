// Interpreter throughput: a 10^7-action loop and recursive calls, each with
// the same algorithm in Lua 5.4 timed in the same run, member get/set, and
// variable access on a clip five levels deep.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "authoring/action_assembler.h"
#include "bench/lua_peer.h"
#include "core/timeline_thread.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/object.h"

namespace {

using namespace qvz;
using qvz_bench::RunLua;

// One link of the chain. It has room for a single child, and its variables object is null before
// the host creates it and after Drop.
struct Clip : TimelineThread {
    std::string name;
    Clip* parent = nullptr;
    Clip* child = nullptr;
    ScriptObject* vars = nullptr;
};

// A chain of clips: the level-0 root and five nested children a/b/c/d/e.
class ChainHost : public ClipHost {
public:
    // The index is the depth, with the root at 0. Parent and child pointers lead into this array,
    // so the host must stay where it was built.
    Clip clips[6];
    explicit ChainHost(ScriptEngine& engine) {
        const char* names[6] = {"", "a", "b", "c", "d", "e"};
        for (int i = 0; i < 6; i++) {
            clips[i].name = names[i];
            clips[i].vars = NewClipVariables(engine, &clips[i]);
            // The root gets no parent. For i = 2, clip b takes a as its parent and a takes b as
            // its child.
            if (i) {
                clips[i].parent = &clips[i - 1];
                clips[i - 1].child = &clips[i];
            }
        }
    }
    // RunScript calls this before shutting the engine down, so the variables objects are deleted
    // while the engine is still up.
    void Drop() {
        for (Clip& c : clips) DeleteClipVariables(c.vars), c.vars = nullptr;
    }
    // The cast holds because the clips this host hands out are all elements of its own array.
    static Clip* C(TimelineThread* t) { return static_cast<Clip*>(t); }
    TimelineThread* RootClip() override { return &clips[0]; }
    TimelineThread* LevelClip(int32_t level) override { return level == 0 ? &clips[0] : nullptr; }
    // Nested clips answer -1, as only the root stands for a level.
    int32_t LevelOf(TimelineThread* t) override { return t == &clips[0] ? 0 : -1; }
    TimelineThread* ParentClip(TimelineThread* t) override { return C(t)->parent; }
    // A single comparison is enough with one child per clip. On the root, "A" finds a, but "b"
    // gives null because b is one step further down.
    TimelineThread* ChildClip(TimelineThread* t, const char* name) override {
        Clip* child = C(t)->child;
        return child && EqualsIgnoringCase(child->name.c_str(), name) ? child : nullptr;
    }
    const char* ClipName(TimelineThread* t) override { return C(t)->name.c_str(); }
    ScriptObject* VariablesOf(TimelineThread* t) override { return C(t)->vars; }
    // Nested clips are visited along with the root, so the visitor sees all six variables objects.
    void VisitRoots(ObjectVisitor visit, void* arg) override {
        for (Clip& c : clips) visit(c.vars, arg);
    }
};

// Runs assembled frame actions once and returns the seconds taken.
double RunScript(const std::string& source) {
    // The closing end line is added here, so the script constants leave it out. A script that
    // fails to assemble aborts the whole run.
    AssemblyResult a = AssembleActions(source + "\nend\n");
    if (!a.ok()) {
        std::fprintf(stderr, "%s\n", a.error.c_str());
        std::abort();
    }
    ScriptEngine engine;
    // The host comes before InitScriptEngine, which needs its address.
    ChainHost host(engine);
    InitScriptEngine(engine, &host);
    engine.scriptsEnabled = true;
    // The actions run on the root clip, so plain names such as i belong to it. The assembled bytes
    // live until this function returns, well past RunActions.
    QueueActions(engine, a.bytes.data(), uint32_t(a.bytes.size()), &host.clips[0]);
    // Only running the actions is timed; assembly, setup and teardown are not.
    auto start = std::chrono::steady_clock::now();
    RunActions(engine, false);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host.Drop();
    ShutdownScriptEngine(engine);
    return seconds;
}

// This must match the 1000000 written out in the loop script and in the Lua chunk.
constexpr int LOOP_COUNT = 1000000;
// Four actions step i (load, read, add, write) and five test it (load, read, load, compare,
// branch). One values_load can push several values and still counts once.
constexpr int ACTIONS_PER_ITERATION = 9;  // the loop body below

// i = 0; while (i < n) i = i + 1, with i a variable of the clip.
const char* LOOP_SCRIPT =
    "values_load \"i\" 0\nvar_write\n"
    "top:\n"
    "values_load \"i\" \"i\"\nvar_read\nnum_step_up\nvar_write\n"
    "values_load \"i\"\nvar_read\nvalues_load 1000000\nnum_below\nbranch_when_true top\n";

void ActionLoop(benchmark::State& state) {
    for (auto _ : state) {
        double ours = RunScript(LOOP_SCRIPT);
        double lua = RunLua("i = 0 while i < 1000000 do i = i + 1 end");
        // The count is 9 million actions, so a run of 0.3 seconds would give 30 million a second.
        // The two actions before the loop are left out.
        state.counters["actions_per_s"] = double(LOOP_COUNT) * ACTIONS_PER_ITERATION / ours;
        state.counters["lua_ratio"] = ours / lua;
        state.SetIterationTime(ours);
    }
}
BENCHMARK(ActionLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2); fib(22) makes 57313 calls.
const char* FIB_SCRIPT =
    "function_declare \"fib\" \"n\" {\n"
    " values_load \"n\"\n var_read\n values_load 2\n num_below\n negate_truth\n branch_when_true deep\n"
    " values_load \"n\"\n var_read\n function_exit\n"
    " deep:\n"
    " values_load \"n\"\n var_read\n num_step_down\n values_load 1 \"fib\"\n function_invoke\n"
    " values_load \"n\"\n var_read\n values_load 2\n num_difference\n values_load 1 \"fib\"\n function_invoke\n"
    " num_sum\n function_exit\n"
    "}\n"
    "values_load 22 1 \"fib\"\nfunction_invoke\n";
// Calls follow c(n) = 1 + c(n - 1) + c(n - 2) with c(0) = c(1) = 1, so this must change together
// with the 22 in both scripts.
constexpr double FIB_CALLS = 57313;

void RecursiveCalls(benchmark::State& state) {
    for (auto _ : state) {
        double ours = RunScript(FIB_SCRIPT);
        double lua = RunLua("function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end fib(22)");
        state.counters["calls_per_s"] = FIB_CALLS / ours;
        state.counters["lua_ratio"] = ours / lua;
        state.SetIterationTime(ours);
    }
}
BENCHMARK(RecursiveCalls)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 200000 times o.x = o.x + 1: one member read and one write each.
void MemberAccess(benchmark::State& state) {
    // Each pass stacks the object and "x" for the write, then reads o.x on top of them and adds
    // one. The counter sits in register 0, so counting adds no variable access; register_save
    // leaves the value on the stack for the comparison.
    const char* script =
        "values_load \"o\" 0\nrecord_build\nvar_write\nvalues_load \"o\"\nvar_read\nvalues_load \"x\" 0\nmember_write\n"
        "values_load 0\nregister_save 0\n"
        "top:\n"
        "values_load \"o\"\nvar_read\nvalues_load \"x\" \"o\"\nvar_read\nvalues_load \"x\"\nmember_read\n"
        "num_step_up\nmember_write\n"
        "values_load reg:0\nnum_step_up\nregister_save 0\nvalues_load 200000\nnum_below\nbranch_when_true top\n";
    for (auto _ : state) {
        double ours = RunScript(script);
        // One read and one write count together as a single operation.
        state.counters["member_get_set_per_s"] = 200000 / ours;
        state.SetIterationTime(ours);
    }
}
BENCHMARK(MemberAccess)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// 200000 reads of a variable of the clip five levels down.
void DeepVariable(benchmark::State& state) {
    // The variable holds 1, and each pass adds it to register 0, so the value read is also the
    // loop's step. With 2 in it the loop would end after 100000 reads and the rate below would be
    // wrong.
    const char* script =
        "values_load \"a/b/c/d/e:v\" 1\nvar_write\nvalues_load 0\nregister_save 0\n"
        "top:\n"
        "values_load \"a/b/c/d/e:v\"\nvar_read\nvalues_load reg:0\nnum_sum\nregister_save 0\n"
        "values_load 200000\nnum_below\nbranch_when_true top\n";
    for (auto _ : state) {
        double ours = RunScript(script);
        state.counters["deep_reads_per_s"] = 200000 / ours;
        state.SetIterationTime(ours);
    }
}
// One pass is enough for a figure, since the script itself repeats the read 200000 times.
BENCHMARK(DeepVariable)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
