/*
 * Reduces the signed-in account and its sync token to short hashes, so that a sign-in can be
 * compared and described without showing either.
 */
#include "OrlenAccount/SignInBinding.hpp"

#include "Core/Hex.hpp"
#include "Core/Sha256.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/WhiteSpace.hpp"
#include "OrlenAccount/AccountSession.hpp"

namespace orlen {

std::string SignInBinding::hash(std::string_view text) {
    auto digest = Sha256::of(text);
    // Keeps the first 12 of the digest's 32 bytes, which makes 24 hex digits.
    return Hex::encode(ByteView(digest.data(), 12));
}

std::optional<std::string> SignInBinding::accountOf(std::string_view email) {
    std::string_view trimmed = unicode::trimWhiteSpace(email);
    if (trimmed.empty()) return std::nullopt;
    // Trimmed and lowercased first, so spellings that differ in case or outer blanks give one
    // hash.
    return hash(unicode::lower(trimmed));
}

std::optional<SignInBinding::Current> SignInBinding::current(const AccountSession& session) {
    // The account token is only a gate here; its value goes into neither hash.
    if (!session.token()) return std::nullopt;
    auto account = accountOf(session.email());
    auto sync = session.syncToken();
    if (!account || !sync) return std::nullopt;
    return Current{{*account, hash(*sync)}, *sync};
}

std::string SignInBinding::description() const {
    return "account " + account.substr(0, 6) + " session " + session.substr(0, 6);
}

}  // namespace orlen
