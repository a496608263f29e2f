#pragma once
// "--selftest-stream-logins": the stream logins' keyring steps on a
// throw-away service, never on the user's own logins.
#include <iosfwd>
#include <string>
#include <vector>

#include "SignInData/StreamLogins.hpp"

namespace orlen {

struct StreamLoginsSelftest : StreamLogins {
    // The keyring self-test on a throw-away service of `items`
    // ("<keychainService>.selftest"): its "FAIL " lines and summary go to
    // `out`. 0 passed; 1 a check failed; 3 no Secret Service, nothing tested.
    static int selftestCLI(KeychainItems& items, const std::string& group, std::ostream& out);
    // The same steps on `logins` (whose items are `items`), after the
    // contract's `failures`.
    static int selftestRun(StreamLogins& logins, KeychainItems& items, std::vector<std::string> failures,
                           std::ostream& out);
};

}  // namespace orlen
