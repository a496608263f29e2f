#pragma once
// Which account and which sign-in session an account operation belongs to.
// `account` names the account (and its ledger file); `session` changes when
// the same account signs in again with a new sync token.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

class AccountSession;

struct SignInBinding {
    std::string account;
    std::string session;

    // The first 12 bytes of SHA-256 of `text`, as 24 lower-case hex digits.
    static std::string hash(std::string_view text);
    // The account key of an e-mail address: the hash of the address trimmed
    // of white space and line breaks and lower-cased; none for an address
    // that is empty once trimmed.
    static std::optional<std::string> accountOf(std::string_view email);

    struct Current;
    // The binding of the signed-in account with its bearer (the sync token);
    // none unless the account token, an account key and the sync token are
    // all there.
    static std::optional<Current> current(const AccountSession& session);

    // "account abcdef session 012345".
    std::string description() const;
    bool operator==(const SignInBinding&) const = default;
};

struct SignInBinding::Current {
    SignInBinding binding;
    std::string bearer;
};

}  // namespace orlen
