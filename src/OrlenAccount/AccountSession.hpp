#pragma once
// The signed-in Marivone account as the rest of the application reads it:
// the account token, its e-mail address, the sync token of its app-sync
// documents and the service's base address. The account client fills it;
// everyone else only reads. Any thread.
#include <mutex>
#include <optional>
#include <string>

namespace orlen {

class NotificationCenter;

class AccountSession {
public:
    // Posted on the session's notification center when the account signs
    // out or a different account signs in.
    static constexpr const char* accountDidChange = "MarivoneAccountDidChange";

    struct SignIn {
        std::string token;
        std::string email;
        std::optional<std::string> syncToken;  // absent for a sign-in that predates sync
    };

    // `hub`: scheme and host of the account service, no trailing slash.
    AccountSession(NotificationCenter& center, std::string hub);

    std::optional<std::string> token() const;
    // Empty when signed out.
    std::string email() const;
    std::optional<std::string> syncToken() const;
    std::string hub() const;

    // The account client's side.
    void signIn(SignIn signIn);
    void signOut();

private:
    NotificationCenter& center_;
    mutable std::mutex lock_;
    std::string hub_;
    std::optional<SignIn> current_;
};

}  // namespace orlen
