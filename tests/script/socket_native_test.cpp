// The socket class through the class library: a wire opened to a loopback
// server hears whenOpened, whenText for each message and whenShut, sends
// its arguments' texts with one zero byte, may shut itself from inside its
// own callback, and refuses low ports, hosts the movie may not reach and
// hosts that are not plain names; a connection refused is reported once;
// a data word copied to another object reaches no connection.
#include <chrono>
#include <string>

#include "message_server.h"
#include "platform/main_loop.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"
#include "script/socket_native.h"
#include "script/targets.h"
#include "script_fixture.h"

namespace qvz {
namespace {

using testing::ClosedPort;
using testing::MessageServer;

std::string Text(const std::string& text) { return "values_load \"" + text + "\"\n"; }
std::string Get(const std::string& name) { return Text(name) + "var_read\n"; }
std::string Assign(const std::string& name, const std::string& value) { return Text(name) + value + "var_write\n"; }
// Callbacks run without a clip, so they keep their log on the wire:
// self.log = self.log + piece + ";"
std::string AppendLog(const std::string& piece) {
    std::string self = Get(SELF_MEMBER);
    return self + Text("log") + self + Text("log") + "member_read\n" + piece + "text_join\n" + Text(";") +
           "text_join\nmember_write\n";
}
std::string Callback(const std::string& method, const std::string& parameter, const std::string& body) {
    std::string parameters = parameter.empty() ? "" : " \"" + parameter + "\"";
    return Get("w") + Text(method) + "function_declare \"\"" + parameters + " {\n" + body + "}\nmember_write\n";
}
// object.name(args...) with its result stored in `into`.
std::string Invoke(const std::string& into, const std::string& name, const std::string& pushedArgs, int count,
                   const std::string& object = Get("w")) {
    return Assign(into, pushedArgs + "values_load " + std::to_string(count) + "\n" + object + Text(name) +
                            "method_invoke\n");
}

class SocketClass : public ScriptFixture {
protected:
    void SetUp() override {
        host.engine = &engine;
        host.AddGlobalClip();
        Start(6);
        RunActions(engine, false);  // the class script
        ASSERT_EQ(engine.stack.Count(), 0u);
    }
    void TearDown() override {
        sockets.SetLoop(nullptr);
        ScriptFixture::TearDown();
    }

    // A wire with callbacks that log; whenText shuts the wire on "two".
    void MakeWire() {
        Run(Assign("w", "values_load 0\n" + Text(SOCKET_CLASS) + "construct_by_name\n") + ClearLog() +
            Callback(CONNECTED_METHOD, "ok", AppendLog(Text("open:") + Get("ok") + "text_join\n")) +
            Callback(TEXT_ARRIVED_METHOD, "t",
                     AppendLog(Text("text:") + Get("t") + "text_join\n") + Get("t") + Text("two") +
                         "text_same\nnegate_truth\nbranch_when_true keep\n" +
                         Invoke("shutResult", SOCKET_CLOSE_METHOD, "", 0, Get(SELF_MEMBER)) + "keep:\n") +
            Callback(CLOSED_METHOD, "", AppendLog(Text("shut"))));
        ASSERT_EQ(engine.stack.Count(), 0u) << Stack();
    }
    static std::string ClearLog() { return Get("w") + Text("log") + Text("") + "member_write\n"; }
    std::string Log() {
        Run(Assign("result", Get("w") + Text("log") + "member_read\n"));
        return Var(root, "result");
    }
    std::string Open(const std::string& hostArgument, int port) {
        Run(Invoke("opened", SOCKET_CONNECT_METHOD, "values_load " + std::to_string(port) + "\n" + hostArgument, 2));
        EXPECT_EQ(engine.stack.Count(), 0u) << Stack();
        return Var(root, "opened");
    }
    void RunLoopUntil(const std::string& logEnd, int timeoutMs = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            std::string log = Log();
            if (!logEnd.empty() && log.size() >= logEnd.size() &&
                log.compare(log.size() - logEnd.size(), logEnd.size(), logEnd) == 0)
                return;
            if (!loop.RunOnce(20)) loop.WaitForTasks(20);
        }
    }

    TaskQueueLoop loop;
    std::string movieAddress = "http://127.0.0.1/dir/movie.qvz";
    SocketTable sockets{engine, [this] { return movieAddress; }, &loop};
};

TEST_F(SocketClass, MessagesReachTheWireUntilItShutsItselfFromItsCallback) {
    MessageServer server({std::string("hello\0two\0three\0", 16)}, false);
    MakeWire();
    // Nothing for the host: the host the movie came from.
    EXPECT_EQ(Open("values_load null\n", server.port), TRUE_TEXT);
    Run(Invoke("said", SOCKET_SEND_METHOD, Text("y") + Text("x"), 2));
    RunLoopUntil("text:two;");
    RunLoopUntil("never", 200);
    EXPECT_EQ(Log(), std::string("open:") + TRUE_TEXT + ";text:hello;text:two;");
    EXPECT_EQ(sockets.Count(), 0u);
    EXPECT_EQ(server.Received(), std::string("xy\0", 3));
}

TEST_F(SocketClass, ThePeerClosingAndARefusedConnectionReachTheScript) {
    MessageServer server({std::string("a\0", 2)}, true);
    MakeWire();
    EXPECT_EQ(Open(Text("127.0.0.1"), server.port), TRUE_TEXT);
    RunLoopUntil("shut;");
    EXPECT_EQ(Log(), std::string("open:") + TRUE_TEXT + ";text:a;shut;");

    Run(ClearLog());
    // Reopening the same wire: the old connection is gone without a word.
    EXPECT_EQ(Open(Text("127.0.0.1"), 1), FALSE_TEXT);
    EXPECT_EQ(Open(Text("127.0.0.1"), ClosedPort()), TRUE_TEXT);
    RunLoopUntil(std::string("open:") + FALSE_TEXT + ";");
    RunLoopUntil("never", 200);
    EXPECT_EQ(Log(), std::string("open:") + FALSE_TEXT + ";");
}

TEST_F(SocketClass, AWordCopiedToAnotherObjectReachesNoConnection) {
    MessageServer server({}, false);
    MakeWire();
    ASSERT_EQ(Open(Text("127.0.0.1"), server.port), TRUE_TEXT);
    ScriptValue wire;
    ASSERT_TRUE(GetVariable(engine, root, "w", wire));
    ASSERT_TRUE(wire.IsObject());
    // Another object given the wire's data word and finalizer, as a forged
    // word would be: closing it leaves the wire's connection alone.
    ScriptObject* other = NewObject(engine, -1);
    ASSERT_NE(other, nullptr);
    other->data = wire.object->data;
    other->finalizer = wire.object->finalizer;
    NativeCall call;
    call.engine = &engine;
    call.data = SOCKET_CLOSE;
    SetObjectRaw(call.thisValue, other);
    SocketNative(call);
    EXPECT_EQ(sockets.Count(), 1u);
    DestroyValue(call.thisValue);
    Release(other);
    EXPECT_EQ(sockets.Count(), 1u);
    Run(Invoke("shutResult", SOCKET_CLOSE_METHOD, "", 0));
    EXPECT_EQ(sockets.Count(), 0u);
}

TEST_F(SocketClass, RefusedTargetsGiveNo) {
    MakeWire();
    struct Case {
        const char* name;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"a port below 1024", Text("127.0.0.1"), 1023},
        {"another host than the movie's", Text("example.com"), 4000},
        {"a host that hides a user", Text("127.0.0.1@example.com"), 4000},
        {"a host with a path", Text("127.0.0.1/x"), 4000},
    };
    for (const Case& c : cases) EXPECT_EQ(Open(c.host, c.port), FALSE_TEXT) << c.name;
    EXPECT_EQ(sockets.Count(), 0u);
    movieAddress = "";
    EXPECT_EQ(Open(Text("127.0.0.1"), 4000), FALSE_TEXT) << "a movie without an address";
}

}  // namespace
}  // namespace qvz
