#pragma once
// The sign-in code on the keyring, so that each computer learns it once. The
// code has two homes, both generic items of the store's service under the
// account "passphrase": the item that travels to the user's other computers
// ("home" "dp", "sync" "true"), and the local twin that stays here ("home"
// "login", "sync" "false"). No desktop keyring carries items between
// computers, so on Linux the travelling item is refused (-34018) and the code
// lives as the local twin; a store that does carry items (the in-memory one
// of the tests) keeps it in the travelling home and promotes a local twin
// there.
//
// Statuses are the keyring's numbers (KeychainItems), returned, never
// raised; nothing is cached: the keyring is the only state. Synchronous, on
// the caller's thread.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "Platform/KeychainItems.hpp"

namespace orlen {

class SignInCodeStore {
public:
    static constexpr const char* defaultService = "com.marivone.orlen.channel-sync";
    static constexpr const char* passphraseAccount = "passphrase";
    static constexpr const char* capabilityProbeAccount = "capability-probe";
    static constexpr const char* syncProbeAccount = "sync-probe";
    // The keyring cannot store items that travel to other computers.
    static constexpr int missingEntitlement = -34018;
    // The account client's shared sign-in, which the tool only looks for.
    static constexpr const char* accountKeyringService = "app.marivone.keyring";

    // Where a code was found: in the home that travels, or on this computer only.
    enum class PassphraseLocation { synced, thisComputerOnly };
    struct Code {
        std::string code;
        PassphraseLocation location = PassphraseLocation::thisComputerOnly;
        bool operator==(const Code&) const = default;
    };

    explicit SignInCodeStore(KeychainItems& items, std::string service = defaultService)
        : items_(items), service_(std::move(service)) {}

    const std::string& service() const { return service_; }

    // The item of `account` in the travelling home ("dp") or the local one ("login").
    KeychainQuery base(bool travelling, const std::string& account) const;
    // Adds a travelling item; -34018 when the keyring carries nothing.
    int addSynced(const std::string& data, const std::string& account);
    // The travelling home first, then the local one; an empty item or one
    // that is not UTF-8 counts as absent. A silent read never asks the user
    // to unlock the keyring: a locked one reads as nothing.
    std::optional<Code> find(bool interactive, const std::string& account = passphraseAccount);
    // Deletes the local twin only when it holds exactly `code`.
    void deleteLocalTwin(const std::string& code);
    // Moves a local code to the travelling home; answers the code in force
    // (another computer's when one is already there; the twin then stays).
    std::string promote(const std::string& code);
    // Interactive read, a local code promoted.
    std::optional<std::string> storedPassphrase();
    // Stores `code`; answers the code to use from now on. Without
    // `replacing`, a code already stored (another computer's) wins and
    // nothing is written. None when the keyring refused to keep it (a locked
    // keyring, no collection, no Secret Service): `code` is kept nowhere.
    std::optional<std::string> storePassphrase(const std::string& code, bool replacing);
    // 0 when this keyring can store a travelling item; leaves no item.
    int probeSynchronizable();

    // The first four bytes of SHA-256 of the code's canonical form, in hex.
    static std::string fingerprint(const std::string& code);

    // What "ORLEN_PROBE_KEYCHAIN" writes: "PASS" or "FAIL", each failure
    // indented by two spaces, then "state=done", each line ending in "\n".
    static std::string probeReport(const std::vector<std::string>& failures);
    static constexpr const char* probeReportPath = "/tmp/orlen-keychain-selftest.txt";

    static std::string locationText(PassphraseLocation location);

protected:
    // Whether the passphrase is stored the way asked (`has`); every stored
    // copy removed (`wipe`).
    bool has(bool travelling, bool synced);
    void wipe();
    // `query` with its sync set.
    static KeychainQuery withSync(KeychainQuery query, KeychainQuery::Sync sync);

    KeychainItems& items_;
    std::string service_;
};

}  // namespace orlen
