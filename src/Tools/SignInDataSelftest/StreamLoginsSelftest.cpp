#include "SignInDataSelftest/StreamLoginsSelftest.hpp"
#include "Core/CompilerAlarms.hpp"

#include <ostream>

#include "ChannelKeysSelftest/StreamLoginContractSelftest.hpp"
#include "Core/Uuid.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

namespace {

using Kind = StreamLogins::Stored::Kind;

std::string status(int s) { return std::to_string(s); }

}  // namespace

int StreamLoginsSelftest::selftestCLI(KeychainItems& items, const std::string& group, std::ostream& out) {
    auto clock = Clock::system();
    // Test items only, under a service of the run's own: the user's logins
    // are never read, changed or removed.
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    StreamLogins logins(items, group, *clock, std::string(StreamLoginContract::keychainService) + ".selftest");
ORLEN_STRING_COPY_ALARMS_ON
    return selftestRun(logins, items, StreamLoginContractSelftest::selftest(), out);
}

int StreamLoginsSelftest::selftestRun(StreamLogins& logins, KeychainItems& items, std::vector<std::string> failures,
                              std::ostream& out) {
    const std::string testID = "selftest-" + Uuid::random().text().substr(0, 8);
    const std::string sentinelID = testID + "-sentinel";
    const std::string decoyID = testID + "-decoy";
    const std::string neverSavedID = testID + "-never-saved";
    const std::string testUser = "test-" + Uuid::random().text().substr(0, 6) + "@example.com";
    const std::string testPass = Uuid::random().text();
    auto finish = [&](const std::string& summary) {
        for (const std::string& line : failures) out << "FAIL " << line << "\n";
        out << summary << "\n";
        out.flush();
    };

    const int s0 = logins.save(testUser, testPass, testID);
    if (s0 == KeychainStatus::notAvailable) {
        // Nothing was written: there is no keyring to test.
        const bool contractFailed = !failures.empty();
        finish("stream logins: NOT MEASURED, no Secret Service on this session (OSStatus " + status(s0) + ")" +
               (contractFailed ? "; the contract checks above failed" : ""));
        return contractFailed ? 1 : 3;
    }
    if (s0 != 0) failures.push_back("save returned OSStatus " + status(s0));

    if (int s = logins.save("sentinel@example.com", "s", sentinelID); s != 0)
        failures.push_back("sentinel save returned OSStatus " + status(s));

    KeychainQuery twin = logins.base(testID);
    twin.sync = KeychainQuery::Sync::no;
    const int twinMade = items.add(twin, "twin");
    if (twinMade != 0)
        failures.push_back("same-account control: the local twin could not be made (OSStatus " + status(twinMade) + ")");

    const Stored back = logins.read(testID);
    if (back.kind == Kind::unreadable) {
        failures.push_back("saved, then could not read it (OSStatus " + status(back.status) + ")");
    } else if (back.kind == Kind::none) {
        failures.push_back("saved, then read back nothing");
    } else {
        if (back.login.user != testUser || back.login.pass != testPass) failures.push_back("read back a different login");
        if (back.login.device != device) failures.push_back(std::string("device label is not ") + device);
    }

    if (logins.save(" \n", "x", decoyID) != refused) failures.push_back("decoy: an empty user was accepted");
    if (logins.save("x", "", decoyID) != refused) failures.push_back("decoy: an empty password was accepted");

    if (!(logins.read(neverSavedID) == Stored::none()))
        failures.push_back("a login never saved did not read as none");

    if (int s = logins.forget(testID); s != 0 && s != KeychainStatus::itemNotFound)
        failures.push_back("forget returned OSStatus " + status(s));
    if (!(logins.read(testID) == Stored::none())) failures.push_back("still readable after forget");
    if (logins.read(sentinelID).kind != Kind::saved)
        failures.push_back("forget removed another account's login (sentinel gone)");
    if (twinMade == 0 && items.copyMatching(twin).status != 0)
        failures.push_back("forget removed the same account's local item (it matched more than the synced one)");
    items.remove(twin);

    for (const std::string& id : {testID, sentinelID, decoyID}) {
        if (int s = logins.forget(id); s != 0 && s != KeychainStatus::itemNotFound)
            failures.push_back("cleanup: forgetting a test login returned OSStatus " + status(s));
        if (!(logins.read(id) == Stored::none())) failures.push_back("cleanup: a test login is still there");
    }
    if (items.copyMatching(twin).status != KeychainStatus::itemNotFound)
        failures.push_back("cleanup: the local twin is still there");

    if (!failures.empty()) {
        finish("stream logins: " + std::to_string(failures.size()) + " failure(s)");
        return 1;
    }
    finish("stream logins: contract checks passed; saved, read back, decoys refused, forgotten, sentinel and "
           "same-account local item kept, every test login cleaned up (OSStatus " + status(s0) + ")");
    return 0;
}

}  // namespace orlen
