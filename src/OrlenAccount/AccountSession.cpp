/*
 * Holds the signed-in account in one optional guarded by a mutex: readers copy a value out under
 * the lock, and `signIn` and `signOut` swap the state and then announce a change.
 */
#include "OrlenAccount/AccountSession.hpp"

#include "Platform/NotificationCenter.hpp"

namespace orlen {

AccountSession::AccountSession(NotificationCenter& center, std::string hub) : center_(center), hub_(std::move(hub)) {}

std::optional<std::string> AccountSession::token() const {
    std::lock_guard g(lock_);
    if (!current_) return std::nullopt;
    return current_->token;
}

std::string AccountSession::email() const {
    std::lock_guard g(lock_);
    return current_ ? current_->email : std::string();
}

std::optional<std::string> AccountSession::syncToken() const {
    std::lock_guard g(lock_);
    if (!current_) return std::nullopt;
    return current_->syncToken;
}

std::string AccountSession::hub() const {
    std::lock_guard g(lock_);
    return hub_;
}

void AccountSession::signIn(SignIn signIn) {
    bool changed;
    {
        std::lock_guard g(lock_);
        // Compared before the move empties `signIn`. A renewed token under the same e-mail
        // replaces the old one without a notification.
        changed = !current_ || current_->email != signIn.email;
        current_ = std::move(signIn);
    }
    // Posted after the lock is released, so an observer called straight from the post can read the
    // session.
    if (changed) center_.post(accountDidChange);
}

void AccountSession::signOut() {
    bool changed;
    {
        std::lock_guard g(lock_);
        changed = current_.has_value();
        current_.reset();
    }
    if (changed) center_.post(accountDidChange);
}

}  // namespace orlen
