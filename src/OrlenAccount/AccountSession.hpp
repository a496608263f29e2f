#pragma once
// The signed-in Marivone account as the rest of the application reads it:
// the account token, its e-mail address, the sync token of its app-sync
// documents and the service's base address. Every read asks the account kit
// (and so the keyring) anew; nothing is kept here. Any thread.
#include <optional>
#include <string>

#include "MarivoneAccount/MarivonePro.hpp"

namespace orlen {

class AccountSession {
public:
    // Posted on the kit's notification center, on the main loop, when the
    // account signs out or a different account signs in.
    static constexpr const char* accountDidChange = marivone::MarivonePro::accountDidChange;

    explicit AccountSession(marivone::MarivonePro& kit) : kit_(kit) {}

    // None when signed out, when the token expires within a minute, and while
    // the account gate is shut.
    std::optional<std::string> token() const { return kit_.token(); }
    // Empty when signed out.
    std::string email() const { return kit_.email(); }
    std::optional<std::string> syncToken() const { return kit_.syncToken(); }
    // Scheme and host of the account service, no trailing slash; empty when
    // the configured address may not carry the account's tokens.
    std::string hub() const { return kit_.usableHub(); }

private:
    marivone::MarivonePro& kit_;
};

}  // namespace orlen
