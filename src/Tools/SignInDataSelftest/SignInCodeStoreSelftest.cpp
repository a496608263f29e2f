#include "SignInDataSelftest/SignInCodeStoreSelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include <ostream>

#include "Core/Uuid.hpp"

namespace orlen {

namespace {

using Sync = KeychainQuery::Sync;

}  // namespace

std::vector<std::string> SignInCodeStoreSelftest::keychainSelftest(KeychainItems& items) {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    SignInCodeStoreSelftest scratch(items, std::string(defaultService) + ".SELFTEST-" + Uuid::random().text());
ORLEN_STRING_COPY_ALARMS_ON
    return scratch.selftest();
}

std::vector<std::string> SignInCodeStoreSelftest::selftest() {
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

int SignInCodeStoreSelftest::selftestCLI(KeychainItems& items, const std::vector<std::string>& args, std::ostream& out) {
    SignInCodeStoreSelftest store(items);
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

}  // namespace orlen
