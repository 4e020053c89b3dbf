// The connections of socket objects. A socket object's data word holds a
// handle into this table, never a pointer: the table finds a connection
// only for the object that opened it, so a word a script forges reaches
// nothing. A connection closed while it is delivering an event (its
// object's callback closed or reopened it) is destroyed once the delivery
// has returned.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_loop.h"

namespace qvz {

struct ScriptEngine;
struct ScriptObject;
class ScriptSocket;

class SocketTable {
public:
    // Attaches itself to `engine`; `levelZeroAddress` gives the level-0
    // movie's address, which permission checks compare against.
    SocketTable(ScriptEngine& engine, std::function<std::string()> levelZeroAddress, MainLoop* loop = nullptr);
    ~SocketTable();
    SocketTable(const SocketTable&) = delete;
    SocketTable& operator=(const SocketTable&) = delete;

    // The loop connections are watched on; null closes every connection.
    void SetLoop(MainLoop* loop);
    MainLoop* Loop() const { return loop_; }
    std::string LevelZeroAddress() const { return levelZeroAddress_(); }
    ScriptEngine& Engine() { return engine_; }

    // A new connection for `object`; its handle, or 0 when none was made.
    uint32_t Add(ScriptObject* object);
    ScriptSocket* Find(const ScriptObject* object, uint32_t handle);
    // Closes and forgets the connection (after the delivery in progress).
    void Remove(const ScriptObject* object, uint32_t handle);
    size_t Count() const { return sockets_.size(); }

    // Around a delivery: what is removed meanwhile waits for the end.
    void BeginDelivery() { delivering_++; }
    void EndDelivery();

private:
    ScriptEngine& engine_;
    std::function<std::string()> levelZeroAddress_;
    MainLoop* loop_;
    std::map<uint32_t, std::unique_ptr<ScriptSocket>> sockets_;
    std::vector<std::unique_ptr<ScriptSocket>> closing_;
    uint32_t nextHandle_ = 1;
    int delivering_ = 0;
};

}  // namespace qvz
