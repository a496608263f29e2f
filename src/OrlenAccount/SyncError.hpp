#pragma once
// The one error of the account operations of sign-in sync and of the ledger
// transport; its text is the sentence the user reads.
#include <stdexcept>
#include <string>

namespace orlen {

class SyncError : public std::exception {
public:
    enum class Kind { http, unreadable, notSignedIn, noSyncToken, empty, conflict, cancelled, accountChanged, lockedByAnotherCode };

    static SyncError http(int status) { return SyncError(Kind::http, status, {}); }
    // The reason travels with the error but the user reads the same sentence
    // whatever it is.
    static SyncError unreadable(std::string reason) { return SyncError(Kind::unreadable, 0, std::move(reason)); }
    static SyncError notSignedIn() { return SyncError(Kind::notSignedIn, 0, {}); }
    static SyncError noSyncToken() { return SyncError(Kind::noSyncToken, 0, {}); }
    static SyncError empty() { return SyncError(Kind::empty, 0, {}); }
    static SyncError conflict() { return SyncError(Kind::conflict, 0, {}); }
    static SyncError cancelled() { return SyncError(Kind::cancelled, 0, {}); }
    static SyncError accountChanged() { return SyncError(Kind::accountChanged, 0, {}); }
    // A send from the menu met an account copy locked with a sign-in code
    // this computer does not hold; the menu asks before it replaces it.
    static SyncError lockedByAnotherCode() { return SyncError(Kind::lockedByAnotherCode, 0, {}); }

    Kind kind() const { return kind_; }
    int status() const { return status_; }
    const std::string& reason() const { return reason_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const SyncError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && reason_ == other.reason_;
    }

private:
    SyncError(Kind kind, int status, std::string reason);

    Kind kind_;
    int status_;
    std::string reason_;
    std::string description_;
};

}  // namespace orlen
