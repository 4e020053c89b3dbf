// The network transport: one transfer per address, fetched off the main
// thread, its bytes handed to a receiver in order and its end reported
// exactly once. Only http, https and ftp are spoken, TLS is verified, only
// an HTTP status of 200 delivers bytes, and every redirect is put to the
// request's own check before it is followed. CurlTransport is the real one;
// MemoryTransport answers from a table for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

namespace qvz {

struct TransferRequest {
    std::string address;
    // Sent as a form body (POST) when `post` is set; otherwise a GET.
    bool post = false;
    std::string body;
    // The referrer header's value, or "" for none.
    std::string referrer;
    // Asked on the transfer's thread before each redirect is followed;
    // null follows none.
    std::function<bool(const std::string& address)> redirectAllowed;
};

// Called on the transfer's thread, never after Cancel() has returned.
class TransferReceiver {
public:
    virtual ~TransferReceiver() = default;
    // The content length the server announced (-1 when unknown), before
    // the first piece.
    virtual void Expect(int64_t total) { (void)total; }
    // False stops the transfer as a failure (the receiver is out of memory).
    virtual bool Piece(const uint8_t* bytes, size_t length) = 0;
    virtual void End(bool success) = 0;
};

class Transfer {
public:
    virtual ~Transfer() = default;
    // Stops the transfer; once this returns the receiver hears nothing more.
    virtual void Cancel() = 0;
};

class NetworkTransport {
public:
    virtual ~NetworkTransport() = default;
    // Null when no transfer could be started (no thread, a bad request).
    virtual std::unique_ptr<Transfer> Start(TransferRequest request, std::shared_ptr<TransferReceiver> receiver) = 0;
};

// Timeouts of a real transfer.
struct TransportTimeouts {
    long connectSeconds = 30;
    // A transfer that moves fewer than one byte a second for this long fails.
    long stallSeconds = 60;
};

// libcurl, one thread per transfer. Its destructor cancels what still runs
// and waits for those threads, at most `exitWaitMs` in all.
class CurlTransport : public NetworkTransport {
public:
    explicit CurlTransport(TransportTimeouts timeouts = {}, int exitWaitMs = 3000);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::unique_ptr<Transfer> Start(TransferRequest request, std::shared_ptr<TransferReceiver> receiver) override;

    struct Shared;

private:
    TransportTimeouts timeouts_;
    int exitWaitMs_;
    std::shared_ptr<Shared> shared_;
};

// Answers from a table of addresses, synchronously inside Start: the bytes
// in pieces of `pieceBytes`, then the end; an address not in the table
// fails. Records what was asked.
class MemoryTransport : public NetworkTransport {
public:
    void Serve(const std::string& address, std::string bytes) { served_[address] = std::move(bytes); }
    void SetPieceBytes(size_t bytes) { pieceBytes_ = bytes ? bytes : 1; }
    const std::vector<TransferRequest>& Requests() const { return requests_; }

    std::unique_ptr<Transfer> Start(TransferRequest request, std::shared_ptr<TransferReceiver> receiver) override;

private:
    std::map<std::string, std::string> served_;
    std::vector<TransferRequest> requests_;
    size_t pieceBytes_ = 65536;
};

}  // namespace qvz
