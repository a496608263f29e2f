#include "SignInData/SignInCodeStore.hpp"
#include "Core/CompilerAlarms.hpp"

#include <ostream>

#include "ChannelKeys/SignInPhrase.hpp"
#include "Core/Sha256.hpp"
#include "Core/Uuid.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

using Sync = KeychainQuery::Sync;

KeychainQuery withSync(KeychainQuery query, Sync sync) {
    query.sync = sync;
    return query;
}

}  // namespace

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

std::vector<std::string> SignInCodeStore::keychainSelftest(KeychainItems& items) {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    SignInCodeStore scratch(items, std::string(defaultService) + ".SELFTEST-" + Uuid::random().text());
ORLEN_STRING_COPY_ALARMS_ON
    return scratch.selftest();
}

std::vector<std::string> SignInCodeStore::selftest() {
    const std::string first = "selftest-first", second = "selftest-second", third = "selftest-third",
                      legacy = "selftest-legacy", other = "selftest-other", stale = "selftest-stale";
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const char* line) {
        if (!ok) failures.emplace_back(line);
    };
    wipe();
    expect(!storedPassphrase(), "read a passphrase from an empty keychain slot");
    expect(!find(false), "claimed to hold a passphrase with nothing stored");
    expect(storePassphrase(first, false).has_value(),
           "the keyring refused to keep a passphrase (it is locked, or has no unlocked collection)");
    expect(storedPassphrase() == first, "could not read back what it just stored");
    expect(find(false).has_value(), "stored a passphrase and then denied holding one");
    const int travels = probeSynchronizable();
    if (travels != 0) {
        expect(has(false, false), "no entitlement to sync AND no local item: the passphrase was lost");
    } else {
        expect(has(true, true), "this computer CAN sync keyring items, but the stored one is not in the keyring "
                                "that travels");
        expect(!has(false, false), "a local-only twin survived: later reads are ambiguous");
    }
    storePassphrase(second, true);
    expect(storedPassphrase() == second, "a rewrite did not take");
    if (travels == 0) {
        const auto kept = storePassphrase(third, false);
        expect(kept == second && storedPassphrase() == second,
               "a passphrase that arrived from the other computer was overwritten");
    }
    wipe();
    items_.add(withSync(base(false, passphraseAccount), Sync::no), legacy);
    expect(storedPassphrase() == legacy, "a passphrase stored the old way became unreadable");
    if (travels == 0) {
        expect(has(true, true),
               "an old local-only passphrase was read but never promoted, so the other computer still asks");
        expect(!has(false, false), "the promoted passphrase left its local twin behind");
    } else {
        expect(has(false, false), "a refused promotion lost the local passphrase");
    }
    if (travels == 0) {
        wipe();
        addSynced(other, passphraseAccount);
        items_.add(withSync(base(false, passphraseAccount), Sync::no), stale);
        expect(storedPassphrase() == other, "a stale local passphrase outranked the one that travels");
        auto found = find(false);
        expect(!found || found->code == other, "reading a stale local passphrase replaced the one that travels");
    }
    wipe();
    return failures;
}

int SignInCodeStore::selftestCLI(KeychainItems& items, const std::vector<std::string>& args, std::ostream& out) {
    SignInCodeStore store(items);
    const int travels = store.probeSynchronizable();
    if (travels == 0)
        out << "keychain: this build can store a passphrase the keyring carries to other computers (OSStatus 0)\n";
    else if (travels == missingEntitlement)
        out << "keychain: no keyring here carries items to other computers (OSStatus -34018)\n";
    else
        out << "keychain: a write that travels was REFUSED, OSStatus " << travels << "\n";

    auto has = [&](const char* flag) {
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i] == flag) return true;
        return false;
    };
    if (travels == 0 && has("--passphrase-migrate"))
        if (auto found = store.find(false); found && found->location == PassphraseLocation::thisComputerOnly)
            store.promote(found->code);

    if (auto found = store.find(false)) {
        out << "channel sync passphrase: " << fingerprint(found->code) << " (" << locationText(found->location)
            << ")\n";
    } else {
        KeychainQuery any = store.base(false, passphraseAccount);
        if (items.copyMatching(any).status == KeychainStatus::interactionNotAllowed)
            out << "channel sync passphrase: the keyring is locked, so whether one is stored is not known (NOT "
                   "MEASURED)\n";
        else
            out << "channel sync passphrase: none on this computer\n";
    }

    bool probeFailed = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--sync-probe") continue;
        if (i + 1 >= args.size()) break;
        const std::string& action = args[i + 1];
        const KeychainQuery probe = store.base(true, syncProbeAccount);
        if (action == "mint") {
            items.remove(probe);
            const std::string value = Uuid::random().text();
            const int status = store.addSynced(value, syncProbeAccount);
            out << "sync probe: minted " << fingerprint(value) << " in the keyring that travels (OSStatus " << status
                << ")\n";
            probeFailed = status != 0;
        } else if (action == "read") {
            if (auto found = store.find(false, syncProbeAccount)) {
                out << "sync probe: " << fingerprint(found->code) << " (" << locationText(found->location) << ")\n";
            } else {
                out << "sync probe: none on this computer\n";
                probeFailed = true;
            }
        } else if (action == "clear") {
            const int status = items.remove(probe);
            out << "sync probe: cleared (OSStatus " << status << ")\n";
            probeFailed = status != 0 && status != KeychainStatus::itemNotFound;
        } else {
            out << "sync probe: unknown action (mint, read or clear)\n";
            probeFailed = true;
        }
        break;
    }

    KeychainQuery keyring;
    keyring.service = accountKeyringService;
    const int shared = items.copyMatching(keyring).status;
    if (shared == KeychainStatus::itemNotFound)
        out << "marivone keyring: reachable, none in the keyring yet\n";
    else if (shared == KeychainStatus::success)
        out << "marivone keyring: reachable, a shared sign-in is in the keyring\n";
    else
        out << "marivone keyring: REFUSED, OSStatus " << shared << "\n";
    if (shared == KeychainStatus::notAvailable) {
        out << "keychain selftest: NOT MEASURED, no Secret Service on this session\n";
        out.flush();
        return 3;
    }

    const auto failures = keychainSelftest(items);
    for (const auto& line : failures) out << "  FAIL: " << line << "\n";
    out << "keychain selftest: " << (failures.empty() ? "PASS" : "FAIL") << " (" << failures.size()
        << " failures)\n";
    out.flush();
    if (!failures.empty()) return 1;
    return probeFailed ? 4 : 0;
}

std::string SignInCodeStore::probeReport(const std::vector<std::string>& failures) {
    std::string text = failures.empty() ? "PASS\n" : "FAIL\n";
    for (const auto& line : failures) text += "  " + line + "\n";
    return text + "state=done\n";
}

}  // namespace orlen
