#include "SignInData/SignInCodeStore.hpp"

#include "ChannelKeys/SignInPhrase.hpp"
#include "Core/Sha256.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

using Sync = KeychainQuery::Sync;

}  // namespace

KeychainQuery SignInCodeStore::withSync(KeychainQuery query, KeychainQuery::Sync sync) {
    query.sync = sync;
    return query;
}

KeychainQuery SignInCodeStore::base(bool travelling, const std::string& account) const {
    KeychainQuery query;
    query.service = service_;
    query.account = account;
    query.home = travelling ? "dp" : "login";
    return query;
}

int SignInCodeStore::addSynced(const std::string& data, const std::string& account) {
    if (!items_.carriesAcrossDevices()) return missingEntitlement;
    return items_.add(withSync(base(true, account), Sync::yes), data);
}

std::optional<SignInCodeStore::Code> SignInCodeStore::find(bool interactive, const std::string& account) {
    auto read = [&](KeychainQuery query) -> std::optional<std::string> {
        query.interactive = interactive;
        auto found = items_.copyMatching(query);
        if (found.status != KeychainStatus::success || found.data.empty() || !unicode::isValidUTF8(found.data))
            return std::nullopt;
        return found.data;
    };
    if (auto code = read(withSync(base(true, account), Sync::yes))) return Code{*code, PassphraseLocation::synced};
    // A travelling-home item without the attribute, then the local twin.
    if (auto code = read(base(true, account))) return Code{*code, PassphraseLocation::thisComputerOnly};
    if (auto code = read(base(false, account))) return Code{*code, PassphraseLocation::thisComputerOnly};
    return std::nullopt;
}

void SignInCodeStore::deleteLocalTwin(const std::string& code) {
    const KeychainQuery twin = withSync(base(false, passphraseAccount), Sync::no);
    auto found = items_.copyMatching(twin);
    if (found.status == KeychainStatus::success && found.data == code) items_.remove(twin);
}

std::string SignInCodeStore::promote(const std::string& code) {
    const int status = addSynced(code, passphraseAccount);
    if (status == KeychainStatus::success || status == KeychainStatus::duplicateItem) {
        if (auto found = find(false); found && found->location == PassphraseLocation::synced) {
            // The twin goes only once the travelling item reads back the same code.
            if (found->code == code) deleteLocalTwin(code);
            return found->code;
        }
    }
    return code;
}

std::optional<std::string> SignInCodeStore::storedPassphrase() {
    auto found = find(true);
    if (!found) return std::nullopt;
    if (found->location == PassphraseLocation::synced) return found->code;
    return promote(found->code);
}

std::optional<std::string> SignInCodeStore::storePassphrase(const std::string& code, bool replacing) {
    const KeychainQuery travelling = withSync(base(true, passphraseAccount), Sync::yes);
    int status = KeychainStatus::itemNotFound;
    if (replacing) status = items_.update(travelling, code);
    if (status == KeychainStatus::itemNotFound) status = addSynced(code, passphraseAccount);
    if (status == KeychainStatus::success) {
        deleteLocalTwin(code);
        return code;
    }
    if (status == KeychainStatus::duplicateItem)
        if (auto found = find(false); found && found->location == PassphraseLocation::synced) return found->code;
    // The local twin.
    if (!replacing)
        if (auto found = find(false)) return found->code;
    const KeychainQuery twin = withSync(base(false, passphraseAccount), Sync::no);
    int kept = items_.update(twin, code);
    if (kept == KeychainStatus::itemNotFound) kept = items_.add(twin, code);
    // A keyring that refused (locked, no collection, no service) keeps nothing.
    if (kept != KeychainStatus::success) return std::nullopt;
    return code;
}

int SignInCodeStore::probeSynchronizable() {
    const KeychainQuery probe = base(true, capabilityProbeAccount);
    items_.remove(probe);
    const int status = addSynced("orlen capability probe", capabilityProbeAccount);
    items_.remove(probe);
    return status;
}

std::string SignInCodeStore::fingerprint(const std::string& code) {
    return Sha256::hex(SignInPhrase::normalize(code)).substr(0, 8);
}

std::string SignInCodeStore::locationText(PassphraseLocation location) {
    return location == PassphraseLocation::synced ? "the keyring that travels" : "this computer only";
}

bool SignInCodeStore::has(bool travelling, bool synced) {
    return items_.copyMatching(withSync(base(travelling, passphraseAccount), synced ? Sync::yes : Sync::no)).status ==
           KeychainStatus::success;
}

void SignInCodeStore::wipe() {
    items_.remove(base(true, passphraseAccount));
    items_.remove(base(false, passphraseAccount));
}

std::string SignInCodeStore::probeReport(const std::vector<std::string>& failures) {
    std::string text = failures.empty() ? "PASS\n" : "FAIL\n";
    for (const auto& line : failures) text += "  " + line + "\n";
    return text + "state=done\n";
}

}  // namespace orlen
