// The table transport of tests: answers inside Start, in fixed-size pieces.
#include <algorithm>

#include "platform/network_transport.h"

namespace qvz {

namespace {

// Handed back only after End has been reported, so the caller still gets a non-null transfer.
class FinishedTransfer : public Transfer {
public:
    void Cancel() override {}
};

}  // namespace

std::unique_ptr<Transfer> MemoryTransport::Start(TransferRequest request, std::shared_ptr<TransferReceiver> receiver) {
    if (!receiver) return nullptr;
    // Recorded before the lookup, so Requests also lists addresses the table lacks.
    requests_.push_back(request);
    auto found = served_.find(request.address);
    if (found == served_.end()) {
        receiver->End(false);
        return std::make_unique<FinishedTransfer>();
    }
    const std::string& bytes = found->second;
    receiver->Expect(int64_t(bytes.size()));
    bool success = true;
    // With 65536-byte pieces, 100000 bytes go out as 65536 and then 34464; empty content sends no
    // piece and still ends in success.
    for (size_t at = 0; at < bytes.size() && success; at += pieceBytes_) {
        size_t length = std::min(pieceBytes_, bytes.size() - at);
        success = receiver->Piece(reinterpret_cast<const uint8_t*>(bytes.data() + at), length);
    }
    receiver->End(success);
    return std::make_unique<FinishedTransfer>();
}

}  // namespace qvz
