#pragma once
// Errors the ledger store raises to the account transport, in the domain
// "orlen.ledger": 1 a backup of a legacy file does not match its source,
// 2 the store is blocked, 3 saving a merged ledger failed.
#include <stdexcept>
#include <string>

namespace orlen {

class LedgerStoreError : public std::runtime_error {
public:
    static constexpr const char* domain = "orlen.ledger";
    enum Code { backupMismatch = 1, blocked = 2, saveFailed = 3 };

    LedgerStoreError(Code code, const std::string& description) : std::runtime_error(description), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

}  // namespace orlen
