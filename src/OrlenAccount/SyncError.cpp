/*
 * Words each account error for the user: the constructor picks the sentence from the kind and
 * status once and stores it, so what() can hand out a pointer without building text.
 */
#include "OrlenAccount/SyncError.hpp"

namespace orlen {

namespace {
// Only http uses the status: 503 gives "The account service answered 503." The switch has no
// default, so a new kind without a case falls through to the general sentence at the end.
std::string sentence(SyncError::Kind kind, int status) {
    switch (kind) {
    case SyncError::Kind::http: return "The account service answered " + std::to_string(status) + ".";
    case SyncError::Kind::unreadable:
        return "Orlen could not open your saved Marivone sign-ins. The account's copy and this computer are unchanged.";
    case SyncError::Kind::notSignedIn:
        return "Sign in to your Marivone account first (Channels \u25b8 Marivone Account).";
    case SyncError::Kind::noSyncToken: return "This sign-in predates sync. Sign out and back in once to enable it.";
    case SyncError::Kind::empty: return "Nothing is stored for this account yet. Push from the computer that is signed in.";
    case SyncError::Kind::conflict:
        return "Another device wrote to the account at the same moment; tried again and still lost the race.";
    case SyncError::Kind::cancelled: return "Cancelled.";
    case SyncError::Kind::accountChanged:
        return "Orlen stopped because this computer's Marivone account changed. Neither account was updated; channels "
               "already brought over stay, and you can try again.";
    case SyncError::Kind::lockedByAnotherCode:
        return "Your Marivone account holds sign-ins locked with a sign-in code this computer does not have. Sending "
               "would replace them with this computer's sign-ins.";
    }
    return "The account operation failed.";
}
}  // namespace

// The reason is kept apart from the description, so it reaches a caller through reason() but not
// through what(), while two errors differing only in reason compare unequal.
SyncError::SyncError(Kind kind, int status, std::string reason)
    : kind_(kind), status_(status), reason_(std::move(reason)), description_(sentence(kind, status)) {}

}  // namespace orlen
