#include "Platform/KeyringRead.hpp"

#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/ResultWithin.hpp"

namespace orlen {

std::optional<std::optional<std::string>> readKeyWithin(std::shared_ptr<Keychain> keychain,
                                                        const std::string& service, const std::string& account,
                                                        double timeout) {
    // The outer none of the wait (no answer in time) is told from the inner
    // one (no usable key).
    auto answer = resultWithin<std::optional<std::string>>(
        timeout, [store = std::move(keychain), service, account]() -> std::optional<std::optional<std::string>> {
            KeychainLookup found = store->lookup(service, account);
            if (found.status != KeychainLookup::Status::found || !unicode::isValidUTF8(found.secret))
                return std::optional<std::string>();
            std::string_view trimmed = unicode::trimWhiteSpace(found.secret);
            if (trimmed.empty()) return std::optional<std::string>();
            return std::optional<std::string>(std::string(trimmed));
        });
    return answer;
}

}  // namespace orlen
