#pragma once
// The channel sync passphrase store's checks on the real keyring
// ("--selftest-keychain"): a throw-away service stored, read, rewritten,
// promoted and wiped, and the readings of the real service.
#include <iosfwd>
#include <string>
#include <vector>

#include "SignInData/SignInCodeStore.hpp"

namespace orlen {

struct SignInCodeStoreSelftest : SignInCodeStore {
    using SignInCodeStore::SignInCodeStore;

    // The store's own checks on a throw-away service of `items`
    // ("<defaultService>.SELFTEST-<UUID>"); the failure lines.
    static std::vector<std::string> keychainSelftest(KeychainItems& items);
    // "--selftest-keychain [--passphrase-migrate] [--sync-probe mint|read|clear]":
    // the readings of the real service, then the self-test. 0 passed; 1 a
    // check failed; 3 no Secret Service, nothing tested; 4 the sync probe failed.
    static int selftestCLI(KeychainItems& items, const std::vector<std::string>& args, std::ostream& out);

private:
    std::vector<std::string> selftest();
};

}  // namespace orlen
