// Random action lists for differential tests of the engine's shortcuts: a
// small deterministic generator, pieces of lists that exercise variables,
// scopes and calls, and one run of a list in an engine of its own whose
// whole outcome (host log, stack, every clip variable) comes back as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/names.h"
#include "script_fixture.h"

namespace qvz {

// A small deterministic generator, so a failing list can be reproduced
// from its number.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }
};

const char* const NAMES[] = {"x", "X", "y", "a", "b", "n", "_posX", "this", PROTO_LINK_MEMBER, LENGTH_MEMBER};
const char* const VALUES[] = {"1", "2.5", "\"t\"", "\"a\"", "null", "undefined", "true"};

// One piece of a list: a few actions that leave the stack as they found it
// or push one value the log line after it reports.
inline std::string Piece(Random& r) {
    // Pool entries share one text wherever they are pushed, as cached names do.
    std::string name = std::string(r.Below(4) ? "p\"" : "\"") + r.Pick(NAMES) + "\"";
    std::string value = r.Pick(VALUES);
    switch (r.Below(16)) {
    case 0:
    case 1: return "values_load " + name + " " + value + "\nvar_write\n";
    case 2:
    case 3:
    case 4: return "values_load \"host:read\" " + name + "\nvar_read\nurl_open_dynamic 0\n";
    case 5: return "values_load " + name + "\nlocal_declare\n";
    case 6: return "values_load " + name + " " + value + "\nlocal_assign\n";
    case 7: return "values_load " + name + "\nvar_erase\nvalues_load \"host:erased\"\ntop_exchange\nurl_open_dynamic 0\n";
    case 8: return "values_load \"a\"\nvar_read\nvalues_load " + name + " " + value + "\nmember_write\n";
    case 9: return "values_load \"/a\"\ntarget_switch_dynamic\n";
    case 10: return "values_load \"\"\ntarget_switch_dynamic\n";
    case 11: return "strict_set " + std::to_string(r.Below(2)) + "\n";
    case 12: return "values_load \"host:top\" " + name + "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name + "\nvar_read\n";
    case 13:
        return "values_load 0 \"" + std::string(r.Pick(NAMES)) + "\" " + value +
               " 1\nrecord_build\nscope_enter {\nvalues_load \"host:with\" " + name +
               "\nvar_read\nurl_open_dynamic 0\n}\n";
    case 14:
        return "function_declare \"f\" \"x\" {\nvalues_load \"host:call\" " + name +
               "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name + " " + value + "\nlocal_assign\n" +
               "values_load \"host:again\" " + name + "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name +
               " " + r.Pick(VALUES) + "\nvar_write\nvalues_load \"host:written\" " + name +
               "\nvar_read\nurl_open_dynamic 0\n}\n" +
               "values_load " + value + " 1 \"f\"\nfunction_invoke\nvalues_load \"host:result\"\ntop_exchange\n"
               "url_open_dynamic 0\nvalues_load " + value + " 1 \"f\"\nfunction_invoke\nvalues_load \"host:result\"\n"
               "top_exchange\nurl_open_dynamic 0\n";
    default:
        return "values_load \"o\" 0\nrecord_build\nvar_write\nvalues_load \"o\"\nvar_read\nvalues_load " + name +
               " " + value + "\nmember_write\nvalues_load \"o\"\nvar_read\nvalues_load \"" + PROTO_LINK_MEMBER + "\" \"o\"\nvar_read\n"
               "member_write\n";
    }
}

inline std::string RandomList(uint32_t seed, std::string (*piece)(Random&)) {
    Random r{seed * 2654435761u + 1};
    std::string source = "pool_declare auto\n";
    for (uint32_t i = 0, n = 4 + r.Below(24); i < n; i++) source += piece(r);
    return source;
}

// Names a function body reads and writes: parameters, the arguments
// object in either case and through paths, and its members.
const char* const CALL_NAMES[] = {"x",      "y",        "n",           "args",          "ARGS",
                                  "Args",   "args.length", "args.0",   "args:1",        "args.invoked",
                                  "this",   "ARGS.invoked.length", "xargs", "g", "where"};
const char* const PARAMETER_LISTS[] = {"", " \"x\"", " \"x\" \"y\"", " \"args\"", " \"n\" \"ARGS\"",
                                       " \"x\" \"y\" \"n\""};
const char* const CALL_VALUES[] = {"1", "\"t\"", "null", "undefined", "0\nrecord_build", "0\nlist_build"};

inline std::string LoggedRead(const std::string& tag, const std::string& name) {
    return "values_load \"host:" + tag + "\" \"" + name + "\"\nvar_read\nurl_open_dynamic 0\n";
}

// Logs the value on top of the stack and pops it.
inline std::string LoggedResult(const std::string& tag) {
    return "values_load \"host:" + tag + "\"\ntop_exchange\nurl_open_dynamic 0\n";
}

// A statement of a function body.
inline std::string BodyPiece(Random& r) {
    std::string name = r.Pick(CALL_NAMES);
    switch (r.Below(7)) {
    case 0:
    case 1: return LoggedRead("read", name);
    case 2: return "values_load \"" + name + "\"\nlocal_declare\n";
    case 3: return "values_load \"" + name + "\" " + r.Pick(CALL_VALUES) + "\nlocal_assign\n";
    case 4: return "values_load \"" + name + "\" " + r.Pick(CALL_VALUES) + "\nvar_write\n";
    case 5: return "values_load 7 1 \"g\"\nfunction_invoke\n" + LoggedResult("inner");
    default: return "values_load \"" + name + "\"\nvar_read\nfunction_exit\n";
    }
}

// Pushes `count` argument values, the count and the function's name.
inline std::string Arguments(Random& r, uint32_t count, const std::string& function = "f") {
    std::string source;
    for (uint32_t i = 0; i < count; i++) source += std::string("values_load ") + r.Pick(CALL_VALUES) + "\n";
    return source + "values_load " + std::to_string(count) + " \"" + function + "\"\n";
}


// Clips a call list switches its target to and calls f through.
const char* const CALL_CLIPS[] = {"", "/a", "/a/b", "/p.q", "_top.a", "/_top", "/x"};
// Paths to an f defined in another clip: the call runs in the clip the
// path's owner's own path reaches, or in the caller's target.
const char* const FUNCTION_PATHS[] = {"_top.a.f", "/a/b:f", "/p.q:f", "/_top:f", "_top.x.f"};

// One piece of a call list: a new definition of f (g, which f calls, reads
// its own arguments), a call or construction of f with up to ten
// arguments, logged with its result, or a change of target.
inline std::string CallPiece(Random& r) {
    switch (r.Below(7)) {
    case 5: return std::string("values_load \"") + r.Pick(CALL_CLIPS) + "\"\ntarget_switch_dynamic\n";
    case 6: return Arguments(r, r.Below(3), r.Pick(FUNCTION_PATHS)) + "function_invoke\n" + LoggedResult("path");
    case 0: {
        std::string source = std::string("function_declare \"f\"") + r.Pick(PARAMETER_LISTS) + " {\n";
        for (uint32_t i = 0, n = 1 + r.Below(5); i < n; i++) source += BodyPiece(r);
        return source + "}\n";
    }
    case 1:
        return "function_declare \"g\" \"n\" {\n" + LoggedRead("g", r.Pick(CALL_NAMES)) +
               "values_load \"args\"\nvar_read\nfunction_exit\n}\n";
    case 2: return Arguments(r, r.Below(11)) + "construct_by_name\n" + LoggedResult("made");
    default: return Arguments(r, r.Below(11)) + "function_invoke\n" + LoggedResult("result");
    }
}

// How a list runs: which shortcuts are on, in which clip tree, clip and
// movie version, and the long-script limit in actions (0: none), checked
// each time the action count wraps.
struct RunSettings {
    bool cache = true;
    bool fastCalls = true;
    bool callTree = false;
    uint32_t place = 0;
    uint32_t version = 6;
    bool decoded = true;
    bool cacheMembers = true;
    uint64_t actionLimit = 0;
    uint16_t actionCounter = 0;  // where the wrapping action count starts
};

// One run of one list in an engine of its own, a root and two children
// (one named like a variable).
class ListRun : public ScriptFixture {
public:
    std::string Outcome(const std::string& source, bool cache, bool fastCalls = true, bool callTree = false,
                        uint32_t place = 0, uint32_t version = 6) {
        RunSettings settings;
        settings.cache = cache;
        settings.fastCalls = fastCalls;
        settings.callTree = callTree;
        settings.place = place;
        settings.version = version;
        return Outcome(source, settings);
    }
    std::string Outcome(const std::string& source, const RunSettings& settings) {
        AssemblyResult a = AssembleActions(source + "\nend\n");
        EXPECT_TRUE(a.ok()) << a.error;
        return OutcomeOfBytes(a.bytes, settings);
    }
    // With `callTree`, more clips: a duplicate of "a" (each with a child
    // "b"), an unnamed clip and clips named like a path and like the root;
    // each clip's variable "where" tells it apart, and the list runs in the
    // clip numbered `place`.
    std::string OutcomeOfBytes(const std::vector<uint8_t>& bytes, const RunSettings& settings) {
        SetUp();
        FakeClip* a = host.AddChild(root, "a");
        host.AddChild(root, "x");
        if (settings.callTree) {
            FakeClip* twin = host.AddChild(root, "A");
            host.AddChild(a, "b");
            host.AddChild(twin, "b");
            host.AddChild(root, "", 1, false);
            host.AddChild(root, "p.q");
            host.AddChild(root, "_top");
            for (size_t i = 0; i < host.clips.size(); i++) {
                ScriptValue where;
                SetNumber(where, double(i));
                SetMember(host.clips[i]->vars, "where", where);
            }
        }
        engine.cacheVariables = settings.cache;
        engine.fastCalls = settings.fastCalls;
        engine.decodedActions = settings.decoded;
        engine.cacheMembers = settings.cacheMembers;
        engine.longScriptActions = settings.actionLimit;
        engine.actionCounter = settings.actionCounter;
        QueueBytes(bytes, settings.version, host.clips[settings.place % host.clips.size()].get());
        RunActions(engine, false);
        for (URLRequest* r = ProcessQueuedRequests(engine); r;) {  // host commands reach the log
            URLRequest* next = r->next;
            FreeURLRequest(r);
            r = next;
        }
        // Everything the run leaves behind: the host log, the stack, and
        // every variable of every clip with its attached name.
        std::string s = hostLog.lines + "|" + Stack() + "|";
        for (auto& clip : host.clips) {
            for (MemberNode* m = clip->vars ? clip->vars->first : nullptr; m; m = m->next) {
                char* t = ToString(Conversions{false, true, nullptr}, m->value);
                s += clip->name + "." + m->name + "=" + (t ? t : "(null)") + "@" + (m->value.name ? m->value.name : "") + ";";
                FreeText(t);
            }
        }
        TearDown();
        return s;
    }

private:
    void TestBody() override {}
};

}  // namespace qvz
