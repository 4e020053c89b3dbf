// The socket class dispatcher and the table of connections behind it.
// connect(host, port) opens a connection where the permission check allows
// and never below port 1024; send(...) queues each argument's text and one
// zero byte; close() forgets the connection without calling the script.
// The object hears whenOpened(ok), whenText(text) and whenShut() from
// deliveries that hold a reference to it, so a callback that drops or
// closes its own object finishes before anything is destroyed.
#include "script/socket_native.h"

#include <cstring>

#include "platform/socket_connection.h"
#include "script/address_helpers.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/object.h"

namespace qvz {

class ScriptSocket : public SocketEvents {
public:
    ScriptSocket(SocketTable& table, ScriptObject* object, MainLoop& loop)
        : table_(table), object_(object), connection_(loop, *this) {}

    ScriptObject* Object() const { return object_; }
    SocketConnection& Connection() { return connection_; }

    void Connected(bool success) override {
        ScriptValue ok;
        SetBoolean(ok, success ? 1 : 0);
        Deliver(CONNECTED_METHOD, &ok);
    }
    void Message(const char* text, size_t) override {
        ScriptValue value;
        if (text) SetString(value, text);
        Deliver(TEXT_ARRIVED_METHOD, &value);
    }
    void Closed() override { Deliver(CLOSED_METHOD, nullptr); }

private:
    // Calls the object's method; its result is dropped. After EndDelivery
    // this connection may be gone.
    void Deliver(const char* method, ScriptValue* argument) {
        ScriptEngine& engine = table_.Engine();
        ScriptObject* object = object_;
        table_.BeginDelivery();
        Retain(object);
        size_t base = engine.stack.Count();
        if (argument) Push(engine, *argument);
        CallFunctionAndRun(engine, object, nullptr, method, argument ? 1 : 0, false);
        while (engine.stack.Count() > base) Discard(engine);
        Release(object);
        table_.EndDelivery();
    }

    SocketTable& table_;
    ScriptObject* object_;
    SocketConnection connection_;
};

SocketTable::SocketTable(ScriptEngine& engine, std::function<std::string()> levelZeroAddress, MainLoop* loop)
    : engine_(engine), levelZeroAddress_(std::move(levelZeroAddress)), loop_(loop) {
    engine_.sockets = this;
}

SocketTable::~SocketTable() {
    if (engine_.sockets == this) engine_.sockets = nullptr;
}

void SocketTable::SetLoop(MainLoop* loop) {
    if (loop == loop_) return;
    for (auto& [handle, socket] : sockets_) {
        socket->Connection().Close();
        closing_.push_back(std::move(socket));
    }
    sockets_.clear();
    loop_ = loop;
    if (!delivering_) closing_.clear();
}

uint32_t SocketTable::Add(ScriptObject* object) {
    if (!loop_) return 0;
    uint32_t handle = nextHandle_++;
    if (!handle) handle = nextHandle_++;  // 0 means none
    sockets_[handle] = std::make_unique<ScriptSocket>(*this, object, *loop_);
    return handle;
}

ScriptSocket* SocketTable::Find(const ScriptObject* object, uint32_t handle) {
    auto found = sockets_.find(handle);
    return found != sockets_.end() && found->second->Object() == object ? found->second.get() : nullptr;
}

void SocketTable::Remove(const ScriptObject* object, uint32_t handle) {
    if (!Find(object, handle)) return;
    std::unique_ptr<ScriptSocket> gone = std::move(sockets_[handle]);
    sockets_.erase(handle);
    gone->Connection().Close();
    if (delivering_) closing_.push_back(std::move(gone));
}

void SocketTable::EndDelivery() {
    if (--delivering_ == 0) closing_.clear();
}

namespace {

// Host names and numeric addresses only: nothing that could read as a
// port, a path or a user to the check but not to the lookup.
bool IsPlainHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    return true;
}

void SocketFinalizer(ScriptObject* object, uint32_t handle) {
    if (object->engine && object->engine->sockets) object->engine->sockets->Remove(object, handle);
}

ScriptSocket* SocketOf(SocketTable& table, ScriptObject* self) {
    return self->finalizer == SocketFinalizer ? table.Find(self, self->data) : nullptr;
}

void Forget(SocketTable& table, ScriptObject* self) {
    if (self->finalizer != SocketFinalizer) return;
    table.Remove(self, self->data);
    self->finalizer = nullptr;
    self->data = 0;
}

// The host argument when given, else the host the movie came from.
std::string HostToConnect(NativeCall& call, const std::string& levelZero) {
    const ScriptValue& given = call.arguments[0];
    char* text = given.tag == VALUE_NULL || given.IsUndefined() ? nullptr : ToString(call.engine->Rules(), given);
    std::string host = text ? text : "";
    FreeText(text);
    if (!host.empty()) {
        std::string checked = std::string(SOCKET_HOST_PREFIX) + host;
        return IsPlainHost(host) && URLAllowed(checked.c_str(), levelZero.c_str(), true) ? host : std::string();
    }
    char* own = DomainOf(levelZero.c_str(), true);
    host = own ? own : "";
    FreeText(own);
    return IsPlainHost(host) ? host : std::string();
}

bool Connect(NativeCall& call, SocketTable& table, ScriptObject* self) {
    if (call.count != 2) return false;
    Forget(table, self);
    int32_t port = WrapToInt32(ToNumber(call.engine->Rules(), call.arguments[1]));
    if (port < LOWEST_SOCKET_PORT) return false;
    std::string levelZero = table.LevelZeroAddress();
    if (levelZero.empty()) return false;
    std::string host = HostToConnect(call, levelZero);
    if (host.empty()) return false;
    uint32_t handle = table.Add(self);
    ScriptSocket* socket = handle ? table.Find(self, handle) : nullptr;
    if (!socket) return false;
    if (!socket->Connection().Connect(host, port)) {
        table.Remove(self, handle);
        return false;
    }
    self->data = handle;
    self->finalizer = SocketFinalizer;
    return true;
}

void Send(NativeCall& call, SocketTable& table, ScriptObject* self) {
    if (!SocketOf(table, self)) return;
    for (int32_t i = 0; i < call.count; i++) {
        char* text = ToString(call.engine->Rules(), call.arguments[i]);
        if (!text) break;
        // The conversion may have run a script that closed this connection.
        ScriptSocket* socket = SocketOf(table, self);
        if (socket) socket->Connection().Queue(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        FreeText(text);
        if (!socket) return;
    }
    if (ScriptSocket* socket = SocketOf(table, self)) {
        const uint8_t end = 0;
        socket->Connection().Queue(&end, 1);
        socket->Connection().Flush();
    }
}

}  // namespace

void SocketNative(NativeCall& call) {
    SocketTable* table = call.engine->sockets;
    if (call.data == SOCKET_CONNECT) SetBoolean(call.result, 0);
    if (!table || !call.thisValue.IsObject() || !call.thisValue.object) return;
    ScriptObject* self = call.thisValue.object;
    switch (call.data) {
        case SOCKET_CONNECT: SetBoolean(call.result, Connect(call, *table, self) ? 1 : 0); break;
        case SOCKET_SEND: Send(call, *table, self); break;
        case SOCKET_CLOSE: Forget(*table, self); break;
        default: break;
    }
}

}  // namespace qvz
